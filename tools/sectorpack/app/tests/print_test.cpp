/*
** Printing long lists: what a print job costs in text measurements
** (counted by the backend, which does every measurement), each cell's
** text kept to its cell on paper, in the preview and on screen, and a
** table wider than the paper printed whole, scaled to fit.  The checks
** that draw real text do so with the tests' own font set (the program is
** linked with it), as the list's font each family of the set in each face.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mfc/app.h"
#include "mfc/profile.h"
#include "sectorpack/app.h"
#include "sectorpack/document.h"
#include "sectorpack/view.h"
#include "testsupport/pictures.h"
#include "testsupport/testfonts.h"
#include "testsupport/testsupport.h"
#include "window/cairorender.h"
#include "window/headless.h"

namespace print_test {
namespace {

/* The headless backend, counting the texts it is asked to measure. */
class CountingBackend : public wnd::HeadlessBackend {
 public:
  int32_t MeasureText(const wnd::FontSpec &font, const std::string &text) override {
    measured++;
    return wnd::HeadlessBackend::MeasureText(font, text);
  }
  uint64_t measured = 0;
};

/* The list's fonts the pictures are checked with: each family of the set
** in each of its faces, upright and italic at 9 points, and bold and bold
** italic at 14 points, whose glyphs lean past their advances (the last
** digit of a right-aligned size into its column's line) and which makes
** a long list's table wider than the paper.  The italics are the families'
** own italic and oblique faces. */
struct ListFont {
  std::string what;
  const char *face;
  int32_t height, weight;
  bool italic;
};

class SpPrint : public ::testing::Test {
 protected:
  /* The program started on a new list of n entries. */
  void StartWith(int32_t n) {
    app_ = std::make_unique<sp::CSectorpackApp>();
    ASSERT_TRUE(app_->InitInstance());
    mfc::CMDIChildWnd *child = app_->m_pMainWnd->MDIGetActive();
    ASSERT_NE(child, nullptr);
    view_ = static_cast<sp::CSectorpackView *>(child->GetActiveView());
    for (int32_t i = 0; i < n; i++)
      view_->GetDocument()->List().AddEntry("C:\\DATA\\F" + std::to_string(i) + ".BIN", i & 1, 0, i * 7);
    view_->Invalidate();
    app_->PumpMessages();
  }
  /* The list's font: face at height (pixels, negative for the character
  ** height), weight and slant.  The face must be the one drawn: the
  ** tests' font set has it. */
  void UseFont(const char *face, int32_t height, int32_t weight = 400, bool italic = false) {
    mfc::LOGFONT lf;
    lf.lfFaceName = face;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    ASSERT_EQ(wnd::HeadlessBackend::FontFamily(mfc::ToFontSpec(lf)), face)
        << "missing fonts of the tests' set: " << ts::MissingTestFonts() << " (./scripts/install)";
    view_->SetDisplayFont(lf);
    view_->Invalidate();
    app_->PumpMessages();
  }
  /* Previews the list; the measurements that took. */
  uint64_t MeasurementsOfAPreview() {
    backend_.measured = 0;
    backend_.AnswerPreviews({wnd::PreviewEnd::Close});
    backend_.CommandFrame(mfc::ID_FILE_PRINT_PREVIEW);
    app_->PumpMessages();
    return backend_.measured;
  }
  /* Previews the list in a font of the set; the job the preview showed,
  ** null when it showed none. */
  const wnd::PrintJob *PreviewIn(const ListFont &f) {
    UseFont(f.face, f.height, f.weight, f.italic);
    MeasurementsOfAPreview();
    return backend_.Previewed().empty() ? nullptr : &backend_.Previewed().back();
  }

  CountingBackend backend_;
  mfc::MemoryProfile profile_;
  mfc::ScopedApp scoped_{&backend_, &profile_, "Sectorpack"};
  std::unique_ptr<sp::CSectorpackApp> app_;
  sp::CSectorpackView *view_ = nullptr;
};

/* Every page used to measure every name again, so a list of n entries
** cost about n * n / 46 measurements.  Now each entry costs a fixed few
** (its name once for the job, its cells on its page), so four times the
** entries cost four times as many. */
TEST_F(SpPrint, APrintMeasuresEachEntryAFewTimesWhateverTheLength) {
  struct Case {
    int32_t entries;
    size_t pages; /* 46 rows a page */
  };
  std::vector<uint64_t> costs;
  for (Case c : {Case{1000, 22}, Case{4000, 87}}) {
    StartWith(c.entries);
    uint64_t m = MeasurementsOfAPreview();
    ASSERT_EQ(backend_.Previewed().size(), costs.size() + 1);
    EXPECT_EQ(backend_.Previewed().back().pages.size(), c.pages);
    EXPECT_LE(m, 10u * (uint64_t)c.entries) << c.entries << " entries";
    std::printf("%d entries, %zu pages: %llu text measurements\n", (int)c.entries, c.pages, (unsigned long long)m);
    costs.push_back(m);
  }
  EXPECT_LE(costs[1], 4 * costs[0] + 100) << costs[0] << " then " << costs[1];
}

