/*
** What a paint of the list costs, counted, never timed: the texts it asks
** the backend to measure and the font metrics it asks for.  A paint
** measures the names it has not measured in the display font and the
** texts it draws; a long list's paint costs what a short one's does in
** the same window.  A wheel notch scrolls three lines with one paint.
**
** Headless metrics: Arial 12 is 12 high and 6 per character, so the
** widest name is 6 times its length.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mfc/app.h"
#include "mfc/profile.h"
#include "sectorpack/app.h"
#include "sectorpack/document.h"
#include "sectorpack/resources.h"
#include "sectorpack/view.h"
#include "window/headless.h"

namespace paint_test {
namespace {

/* The headless backend, counting what it is asked to measure. */
class CountingBackend : public wnd::HeadlessBackend {
 public:
  int32_t MeasureText(const wnd::FontSpec &font, const std::string &text) override {
    texts++;
    return wnd::HeadlessBackend::MeasureText(font, text);
  }
  wnd::FontMetrics MeasureFont(const wnd::FontSpec &font) override {
    fonts++;
    return wnd::HeadlessBackend::MeasureFont(font);
  }
  uint64_t texts = 0, fonts = 0;
};

/* What one paint asked for. */
struct Cost {
  uint64_t texts = 0, fonts = 0, metrics = 0;
};

class SpPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<sp::CSectorpackApp>();
    ASSERT_TRUE(app_->InitInstance());
    ASSERT_NE(View(), nullptr);
  }
  sp::CSectorpackView *View() const {
    mfc::CMDIChildWnd *c = app_->m_pMainWnd ? app_->m_pMainWnd->MDIGetActive() : nullptr;
    return c ? static_cast<sp::CSectorpackView *>(c->GetActiveView()) : nullptr;
  }
  sp::CFileList &List() const { return View()->GetDocument()->List(); }

  /* The list made n entries named "C:\DATA\<prefix><i>.BIN", i from 0. */
  void Fill(int n, const std::string &prefix = "F") {
    while (List().Count() > 0) List().RemoveAt(0);
    for (int i = 0; i < n; i++) List().AddEntry("C:\\DATA\\" + prefix + std::to_string(i) + ".BIN", 1, 0, i);
  }
  Cost Paint() {
    Cost before{backend_.texts, backend_.fonts, wnd::FontMetricsComputations()};
    View()->Invalidate();
    return {backend_.texts - before.texts, backend_.fonts - before.fonts,
            wnd::FontMetricsComputations() - before.metrics};
  }
  /* The widest in-use name, measured here, in characters of 6. */
  int32_t WidestListed() const {
    size_t most = 0;
    for (const sp::CFileEntry *e : List().InUse()) most = std::max(most, e->name.size());
    return (int32_t)most * 6;
  }

  CountingBackend backend_;
  mfc::MemoryProfile profile_;
  mfc::ScopedApp scoped_{&backend_, &profile_, "Sectorpack"};
  std::unique_ptr<sp::CSectorpackApp> app_;
};

/* The first paint of a list measures each name once; later paints only
** what they draw: a window of rows of 5000 entries costs what the same
** window of 50 costs, and one font's metrics, asked for once. */
TEST_F(SpPaint, ALongListsPaintMeasuresWhatAShortListsDoes) {
  Fill(50);
  Paint();
  View()->ScrollToPosition({0, 10});
  Paint();
  Cost short_list = Paint();
  Fill(5000);
  Cost first = Paint();
  View()->ScrollToPosition({0, 2500});
  Paint();
  Cost later = Paint();
  ASSERT_EQ(View()->LastLayout().first, 2500);
  EXPECT_EQ(View()->WidestName(), WidestListed());
  /* 5000 names (the 50 were measured before), the texts drawn. */
  EXPECT_GE(first.texts, 4950u);
  EXPECT_LE(first.texts, 4950u + short_list.texts);
  EXPECT_EQ(later.texts, short_list.texts);
  EXPECT_LT(later.texts, 300u);
  for (const Cost &c : {short_list, first, later}) EXPECT_EQ(c.fonts, 1u);
}

/* A name is measured again only when the list gains it or the font
** changes; the widest name follows every change (a name made longer in
** place, one changed in place to another of its length, an entry moved,
** a wider entry added, the widest deleted, another font), with a
** measurement for each name the change brought and none for the
** others. */
TEST_F(SpPaint, ANameIsMeasuredWhenTheListGainsItOrTheFontChanges) {
  Fill(200);
  Paint();
  ASSERT_EQ(View()->WidestName(), WidestListed());
  const int kEvery = -1; /* every listed name */
  struct Step {
    const char *what;
    std::function<void()> change;
    int names; /* measured beyond the texts drawn */
  } steps[] = {
      {"a name made longer in place", [&] { List().Slot(7).name = "C:\\DATA\\A_LONGER_NAME_7.BIN"; }, 1},
      {"a name changed in place, as long as before", [&] { List().Slot(9).name[8] = 'G'; }, 1},
      {"an entry moved", [&] { List().MoveToTop(150); }, 0},
      {"a wider entry added", [&] { List().AddEntry("C:\\DATA\\AN_EVEN_LONGER_NAME_ADDED.BIN", 1, 0, 5); }, 1},
      {"the widest entry deleted",
       [&] {
         View()->context_row = List().Count() - 1;
         View()->OnDeleteFile();
       },
       0},
      {"another font",
       [&] {
         mfc::LOGFONT lf = View()->DisplayFont();
         lf.lfHeight = 20;
         View()->SetDisplayFont(lf);
       },
       kEvery},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    Cost c = Paint();
    Cost again = Paint();
    uint64_t names = s.names == kEvery ? (uint64_t)List().Count() : (uint64_t)s.names;
    EXPECT_EQ(c.texts - again.texts, names);
    /* 6 per character at 12, 10 at 20. */
    int32_t per_char = View()->DisplayFont().lfHeight == 20 ? 10 : 6;
    EXPECT_EQ(View()->WidestName(), WidestListed() / 6 * per_char);
    EXPECT_EQ(again.fonts, 1u);
  }
  EXPECT_EQ(View()->WidestName(), 27 * 10) << "the name made longer is the widest left";
}

