// The widget base: the redraw queue, hiding, highlight bars, timeouts,
// navigation keys, backgrounds and failed creation.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framefixture.h"
#include "imagebuilder.h"
#include "pageruntime/timer.h"

namespace widget_test {
namespace {

using framefixture::Obj;
using framefixture::PageSpec;

// Count of each message id that reached a watched widget. It is cleared in SetUp and again after
// every Load, so each test sees only the messages its own steps cause.
std::map<uint32_t, int> g_messages;

// Returns false so counting does not stop the message. A null event is skipped, not counted.
bool CountMessage(EventHandler *, const Event *e) {
  if (e) g_messages[e->id]++;
  return false;
}

/* Counts the draw messages that reach w (they still go on to its handler). */
void Watch(Widget *w) {
  // One handler is added for each of the two draw messages. A failed add stops the test at once,
  // not later at a miscount.
  for (uint32_t id : {EVENT_DRAW_ALL, EVENT_DRAW_CONTENT}) {
    EventHandler *h = EventHandlerAlloc(id, CountMessage, sizeof(EventHandler));
    ASSERT_TRUE(EventTargetAddHandler(&w->target, h));
  }
}

// Each test starts with the fixture's runtime and an empty message count.
class WidgetTest : public framefixture::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    g_messages.clear();
  }
  // Writes the page, loads it into the top frame and ticks once so that its first drawing is done.
  // It then clears the counts and returns the head of the frame's widget list, which is the first
  // child in the spec.
  Widget *Load(const PageSpec &spec) {
    std::string p = Write("page.tvk", framefixture::BuildPage(spec));
    EXPECT_TRUE(PekLoadPage(Top(), p.c_str()));
    Tick();
    g_messages.clear();
    return Top()->widgets;
  }
};

// Queuing full, then content, then full again links the widget once. The single draw is DRAW_ALL,
// which covers the content redraw, so DRAW_CONTENT is never sent.
TEST_F(WidgetTest, AWidgetQueuedTwiceIsDrawnOnceAndFullRedrawCoversContent) {
  PageSpec spec;
  spec.children.push_back(Obj("", "a", 10, 10, 20, 20));
  Widget *a = Load(spec);
  ASSERT_STREQ(a->name, "a");
  Watch(a);
  WidgetInvalidate(a, WIDGET_REDRAW_FULL);
  WidgetInvalidate(a, WIDGET_REDRAW_CONTENT);
  WidgetInvalidate(a, WIDGET_REDRAW_FULL);
  // A head of a with a null redrawNext shows a single entry, not three.
  ASSERT_EQ(WidgetRedrawQueueHead(), a);
  EXPECT_EQ(a->redrawNext, nullptr);
  Tick();
  EXPECT_EQ(g_messages[EVENT_DRAW_ALL], 1);
  EXPECT_EQ(g_messages[EVENT_DRAW_CONTENT], 0);
  EXPECT_EQ(WidgetRedrawQueueHead(), nullptr);
  // After the draw the queue is empty and neither the queued flag nor either redraw flag is left
  // set.
  EXPECT_FALSE(a->flags & (WIDGET_QUEUED | WIDGET_REDRAW_FULL | WIDGET_REDRAW_CONTENT));
}

TEST_F(WidgetTest, AHiddenWidgetIsErasedToItsParentsBackgroundWithoutADrawMessage) {
  PageSpec spec;
  spec.root.Color("bgColor", 9);
  spec.children.push_back(Obj("", "a", 10, 10, 20, 20));
  Widget *a = Load(spec);
  Watch(a);
  PekRect r = {10, 10, 20, 20};
  // Painting the widget's area in 77 means a 9 read afterwards can only come from the erase.
  GfxFillRect(&r, 77);
  WidgetHide(a);
  EXPECT_TRUE(a->flags & WIDGET_HIDDEN);
  Tick();
  EXPECT_EQ(g_messages[EVENT_DRAW_ALL], 0);
  // The hidden widget got no draw message, yet its area now shows the root's bgColor.
  EXPECT_EQ(Pixel8(15, 15), 9);
  // Showing it again queues a draw, which arrives as exactly one DRAW_ALL.
  WidgetShow(a);
  Tick();
  EXPECT_EQ(g_messages[EVENT_DRAW_ALL], 1);
}

