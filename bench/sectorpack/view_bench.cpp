/*
** The list view's paint on a long list against the same window's paint
** of a short one: a window of rows shows the same number of rows however
** long the list is, so a paint of 5000 entries should cost what a paint
** of 50 costs.  A wheel notch (three lines) on the long list is timed
** beside the short list's paint too: a notch is one paint.
**
** The program runs headless with the tests' font set and real text
** measurement, as the program on a screen measures.  Each benchmark
** checks what it drew: the Filename column's width from the widest name
** measured here one by one, and the first row shown holding the entry at
** the scroll position.
*/
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mfc/app.h"
#include "mfc/profile.h"
#include "ratio.h"
#include "sectorpack/app.h"
#include "sectorpack/view.h"
#include "testsupport/testfonts.h"
#include "window/headless.h"

namespace {

struct App {
  wnd::HeadlessBackend backend;
  mfc::MemoryProfile profile;
  std::unique_ptr<mfc::ScopedApp> scoped;
  std::unique_ptr<sp::CSectorpackApp> app;

  sp::CSectorpackView *View() const {
    mfc::CMDIChildWnd *c = app->m_pMainWnd ? app->m_pMainWnd->MDIGetActive() : nullptr;
    return c ? static_cast<sp::CSectorpackView *>(c->GetActiveView()) : nullptr;
  }
};
std::unique_ptr<App> g_app;

/* Names of varied lengths, as a game's data folders give them. */
std::vector<std::string> Names(int n, uint32_t seed) {
  static const char *const kDirs[] = {"GRAPHICS", "SOUND\\SFX", "LEVELS", "MOVIES\\INTRO", "FONTS",
                                      "GRAPHICS\\BACKGROUNDS\\LEVEL01"};
  std::mt19937 rnd(seed);
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "C:\\TAVO\\DATA\\%s\\%.*s_%05d.BIN", kDirs[rnd() % 6], (int)(3 + rnd() % 24),
                  "SPRITE_BACKGROUND_PALETTE_TABLE", i);
    out.push_back(buf);
  }
  return out;
}

bool Setup(int, char **) {
  if (ts::UseTestFonts().empty()) return false;
  g_app = std::make_unique<App>();
  g_app->backend.MeasureWithFonts(true);
  g_app->scoped = std::make_unique<mfc::ScopedApp>(&g_app->backend, &g_app->profile, "Sectorpack");
  g_app->app = std::make_unique<sp::CSectorpackApp>();
  return g_app->app->InitInstance() && g_app->View() != nullptr;
}

void Teardown() {
  if (!g_app) return;
  g_app->app.reset();
  g_app->scoped.reset();
  g_app.reset();
}
BENCH_SETUP(Setup, Teardown);

/* The view's list replaced by n entries, drawn once, then scrolled so
** that entry `first` is the first row shown. */
bool Fill(int n, int32_t first) {
  sp::CSectorpackView *v = g_app->View();
  sp::CFileList &list = v->GetDocument()->List();
  while (list.Count() > 0) list.RemoveAt(0);
  for (const std::string &name : Names(n, (uint32_t)n)) list.AddEntry(name, 1, 0, 1000);
  v->Invalidate();
  v->ScrollToPosition({0, first});
  v->Invalidate();
  return v->GetScrollPosition().y == first;
}

/* The widest name as measured here, and the row at the top. */
bool DrewList(benchmark::State &st) {
  sp::CSectorpackView *v = g_app->View();
  sp::CFileList &list = v->GetDocument()->List();
  wnd::FontSpec font = mfc::ToFontSpec(v->DisplayFont());
  int32_t widest = 0;
  for (const sp::CFileEntry *e : list.InUse()) widest = std::max(widest, g_app->backend.MeasureText(font, e->name));
  if (!BenchCheck(st, v->WidestName() == widest, "the widest name is not the widest measured")) return false;
  const sp::CSectorpackView::Layout &L = v->LastLayout();
  const std::string &want = list.Slot(L.first).name;
  for (const wnd::DrawOp &op : g_app->backend.Shown())
    if (op.kind == wnd::DrawOp::Kind::Text && op.rect.top > L.first_row_top - v->GetScrollPosition().y)
      return BenchCheck(st, op.text == want && L.first == v->GetScrollPosition().y,
                        "the first row shown is not the entry at the scroll position");
  return BenchCheck(st, false, "no row was drawn");
}

void Paint(benchmark::State &st, int n, int32_t first) {
  if (!BenchCheck(st, Fill(n, first), "the list could not be scrolled")) return;
  sp::CSectorpackView *v = g_app->View();
  for (auto _ : st) v->Invalidate();
  DrewList(st);
}

void BM_Paint5000(benchmark::State &st) { Paint(st, 5000, 2500); }
void BM_Paint50(benchmark::State &st) { Paint(st, 50, 10); }

/* A wheel notch as the window delivers it (one event of three lines),
** down and back up in turn. */
void Notch(bool down) {
  g_app->backend.WheelFrame(down ? 3 : -3);
  g_app->app->PumpMessages();
}

void BM_WheelNotch5000(benchmark::State &st) {
  if (!BenchCheck(st, Fill(5000, 2500), "the list could not be scrolled")) return;
  bool down = true;
  for (auto _ : st) {
    Notch(down);
    down = !down;
  }
  if (!down) Notch(false);
  BenchCheck(st, g_app->View()->GetScrollPosition().y == 2500, "a notch down and one up moved the list");
  DrewList(st);
}

}  // namespace

BENCHMARK(BM_Paint5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paint50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelNotch5000)->Unit(benchmark::kMicrosecond);
BENCH_RATIO("BM_Paint5000", "BM_Paint50");
BENCH_RATIO("BM_WheelNotch5000", "BM_Paint50");
