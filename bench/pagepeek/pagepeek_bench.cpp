/*
** pagepeek's runtime at work, the host over its headless backend with the
** page runtime behind the program's own hooks, each benchmark against a
** peer measured in the same run:
**
** - BM_LoadUnload: a warm load and unload (File > Load's work, then the
**   unload a page switch starts with) of a generated page of 301 widgets
**   (twelve groups of sliders, numbers, selects and texts with two text
**   styles, and onLoad and onUnload scripts), against BM_ReadPageFile:
**   opening, reading into memory and closing the same page file, which
**   every load does first (the physical limit of getting the page in).
**   Checked: the widget count after each load, an empty widget list after
**   each unload, and no heap growth over the timed loads.
**
** - BM_Redraw8 and BM_Redraw16: a full-screen redraw of a page of 80
**   sliders on a root group, at depth 8 and at depth 16.  Every widget is
**   queued for a full redraw as a page load queues them (the root group
**   first), then one runtime tick draws them all; each fill shows its
**   rectangle on the screen window (the conversion of the frame to the
**   window's 32-bit pixels).  The peers, BM_CopyFrame8 and BM_CopyFrame16,
**   memcpy the screen's frame at that depth (720 x 480 at 1 or 2 bytes a
**   pixel): the least a redraw that writes every pixel can cost.  The
**   window's frame is 4 bytes a pixel, which every redraw writes too (its
**   1.35 MB no longer stay in the second-level cache as the peers' frames
**   do), so each redraw is also given against BM_CopyWindow, a memcpy of
**   the window's 32-bit frame.  Checked:
**   every pixel of the frame has the colour the page's layout gives it,
**   and every pixel of the window equals its frame pixel converted one at
**   a time.
**
** - BM_KeyRedraw: Right on the focused slider (with its highlight frame)
**   from the host's entry, a key press on the screen window taken by one
**   loop turn: the host's event, the runtime's key delivery through the
**   frame to the slider's handler, the queued redraw drawn by the turn's
**   tick and shown on the window.  The peer, BM_DirectDraw, draws the very
**   same fills by direct calls (the four bars of the frame and the slider's
**   two parts, each shown on the window as the tick shows them): the ratio
**   is what the whole dispatch costs on top of the drawing it leads to.
**   Checked: the slider's value after the run, and the filled length of
**   its bar on the window.
**
** - BM_ShowAllCollection and BM_ShowAllTracking: a full redraw of a page
**   of 2000 showAll selects (a row and a column, each listed 1000 times)
**   over one string of 50000 choices, 108 KB, in DejaVu Sans wrapped as a
**   one-font collection, and in the .ttf with `tracking -1`.  The peer,
**   BM_ShowAllTtf, redraws the same page in the .ttf: a font's form and
**   spacing should cost the walk nothing.  Checked: each page's screen is
**   that of a pass over every choice, and the collection's is the .ttf's.
**
** - BM_ShowAllStates4, 5, 8 and 100: a full redraw of a page of 2000
**   showAll rows over one string of 50000 choices, each row drawn after a
**   text whose horizontal scale goes round 4, 5, 8 or 100 values, which
**   the rows' styles (of the plain scale) keep: the one list is drawn in
**   that many states of the text attribute.  The peer,
**   BM_ShowAllStates1, redraws the same page with every text of one
**   scale: how many states a list is drawn in should cost the walk
**   nothing.  BM_ShowAllLongStates10000 against BM_ShowAllLongStates1
**   likewise, with 10000 rows and a state of its own for each;
**   BM_ShowAllWideStates5 and 8 with choices of ideographs from 80 pages
**   of 256 codes; BM_ShowAllPagesStates5 and 8 with a list of 255
**   choices, one code of each page of 256 past the first.  Checked: each
**   page's screen is that of a pass over every choice.
*/
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pagebuilder.h"
#include "pageruntime/frame.h"
#include "pageruntime/gfx.h"
#include "pageruntime/runtime.h"
#include "pageruntime/widgettypes.h"
#include "peek.h"
#include "testsupport/testsupport.h"
#include "walkfonts.h"
#include "window/headless.h"
#include "winhost/color.h"
#include "winhost/screen.h"