TEST_F(WidgetTest, AFocusedWidgetWithAHighlightFrameGetsFourBarsOutsideItsRectangle) {
  PageSpec spec;
  spec.root.Color("bgColor", 9);
  auto a = Obj("", "a", 100, 100, 40, 20);
  a.Bool("highlightFrame", true).Color("frameColor", 200);
  spec.children.push_back(a);
  spec.start = "a";
  Load(spec);
  Widget *w = Top()->widgets;
  // No frameWidth is given, so the width is 4. With the widget at 100..139 by 100..119, the bars
  // reach x 96..143 and y 96..123.
  EXPECT_EQ(w->frameWidth, 4);
  EXPECT_TRUE(w->flags & WIDGET_HIGHLIGHTED);
  Tick();
  // Points on the corners and on each of the four bars. For example (142, 110) lies in the right
  // bar, which spans x 140..143.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{96, 96}, {120, 97}, {143, 123}, {97, 110}, {142, 110},
                                                      {120, 122}})
    EXPECT_EQ(Pixel8(x, y), 200) << x << "," << y;
  // Points just outside the bars, plus the widget's own middle. The middle keeps the root colour
  // because only the bars are drawn.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{95, 110}, {120, 110}, {144, 110}, {120, 95}, {120, 124}})
    EXPECT_EQ(Pixel8(x, y), 9) << x << "," << y;
  // Clearing the focus removes the highlight, and the next draw restores the bar area to the root
  // colour.
  FrameSetFocus(Top(), nullptr);
  Tick();
  EXPECT_EQ(Pixel8(96, 96), 9);
}

TEST_F(WidgetTest, AHighlightFrameWithoutAFrameColorIsDrawnInColourZero) {
  PageSpec spec;
  spec.root.Color("bgColor", 9);
  auto a = Obj("", "a", 100, 100, 40, 20);
  a.Bool("highlightFrame", true);
  spec.children.push_back(a);
  spec.start = "a";
  Load(spec);
  Tick();
  // frameColor is left out, so it reads 0 and the corner bar pixel is drawn in colour 0.
  EXPECT_EQ(Top()->widgets->frameColor, 0u);
  EXPECT_EQ(Pixel8(96, 96), 0);
  EXPECT_EQ(Pixel8(120, 110), 9);
}

TEST_F(WidgetTest, AFrameWidthFromThePageIsClamped) {
  struct Case {
    int32_t given, kept;
    uint8_t at0, at99;  // pixels at (0, 0) and just left of the widget
  } cases[] = {{-5, 0, 9, 9}, {2000000000, WIDGET_MAX_FRAME_WIDTH, 200, 200}, {1, 1, 9, 200}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.given);
    PageSpec spec;
    spec.root.Color("bgColor", 9);
    auto a = Obj("", "a", 100, 100, 40, 20);
    a.Bool("highlightFrame", true).Color("frameColor", 200).Int("frameWidth", k.given);
    spec.children.push_back(a);
    spec.start = "a";
    // Each case loads a new page, so no frame is left from the case before.
    Widget *w = Load(spec);
    EXPECT_EQ(w->frameWidth, k.kept);
    Tick();
    EXPECT_EQ(Pixel8(0, 0), k.at0);
    EXPECT_EQ(Pixel8(99, 110), k.at99);
    // Whatever the width, the inside of the widget keeps the root colour.
    EXPECT_EQ(Pixel8(120, 110), 9);
  }
}

// Showing a widget that is shown already changes nothing: its timeout
// still runs from the show that made it visible.
TEST_F(WidgetTest, ATimeoutHidesTheWidgetAfterItsIntervalFromEachShow) {
  // Trace: hidden at 3000, not 2999. Shown again, it hides 3000 later. A second show 2000 into
  // that run does not restart it, so it hides after 2000 + 999 + 1.
  PageSpec spec;
  auto a = Obj("", "a", 0, 0, 10, 10);
  a.Int("timeout", 3000);
  spec.children.push_back(a);
  Widget *w = Load(spec);
  Tick(2999);
  EXPECT_FALSE(w->flags & WIDGET_HIDDEN);
  Tick(1);
  EXPECT_TRUE(w->flags & WIDGET_HIDDEN);
  WidgetShow(w);
  Tick(2000);
  EXPECT_FALSE(w->flags & WIDGET_HIDDEN);
  Tick(1000);
  EXPECT_TRUE(w->flags & WIDGET_HIDDEN);
  WidgetShow(w);
  Tick(2000);
  WidgetShow(w);
  Tick(999);
  EXPECT_FALSE(w->flags & WIDGET_HIDDEN);
  Tick(1);
  EXPECT_TRUE(w->flags & WIDGET_HIDDEN);
}

