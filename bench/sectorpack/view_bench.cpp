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
#include "sectorpack/dialogs.h"
#include "sectorpack/resources.h"
#include "testsupport/testfonts.h"
#include "testsupport/testsupport.h"
#include "window/cairorender.h"
#include "window/headless.h"

namespace {

struct App {
  wnd::HeadlessBackend backend;
  mfc::MemoryProfile profile;
  std::unique_ptr<mfc::ScopedApp> scoped;
  std::unique_ptr<sp::CSectorpackApp> app;
  ts::TempDir dir;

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

/* The list file of n entries named as Names gives them. */
std::string ListPath(int n) { return (g_app->dir / ("list" + std::to_string(n) + ".lst")).string(); }

bool WriteList(int n) {
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  for (const std::string &name : Names(n, (uint32_t)n)) doc.List().AddEntry(name, 1, 0, 1000);
  return doc.OnSaveDocument(ListPath(n));
}

bool Setup(int, char **) {
  if (ts::UseTestFonts().empty()) return false;
  g_app = std::make_unique<App>();
  g_app->backend.MeasureWithFonts(true);
  g_app->scoped = std::make_unique<mfc::ScopedApp>(&g_app->backend, &g_app->profile, "Sectorpack");
  g_app->app = std::make_unique<sp::CSectorpackApp>();
  return g_app->app->InitInstance() && g_app->View() != nullptr && WriteList(50) && WriteList(50000);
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
  list = sp::CFileList();
  for (const std::string &name : Names(n, (uint32_t)n)) list.AddEntry(name, 1, 0, 1000);
  /* The view learns of a list changed behind its commands' backs. */
  v->SetDisplayFont(v->DisplayFont());
  v->Invalidate();
  v->ScrollToPosition({0, first});
  v->Invalidate();
  return v->GetScrollPosition().y == first;
}

/* The widest name as a layout of each name measures it (the plain way,
** beside the view's own measuring), and the row at the top. */
bool DrewList(benchmark::State &st) {
  sp::CSectorpackView *v = g_app->View();
  sp::CFileList &list = v->GetDocument()->List();
  wnd::FontSpec font = mfc::ToFontSpec(v->DisplayFont());
  int32_t widest = 0;
  for (const sp::CFileEntry *e : list.InUse()) widest = std::max(widest, wnd::TextWidthByLayout(font, e->name));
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

/* File Open of the list of n entries: read, a window made, its first
** paint; the window is closed untimed. */
void Open(benchmark::State &st, int n) {
  mfc::CMDIFrameWnd *main = g_app->app->m_pMainWnd;
  const std::string path = ListPath(n);
  for (auto _ : st) {
    bool ok = g_app->app->OpenDocumentFile(path) != nullptr;
    st.PauseTiming();
    ok = ok && g_app->View()->GetDocument()->List().Count() == n && DrewList(st);
    /* A failed check ends the timing, paused as it is: no resuming it. */
    if (!ok) {
      if (!st.error_occurred()) BenchCheck(st, false, "the list did not open whole");
      break;
    }
    main->CloseChild(main->MDIGetActive());
    st.ResumeTiming();
  }
}

void BM_Open50000(benchmark::State &st) { Open(st, 50000); }
void BM_Open50(benchmark::State &st) { Open(st, 50); }

/* Search & Replace Path over every name, each time to a part no name
** held before, so that every name is new to the view. */
void BM_SearchReplace50000(benchmark::State &st) {
  if (!BenchCheck(st, Fill(50000, 0), "the list could not be scrolled")) return;
  std::string part = "\\DATA\\";
  int k = 0;
  for (auto _ : st) {
    char next[16];
    std::snprintf(next, sizeof next, "\\D%03d\\", k++ % 1000);
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      d.SetDlgItemText(sp::CSearchReplaceDlg::kOriginal, part);
      d.SetDlgItemText(sp::CSearchReplaceDlg::kNew, next);
      d.Click(mfc::IDOK);
    });
    g_app->app->m_pMainWnd->SendCommand(sp::ID_SEARCH_REPLACE);
    part = next;
  }
  size_t renamed = 0;
  for (const sp::CFileEntry *e : g_app->View()->GetDocument()->List().InUse())
    renamed += e->name.find(part) != std::string::npos;
  if (BenchCheck(st, renamed == 50000, "a name was not replaced")) DrewList(st);
}

void BM_RefreshAll50000(benchmark::State &st) {
  if (!BenchCheck(st, Fill(50000, 0), "the list could not be scrolled")) return;
  for (auto _ : st) g_app->app->m_pMainWnd->SendCommand(sp::ID_REFRESH_ALL);
  DrewList(st);
}

}  // namespace

BENCHMARK(BM_Paint5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paint50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelNotch5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchReplace50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAll50000)->Unit(benchmark::kMillisecond);
BENCH_RATIO("BM_Paint5000", "BM_Paint50");
BENCH_RATIO("BM_WheelNotch5000", "BM_Paint50");
BENCH_RATIO("BM_Open50000", "BM_Open50");
BENCH_RATIO("BM_SearchReplace50000", "BM_RefreshAll50000");