/* The vertical column lines of a drawing, by x. */
std::vector<int32_t> ColumnLines(const wnd::DisplayList &list) {
  std::vector<int32_t> xs;
  for (const wnd::DrawOp &op : list)
    if (op.kind == wnd::DrawOp::Kind::Line && op.rect.left == op.rect.right && op.color == 0xFF8080)
      xs.push_back(op.rect.left);
  std::sort(xs.begin(), xs.end());
  return xs;
}

/* Each text of the table is clipped to the cell it starts in: right of
** the line before it and left of the line after it. */
void ExpectCellsClipped(const wnd::DisplayList &list, const char *where) {
  std::vector<int32_t> lines = ColumnLines(list);
  ASSERT_EQ(lines.size(), 6u) << where;
  int texts = 0;
  for (const wnd::DrawOp &op : list) {
    if (op.kind != wnd::DrawOp::Kind::Text) continue;
    texts++;
    ASSERT_TRUE(op.clipped) << where << ": " << op.text;
    auto after = std::upper_bound(lines.begin(), lines.end(), op.rect.left);
    ASSERT_NE(after, lines.end()) << where << ": " << op.text;
    int32_t before = after == lines.begin() ? -1 : *(after - 1);
    EXPECT_GT(op.clip.left, before) << where << ": " << op.text;
    EXPECT_LE(op.clip.right, *after) << where << ": " << op.text;
    EXPECT_LT(op.clip.top, op.clip.bottom) << where << ": " << op.text;
  }
  EXPECT_GE(texts, 6 * 4) << where;
}

TEST_F(SpPrint, EachCellsTextIsClippedToItsCell) {
  StartWith(60);
  /* A size as wide as its column allows: it ends at the column line. */
  view_->GetDocument()->List().Slot(0).size = 2000000000;
  view_->Invalidate();
  app_->PumpMessages();
  MeasurementsOfAPreview();
  ASSERT_EQ(backend_.Previewed().size(), 1u);
  ASSERT_EQ(backend_.Previewed()[0].pages.size(), 2u);
  ExpectCellsClipped(backend_.Previewed()[0].pages[0], "page 1");
  ExpectCellsClipped(backend_.Previewed()[0].pages[1], "page 2");
  ExpectCellsClipped(backend_.Shown(), "screen");
}

/* Every family of the tests' font set: the sans-serif faces, the
** monospaced and serif DejaVu faces, whose digits and slants differ, and
** URW Bookman, whose upright digits lean past their advances too. */
constexpr const char *kTestFamilies[] = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Liberation Sans",
                                         "Nimbus Sans", "URW Bookman"};

std::vector<ListFont> ListFonts() {
  std::vector<ListFont> fonts;
  for (const char *face : kTestFamilies) {
    fonts.push_back({std::string(face) + " 9 points", face, 12, 400, false});
    fonts.push_back({std::string(face) + " 9 points italic", face, 12, 400, true});
    fonts.push_back({std::string(face) + " 14 points bold", face, -19, 700, false});
    fonts.push_back({std::string(face) + " 14 points bold italic", face, -19, 700, true});
  }
  /* Large, an upright bold face's digits reach past their advances. */
  fonts.push_back({"Liberation Sans 30 points bold", "Liberation Sans", -40, 700, false});
  /* Demi italic capitals reach above their line: a header title's tops
  ** lie close to the page's top edge. */
  fonts.push_back({"URW Bookman 12 points demi italic", "URW Bookman", -16, 600, true});
  return fonts;
}

/* Where a page's drawing lands in its preview picture at zoom: the sheet
** drawn 10 pixels from the corner, the page inside its margins, each op
** at the scale of the Scale before it. */
struct PreviewPlace {
  double zoom, margin;
  double X(double x, double s) const { return 10 + zoom * (margin + s * x); }
  /* The box from (l, t) to (r, b) at scale s, widened to whole pixels. */
  ts::PixelBox Pixels(double l, double t, double r, double b, double s) const {
    return {(int32_t)std::floor(X(std::min(l, r), s)), (int32_t)std::floor(X(std::min(t, b), s)),
            (int32_t)std::ceil(X(std::max(l, r), s)), (int32_t)std::ceil(X(std::max(t, b), s))};
  }
};