TEST(WidgetNavigate, TheTableOfSteps) {
  struct Row {
    intptr_t dir;
    int32_t upDown, leftRight, both;
  } rows[] = {{1, 1, 0, 2}, {2, 2, 0, 1}, {4, 0, 2, 1}, {8, 0, 1, 2},  {5, 1, 2, 2},
              {6, 2, 2, 3}, {9, 1, 1, 3}, {10, 2, 1, 1}, {3, 0, 0, 0}, {0, 0, 0, 0}};
  // A zeroed widget: only its flags matter to WidgetNavigateKey here.
  Widget w = {};
  for (const Row &r : rows) {
    // Only the direction field changes between rows. The other fields stay the same for every
    // call.
    Event e = {28, 0, 8, EVENT_DIRECTION, 0, r.dir, 0};
    w.flags = 0;
    // With no navigate flags every direction gives 0.
    EXPECT_EQ(WidgetNavigateKey(&w, &e), 0);
    w.flags = WIDGET_NAV_UPDOWN;
    // Direction values 3 and 0 give 0 under every flag set in the table. Each other value maps to
    // the step listed in its row.
    EXPECT_EQ(WidgetNavigateKey(&w, &e), r.upDown) << r.dir;
    w.flags = WIDGET_NAV_LEFTRIGHT;
    EXPECT_EQ(WidgetNavigateKey(&w, &e), r.leftRight) << r.dir;
    w.flags = WIDGET_NAV_LEFTRIGHT | WIDGET_NAV_UPDOWN | WIDGET_IMMEDIATE;
    EXPECT_EQ(WidgetNavigateKey(&w, &e), r.both) << r.dir;
  }
}

// Recognised words set flags: "both" with immediate gives both navigate flags plus
// WIDGET_IMMEDIATE. Right with center gives align flags 6. The unknown words "sideways" and
// "middle" leave both sets at 0.
TEST_F(WidgetTest, NavigateAndAlignAttributes) {
  PageSpec spec;
  auto a = Obj("", "a", 0, 0, 10, 10);
  a.Str("navigate", "both").Bool("immediate", true).Str("align", "right").Str("valign", "center");
  auto b = Obj("", "b", 0, 0, 10, 10);
  b.Str("navigate", "sideways").Str("align", "middle");
  spec.children = {a, b};
  Widget *w = Load(spec);
  EXPECT_EQ(WidgetGetNavigateFlags(w), WIDGET_NAV_LEFTRIGHT | WIDGET_NAV_UPDOWN | WIDGET_IMMEDIATE);
  EXPECT_EQ(WidgetGetAlignFlags(w), 6u);
  EXPECT_EQ(WidgetGetNavigateFlags(w->listNext), 0u);
  EXPECT_EQ(WidgetGetAlignFlags(w->listNext), 0u);
}

// One image piece drawn: its source rectangle and the point it was placed at. operator== lets
// whole vectors be compared.
struct Piece {
  int32_t sx, sy, sw, sh, x, y;
  bool operator==(const Piece &o) const {
    return sx == o.sx && sy == o.sy && sw == o.sw && sh == o.sh && x == o.x && y == o.y;
  }
};
std::vector<Piece> g_pieces;
// Stands in as the piece drawer and appends each draw to g_pieces in call order.
void Record(const ImageCacheEntry *, const PekRect &s, int32_t x, int32_t y) {
  g_pieces.push_back({s.x, s.y, s.w, s.h, x, y});
}

// A 16 x 16 tile over a 40 x 20 widget at (100, 50) gives columns at 100, 116 and 132 and rows at
// 50 and 66. The last column is cut to 40 - 32 = 8 wide and the last row to 20 - 16 = 4 high.
TEST_F(WidgetTest, ATiledBackgroundCoversTheWidgetInCutPieces) {
  imagebuilder::Tvx t;
  t.width = t.height = 16;
  t.pixels.assign(256, 3);
  std::string tile = Write("tile.tvx", imagebuilder::TvxBytes(t));
  PageSpec spec;
  auto a = Obj("", "a", 100, 50, 40, 20);
  a.Str("background", tile).Bool("tileBackground", true);
  spec.children.push_back(a);
  std::string p = Write("page.tvk", framefixture::BuildPage(spec));
  ASSERT_TRUE(PekLoadPage(Top(), p.c_str()));
  g_pieces.clear();
  ImageSetPieceDrawer(Record);
  // Standard error is captured so the draw prints nothing to the test log.
  ts::CaptureFd quiet(2);
  Tick();
  // The normal drawer is restored before the check, so a failing check does not leave Record
  // installed.
  ImageSetPieceDrawer(nullptr);
  EXPECT_EQ(g_pieces, (std::vector<Piece>{{0, 0, 16, 16, 100, 50},
                                          {0, 0, 16, 16, 116, 50},
                                          {0, 0, 8, 16, 132, 50},
                                          {0, 0, 16, 4, 100, 66},
                                          {0, 0, 16, 4, 116, 66},
                                          {0, 0, 8, 4, 132, 66}}));
}

