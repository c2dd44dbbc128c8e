/* Vectors: indexing, growth, MovedVector chains, methods and the size property. */
#include <algorithm>

#include "velatest.h"

namespace vector_test {

namespace {

class Vectors : public VelaTest {
 protected:
  VelaValue Size(VelaValue v) {
    VelaValue r = 0;
    // Size reads the size property through the type's getProperty, as a script would, and fails
    // the test if it is missing.
    EXPECT_TRUE(VelaTypeOf(v)->getProperty(in, v, VelaInternCString(in, "size"), &r));
    return r;
  }
  uint32_t Capacity(VelaValue v) { return (uint32_t)VelaVectorTarget(v)->capacity; }
  /* Roots of the test's own interpreter: they outlive it, so a collection
  ** at any allocation (stress mode) sees them. */
  void Protect(VelaValue *p) {
    *p = 0;
    ASSERT_TRUE(VelaProtectPointer(in, p));
  }
  VelaValue v = 0, other = 0;
};

TEST_F(Vectors, GrowthRules) {
  // Pushing one element onto a Vector of size n sets the capacity; each case fits growth by half
  // of n, at least 8 and at most 128: 3 gives 11, 40 gives 60, 0 gives 8, and 300 gives 428.
  struct Case { uint32_t size; uint32_t capacity; } cases[] = {{3, 11}, {300, 428}, {0, 8}, {40, 60}};
  Protect(&v);
  for (auto c : cases) {
    v = VelaMakeVector(in, c.size);
    Send(v, "Push", {VelaSmall(1)});
    EXPECT_EQ(Capacity(v), c.capacity) << c.size;
    EXPECT_EQ(VelaVectorSize(v), c.size + 1);
    EXPECT_EQ(VelaVectorRef(v, c.size), VelaSmall(1));
  }
}

// `new Vector(n)` sizes the empty Vector that was just made: it grows in
// place, keeping its address and type, with the capacity a move would
// give; a Vector with something made after it moves as before.
TEST_F(Vectors, InitializeGrowsTheNewestVectorInPlace) {
  struct Case { uint32_t size; uint32_t capacity; } cases[] = {{5, 8}, {8, 8}, {20, 20}, {0, 0}};
  Protect(&v);
  Protect(&other);
  for (auto c : cases) {
    for (int later : {0, 1}) {
      v = VelaMakeVector(in, 0);
      // With later set, another Vector is made after v, so v is no longer the newest and
      // initialize must move it.
      if (later) other = VelaMakeVector(in, 1);
      VelaValue self = v;
      EXPECT_EQ(Send(v, "initialize", {VelaSmall((int32_t)c.size)}), v);
      // Only the newest Vector with a nonzero size grows in place and keeps its value; a size of 0
      // leaves it a plain Vector, and a moved one still names itself "Vector".
      bool inPlace = !later && c.size > 0;
      EXPECT_EQ(VelaTypeOf(v), inPlace || c.size == 0 ? &VelaVectorDispatch : &VelaMovedVectorDispatch) << c.size;
      if (inPlace) {
        EXPECT_EQ(v, self);
      }
      EXPECT_STREQ(VelaTypeName(v), "Vector");
      EXPECT_EQ(VelaVectorSize(v), c.size);
      // The expected capacity is the size raised to at least 8: 5 gives 8 and 20 gives 20, while 0
      // stays 0.
      EXPECT_EQ(Capacity(v), c.size ? std::max<uint32_t>(c.capacity, 8) : 0u) << c.size;
      for (uint32_t i = 0; i < c.size; i++) EXPECT_EQ(VelaVectorRef(v, i), in->nil);
      Send(v, "Push", {VelaSmall(7)});
      EXPECT_EQ(VelaVectorRef(v, c.size), VelaSmall(7));
    }
  }
}

TEST_F(Vectors, StoringPastTheEndGrows) {
  static VelaValue v;
  ASSERT_TRUE(VelaProtectPointer(in, &v));
  v = VelaMakeVector(in, 0);
  // Storing at index 10 of an empty Vector makes its size 11 and fills the gap with nil; index 11
  // then reads out of bounds, and a negative index is refused.
  ASSERT_EQ(Run([&] { VelaTypeOf(v)->setProperty(in, v, VelaSmall(10), VelaSmall(1)); }), 0);
  EXPECT_EQ(VelaVectorSize(v), 11u);
  for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(VelaVectorRef(v, i), in->nil);
  EXPECT_EQ(VelaVectorRef(v, 10), VelaSmall(1));
  VelaValue r = 0;
  EXPECT_EQ(Run([&] { VelaTypeOf(v)->getProperty(in, v, VelaSmall(11), &r); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Index out of bounds - 11\n");
  err.text.clear();
  EXPECT_EQ(Run([&] { VelaTypeOf(v)->setProperty(in, v, VelaSmall(-1), VelaSmall(1)); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Index out of bounds - -1\n");
}

TEST_F(Vectors, SecondReferenceSeesGrowthAndCollectionShortCuts) {
  static VelaValue a, b;
  ASSERT_TRUE(VelaProtectPointer(in, &a));
  ASSERT_TRUE(VelaProtectPointer(in, &b));
  a = VelaMakeVector(in, 3);
  // b is a second reference to the same Vector; it sees the Push made through a, and after a
  // collection both are again one plain Vector.
  b = a;
  Send(a, "Push", {VelaSmall(9)});
  EXPECT_EQ(VelaVectorSize(b), 4u);
  EXPECT_EQ(VelaVectorRef(b, 3), VelaSmall(9));
  EXPECT_STREQ(VelaTypeName(b), "Vector");
  VelaCollectGarbage(in);
  EXPECT_EQ(a, b);
  EXPECT_EQ(VelaTypeOf(a), &VelaVectorDispatch);
  EXPECT_EQ(Printed(a), "[nil,nil,nil,9]");
}

TEST_F(Vectors, SizePropertyShrinksAndClears) {
  static VelaValue v;
  ASSERT_TRUE(VelaProtectPointer(in, &v));
  v = VelaMakeVector(in, 5);
  for (uint32_t i = 0; i < 5; i++) VelaVectorSet(v, i, VelaSmall((int32_t)i));
  // Shrinking to 2 and growing back to 5 fills the new slots with nil, so 2, 3 and 4 do not
  // return; nil and -3 are refused and leave the size at 5.
  VelaTypeOf(v)->setProperty(in, v, VelaInternCString(in, "size"), VelaSmall(2));
  EXPECT_EQ(Size(v), VelaSmall(2));
  VelaTypeOf(v)->setProperty(in, v, VelaInternCString(in, "size"), VelaSmall(5));
  EXPECT_EQ(Printed(v), "[0,1,nil,nil,nil]");
  EXPECT_EQ(Run([&] { VelaTypeOf(v)->setProperty(in, v, VelaInternCString(in, "size"), in->nil); }),
            VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Wrong type - nil\n");
  err.text.clear();
  EXPECT_EQ(Run([&] { VelaTypeOf(v)->setProperty(in, v, VelaInternCString(in, "size"), VelaSmall(-3)); }),
            VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Index out of bounds - -3\n");
  EXPECT_EQ(VelaVectorSize(v), 5u);
}

TEST_F(Vectors, Methods) {
  static VelaValue v;
  ASSERT_TRUE(VelaProtectPointer(in, &v));
  VelaValue vectorType = Global("Vector");
  v = VelaTypeOf(vectorType)->newInstance(in, vectorType);
  EXPECT_EQ(Send(v, "initialize", {VelaSmall(2)}), v);
  EXPECT_EQ(Printed(v), "[nil,nil]");
  Send(v, "Push", {VelaSmall(1)});
  Send(v, "PushFront", {VelaMakeCString(in, "f")});
  EXPECT_EQ(Printed(v), "[\"f\",nil,nil,1]");
  VelaValue c = Send(v, "Clone", {});
  // The Clone's capacity fits its four elements exactly.
  EXPECT_EQ(Capacity(c), 4u);
  EXPECT_EQ(Send(v, "Pop", {}), VelaSmall(1));
  EXPECT_EQ(Str(Send(v, "PopFront", {})), "f");
  EXPECT_EQ(Printed(v), "[nil,nil]");
  Send(v, "Pop", {});
  Send(v, "Pop", {});
  // Pop and PopFront on an empty Vector raise Stack empty with the Vector printed after it.
  EXPECT_EQ(Run([&] { Send(v, "Pop", {}); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Stack empty - []\n");
  err.text.clear();
  EXPECT_EQ(Run([&] { Send(v, "PopFront", {}); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Stack empty - []\n");
  err.text.clear();
  EXPECT_EQ(Run([&] { Send(v, "initialize", {VelaSmall(-1)}); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Index out of bounds - -1\n");
}

TEST_F(Vectors, LongChainsAreFollowedEverywhere) {
  static VelaValue v;
  ASSERT_TRUE(VelaProtectPointer(in, &v));
  v = VelaMakeVector(in, 0);
  // 2000 Pushes through one reference; the size, property, type name and index reads all reach the
  // latest storage, and after a collection v is again a plain Vector with every element intact.
  for (int i = 0; i < 2000; i++) Send(v, "Push", {VelaSmall(i)});
  EXPECT_EQ(VelaVectorSize(v), 2000u);
  EXPECT_EQ(Size(v), VelaSmall(2000));
  EXPECT_STREQ(VelaTypeName(v), "Vector");
  VelaValue r = 0;
  EXPECT_TRUE(VelaTypeOf(v)->getProperty(in, v, VelaSmall(1999), &r));
  EXPECT_EQ(r, VelaSmall(1999));
  VelaCollectGarbage(in);
  EXPECT_EQ(VelaTypeOf(v), &VelaVectorDispatch);
  for (int i = 0; i < 2000; i++) ASSERT_EQ(VelaVectorRef(v, (uint32_t)i), VelaSmall(i));
}

}  // namespace

}  // namespace vector_test