/* The ops of a page, each with the pixels its drawing may reach (a
** text's rectangle and clip widened by its height and a little, as a
** slanted or hinted glyph reaches past its measure) and, for a text,
** its clip on whole pixels. */
struct PlacedOp {
  const wnd::DrawOp *op;
  ts::PixelBox reach, clip;
};

std::vector<PlacedOp> PlaceOps(const wnd::DisplayList &list, const PreviewPlace &at) {
  std::vector<PlacedOp> placed;
  double s = 1.0;
  for (const wnd::DrawOp &op : list) {
    if (op.kind == wnd::DrawOp::Kind::Scale) {
      s = op.scale > 0 ? op.scale : 1.0;
      placed.push_back({&op, {}, {}});
      continue;
    }
    const wnd::Rect &r = op.rect;
    double l = std::min(r.left, r.right), t = std::min(r.top, r.bottom);
    double rt = std::max(r.left, r.right), b = std::max(r.top, r.bottom), e = 2;
    ts::PixelBox clip{};
    if (op.kind == wnd::DrawOp::Kind::Text) {
      e = 4 + std::abs(op.font.height);
      if (op.clipped) {
        l = std::min<double>(l, op.clip.left), t = std::min<double>(t, op.clip.top);
        rt = std::max<double>(rt, op.clip.right), b = std::max<double>(b, op.clip.bottom);
        clip = at.Pixels(op.clip.left, op.clip.top, op.clip.right, op.clip.bottom, s);
      }
    }
    placed.push_back({&op, at.Pixels(l - e, t - e, rt + e, b + e, s), clip});
  }
  return placed;
}

/* What the clips of a page did to its texts in the preview at a zoom:
** the pixels of ink they cut (against the page drawn with every clip
** taken away) and the pixels of text ink outside every text's clip (on
** whole pixels; against the page drawn without its texts, any shade: a
** text drawn unclipped as its clip held its ink with no pixel to spare
** painted its last digit's edge over its column's line), each with the
** first of them. */
struct PreviewInk {
  size_t cut = 0, outside = 0;
  int32_t cut_x = 0, cut_y = 0, outside_x = 0, outside_y = 0;
};

/* The pixels of a preview picture: the sheet at zoom and 10 pixels
** around it. */
ts::PixelBox Picture(const wnd::PageSetup &setup, const PreviewPlace &at) {
  return {0, 0, (int32_t)(setup.SheetWidth() * at.zoom) + 20, (int32_t)(setup.SheetHeight() * at.zoom) + 20};
}

/* The window area of the preview picture of job's page at zoom, drawn as
** the preview draws it but with nothing clipped to the printable area:
** what the page's texts are, whole, where a hinted glyph reaches past the
** page's edge (a header title's capitals at the page's top). */
void DrawnPastThePage(const wnd::PrintJob &job, double zoom, const wnd::Rect &area, std::vector<uint32_t> *px) {
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  /* Resized, not cleared: the grey paint covers every pixel. */
  const size_t n = (size_t)w * (size_t)h;
  px->resize(n);
  cairo_surface_t *s =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(px->data()), CAIRO_FORMAT_RGB24, w, h, w * 4);
  cairo_surface_set_device_offset(s, -area.left, -area.top);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_paint(cr);
  cairo_translate(cr, 10, 10);
  cairo_scale(cr, zoom, zoom);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, job.setup.SheetWidth(), job.setup.SheetHeight());
  cairo_fill(cr);
  cairo_translate(cr, job.setup.margin, job.setup.margin);
  wnd::RenderDisplayList(cr, job.pages[0]);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  uint32_t *v = px->data();
  for (size_t i = 0; i < n; i++) v[i] &= 0xFFFFFF;
}

/* A page of a job in the preview, checked at one zoom after another: the
** page as shown, with every clip taken away and without its texts, each
** drawn over only the pixels the page draws on within the printable area
** and into pictures kept from one zoom to the next (a page at four times
** full size is millions of pixels, and fresh memory for each costs more
** than drawing it). */
class PreviewInkCheck {
 public:
  /* The page checked from now on. */
  void Use(const wnd::PrintJob &job, size_t page) {
    shown_.setup = whole_.setup = bare_.setup = job.setup;
    shown_.pages = {job.pages[page]};
    whole_.pages = shown_.pages;
    bare_.pages.assign(1, {});
    for (wnd::DrawOp &op : whole_.pages[0]) op.clipped = false;
    for (const wnd::DrawOp &op : shown_.pages[0])
      if (op.kind != wnd::DrawOp::Kind::Text) bare_.pages[0].push_back(op);
  }