// The root has no bgColor, so the erase falls back to the top frame's transparent colour. Only the
// widget's rectangle changes: x 9, just left of it, keeps the 77.
TEST_F(WidgetTest, BackgroundsRecurseToTheTopFramesTransparentColour) {
  PageSpec spec;
  spec.children.push_back(Obj("", "a", 10, 10, 20, 20));
  Widget *a = Load(spec);
  PekRect all = {0, 0, 720, 480};
  GfxFillRect(&all, 77);
  WidgetErase(a);
  EXPECT_EQ(Pixel8(15, 15), GfxStandardColor(GFX_TRANSPARENT));
  EXPECT_EQ(Pixel8(9, 15), 77);
}

// hidden "background" sets only WIDGET_BG_HIDDEN. The root's 9 shows under the widget until
// WidgetShowBackground brings in its own 40.
TEST_F(WidgetTest, HiddenBackgroundDrawsTheParentsBackgroundUnderTheWidget) {
  PageSpec spec;
  spec.root.Color("bgColor", 9);
  auto a = Obj("", "a", 10, 10, 20, 20);
  a.Color("bgColor", 40).Str("hidden", "background");
  spec.children.push_back(a);
  Widget *w = Load(spec);
  EXPECT_TRUE(w->flags & WIDGET_BG_HIDDEN);
  EXPECT_FALSE(w->flags & WIDGET_HIDDEN);
  EXPECT_EQ(Pixel8(15, 15), 9);
  WidgetShowBackground(w);
  Tick();
  EXPECT_EQ(Pixel8(15, 15), 40);
}

// A master name with no widget is reported on standard error. The slave named "m" is linked into
// m's slave list, and focusing m highlights that slave but not the widget whose master was
// unknown.
TEST_F(WidgetTest, AnUnknownMasterIsReportedAndSlavesFollowTheMastersHighlight) {
  PageSpec spec;
  auto m = Obj("", "m", 0, 0, 10, 10);
  auto s = Obj("", "s", 20, 0, 10, 10);
  s.Str("master", "m");
  auto lost = Obj("", "lost", 40, 0, 10, 10);
  lost.Str("master", "nobody");
  spec.children = {m, s, lost};
  ts::CaptureFd err(2);
  Widget *w = Load(spec);
  EXPECT_EQ(err.Stop(), "Widget 'nobody' not found\n");
  ASSERT_EQ(w->slaves, w->listNext);
  FrameSetFocus(Top(), w);
  EXPECT_TRUE(w->listNext->flags & WIDGET_HIGHLIGHTED);
  EXPECT_FALSE(w->listNext->listNext->flags & WIDGET_HIGHLIGHTED);
}

// A group whose child cannot be made fails and leaves no queue entry behind.
TEST_F(WidgetTest, AGroupThatFailsAfterTheCommonSetUpLeavesNothingQueued) {
  pagebuilder::PageBuilder b;
  uint32_t ok = framefixture::PutObject(b, Obj("", "ok", 0, 0, 10, 10));
  // The group's children table holds one valid object and an offset that the loader rejects.
  uint32_t table = b.Table({pagebuilder::Value(ok), pagebuilder::Value(0xFFFFF0u)});
  auto g = Obj("group", "g", 0, 0, 50, 50);
  g.Table("children", pagebuilder::Value(table));
  uint32_t gt = b.Table({pagebuilder::Value(b.Put(g))});
  auto root = Obj("group", "", 0, 0, 720, 480);
  root.Table("children", pagebuilder::Value(gt)).Str("scriptingLanguage", "test");
  b.Root(pagebuilder::Value(b.Put(root)));
  std::string p = Write("page.tvk", b.Build());
  // Draining the queue first means the empty-queue check below is about the failed load alone.
  Tick();
  ts::CaptureFd err(2);
  EXPECT_FALSE(PekLoadPage(Top(), p.c_str()));
  // The load fails with a "Bad offset" report. No page bytes, widget list or queue entry is left
  // in the frame.
  EXPECT_NE(err.Stop().find("Bad offset"), std::string::npos);
  EXPECT_EQ(Top()->page.bytes, nullptr);
  EXPECT_EQ(Top()->widgets, nullptr);
  EXPECT_EQ(WidgetRedrawQueueHead(), nullptr);
  // A tick after the failure must run with nothing left to draw.
  Tick();
}

