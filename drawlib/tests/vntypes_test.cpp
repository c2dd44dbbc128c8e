/*
 * Tests the basic drawlib types: report lines and the throw helpers, reference counting, and
 * fixed-point points and rectangles. Report text is checked in two ways. Some tests capture what
 * the default sink prints on file descriptor 1. Others install a ReportLines collector, whose
 * constructor clears the shared list. Thrown vnException values are caught by ThrownBy and
 * compared by code and parameter.
 */
#include "vntypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "testsupport/testsupport.h"
#include "vnfixed.h"
#include "vntest_util.h"

namespace vntypes_test {

namespace {

/* ---- Reports on the standard output -------------------------------------- */

TEST(Reports, DebugMessageFormatOnStdout) {
  // Each report is its text, ": ", the number in decimal and a line feed, including the full
  // INT32_MIN value.
  ts::CaptureFd cap(1);
  vnDebugMessage("Math overflow", 0);
  vnDebugMessage("neg", -7);
  vnDebugMessage("big", INT32_MIN);
  EXPECT_EQ(cap.Stop(), "Math overflow: 0\nneg: -7\nbig: -2147483648\n");
}

// 400 characters go in and only 254 come out, with no ": 5" suffix, so the cut also drops the
// number.
TEST(Reports, LongTextIsCutTo254Characters) {
  ReportLines r;
  std::string text(400, 'x');
  vnDebugMessage(text.c_str(), 5);
  ASSERT_EQ(r.lines().size(), 1u);
  EXPECT_EQ(r.lines()[0], std::string(254, 'x'));
}

TEST(Reports, AssertionLineHasLineAndPath) {
  ts::CaptureFd cap(1);
  vnAssertFunc(42, "/some/dir/file.cpp", "bad index");
  EXPECT_EQ(cap.Stop(), "Assert Failed bad index :: Line:42  File:/some/dir/file.cpp: 0\n");
}

TEST(Reports, FailedAssertMacroNamesThisFileAndThrows) {
  ReportLines r;
  int line = 0;
  vnException e = ThrownBy([&] {
    // __LINE__ + 1 names the vnASSERT line below, so the two lines must stay next to each other.
    line = __LINE__ + 1;
    vnASSERT(1 + 1 == 3, "need storage");
  });
  // A failed assertion both reports one line and throws code 1 with parameter 0.
  EXPECT_EQ(e, (vnException{1, 0}));
  ASSERT_EQ(r.lines().size(), 1u);
  std::string want = "Assert Failed need storage :: Line:" + std::to_string(line) +
                     "  File:" + std::string(__FILE__) + ": 0";
  EXPECT_EQ(r.lines()[0], want);
}

TEST(Reports, NaNCheckPrintsTwoLinesAndThrows) {
  ts::CaptureFd cap(1);
  // vnThrowIfNaN treats 0x80000000 as NaN: it prints "NAN: 0", then a line of the same form
  // vnThrowError prints in the table below.
  vnException e = ThrownBy([] { vnThrowIfNaN((vnFixed)0x80000000); });
  EXPECT_EQ(cap.Stop(), "NAN: 0\nthrow error: 1\n");
  EXPECT_EQ(e, (vnException{1, 0}));
  ReportLines r;
  // 0x7FFFFFFE passes and 0x7FFFFFFF throws, so both ends of the 16.16 range count as NaN here.
  vnThrowIfNaN(0x7FFFFFFE);
  EXPECT_EQ(ThrownBy([] { vnThrowIfNaN(0x7FFFFFFF); }), (vnException{1, 0}));
  EXPECT_EQ(r.lines(), (std::vector<std::string>{"NAN: 0", "throw error: 1"}));
}

TEST(Reports, OSErrorLine) {
  {
    // The collector lives in its own block so its destructor restores the default sink before
    // stdout is captured; otherwise "oserr: 5" would land in the collector.
    ReportLines r;
    vnThrowIfOSErr(0);
    EXPECT_TRUE(r.lines().empty());
  }
  ts::CaptureFd cap(1);
  vnException e = ThrownBy([] { vnThrowIfOSErr(5); });
  EXPECT_EQ(cap.Stop(), "oserr: 5\n");
  // A nonzero OS error throws code 8 and keeps the OS value as the parameter.
  EXPECT_EQ(e, (vnException{8, 5}));
}

TEST(Reports, ThrowFamilyTable) {
  struct Case {
    void (*call)();
    const char *line;
    vnException thrown;
  } cases[] = {
      {[] { vnThrowIfNilParam(nullptr); }, "nil param: 0", {3, 0}},
      {[] { vnThrowIfFalse(false); }, "throw if false: 0", {1, 0}},
      {[] { vnThrowIfTrue(true); }, "throw if true: 0", {1, 0}},
      {[] { vnThrowIfTrueCode(true, 4); }, "throw if true: 4", {4, 0}},
      {[] { vnThrowIfBadParam(true); }, "bad param: 0", {4, 0}},
      {[] { vnThrowError(7, 9); }, "throw error: 7", {7, 9}},
  };
  for (const Case &c : cases) {
    // A new collector per case empties the list, so each call must report exactly its one line.
    ReportLines r;
    EXPECT_EQ(ThrownBy(c.call), c.thrown) << c.line;
    EXPECT_EQ(r.lines(), std::vector<std::string>{c.line});
  }
  // Each helper given a passing condition reports nothing and does not throw.
  ReportLines r;
  int x = 0;
  vnThrowIfNilParam(&x);
  vnThrowIfFalse(true);
  vnThrowIfTrue(false);
  vnThrowIfTrueCode(false, 3);
  vnThrowIfBadParam(false);
  EXPECT_TRUE(r.lines().empty());
}

TEST(Reports, ThrowMessageThrowsItsText) {
  ReportLines r;
  static const char kText[] = "end of folder";
  const char *caught = nullptr;
  try {
    vnThrowMessage(kText);
  } catch (const char *t) {
    caught = t;
  }
  // The thrown pointer is compared by address, so vnThrowMessage throws the very text it was
  // given, after reporting it with ": 0".
  EXPECT_EQ(caught, kText);
  EXPECT_EQ(r.lines(), std::vector<std::string>{"end of folder: 0"});
}

/* ---- Reference counting ---------------------------------------------------- */

struct Counted : vnRefCnt {
  explicit Counted(int *deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }
  int *deleted_;
};

// A new object starts at count 1, and only the UnRef that finds 1 deletes it.
TEST(RefCnt, RefUnRefLifecycle) {
  int deleted = 0;
  Counted *c = new Counted(&deleted);
  EXPECT_EQ(c->GetRefCnt(), 1);
  c->Ref();
  c->Ref();
  c->UnRef();
  c->UnRef();
  EXPECT_EQ(c->GetRefCnt(), 1);
  EXPECT_EQ(deleted, 0);
  c->UnRef();
  EXPECT_EQ(deleted, 1);
}

// Deleting at count 2 reports the "fRefCnt != 1" assertion from vntypes.cpp, but the destructor
// still runs.
TEST(RefCnt, DeletingSharedObjectReportsButCompletes) {
  ReportLines r;
  int deleted = 0;
  Counted *c = new Counted(&deleted);
  c->Ref();
  delete c;
  EXPECT_EQ(deleted, 1);
  ASSERT_EQ(r.lines().size(), 1u);
  EXPECT_TRUE(IsAssertLine(r.lines()[0], "fRefCnt != 1")) << r.lines()[0];
  EXPECT_NE(r.lines()[0].find("vntypes.cpp"), std::string::npos);
}

TEST(RefCnt, UnRefBelowOneThrowsBeforeTouching) {
  ReportLines r;
  int deleted = 0;
  Counted c(&deleted);
  c.fRefCnt = 0;
  // At count 0 UnRef reports "throw if false" and throws before decrementing or deleting.
  EXPECT_EQ(ThrownBy([&] { c.UnRef(); }), (vnException{1, 0}));
  EXPECT_EQ(c.fRefCnt, 0);
  EXPECT_EQ(r.lines(), std::vector<std::string>{"throw if false: 0"});
  c.fRefCnt = 1; /* so that the destructor is quiet */
}

TEST(RefCnt, SafeAssignRefsNewBeforeReleasingOld) {
  int deleted = 0;
  Counted *a = new Counted(&deleted);
  Counted *slot = nullptr;
  vnRefCnt_SafeAssign(slot, a);
  EXPECT_EQ(a->GetRefCnt(), 2);
  vnRefCnt_SafeAssign(slot, a); /* the same object: harmless */
  EXPECT_EQ(a->GetRefCnt(), 2);
  a->UnRef();
  // Here the slot holds the only reference (count 1), so assigning the same object must take the
  // new reference before dropping the old one, or the object would be deleted.
  vnRefCnt_SafeAssign(slot, a);
  EXPECT_EQ(deleted, 0);
  // Assigning null drops the slot's last reference and deletes the object.
  vnRefCnt_SafeAssign(slot, (Counted *)nullptr);
  EXPECT_EQ(deleted, 1);
}

TEST(MetaAble, DefaultWritesNothing) {
  vnMetaAble *m = new vnMetaAble;
  // The object is released with UnRef from its starting count of 1, not deleted directly.
  EXPECT_EQ(m->WriteMeta(nullptr, nullptr), nullptr);
  m->UnRef();
}

/* ---- Points and rectangles ------------------------------------------------- */

TEST(Point, SetCompareLength) {
  vnPoint a, b;
  a.Set(0x30000, 0x40000);
  b.Set(0x30000, 0x40000);
  EXPECT_TRUE(a == b);
  b.fY++;
  EXPECT_TRUE(a != b);
  // The coordinates are 16.16, so 3 and 4 give a length of 5, which is 0x50000.
  EXPECT_EQ(a.Length(), 0x50000);
}

// In 16.16, 0.5 rounds to 1 and -0.5 to 0, 1.5 to 2 and -1.5 to -1, while 0x7FFF (just under half)
// gives 0 and -0x8001 gives -1.
TEST(Rect, RoundHalvesTowardsPlusInfinity) {
  struct { vnFixed v; int32_t want; } cases[] = {
      {0x8000, 1}, {-0x8000, 0}, {0x18000, 2}, {0x7FFF, 0}, {-0x8001, -1}, {-0x18000, -1}};
  for (auto c : cases) {
    vnRect r;
    r.Set(c.v, c.v, c.v, c.v);
    vnIntRect o;
    r.Round(&o);
    EXPECT_EQ(o.fLeft, c.want) << c.v;
    EXPECT_EQ(o.fBottom, c.want) << c.v;
  }
}

TEST(Rect, RoundOutCovers) {
  vnRect r;
  vnIntRect o;
  r.Set(0x8000, 0x8000, 0x18000, 0x18000);
  // RoundOut takes the floor of left and top and the ceiling of right and bottom: 0.5..1.5 becomes
  // 0..2, and -0.5..0 becomes -1..0.
  r.RoundOut(&o);
  EXPECT_EQ(o, (vnIntRect{0, 0, 2, 2}));
  r.Set(-0x8000, -0x8000, 0, 0);
  r.RoundOut(&o);
  EXPECT_EQ(o, (vnIntRect{-1, -1, 0, 0}));
}

TEST(Rect, BoundsGrowQuadAndIntRect) {
  vnRect r;
  r.Set(1, 2, 3, 4);
  // With no points SetBounds leaves the rectangle as it was, and one point gives a zero-size
  // rectangle at that point.
  r.SetBounds(0, nullptr);
  EXPECT_EQ(r.fLeft, 1);
  EXPECT_EQ(r.fBottom, 4);
  vnPoint p[3] = {{5, 6}, {-1, 10}, {7, -3}};
  r.SetBounds(1, p);
  EXPECT_EQ(r.fLeft, 5);
  EXPECT_EQ(r.fRight, 5);
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
  r.SetBounds(3, p);
  EXPECT_EQ(r.fLeft, -1);
  EXPECT_EQ(r.fTop, -3);
  EXPECT_EQ(r.fRight, 7);
  EXPECT_EQ(r.fBottom, 10);
  vnPoint q[4];
  // The corners go top-left, top-right, bottom-right, bottom-left, with top as the smaller y.
  r.ToQuad(q);
  EXPECT_EQ(q[0], (vnPoint{-1, -3}));
  EXPECT_EQ(q[1], (vnPoint{7, -3}));
  EXPECT_EQ(q[2], (vnPoint{7, 10}));
  EXPECT_EQ(q[3], (vnPoint{-1, 10}));
  r.SetFromIntRect(vnIntRect{1, -2, 3, 4});
  EXPECT_EQ(r.fLeft, 0x10000);
  EXPECT_EQ(r.fTop, -0x20000);
  // The integers are shifted to 16.16, and CenterX is (1 + 3) / 2 = 2.
  EXPECT_EQ(r.CenterX(), 0x20000);
}

TEST(IntRect, IntersectContainsUnion) {
  vnIntRect a{0, 0, 10, 10}, b{10, 0, 20, 10};
  // Rectangles that only share the edge x = 10 do not intersect, and the failed Intersect leaves a
  // unchanged.
  EXPECT_FALSE(vnIntRect::Intersects(a, b));
  EXPECT_FALSE(a.Intersect(b));
  EXPECT_EQ(a, (vnIntRect{0, 0, 10, 10}));
  EXPECT_TRUE(a.IntersectLTRB(5, -5, 15, 5));
  EXPECT_EQ(a, (vnIntRect{5, 0, 10, 5}));
  EXPECT_TRUE((vnIntRect{0, 0, 10, 10}).Contains(vnIntRect{0, 0, 10, 10}));
  EXPECT_FALSE((vnIntRect{0, 0, 10, 10}).ContainsLTRB(0, 0, 11, 10));
  vnIntRect u{0, 0, 10, 10};
  // The width-zero rectangle still extends the union to its corner (20, 20).
  u.Union(vnIntRect{20, 20, 20, 20});
  EXPECT_EQ(u, (vnIntRect{0, 0, 20, 20}));
  // A rectangle is empty when right <= left or bottom < top, as these two cases show.
  EXPECT_TRUE((vnIntRect{5, 0, 5, 9}).IsEmpty());
  EXPECT_TRUE((vnIntRect{0, 3, 5, 2}).IsEmpty());
  EXPECT_FALSE((vnIntRect{-5, -5, -4, -4}).IsEmpty());
  EXPECT_EQ((vnIntRect{-5, 1, 5, 4}).Width(), 10);
  EXPECT_EQ((vnIntRect{-5, 1, 5, 4}).Height(), 3);
}

}  // namespace

}  // namespace vntypes_test
