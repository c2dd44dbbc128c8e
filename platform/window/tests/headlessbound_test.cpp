// The headless backend keeps the rectangles it is asked to invalidate for
// tests to read; a run that never clears them (pagepeek --headless drawing
// a page for minutes) keeps a bounded list that still covers them all.
#include <algorithm>

#include <gtest/gtest.h>

#include "window/headless.h"

namespace headlessbound_test {
namespace {

using namespace wnd;

TEST(HeadlessBound, InvalidatedRectanglesStayFewAndCoverEverything) {
  HeadlessBackend b;
  const int kCount = 100000;
  for (int i = 0; i < kCount; i++) b.Invalidate(Rect{i % 700, i % 460, i % 700 + 20, i % 460 + 20});
  const std::vector<Rect> &kept = b.Invalidated();
  EXPECT_LE(kept.size(), 4097u);
  EXPECT_GE(kept.size(), 1u);
  // the last rectangle is kept as it was, and every one is inside the union
  const Rect &last = kept.back();
  EXPECT_EQ(last.left, (kCount - 1) % 700);
  EXPECT_EQ(last.top, (kCount - 1) % 460);
  Rect all = kept.front();
  for (const Rect &r : kept) {
    all.left = std::min(all.left, r.left);
    all.top = std::min(all.top, r.top);
    all.right = std::max(all.right, r.right);
    all.bottom = std::max(all.bottom, r.bottom);
  }
  EXPECT_EQ(all.left, 0);
  EXPECT_EQ(all.top, 0);
  EXPECT_EQ(all.right, 719);
  EXPECT_EQ(all.bottom, 479);
  // a few rectangles are kept one by one, as before
  b.ClearInvalidated();
  b.Invalidate(Rect{1, 2, 3, 4});
  b.Invalidate(Rect{5, 6, 7, 8});
  ASSERT_EQ(b.Invalidated().size(), 2u);
  EXPECT_EQ(b.Invalidated()[1].right, 7);
}

}  // namespace
}  // namespace headlessbound_test
