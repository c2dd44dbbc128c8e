/* Printing Vectors that hold themselves, directly or through others, and
** reports that name such a Vector. */
#include "velatest.h"

namespace print_cycles_test {

namespace {

class PrintCycles : public VelaTest {};

TEST_F(PrintCycles, ErrorReportNamingASelfContainingVectorUnwinds) {
  static VelaValue v;
  ASSERT_TRUE(VelaProtectPointer(in, &v));
  v = VelaMakeVector(in, 2);
  VelaVectorSet(v, 0, VelaSmall(1));
  VelaVectorSet(v, 1, v);
  VelaValue *sp = in->sp;
  EXPECT_EQ(Run([&] { VelaTypeError(in, v); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(in->sp, sp);
  EXPECT_EQ(in->printDepth, 0);
  /* The report starts as usual, then the nested overflow ends it. */
  std::string e = ErrText();
  EXPECT_EQ(e.rfind("Error: Wrong type - [1,[1,[1,", 0), 0u) << e.substr(0, 80);
  EXPECT_NE(e.find("Error: Stack overflow\n"), std::string::npos);
  EXPECT_EQ(Printed(VelaSmall(3)), "3");
}

TEST_F(PrintCycles, CycleThroughTwoVectorsAndDeepNesting) {
  static VelaValue a, b;
  ASSERT_TRUE(VelaProtectPointer(in, &a));
  ASSERT_TRUE(VelaProtectPointer(in, &b));
  a = VelaMakeVector(in, 1);
  b = VelaMakeVector(in, 1);
  VelaVectorSet(a, 0, b);
  VelaVectorSet(b, 0, a);
  TextStream s;
  EXPECT_EQ(Run([&] { VelaPrint(in, a, &s); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Stack overflow\n");
  /* Acyclic nesting of a depth real pages use still prints in full. */
  int depth = 50;
  a = VelaMakeVector(in, 0);
  for (int i = 0; i < depth - 1; i++) {
    b = VelaMakeVector(in, 1);
    VelaVectorSet(b, 0, a);
    a = b;
  }
  EXPECT_EQ(Printed(a), std::string((size_t)depth, '[') + std::string((size_t)depth, ']'));
}

}  // namespace

}  // namespace print_cycles_test