  PreviewInk At(double zoom) {
    const PreviewPlace at{zoom, shown_.setup.margin};
    std::vector<PlacedOp> placed = PlaceOps(shown_.pages[0], at);
    ts::PixelBox drawn{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    std::vector<ts::PixelBox> clips;
    for (const PlacedOp &p : placed) {
      if (p.op->kind == wnd::DrawOp::Kind::Scale) continue;
      drawn = {std::min(drawn.left, p.reach.left), std::min(drawn.top, p.reach.top),
               std::max(drawn.right, p.reach.right), std::max(drawn.bottom, p.reach.bottom)};
      if (p.op->kind == wnd::DrawOp::Kind::Text) clips.push_back(p.op->clipped ? p.clip : p.reach);
    }
    const ts::PixelBox page = Picture(shown_.setup, at);
    const wnd::Rect area{std::max(page.left, drawn.left), std::max(page.top, drawn.top),
                         std::min(page.right, drawn.right), std::min(page.bottom, drawn.bottom)};
    PreviewInk ink;
    if (area.left >= area.right || area.top >= area.bottom) return ink;
    for (ts::PixelBox &c : clips) c = {c.left - area.left, c.top - area.top, c.right - area.left, c.bottom - area.top};
    const bool drew = wnd::HeadlessBackend::PreviewPictureArea(shown_, 0, zoom, area, &with_) &&
                      wnd::HeadlessBackend::PreviewPictureArea(bare_, 0, zoom, area, &textless_);
    DrawnPastThePage(whole_, zoom, area, &unclipped_);
    EXPECT_TRUE(drew) << "no picture at zoom " << zoom;
    if (!drew) return ink;
    const int32_t w = area.right - area.left;
    size_t first = 0;
    if ((ink.cut = ts::InkCut(with_, unclipped_, &first)) != 0)
      ink.cut_x = area.left + (int32_t)(first % (size_t)w), ink.cut_y = area.top + (int32_t)(first / (size_t)w);
    if ((ink.outside = ts::InkOutside(with_, textless_, w, clips, &first)) != 0)
      ink.outside_x = area.left + (int32_t)(first % (size_t)w), ink.outside_y = area.top + (int32_t)(first / (size_t)w);
    return ink;
  }

 private:
  wnd::PrintJob shown_, whole_, bare_;
  std::vector<uint32_t> with_, unclipped_, textless_;
};

/* Every zoom the preview's buttons reach, each step a factor of 1.25
** between a quarter and four times full size: in from full size to the
** most, and from full size out to the least, in from there to the most
** and out again (a step clamped at either end starts a new ladder). */
std::vector<double> PreviewZooms() {
  std::vector<double> zooms{1.0};
  auto add = [&](double z) {
    for (double seen : zooms)
      if (std::abs(seen - z) < 1e-9) return;
    zooms.push_back(z);
  };
  double z = 1.0;
  while (z < 4.0) add(z = std::min(z * 1.25, 4.0));
  z = 1.0;
  while (z > 0.25) add(z = std::max(z / 1.25, 0.25));
  while (z < 4.0) add(z = std::min(z * 1.25, 4.0));
  while (z > 0.25) add(z = std::max(z / 1.25, 0.25));
  return zooms;
}

/* Measured and drawn with real fonts, as on GTK: at every zoom of the
** preview each cell's text shows whole, as at full size.  The page drawn
** with every text's clip taken away is the same picture but for faint
** shades (cairo draws clipped glyphs through a mask, a shade or two off):
** no clip cut off any ink.  A number drawn wider than measured would
** cross its cell's right edge and lose its last digits to the clip; a
** clip that started just above the text lost the top pixel row of
** Nimbus Sans, whose capitals reach its ascent, where hinting snapped
** them up a pixel (zooms 0.25 to 0.51); a size right-aligned on its
** column's line lost the lean of its last italic digit. */
/* The two ink checks draw every face of the set many times over: each is
** a suite of its own, so that ctest runs them side by side. */
class SpPreviewInk : public SpPrint {};
class SpPaperInk : public SpPrint {};

TEST_F(SpPreviewInk, EveryCellsTextShowsWholeAtEveryZoomOfThePreview) {
  backend_.MeasureWithFonts(true);
  StartWith(60);
  for (int32_t i = 0; i < 60; i++) view_->GetDocument()->List().Slot(i).size = 1440 + 1111 * i;
  view_->GetDocument()->List().Slot(7).size = 2000000000;
  PreviewInkCheck check;
  for (const ListFont &f : ListFonts()) {
    SCOPED_TRACE(f.what);
    const wnd::PrintJob *shown = PreviewIn(f);
    ASSERT_NE(shown, nullptr);
    check.Use(*shown, 0);
    for (double zoom : PreviewZooms()) {
      SCOPED_TRACE("zoom " + std::to_string(zoom));
      PreviewInk ink = check.At(zoom);
      EXPECT_EQ(ink.cut, 0u) << "the clips cut " << ink.cut << " pixels of ink, the first at (" << ink.cut_x << ", "
                             << ink.cut_y << ")";
      EXPECT_EQ(ink.outside, 0u) << ink.outside << " pixels of ink outside the texts' clips, the first at ("
                                 << ink.outside_x << ", " << ink.outside_y << ")";
    }
  }
}

/* The screen's header row shows the six column titles whole in each face
** of the set: the screen's drawing, put on a page as it is, is the same
** picture as with every text's clip taken away (a band of clips that
** started below the header row left it an empty bar). */
TEST_F(SpPrint, TheScreensHeaderShowsTheSixTitlesWhole) {
  backend_.MeasureWithFonts(true);
  StartWith(3);
  const char *const titles[] = {"Filename", "Date", "Time", "Size", "Alignment", "File #"};
  for (const ListFont &f : ListFonts()) {
    SCOPED_TRACE(f.what);
    UseFont(f.face, f.height, f.weight, f.italic);
    /* A sheet as large as the client area, without margins. */
    wnd::PrintJob screen;
    screen.setup.width = backend_.ClientSize().cx;
    screen.setup.height = backend_.ClientSize().cy;
    screen.setup.margin = 0;
    screen.pages.push_back(backend_.Shown());
    wnd::PrintJob unclipped = screen;
    for (wnd::DrawOp &op : unclipped.pages[0]) op.clipped = false;
    const sp::CSectorpackView::Layout &L = view_->LastLayout();
    int shown = 0;
    for (const wnd::DrawOp &op : screen.pages[0])
      for (const char *t : titles)
        if (op.kind == wnd::DrawOp::Kind::Text && op.text == t && op.rect.top < L.header_bottom) shown++;
    EXPECT_EQ(shown, 6) << "titles drawn in the header row";
    wnd::Size size, same;
    std::vector<uint32_t> with = wnd::HeadlessBackend::PreviewPicture(screen, 0, 1.0, &size);
    std::vector<uint32_t> whole = wnd::HeadlessBackend::PreviewPicture(unclipped, 0, 1.0, &same);
    ASSERT_FALSE(with.empty());
    ASSERT_EQ(with.size(), whole.size());
    size_t first = 0, cut = ts::InkCut(with, whole, &first);
    EXPECT_EQ(cut, 0u) << "the clips cut " << cut << " pixels of ink, the first at (" << (first % (size_t)size.cx)
                       << ", " << (first / (size_t)size.cx) << ")";
    /* Each title within the client area shows: dark ink in its extent
    ** within the header row (the picture is the client area 10 pixels
    ** from its top left corner). */
    int titles = 0;
    for (const wnd::DrawOp &op : screen.pages[0]) {
      if (op.kind != wnd::DrawOp::Kind::Text || op.rect.top >= L.header_bottom || 10 + op.rect.right > size.cx)
        continue;
      titles++;
      int dark = 0;
      for (int32_t y = std::max(L.header_top, op.rect.top); y < std::min(L.header_bottom, op.rect.bottom); y++)
        for (int32_t x = op.rect.left; x < op.rect.right && 10 + x < size.cx; x++) {
          uint32_t c = with[(size_t)(10 + y) * (size_t)size.cx + (size_t)(10 + x)];
          if (std::max({(c >> 16) & 255, (c >> 8) & 255, c & 255}) < 0x80) dark++;
        }
      EXPECT_GT(dark, 0) << "the title " << op.text << " shows no ink in the header row";
    }
    /* Four columns fit the client area up to 14 points, three at 30. */
    EXPECT_GE(titles, std::abs(f.height) <= 19 ? 4 : 3) << "titles within the client area";
  }
}

/* A size is right-aligned on its column's line, keeping only the room its
** face's digits need past their advances: drawn at twice full size, with
** sizes ending in each digit 0 to 9, the ink of the last digit that comes
** nearest the line ends within two units of it in each face, upright and
** slanted (the smoothed edge, the least side bearing of the face's digits
** and the room rounded up to whole units take up to one and a quarter; a
** serif "1" stands three units further off by its own bearing, and says
** nothing of the room kept).  A fixed quarter of the ascent kept for a
** slanted face left its sizes six or seven units short at 14 points, five
** at 9. */
TEST_F(SpPrint, ASizesLastDigitEndsAtItsColumnsLine) {
  backend_.MeasureWithFonts(true);
  StartWith(20);
  for (int32_t i = 0; i < 20; i++) view_->GetDocument()->List().Slot(i).size = 1000000000 + 111111111 * (i % 10);
  const double zoom = 2.0;
  for (const ListFont &f : ListFonts()) {
    SCOPED_TRACE(f.what);
    const wnd::PrintJob *shown = PreviewIn(f);
    ASSERT_NE(shown, nullptr);
    const wnd::PrintJob &job = *shown;
    const wnd::DisplayList &page = job.pages[0];
    const double s = page[0].kind == wnd::DrawOp::Kind::Scale ? page[0].scale : 1.0;
    auto device = [&](double x) { return 10 + (job.setup.margin + x * s) * zoom; };
    wnd::Size size;
    std::vector<uint32_t> px = wnd::HeadlessBackend::PreviewPicture(job, 0, zoom, &size);
    ASSERT_FALSE(px.empty());
    const sp::CSectorpackView::Layout &L = view_->LastLayout();
    const int32_t line = L.x[4] - 4;
    int sizes = 0;
    double nearest_gap = 1e9;
    for (const wnd::DrawOp &op : page) {
      if (op.kind != wnd::DrawOp::Kind::Text || op.clip.right != line || op.text.find_first_of("0123456789") == std::string::npos)
        continue;
      sizes++;
      /* The rightmost pixel column of dark ink in the size's row. */
      int right = -1;
      int y0 = (int)device(op.rect.top), y1 = (int)device(op.rect.top + L.h);
      for (int y = std::max(0, y0); y < std::min(size.cy, y1); y++)
        for (int x = (int)device(L.x[3]); x < (int)device(line) + 2 && x < size.cx; x++) {
          uint32_t c = px[(size_t)y * (size_t)size.cx + (size_t)x];
          if (std::max({(c >> 16) & 255, (c >> 8) & 255, c & 255}) < 0x80) right = std::max(right, x);
        }
      ASSERT_GE(right, 0) << "no ink of " << op.text;
      nearest_gap = std::min(nearest_gap, (device(line) - (right + 1)) / (zoom * s));
    }
    EXPECT_EQ(sizes, 20);
    EXPECT_LE(nearest_gap, 2.0) << "sizes end " << nearest_gap << " units short of their column's line (room kept "
                               << L.lean << ")";
  }
}

/* Page 1 of a PDF as pdftoppm draws it at dpi: *w by *h pixels of
** 0xRRGGBB, rows top-down; empty when it cannot be drawn or read. */
std::vector<uint32_t> PdfPicture(const std::string &pdf, int dpi, int *w, int *h) {
  int status = 0;
  std::string out = pdf + ".page";
  ts::RunCommand("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf + "' '" + out + "' 2>&1",
                 &status);
  if (status != 0) return {};
  std::vector<uint32_t> px = ts::PpmPixels(ts::ReadFile(out + ".ppm"), w, h);
  std::remove((out + ".ppm").c_str());
  return px;
}

void ExpectPdfToolsInstalled() {
  int status = 0;
  ts::RunCommand("command -v pdftoppm >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1", &status);
  ASSERT_EQ(status, 0) << "pdftoppm or pdftotext is missing: install the Debian package poppler-utils "
                          "(./scripts/install)";
}

/* Pages 1 and 2 of a PDF as pdftoppm draws them at dpi, only the box of
** the sheet from (x, y), w by h pixels: pictures of 0xRRGGBB, rows
** top-down; none when they cannot be drawn or read. */
std::vector<std::vector<uint32_t>> PdfPictures(const std::string &pdf, int dpi, int x, int y, int w, int h) {
  int status = 0;
  const std::string out = pdf + ".page";
  ts::RunCommand("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 2 -x " + std::to_string(x) + " -y " +
                     std::to_string(y) + " -W " + std::to_string(w) + " -H " + std::to_string(h) + " '" + pdf +
                     "' '" + out + "' 2>&1",
                 &status);
  if (status != 0) return {};
  std::vector<std::vector<uint32_t>> pictures;
  for (const char *page : {"-1.ppm", "-2.ppm"}) {
    int pw = 0, ph = 0;
    pictures.push_back(ts::PpmPixels(ts::ReadFile(out + page), &pw, &ph));
    std::remove((out + page).c_str());
    if (pw != w || ph != h) return {};
  }
  return pictures;
}

/* The printed page, printed by the program to a PDF file, and with every
** text's clip taken away: drawn at a low and a high resolution, the
** printable area is the same picture in both.  The two are pages of one
** file, printed as the program prints, so that one run of the reader
** draws both.  A reader hints glyphs too: at 50 dots an inch a digit's
** top row stood above the box of its outline, to which cairo bounds a
** clipped text, and was cut. */
TEST_F(SpPaperInk, EveryCellsTextShowsWholeOnThePrintedPage) {
  ExpectPdfToolsInstalled();
  backend_.MeasureWithFonts(true);
  StartWith(60);
  for (int32_t i = 0; i < 60; i++) view_->GetDocument()->List().Slot(i).size = 1440 + 1111 * i;
  view_->GetDocument()->List().Slot(7).size = 2000000000;
  for (const ListFont &f : ListFonts()) {
    SCOPED_TRACE(f.what);
    UseFont(f.face, f.height, f.weight, f.italic);
    ts::TempDir tmp;
    const std::string printed = (tmp / "printed.pdf").string(), pair = (tmp / "pair.pdf").string();
    backend_.PrintTo(printed);
    backend_.CommandFrame(mfc::ID_FILE_PRINT);
    app_->PumpMessages();
    ASSERT_FALSE(backend_.Printed().empty());
    wnd::PrintJob both = backend_.Printed().back();
    ASSERT_FALSE(both.pages.empty());
    wnd::DisplayList unclipped = both.pages[0];
    both.pages = {both.pages[0], unclipped};
    for (wnd::DrawOp &op : both.pages[1]) op.clipped = false;
    std::string error;
    backend_.PrintTo(pair);
    ASSERT_TRUE(backend_.PrintPages(both, &error)) << error;
    const wnd::PageSetup &setup = both.setup;
    for (int dpi : {50, 300}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi");
      const double px = dpi / 72.0;
      const int x = (int)std::floor(setup.margin * px), y = x;
      const int w = (int)std::ceil((setup.margin + setup.PageWidth()) * px) - x;
      const int h = (int)std::ceil((setup.margin + setup.PageHeight()) * px) - y;
      std::vector<std::vector<uint32_t>> pictures = PdfPictures(pair, dpi, x, y, w, h);
      ASSERT_EQ(pictures.size(), 2u) << "pdftoppm drew no pages of " << pair;
      size_t first = 0, cut = ts::InkCut(pictures[0], pictures[1], &first);
      EXPECT_EQ(cut, 0u) << "the clips cut " << cut << " pixels of ink, the first at (" << x + (int)(first % (size_t)w)
                         << ", " << y + (int)(first / (size_t)w) << ")";
    }
  }
}

/* A word of page 1 of a PDF and its box, in points from the sheet's top
** left corner, as pdftotext -bbox reads them. */
struct PdfWord {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::vector<PdfWord> PdfWords(const std::string &pdf) {
  int status = 0;
  std::string html = ts::RunCommand("pdftotext -f 1 -l 1 -bbox '" + pdf + "' - 2>/dev/null", &status);
  std::vector<PdfWord> words;
  for (size_t at = html.find("<word "); status == 0 && at != std::string::npos; at = html.find("<word ", at + 1)) {
    PdfWord w;
    int used = 0;
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &w.x0,
                    &w.y0, &w.x1, &w.y1, &used) != 4 || used == 0)
      continue;
    size_t end = html.find("</word>", at + (size_t)used);
    if (end == std::string::npos) break;
    w.text = html.substr(at + (size_t)used, end - at - (size_t)used);
    words.push_back(std::move(w));
  }
  return words;
}