/* Widths are kept for the names listed and a few gone: lists replaced
** again and again keep the store near the list's size, and a name kept
** through a clean-up keeps its own width (moved to another slot, it is
** found, not measured, and the widest name stays the widest listed). */
TEST_F(SpPaint, NamesNoLongerListedAreDroppedAndTheListedKeepTheirWidths) {
  for (int round = 0; round < 12; round++) {
    SCOPED_TRACE(round);
    Fill(200, std::string(1, (char)('A' + round)));
    Paint();
    EXPECT_LE(View()->KeptNameWidths(), 2u * 200 + 64);
    EXPECT_GE(View()->KeptNameWidths(), 200u);
    List().MoveToTop(List().Count() - 1);
    List().MoveToTop(List().Count() - 1);
    Cost moved = Paint();
    EXPECT_EQ(moved.texts, Paint().texts) << "a listed name was measured again";
    EXPECT_EQ(View()->WidestName(), WidestListed());
  }
}

/* Measured with real fonts (the tests' set), as on a screen: a font's
** metrics are computed from its glyphs once, by the first paint in it;
** every later paint in it computes none and measures no name again. */
TEST_F(SpPaint, AFontsMetricsAreComputedOnceWhateverThePaints) {
  backend_.MeasureWithFonts(true);
  for (int32_t height : {13, 17}) {
    SCOPED_TRACE(height);
    mfc::LOGFONT lf = View()->DisplayFont();
    lf.lfFaceName = "DejaVu Sans";
    lf.lfHeight = height;
    View()->SetDisplayFont(lf);
    Fill(300, "P" + std::to_string(height) + "_");
    Cost first = Paint();
    Cost second = Paint(), third = Paint();
    EXPECT_LE(first.metrics, 1u);
    EXPECT_GE(first.texts, 300u);
    for (const Cost &c : {second, third}) {
      EXPECT_EQ(c.metrics, 0u);
      EXPECT_EQ(c.fonts, 1u);
      EXPECT_LT(c.texts, 300u);
    }
    int32_t widest = 0;
    for (const sp::CFileEntry *e : List().InUse())
      widest = std::max(widest, backend_.HeadlessBackend::MeasureText(mfc::ToFontSpec(lf), e->name));
    EXPECT_EQ(View()->WidestName(), widest);
    /* A name changed in place to one as long but wider: its own width. */
    std::string &name = List().Slot(5).name;
    std::fill(name.begin() + 8, name.end(), 'W');
    Paint();
    EXPECT_EQ(View()->WidestName(), backend_.HeadlessBackend::MeasureText(mfc::ToFontSpec(lf), name));
  }
}

/* A wheel notch moves the list three rows with one paint, and sideways
** three lines of 10 pixels with one; at an end nothing moves and nothing
** is painted. */
TEST_F(SpPaint, AWheelNotchScrollsThreeLinesWithOnePaint) {
  Fill(100);
  List().AddEntry("C:\\" + std::string(187, 'N') + "\\A.BIN", 1, 0, 1);
  View()->Invalidate();
  struct Turn {
    int32_t lines;
    bool sideways;
    int32_t x, y;
    uint64_t paints;
  } turns[] = {{3, false, 0, 3, 1},  {3, false, 0, 6, 1}, {-3, false, 0, 3, 1}, {-3, false, 0, 0, 1},
               {-3, false, 0, 0, 0}, {3, true, 30, 0, 1}, {-3, true, 0, 0, 1},  {-3, true, 0, 0, 0}};
  for (const Turn &t : turns) {
    uint64_t paints = View()->Paints();
    backend_.WheelFrame(t.lines, t.sideways);
    app_->PumpMessages();
    EXPECT_EQ(View()->GetScrollPosition().x, t.x) << t.lines << (t.sideways ? " sideways" : "");
    EXPECT_EQ(View()->GetScrollPosition().y, t.y) << t.lines << (t.sideways ? " sideways" : "");
    EXPECT_EQ(View()->Paints() - paints, t.paints) << t.lines << (t.sideways ? " sideways" : "");
    EXPECT_EQ(View()->LastLayout().first, t.y);
  }
}

}  // namespace
}  // namespace paint_test
