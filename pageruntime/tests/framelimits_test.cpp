// Pages that try to break the loader: scripts of nested frames that release
// the page whose tree is still being made, widget trees without end, and
// empty page files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framefixture.h"
#include "pagebuilder.h"

namespace framelimits_test {
namespace {

using framefixture::Obj;
using framefixture::PageSpec;

class FrameLimits : public framefixture::RuntimeFixture {
 public:
  bool Load(const std::string &path) { return PekLoadPage(Top(), path.c_str()); }
  // Every listed widget is alive and made from the frame's current page.
  void ExpectWidgetsOfPage(Frame *f) {
    const uint8_t *lo = f->page.bytes, *hi = lo + f->page.size;
    for (Widget *w = f->widgets; w; w = w->listNext) {
      EXPECT_FALSE(WidgetIsDead(w));
      EXPECT_TRUE(w->object >= lo && w->object < hi);
      EXPECT_EQ(w->frame, f);
    }
  }
};

// The inner frame's onLoad runs while the outer page's tree is half made:
// it may neither replace nor unload the outer page.
TEST_F(FrameLimits, ANestedOnLoadCannotReleaseThePageBeingBuilt) {
  PageSpec c;
  c.children = {Obj("", "cx", 0, 0, 5, 5)};
  c.start = "cx";
  std::string pc = Write("c.tvk", framefixture::BuildPage(c));
  struct Case {
    std::string script, message;
  } cases[] = {
      {"top:" + pc, "Frame is still building its page: '" + pc + "' not loaded\n"},
      {"unload-top", "Frame is still building its page: not unloaded\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.script);
    PageSpec in;
    in.children = {Obj("", "ix", 0, 0, 5, 5)};
    in.root = pagebuilder::PageBuilder::Object(0, 0, 50, 50);
    in.scripts = {{"onLoad", k.script + ";log:inner loaded"}};
    std::string pi = Write("inner.tvk", framefixture::BuildPage(in));
    pagebuilder::PageBuilder b;
    auto f = Obj("frame", "inner", 100, 100, 50, 50);
    f.Str("src", pi);
    uint32_t fo = framefixture::PutObject(b, f);
    uint32_t ao = framefixture::PutObject(b, Obj("", "after", 0, 0, 5, 5));
    auto root = Obj("group", "oldroot", 0, 0, 720, 480);
    root.Str("scriptingLanguage", "test");
    b.Root(pagebuilder::Value(framefixture::PutGroup(b, root, {fo, ao})));
    std::string po = Write("outer.tvk", b.Build());
    ts::CaptureFd err(2);
    ASSERT_TRUE(Load(po));
    EXPECT_EQ(err.Stop(), k.message);
    const auto &calls = framefixture::Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "inner loaded"), calls.end());
    ExpectWidgetsOfPage(Top());
    int n = 0;
    for (Widget *w = Top()->widgets; w; w = w->listNext) n++;
    EXPECT_EQ(n, 3);  // inner, after, the root
    ASSERT_NE(FrameFindWidget(Top(), "after"), nullptr);
    Frame *inner = (Frame *)FrameFindWidget(Top(), "inner");
    ASSERT_NE(inner, nullptr);
    ExpectWidgetsOfPage(inner);
    // Once built, the page may be replaced as usual.
    ASSERT_TRUE(Load(pc));
    EXPECT_STREQ(Top()->focus->name, "cx");
    ExpectWidgetsOfPage(Top());
    ASSERT_TRUE(PekUnloadPage(Top()));
  }
}

TEST_F(FrameLimits, AGroupListingItselfFailsToLoadWithAMessage) {
  std::string p = Write("cycle.tvk", framefixture::CyclePage("test"));
  ts::CaptureFd err(2);
  EXPECT_FALSE(Load(p));
  EXPECT_EQ(err.Stop(), "Widgets nested too deeply: more than 64 levels\n");
  EXPECT_EQ(Top()->page.bytes, nullptr);
  EXPECT_EQ(Top()->widgets, nullptr);
}

// A chain of groups, each listing the next `share` times, ending in a plain
// widget: depth + 1 levels.
std::vector<uint8_t> ChainPage(int depth, int share) {
  pagebuilder::PageBuilder b;
  uint32_t o = framefixture::PutObject(b, Obj("", "leaf", 0, 0, 1, 1));
  for (int i = 0; i < depth; i++) {
    auto g = Obj("group", "", 0, 0, 1, 1);
    if (i == depth - 1) g.Str("scriptingLanguage", "test");
    o = framefixture::PutGroup(b, g, std::vector<uint32_t>(share, o));
  }
  b.Root(pagebuilder::Value(o));
  return b.Build();
}

TEST_F(FrameLimits, TheDepthAndCountOfWidgetsAreBounded) {
  struct Case {
    int depth, share;
    bool loads;
    const char *message;
  } cases[] = {
      {WIDGET_MAX_DEPTH - 1, 1, true, ""},
      {WIDGET_MAX_DEPTH, 1, false, "Widgets nested too deeply: more than 64 levels\n"},
      {14, 2, true, ""},  // 32767 widgets
      {15, 2, false, "Too many widgets in page: more than 32768\n"},
      {40, 2, false, "Too many widgets in page: more than 32768\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.depth);
    std::string p = Write("chain.tvk", ChainPage(k.depth, k.share));
    ts::CaptureFd err(2);
    EXPECT_EQ(Load(p), k.loads);
    EXPECT_EQ(err.Stop(), k.message);
    if (k.loads) {
      EXPECT_EQ(FrameFindWidget(Top(), "leaf"), Top()->widgets);
      ASSERT_TRUE(PekUnloadPage(Top()));
    }
    EXPECT_EQ(Top()->page.bytes, nullptr);
  }
}

TEST_F(FrameLimits, AnEmptyPageFileFailsWithAMessage) {
  std::string p = Write("empty.tvk", {});
  ts::CaptureFd err(2);
  EXPECT_FALSE(Load(p));
  EXPECT_EQ(err.Stop(), "Not a page file\nFailed to load page file: '" + p + "'\n");
}

}  // namespace
}  // namespace framelimits_test
