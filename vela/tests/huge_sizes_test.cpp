/* Sizes and indexes near the top of the 32-bit range: the heap refuses
** them with "Insufficient memory" and the interpreter goes on working. */
#include "velatest.h"

namespace huge_sizes_test {

namespace {

// Fixture adding Refused, which turns a call into its error report so each case checks both the
// message and that the value stack came back to its old depth.
class HugeSizes : public VelaTest {
 protected:
  /* Runs f under a catch point and returns the report without GC lines;
  ** the value stack must be as it was. */
  template <class F>
  std::string Refused(F &&f) {
    err.text.clear();
    // Saved before the run, so a refusal that leaves pushed temporaries behind fails the
    // comparison below.
    VelaValue *sp = in->sp;
    int code = Run(f);
    EXPECT_EQ(in->sp, sp);
    // A zero code means the call did not unwind; "accepted" never equals an error report, so a
    // huge size that gets through fails the test.
    return code ? ErrText() : "accepted";
  }
};

TEST_F(HugeSizes, VectorStoresAndResizes) {
  static VelaValue v;
  ASSERT_TRUE(VelaProtectPointer(in, &v));
  v = VelaMakeVector(in, 2);
  // Indexes from just under 2^30 up to INT32_MAX; a store, an initialize and a size change with
  // each must all be refused as too much memory.
  const int32_t indexes[] = {0x3FFFFFFF, 0x40000000, INT32_MAX};
  for (int32_t ix : indexes) {
    EXPECT_EQ(Refused([&] {
                VelaValue key = VelaMakeInteger(in, ix);
                VelaTypeOf(v)->setProperty(in, v, key, VelaSmall(1));
              }),
              "Error: Insufficient memory\n")
        << ix;
    EXPECT_EQ(Refused([&] { Send(v, "initialize", {VelaMakeInteger(in, ix)}); }), "Error: Insufficient memory\n")
        << ix;
    EXPECT_EQ(Refused([&] {
                VelaValue size = VelaInternCString(in, "size");
                VelaValue n = VelaMakeInteger(in, ix);
                VelaTypeOf(v)->setProperty(in, v, size, n);
              }),
              "Error: Insufficient memory\n")
        << ix;
    // None of the refused attempts changed the vector's two elements.
    EXPECT_EQ(VelaVectorSize(v), 2u);
  }
  // A negative index is not a memory request: it is reported as out of bounds, with the index
  // printed.
  EXPECT_EQ(Refused([&] {
              VelaValue key = VelaMakeInteger(in, INT32_MIN);
              VelaTypeOf(v)->setProperty(in, v, key, VelaSmall(1));
            }),
            "Error: Index out of bounds - -2147483648\n");
  // After the refusals, Push still appends, placing 5 after the two nil elements.
  Send(v, "Push", {VelaSmall(5)});
  EXPECT_EQ(Printed(v), "[nil,nil,5]");
}

TEST_F(HugeSizes, StringsAndIndexes) {
  static VelaValue s;
  ASSERT_TRUE(VelaProtectPointer(in, &s));
  s = VelaMakeCString(in, "");
  EXPECT_EQ(Refused([&] { Send(s, "initialize", {VelaMakeInteger(in, INT32_MAX)}); }), "Error: Insufficient memory\n");
  s = VelaMakeCString(in, "abc");
  VelaValue r = 0;
  EXPECT_EQ(Refused([&] {
              VelaValue key = VelaMakeInteger(in, INT32_MAX);
              VelaTypeOf(s)->getProperty(in, s, key, &r);
            }),
            "Error: Index out of bounds - 2147483647\n");
  EXPECT_EQ(Refused([&] {
              VelaValue key = VelaMakeInteger(in, INT32_MIN);
              VelaTypeOf(s)->getProperty(in, s, key, &r);
            }),
            "Error: Index out of bounds - -2147483648\n");
  // Small negative indexes are reported the same way, here -1 on a store.
  EXPECT_EQ(Refused([&] { VelaTypeOf(s)->setProperty(in, s, VelaSmall(-1), VelaSmall(1)); }),
            "Error: Index out of bounds - -1\n");
  // The refused reads and the refused store left the string's content unchanged.
  EXPECT_EQ(Str(s), "abc");
}

}  // namespace

}  // namespace huge_sizes_test