/* The x (in pixels) of each vertical line of the column pen's pink in a
** picture *w pixels wide: runs of adjacent pixel columns at least `tall`
** of whose pixels are pinkish (red well above green and blue, as the pen
** drawn thin and smoothed still is), each given by its middle. */
std::vector<int> PinkLines(const std::vector<uint32_t> &px, int w, int h, int tall) {
  std::vector<int> lines;
  int run = -1;
  for (int x = 0; x <= w; x++) {
    int pink = 0;
    for (int y = 0; x < w && y < h; y++) {
      uint32_t c = px[(size_t)y * (size_t)w + (size_t)x];
      int r = (int)(c >> 16) & 255, g = (int)(c >> 8) & 255, b = (int)c & 255;
      if (r > g + 24 && r > b + 24) pink++;
    }
    if (pink >= tall && run < 0) run = x;
    if (pink < tall && run >= 0) {
      lines.push_back((run + x - 1) / 2);
      run = -1;
    }
  }
  return lines;
}

/* A list of 100 long names on A4 in a 14-point bold italic face: the
** names make the table wider than the printable width.  Printed to a PDF
** file, the page shows the table whole, scaled to fit that width: every
** name whole, the last column's title "File #" and its right border
** inside the printable area; the preview shows the same pages, every
** entry once, no drawing past the page's edges, and as many pages as the
** scaled rows need: every page but the last full, the last holding an
** entry (pages counted at full size were one too many, the last only the
** header). */
TEST_F(SpPrint, AListWiderThanThePaperPrintsScaledToFitItsWidth) {
  ExpectPdfToolsInstalled();
  backend_.MeasureWithFonts(true);
  StartWith(0);
  auto name = [](int32_t i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", (int)i);
    return std::string("C:\\TAVO\\DATA\\LEVEL01\\BACKGROUND") + buf + ".bin";
  };
  const int32_t entries = 100;
  for (int32_t i = 0; i < entries; i++) view_->GetDocument()->List().AddEntry(name(i), i & 1, 0, 1440 + 1111 * i);
  const wnd::PageSetup a4;
  for (const char *face : ts::kTestFaces) {
    SCOPED_TRACE(face);
    UseFont(face, -19, 700, true); /* 14 points at 96 pixels an inch */
    ASSERT_GT(view_->LastLayout().x[6], (int32_t)a4.PageWidth()) << "the table fits the paper: no test";

    /* The preview: a scale first, then nothing past the page. */
    MeasurementsOfAPreview();
    const wnd::PrintJob &job = backend_.Previewed().back();
    ASSERT_EQ(job.setup.paper, "iso_a4");
    int names = 0;
    std::vector<int> per_page;
    for (const wnd::DisplayList &page : job.pages) {
      int before = names;
      ASSERT_FALSE(page.empty());
      double s = page[0].kind == wnd::DrawOp::Kind::Scale ? page[0].scale : 1.0;
      EXPECT_LT(s, 1.0) << "the page is not drawn smaller";
      int32_t right = 0, bottom = 0;
      for (const wnd::DrawOp &op : page) {
        if (op.kind == wnd::DrawOp::Kind::Scale) continue;
        right = std::max({right, op.rect.left, op.rect.right});
        bottom = std::max({bottom, op.rect.top, op.rect.bottom});
        if (op.kind == wnd::DrawOp::Kind::Text && op.text.rfind("C:", 0) == 0) {
          EXPECT_EQ(op.text, name(names++));
        }
      }
      EXPECT_LE(right * s, a4.PageWidth() + 0.01) << "drawn past the page's right edge";
      EXPECT_LE(bottom * s, a4.PageHeight() + 0.01) << "drawn past the page's bottom";
      per_page.push_back(names - before);
    }
    EXPECT_EQ(names, entries);
    ASSERT_GE(per_page.size(), 2u) << "the list fits one page: no test of the count";
    for (size_t k = 1; k + 1 < per_page.size(); k++) EXPECT_EQ(per_page[k], per_page[0]) << "page " << k + 1;
    EXPECT_GT(per_page.back(), 0) << "the last of " << per_page.size() << " pages holds no entry";

    /* The paper. */
    ts::TempDir tmp;
    const std::string pdf = (tmp / "wide.pdf").string();
    backend_.PrintTo(pdf);
    backend_.CommandFrame(mfc::ID_FILE_PRINT);
    app_->PumpMessages();
    std::vector<PdfWord> words = PdfWords(pdf);
    ASSERT_FALSE(words.empty()) << "pdftotext read no words from " << pdf;
    const double right = a4.SheetWidth() - a4.margin;
    const PdfWord *title = nullptr;
    for (size_t i = 0; i + 1 < words.size(); i++)
      if (words[i].text == "File" && words[i + 1].text == "#") title = &words[i + 1];
    ASSERT_NE(title, nullptr) << "no title \"File #\" on the page";
    EXPECT_LE(title->x1, right + 0.5);
    std::string seen;
    for (const PdfWord &w : words) seen += w.text + "\n";
    for (int32_t i = 0; i < 3; i++) EXPECT_NE(seen.find(name(i) + "\n"), std::string::npos) << name(i);

    const int dpi = 100;
    int w = 0, h = 0;
    std::vector<uint32_t> px = PdfPicture(pdf, dpi, &w, &h);
    ASSERT_FALSE(px.empty());
    std::vector<int> lines = PinkLines(px, w, h, h / 2);
    ASSERT_EQ(lines.size(), 6u) << "the column lines, border included";
    EXPECT_GT(lines.back(), title->x1 * dpi / 72) << "the right border is left of the last title";
    EXPECT_LT(lines.back(), right * dpi / 72) << "the right border is past the printable width";
  }
}

}  // namespace
}  // namespace print_test