// A widget hidden from the start shows what WidgetHide leaves: with its
// content hidden its own background (colour and image), its timeout waiting
// for a show; with both hidden its parent's, without erasing a widget drawn
// before it beneath it (as a hidden pop-up over a menu would).
TEST_F(WidgetTest, WidgetsHiddenAtLoadAreDrawnAsHidden) {
  imagebuilder::Tvx t;
  t.width = t.height = 4;
  t.pixels.assign(16, 3);
  std::string image = Write("img.tvx", imagebuilder::TvxBytes(t));
  PageSpec spec;
  spec.root.Color("bgColor", 9);
  auto a = Obj("slider", "a", 10, 10, 40, 20);  // its content: a bar all in fgColor
  a.Color("bgColor", 40).Color("fgColor", 41).Int("min", 0).Int("max", 2).Int("value", 2);
  a.Str("background", image).Str("hidden", "content").Int("timeout", 50);
  auto b = Obj("", "b", 100, 10, 20, 20);
  b.Color("bgColor", 50).Str("hidden", "yes");
  auto under = Obj("", "under", 200, 10, 20, 20);
  under.Color("bgColor", 60);
  auto popup = Obj("", "popup", 210, 10, 40, 20);
  popup.Color("bgColor", 70).Str("hidden", "yes");
  spec.children = {a, b, under, popup};
  std::string p = Write("page.tvk", framefixture::BuildPage(spec));
  ts::CaptureFd quiet(2);
  ASSERT_TRUE(PekLoadPage(Top(), p.c_str()));
  Widget *wa = FrameFindWidget(Top(), "a");
  ASSERT_NE(wa, nullptr);
  // A widget hidden at load does not start its timeout.
  EXPECT_FALSE(wa->timeout->flags & TIMER_QUEUED);
  Tick();
  EXPECT_EQ(Pixel8(11, 11), 3);  // the image, from the widget's corner
  EXPECT_EQ(Pixel8(14, 14), 40);
  EXPECT_EQ(Pixel8(49, 29), 40);
  // Outside widget a the root colour is untouched.
  EXPECT_EQ(Pixel8(9, 9), 9);
  EXPECT_EQ(Pixel8(110, 20), 9);  // b: the root's colour, not its own
  EXPECT_EQ(Pixel8(215, 20), 60);  // the widget beneath the hidden pop-up
  // The part of the hidden pop-up that lies past "under" shows the root.
  EXPECT_EQ(Pixel8(240, 20), 9);
  // Shown (both parts) and hidden again, it is erased to the root's colour.
  Widget *wp = FrameFindWidget(Top(), "popup");
  // Both parts must be shown for the pop-up's own colour to appear over "under".
  WidgetShow(wp);
  WidgetShowBackground(wp);
  Tick();
  EXPECT_EQ(Pixel8(215, 20), 70);
  WidgetHide(wp);
  WidgetHideBackground(wp);
  Tick();
  // Hidden again in both parts, the pop-up is erased to the root colour, not back to "under".
  EXPECT_EQ(Pixel8(215, 20), 9);
  // Long past its 50, a has not hidden again because its timeout never started. Its bar is still
  // covered by its own bgColor.
  Tick(100);
  EXPECT_TRUE(wa->flags & WIDGET_HIDDEN);
  EXPECT_EQ(Pixel8(30, 20), 40);
  // Shown, the content covers it and the timeout runs from then.
  WidgetShow(wa);
  // Showing the content starts the timeout at once.
  EXPECT_TRUE(wa->timeout->flags & TIMER_QUEUED);
  Tick();
  EXPECT_EQ(Pixel8(30, 20), 41);
  // The timeout fires in these 50 and hides the content. The tick after it redraws the spot in
  // bgColor.
  Tick(50);
  Tick();
  EXPECT_EQ(Pixel8(30, 20), 40);
}

// c starts at 9, inside a's last column, so it overlaps a by one pixel (x 9, w 1). d starts at x
// 10, a's exclusive right edge, so it does not meet a.
TEST(WidgetRects, ContainsAndIntersect) {
  PekRect a = {0, 0, 10, 10}, b = {2, 2, 8, 8}, c = {9, 9, 5, 5}, d = {10, 0, 5, 5}, out;
  EXPECT_TRUE(RectContains(&a, &b));
  EXPECT_FALSE(RectContains(&a, &c));
  ASSERT_TRUE(RectIntersect(&a, &c, &out));
  EXPECT_EQ(out.x, 9);
  EXPECT_EQ(out.w, 1);
  EXPECT_FALSE(RectIntersect(&a, &d, &out));
}

}  // namespace
}  // namespace widget_test