#include "ratio.h"
#include "statespages.h"

namespace {

namespace fs = std::filesystem;
using pagebuilder::PageBuilder;
using pagebuilder::Value;

constexpr int32_t W = PEK_SCREEN_WIDTH, H = PEK_SCREEN_HEIGHT;

std::unique_ptr<ts::TempDir> g_dir;
std::unique_ptr<wnd::HeadlessBackend> g_backend;

std::string PagePath(const char *name) { return (*g_dir / name).string(); }

std::string DejaVu() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

/* ---- the pages ---- */

/* The 8-bit pages' colour table: 256 distinct colours. */
std::vector<uint8_t> Clut() {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 256; i++)
    words.push_back(RgbToYcrcb(((i * 37) & 255) << 24 | ((i * 91 + 17) & 255) << 16 | (255 - i) << 8));
  return pagebuilder::ClutFile(words);
}

enum { kLoadGroups = 12, kPerGroup = 24, kLoadWidgets = 1 + kLoadGroups * (1 + kPerGroup) };

std::vector<uint8_t> LoadPage() {
  PageBuilder b;
  b.Flags(1);
  std::vector<Value> styles = {Value(b.Put(pagebuilder::TextStyleObject("body", DejaVu(), 14, 1))),
                               Value(b.Put(pagebuilder::TextStyleObject("high", DejaVu(), 14, 2)))};
  std::vector<Value> groups;
  for (int g = 0; g < kLoadGroups; g++) {
    const uint16_t gx = (uint16_t)(g % 4 * 180), gy = (uint16_t)(g / 4 * 160);
    std::vector<Value> kids;
    for (int i = 0; i < kPerGroup; i++) {
      const std::string name = "w" + std::to_string(g) + "_" + std::to_string(i);
      const uint16_t x = (uint16_t)(gx + i % 2 * 90), y = (uint16_t)(gy + i / 2 * 13);
      PageBuilder::Object o;
      switch (i % 4) {
        case 0:
          o = pagebuilder::Widget("slider", name, x, y, 80, 10);
          o.Int("min", 0).Int("max", 20).Int("value", i).Color("fgColor", 3).Color("bgColor", 4);
          o.Str("navigate", "leftRight").Bool("highlightFrame", true).Color("frameColor", 5);
          break;
        case 1:
          o = pagebuilder::Widget("number", name, x, y, 80, 12);
          o.Int("min", 0).Int("max", 999).Int("value", i * 7).Int("size", 3);
          o.Str("textStyle", "body").Str("highlightTextStyle", "high").Str("navigate", "leftRight");
          break;
        case 2:
          o = pagebuilder::Widget("select", name, x, y, 80, 12);
          o.Str("choices", "|One|Two|Three").Str("textStyle", "body").Str("highlightTextStyle", "high");
          o.Str("navigate", "leftRight").Bool("highlightFrame", true).Color("frameColor", 5);
          break;
        default:
          o = pagebuilder::Widget("text", name, x, y, 80, 12);
          o.Str("value", "note " + std::to_string(i)).Str("textStyle", "body");
          break;
      }
      if (i + 1 < kPerGroup) o.Str("down", "w" + std::to_string(g) + "_" + std::to_string(i + 1));
      kids.push_back(Value(b.Put(o)));
    }
    auto group = pagebuilder::Widget("group", "g" + std::to_string(g), gx, gy, 180, 160);
    group.Color("bgColor", (uint32_t)(10 + g)).Table("children", Value(b.Table(kids)));
    groups.push_back(Value(b.Put(group)));
  }
  PageBuilder::Object root(0, 0, W, H);
  root.Str("type", "group").Str("name", "root").Color("bgColor", 0).Str("start", "w0_0");
  root.Table("children", Value(b.Table(groups))).Table("textStyles", Value(b.Table(styles)));
  root.Script("onLoad", Value(b.Script(pagebuilder::CompileVela("loads = 1;"))));
  root.Script("onUnload", Value(b.Script(pagebuilder::CompileVela("loads = 0;"))));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

/* The redraw page: a grid of 8 x 10 sliders, cells 90 x 48 with the
** slider inset by (5, 4), on a root group of the background colour.  The
** slider in column c has value c of 0..7. */
enum { kCols = 8, kRows = 10, kCellW = 90, kCellH = 48, kSlW = 80, kSlH = 40, kInX = 5, kInY = 4 };

struct Colors {
  uint32_t back, fill, track;
};
/* At depth 16 the colours are YCrCb words whose dropped low bits are 0,
** so the frame holds them exactly. */
constexpr Colors kColors8 = {20, 200, 90}, kColors16 = {0x30706800, 0xB0409000, 0x6890C000};

std::vector<uint8_t> RedrawPage(bool indexed) {
  const Colors c = indexed ? kColors8 : kColors16;
  PageBuilder b;
  b.Flags(indexed ? 1 : 0);
  std::vector<Value> kids;
  for (int r = 0; r < kRows; r++)
    for (int col = 0; col < kCols; col++) {
      auto s = pagebuilder::Widget("slider", "s" + std::to_string(r * kCols + col), (uint16_t)(col * kCellW + kInX),
                                   (uint16_t)(r * kCellH + kInY), kSlW, kSlH);
      s.Int("min", 0).Int("max", kCols - 1).Int("value", col).Color("fgColor", c.fill).Color("bgColor", c.track);
      kids.push_back(Value(b.Put(s)));
    }
  PageBuilder::Object root(0, 0, W, H);
  root.Str("type", "group").Str("name", "root").Color("bgColor", c.back);
  if (indexed) root.Str("colorTable", PagePath("bench.clt"));
  root.Table("children", Value(b.Table(kids)));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

/* The key page: one focused slider, 0..10 from 5, with a highlight frame. */
enum { kKeyX = 40, kKeyY = 100, kKeyW = 300, kKeyH = 30, kKeyMax = 10, kKeyStart = 5 };
constexpr uint32_t kKeyFill = 200, kKeyTrack = 90, kKeyFrame = 150;

std::vector<uint8_t> KeyPage() {
  PageBuilder b;
  b.Flags(1);
  auto s = pagebuilder::Widget("slider", "slider", kKeyX, kKeyY, kKeyW, kKeyH);
  s.Int("min", 0).Int("max", kKeyMax).Int("value", kKeyStart).Color("fgColor", kKeyFill).Color("bgColor", kKeyTrack);
  s.Str("navigate", "leftRight").Bool("highlightFrame", true).Color("frameColor", kKeyFrame);
  PageBuilder::Object root(0, 0, W, H);
  root.Str("type", "group").Str("name", "root").Color("bgColor", 20).Str("start", "slider");
  root.Str("colorTable", PagePath("bench.clt"));
  root.Table("children", Value(b.Table({Value(b.Put(s))})));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

/* The showAll page: a row and a column of one string of 50000 one-letter
** choices, each listed 1000 times, in styles of size 12 and 13 in the
** font, with the tracking given. */
enum { kShowAllChoices = 50000, kShowAllListed = 1000 };

std::vector<uint8_t> ShowAllPage(const std::string &font, int32_t tracking) {
  PageBuilder b;
  std::vector<Value> styles;
  for (int size : {12, 13}) {
    auto o = pagebuilder::TextStyleObject("s" + std::to_string(size), font, size, (uint32_t)(1 + size % 7));
    if (tracking) o.Int("tracking", tracking);
    styles.push_back(Value(b.Put(o)));
  }
  std::string list;
  for (int i = 0; i < kShowAllChoices; i++) list += "|a";
  const uint32_t choices = b.String(list);
  std::vector<Value> kids;
  for (bool vertical : {false, true}) {
    auto sel = pagebuilder::Widget("select", vertical ? "column" : "row", 0, 0, W, H);
    sel.StrAt("choices", Value(choices)).Bool("showAll", true).Bool("vertical", vertical);
    sel.Str("textStyle", "s12").Str("highlightTextStyle", "s13");
    const Value one(b.Put(sel));
    kids.insert(kids.end(), kShowAllListed, one);
  }
  PageBuilder::Object root(0, 0, W, H);
  root.Str("type", "group").Str("name", "root").Color("bgColor", 0);
  root.Table("children", Value(b.Table(kids))).Table("textStyles", Value(b.Table(styles)));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

/* The pages of rows in many states (statespages.h): 2000 showAll rows of
** one string of 50000 choices, of letters or of ideographs, and of the
** 255 choices of every page; 10000 rows of the letters in 10000 states
** and in one. */
enum { kStatesRows = 2000, kLongRows = 10000 };

std::vector<uint8_t> ShowAllStatesPage(int states, statespages::Kind kind, int rows = kStatesRows) {
  return statespages::Page(kind, states, rows, kShowAllChoices, W, H);
}

/* The benchmarks' pages: a prefix, the states and the rows. */
struct StatesPage {
  const char *prefix;
  statespages::Kind kind;
  int states, rows;
};
const StatesPage kStatesPages[] = {
    {"", statespages::Kind::Letter, 1, kStatesRows},       {"", statespages::Kind::Letter, 4, kStatesRows},
    {"", statespages::Kind::Letter, 5, kStatesRows},       {"", statespages::Kind::Letter, 8, kStatesRows},
    {"", statespages::Kind::Letter, 100, kStatesRows},     {"long", statespages::Kind::Letter, 1, kLongRows},
    {"long", statespages::Kind::Letter, 10000, kLongRows}, {"wide", statespages::Kind::Ideograph, 1, kStatesRows},
    {"wide", statespages::Kind::Ideograph, 5, kStatesRows}, {"wide", statespages::Kind::Ideograph, 8, kStatesRows},
    {"pages", statespages::Kind::EveryPage, 1, kStatesRows}, {"pages", statespages::Kind::EveryPage, 5, kStatesRows},
    {"pages", statespages::Kind::EveryPage, 8, kStatesRows}};

std::string StatesPageName(const char *prefix, int states) {
  return prefix + std::string("states") + std::to_string(states) + ".tvk";
}

/* ---- the host ---- */

/* Loop turns until nothing is pending, and one more to draw. */
void RunUntilIdle() {
  int32_t status = 0;
  do {
    HostTurn(&status);
  } while (g_backend->Pending() > 0);
  HostTurn(&status);
  g_backend->ClearInvalidated();
}

bool Load(const char *name) {
  Frame *top = PekGetTopFrame();
  bool ok = top && PekLoadPage(top, PagePath(name).c_str());
  RunUntilIdle();
  return ok;
}

bool Setup(int, char **) {
  try {
    g_dir = std::make_unique<ts::TempDir>();
    ts::WriteFile(PagePath("bench.clt"), Clut());
    ts::WriteFile(PagePath("load.tvk"), LoadPage());
    ts::WriteFile(PagePath("redraw8.tvk"), RedrawPage(true));
    ts::WriteFile(PagePath("redraw16.tvk"), RedrawPage(false));
    ts::WriteFile(PagePath("key.tvk"), KeyPage());
    ts::WriteFile(PagePath("dejavu.ttc"), walkfonts::CollectionOf({ts::ReadFile(DejaVu())}));
    ts::WriteFile(PagePath("showall.tvk"), ShowAllPage(DejaVu(), 0));
    ts::WriteFile(PagePath("showallttc.tvk"), ShowAllPage(PagePath("dejavu.ttc"), 0));
    ts::WriteFile(PagePath("showalltracking.tvk"), ShowAllPage(DejaVu(), -1));
    for (const StatesPage &p : kStatesPages)
      ts::WriteFile(PagePath(StatesPageName(p.prefix, p.states).c_str()), ShowAllStatesPage(p.states, p.kind, p.rows));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pagepeek_bench: could not write the pages: %s\n", e.what());
    return false;
  }
  g_backend = std::make_unique<wnd::HeadlessBackend>();
  if (HostStart(g_backend.get(), PeekRuntime(false)) != 0) {
    std::fprintf(stderr, "pagepeek_bench: could not start the host\n");
    return false;
  }
  RunUntilIdle();
  return true;
}

void Teardown() {
  HostShutdown();
  g_backend.reset();
  g_dir.reset();
}

BENCH_SETUP(Setup, Teardown);

uint32_t ListLength(const Frame *f) {
  uint32_t n = 0;
  for (const Widget *w = f->widgets; w; w = w->listNext) n++;
  return n;
}

/* ---- load and unload ---- */

/* The heap's blocks in use.  Freed blocks and deferred frees make it move
** by a few KiB from load to load; a leak of even a few bytes a load shows
** over the thousands of timed loads as growth beyond the slack. */
size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
constexpr size_t kHeapSlack = 64 * 1024;

void BM_LoadUnload(benchmark::State &st) {
  Frame *top = PekGetTopFrame();
  const std::string path = PagePath("load.tvk");
  bool ok = top != nullptr;
  /* Warm: the fonts, the script host and the heap have seen the page. */
  for (int i = 0; ok && i < 2; i++)
    ok = PekLoadPage(top, path.c_str()) && ListLength(top) == kLoadWidgets && PekUnloadPage(top);
  const size_t before = HeapInUse();
  for (auto _ : st) {
    ok &= PekLoadPage(top, path.c_str());
    ok &= top->widgetCount == kLoadWidgets;
    ok &= PekUnloadPage(top);
    ok &= top->widgets == nullptr;
  }
  const size_t after = HeapInUse();
  RunUntilIdle();
  BenchCheck(st, ok, "a load or unload of the generated page failed or gave the wrong widget count") &&
      BenchCheck(st, after <= before + kHeapSlack, "the heap grew over the loads and unloads");
}

void BM_ReadPageFile(benchmark::State &st) {
  const std::string path = PagePath("load.tvk");
  const std::vector<uint8_t> want = ts::ReadFile(path);
  std::vector<uint8_t> got;
  bool ok = true;
  for (auto _ : st) {
    int fd = open(path.c_str(), O_RDONLY);
    off_t size = fd >= 0 ? lseek(fd, 0, SEEK_END) : -1;
    ok &= size > 0 && lseek(fd, 0, SEEK_SET) == 0;
    got.resize(ok ? (size_t)size : 0);
    ok &= ok && read(fd, got.data(), got.size()) == (ssize_t)got.size();
    if (fd >= 0) close(fd);
    benchmark::DoNotOptimize(got.data());
  }
  BenchCheck(st, ok && got == want, "reading the page file gave other bytes");
}

/* ---- full-screen redraw ---- */

/* The screen's frame (the runtime's pixels at its depth). */
const uint8_t *FramePixels() {
  vnGBitmap bm;
  GfxScreen()->GetBitmap(&bm, false);
  return (const uint8_t *)bm.fImage;
}

uint32_t FramePixel(const uint8_t *px, int32_t depth, size_t i) {
  if (depth == 8) return px[i];
  uint16_t p;
  std::memcpy(&p, px + 2 * i, 2);
  return p;
}

/* A frame pixel as the window shows it, converted the slow way. */
uint32_t Shown(uint32_t p, int32_t depth) {
  if (depth == 8) return ScreenPaletteEntry((int32_t)p);
  return YcrcbToRgb(((p >> 10) << 26) | ((p << 14) & 0xF80000) | ((p << 11) & 0xF800));
}

/* Which of background (0), fill (1) and track (2) the layout puts at a
** pixel. */
int Region(int32_t x, int32_t y) {
  int32_t col = x / kCellW, row = y / kCellH, ix = x % kCellW - kInX, iy = y % kCellH - kInY;
  if (row >= kRows || ix < 0 || ix >= kSlW || iy < 0 || iy >= kSlH) return 0;
  /* Value col of 0..7 fills col * 80 / 7 pixels. */
  return ix < col * kSlW / (kCols - 1) ? 1 : 2;
}

bool RedrawnRight(int32_t depth) {
  const uint8_t *px = FramePixels();
  const uint32_t *win = ScreenFrameBuffer();
  /* The three colours as the frame holds them, from a pixel of each. */
  uint32_t want[3] = {FramePixel(px, depth, 0), FramePixel(px, depth, (size_t)(kInY * W + kCellW + kInX)),
                      FramePixel(px, depth, (size_t)(kInY * W + kInX))};
  if (want[0] == want[1] || want[1] == want[2] || want[0] == want[2]) return false;
  if (depth == 8 && (want[0] != kColors8.back || want[1] != kColors8.fill || want[2] != kColors8.track)) return false;
  if (Shown(want[0], depth) == Shown(want[1], depth) || Shown(want[1], depth) == Shown(want[2], depth)) return false;
  for (int32_t y = 0; y < H; y++)
    for (int32_t x = 0; x < W; x++) {
      size_t i = (size_t)y * W + x;
      uint32_t p = FramePixel(px, depth, i);
      if (p != want[Region(x, y)] || win[i] != Shown(p, depth)) return false;
    }
  return true;
}

void Redraw(Widget *root) {
  Frame *top = PekGetTopFrame();
  WidgetInvalidate(root, WIDGET_REDRAW_FULL);
  for (Widget *w = top->widgets; w; w = w->listNext)
    if (w != root) WidgetInvalidate(w, WIDGET_REDRAW_FULL);
  PekTick();
  g_backend->ClearInvalidated();
}

void BM_Redraw(benchmark::State &st, const char *page, int32_t depth) {
  if (!BenchCheck(st, Load(page) && ScreenDepth() == depth, "the redraw page did not load at its depth")) return;
  Frame *top = PekGetTopFrame();
  Widget *root = FrameFindWidget(top, "root");
  if (!BenchCheck(st, root && ListLength(top) == 1 + kCols * kRows, "the redraw page has other widgets")) return;
  /* Spoil the window, so that only the timed redraws can make it right. */
  std::vector<uint8_t> junk((size_t)W * H * (size_t)depth / 8, 0x5A);
  ScreenUpdateRect(junk.data(), 0, 0, W, H);
  for (auto _ : st) {
    Redraw(root);
    benchmark::ClobberMemory();
  }
  BenchCheck(st, RedrawnRight(depth), "the redrawn screen differs from the page's layout or its conversion");
}
void BM_Redraw8(benchmark::State &st) { BM_Redraw(st, "redraw8.tvk", 8); }
void BM_Redraw16(benchmark::State &st) { BM_Redraw(st, "redraw16.tvk", 16); }

void BM_CopyFrame(benchmark::State &st, size_t bytes) {
  std::vector<uint8_t> src(bytes), dst(bytes);
  for (size_t i = 0; i < bytes; i++) src[i] = (uint8_t)(i * 131 + (i >> 9));
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  BenchCheck(st, dst == src, "the frame copy differs");
}
void BM_CopyFrame8(benchmark::State &st) { BM_CopyFrame(st, (size_t)W * H); }
void BM_CopyFrame16(benchmark::State &st) { BM_CopyFrame(st, (size_t)W * H * 2); }
void BM_CopyWindow(benchmark::State &st) { BM_CopyFrame(st, (size_t)W * H * 4); }

/* ---- key to redraw ---- */

/* The slider's filled pixels along a row of the window. */
int32_t WindowFill() {
  const uint32_t *win = ScreenFrameBuffer();
  const uint32_t fill = ScreenPaletteEntry((int32_t)kKeyFill);
  int32_t n = 0;
  for (int32_t x = kKeyX; x < kKeyX + kKeyW; x++) n += win[(size_t)(kKeyY + kKeyH / 2) * W + x] == fill;
  return n;
}

void BM_KeyRedraw(benchmark::State &st) {
  if (!BenchCheck(st, Load("key.tvk"), "the key page did not load")) return;
  Frame *top = PekGetTopFrame();
  Slider *s = (Slider *)FrameFindWidget(top, "slider");
  if (!BenchCheck(st, s && FrameGetFocus(top) == &s->widget && s->value == kKeyStart, "the slider is not focused"))
    return;
  int32_t status = 0;
  int64_t presses = 0;
  bool running = true;
  for (auto _ : st) {
    g_backend->PressKey(wnd::WindowId::Screen, wnd::Key::Right);
    running &= HostTurn(&status);
    g_backend->ClearInvalidated();
    presses++;
  }
  /* Right steps up and wraps from max to min. */
  const int32_t want = (int32_t)((kKeyStart + presses) % (kKeyMax + 1));
  BenchCheck(st, running && g_backend->Pending() == 0, "a key press was not taken by its loop turn") &&
      BenchCheck(st, s->value == want, "the slider's value is not the one the key presses give") &&
      BenchCheck(st, WindowFill() == want * kKeyW / kKeyMax, "the window does not show the slider's fill");
}

void BM_DirectDraw(benchmark::State &st) {
  if (!BenchCheck(st, Load("key.tvk"), "the key page did not load")) return;
  const int32_t f = 4;
  const PekRect bars[4] = {{kKeyX - f, kKeyY - f, kKeyW + 2 * f, f},
                           {kKeyX - f, kKeyY + kKeyH, kKeyW + 2 * f, f},
                           {kKeyX - f, kKeyY, f, kKeyH},
                           {kKeyX + kKeyW, kKeyY, f, kKeyH}};
  int32_t value = kKeyStart;
  for (auto _ : st) {
    value = value < kKeyMax ? value + 1 : 0;
    for (const PekRect &b : bars) GfxFillRect(&b, kKeyFrame);
    int32_t fill = value * kKeyW / kKeyMax;
    PekRect done = {kKeyX, kKeyY, fill, kKeyH}, rest = {kKeyX + fill, kKeyY, kKeyW - fill, kKeyH};
    if (value > 0) GfxFillRect(&done, kKeyFill);
    if (value < kKeyMax) GfxFillRect(&rest, kKeyTrack);
    g_backend->ClearInvalidated();
  }
  BenchCheck(st, WindowFill() == value * kKeyW / kKeyMax, "the window does not show the drawn fill");
}

/* ---- showAll selects ---- */

std::vector<uint8_t> FrameCopy() {
  const uint8_t *px = FramePixels();
  return std::vector<uint8_t>(px, px + (size_t)W * H * (size_t)ScreenDepth() / 8);
}

/* The .ttf page's screen, for the collection's to match. */
std::vector<uint8_t> g_showAllTtf;

void BM_ShowAll(benchmark::State &st, const char *page, bool likeTtf) {
  if (!BenchCheck(st, Load(page), "the showAll page did not load")) return;
  Frame *top = PekGetTopFrame();
  Widget *root = FrameFindWidget(top, "root");
  if (!BenchCheck(st, root && ListLength(top) == 1 + 2 * kShowAllListed, "the showAll page has other widgets")) return;
  for (auto _ : st) {
    Redraw(root);
    benchmark::ClobberMemory();
  }
  const std::vector<uint8_t> walked = FrameCopy();
  SelectSetDrawEvery(true);
  Redraw(root);
  SelectSetDrawEvery(false);
  if (!BenchCheck(st, walked == FrameCopy(), "the walk's screen differs from a pass over every choice")) return;
  if (!likeTtf) {
    g_showAllTtf = walked;
    return;
  }
  BenchCheck(st, !g_showAllTtf.empty() && walked == g_showAllTtf, "the page's screen differs from the .ttf page's");
}
/* A redraw of the page of rows in states states. */
void BM_ShowAllStates(benchmark::State &st, int states, const char *prefix = "") {
  if (!BenchCheck(st, Load(StatesPageName(prefix, states).c_str()), "the states page did not load")) return;
  const int rows = std::string(prefix) == "long" ? kLongRows : kStatesRows;
  Frame *top = PekGetTopFrame();
  Widget *root = FrameFindWidget(top, "root");
  if (!BenchCheck(st, root && ListLength(top) == 1 + 2 * rows, "the states page has other widgets")) return;
  for (auto _ : st) {
    Redraw(root);
    benchmark::ClobberMemory();
  }
  const std::vector<uint8_t> walked = FrameCopy();
  SelectSetDrawEvery(true);
  Redraw(root);
  SelectSetDrawEvery(false);
  BenchCheck(st, walked == FrameCopy(), "the walk's screen differs from a pass over every choice");
}
void BM_ShowAllStates1(benchmark::State &st) { BM_ShowAllStates(st, 1); }
void BM_ShowAllStates4(benchmark::State &st) { BM_ShowAllStates(st, 4); }
void BM_ShowAllStates5(benchmark::State &st) { BM_ShowAllStates(st, 5); }
void BM_ShowAllStates8(benchmark::State &st) { BM_ShowAllStates(st, 8); }
void BM_ShowAllStates100(benchmark::State &st) { BM_ShowAllStates(st, 100); }
void BM_ShowAllLongStates1(benchmark::State &st) { BM_ShowAllStates(st, 1, "long"); }
void BM_ShowAllLongStates10000(benchmark::State &st) { BM_ShowAllStates(st, 10000, "long"); }
void BM_ShowAllWideStates1(benchmark::State &st) { BM_ShowAllStates(st, 1, "wide"); }
void BM_ShowAllWideStates5(benchmark::State &st) { BM_ShowAllStates(st, 5, "wide"); }
void BM_ShowAllWideStates8(benchmark::State &st) { BM_ShowAllStates(st, 8, "wide"); }
void BM_ShowAllPagesStates1(benchmark::State &st) { BM_ShowAllStates(st, 1, "pages"); }
void BM_ShowAllPagesStates5(benchmark::State &st) { BM_ShowAllStates(st, 5, "pages"); }
void BM_ShowAllPagesStates8(benchmark::State &st) { BM_ShowAllStates(st, 8, "pages"); }

void BM_ShowAllTtf(benchmark::State &st) { BM_ShowAll(st, "showall.tvk", false); }
void BM_ShowAllCollection(benchmark::State &st) { BM_ShowAll(st, "showallttc.tvk", true); }
void BM_ShowAllTracking(benchmark::State &st) { BM_ShowAll(st, "showalltracking.tvk", false); }

BENCHMARK(BM_LoadUnload);
BENCHMARK(BM_ReadPageFile);
BENCHMARK(BM_Redraw8);
BENCHMARK(BM_CopyFrame8);
BENCHMARK(BM_Redraw16);
BENCHMARK(BM_CopyFrame16);
BENCHMARK(BM_CopyWindow);
BENCHMARK(BM_KeyRedraw);
BENCHMARK(BM_DirectDraw);
BENCHMARK(BM_ShowAllTtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllCollection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllTracking)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllStates1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllStates4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllStates5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllStates8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllStates100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllLongStates1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllLongStates10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllWideStates1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllWideStates5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllWideStates8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllPagesStates1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllPagesStates5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAllPagesStates8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCH_RATIO("BM_LoadUnload", "BM_ReadPageFile");
BENCH_RATIO("BM_Redraw8", "BM_CopyFrame8");
BENCH_RATIO("BM_Redraw16", "BM_CopyFrame16");
BENCH_RATIO("BM_Redraw8", "BM_CopyWindow");
BENCH_RATIO("BM_Redraw16", "BM_CopyWindow");
BENCH_RATIO("BM_KeyRedraw", "BM_DirectDraw");
BENCH_RATIO("BM_ShowAllCollection", "BM_ShowAllTtf");
BENCH_RATIO("BM_ShowAllTracking", "BM_ShowAllTtf");
BENCH_RATIO("BM_ShowAllStates4", "BM_ShowAllStates1");
BENCH_RATIO("BM_ShowAllStates5", "BM_ShowAllStates1");
BENCH_RATIO("BM_ShowAllStates8", "BM_ShowAllStates1");
BENCH_RATIO("BM_ShowAllStates100", "BM_ShowAllStates1");
BENCH_RATIO("BM_ShowAllLongStates10000", "BM_ShowAllLongStates1");
BENCH_RATIO("BM_ShowAllWideStates5", "BM_ShowAllWideStates1");
BENCH_RATIO("BM_ShowAllWideStates8", "BM_ShowAllWideStates1");
BENCH_RATIO("BM_ShowAllPagesStates5", "BM_ShowAllPagesStates1");
BENCH_RATIO("BM_ShowAllPagesStates8", "BM_ShowAllPagesStates1");
