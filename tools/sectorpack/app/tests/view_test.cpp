#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "appfixture.h"
#include "mfc/dialog.h"
#include "mfc/file.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/resources.h"

namespace view_test {
namespace {

namespace fs = std::filesystem;
using sptest::AppFixture;

class SpView : public AppFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }

  /* Text ops of the last drawing, in order. */
  std::vector<wnd::DrawOp> Texts() const {
    std::vector<wnd::DrawOp> out;
    for (const auto &op : backend_.Shown())
      if (op.kind == wnd::DrawOp::Kind::Text) out.push_back(op);
    return out;
  }
  const wnd::DrawOp *TextOp(const std::string &text) const {
    for (const auto &op : backend_.Shown())
      if (op.kind == wnd::DrawOp::Kind::Text && op.text == text) return &op;
    return nullptr;
  }
  /* Right click on visible row k, then the context command id. */
  void RowCommand(int k, uint32_t id) {
    backend_.AnswerPopups({id});
    backend_.RightClickFrame(10, RowY(k));
    Pump();
  }
  std::string Short(const std::string &path) const {
    return path.substr(path.find_last_of('/') + 1);
  }
  std::vector<std::string> ShortNames() const {
    std::vector<std::string> out;
    for (const std::string &n : Names()) out.push_back(Short(n));
    return out;
  }
};

/* Headless metrics: Arial 12 is 12 high and 6 per character; a row is
** 16 high, the header 18; the 72-character sample makes the Filename
** column 432 wide while no name was measured. */
TEST_F(SpView, EmptyListDrawsTheHeaderTitlesAtTheirColumns) {
  View()->Invalidate();
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 6u);
  const struct {
    const char *title;
    int32_t x;
  } want[] = {{"Filename", 4}, {"Date", 436}, {"Time", 508}, {"Size", 568},
              {"Alignment", 640}, {"File #", 706}};
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(texts[i].text, want[i].title);
    EXPECT_EQ(texts[i].rect.left, want[i].x) << want[i].title;
    EXPECT_EQ(texts[i].rect.top, 1);
  }
  const wnd::DrawOp &header = backend_.Shown().front();
  EXPECT_EQ(header.kind, wnd::DrawOp::Kind::Fill);
  EXPECT_EQ(header.rect.bottom, 18);
  EXPECT_EQ(header.rect.right, 754);
  EXPECT_EQ(header.color, 0xFFFFC0u);
  EXPECT_EQ(View()->LastLayout().last_row_bottom, View()->LastLayout().first_row_top);
}

TEST_F(SpView, ASizeIsDrawnRightAlignedAgainstTheAlignmentColumn) {
  Doc()->List().AddEntry("C:\\A.BIN", 1, 0, 123);
  View()->Invalidate();
  /* Filename: 8 characters (48) + the widest character (12). */
  const auto &L = View()->LastLayout();
  EXPECT_EQ(L.x[1], 64);
  EXPECT_EQ(L.x[4], 64 + 72 + 60 + 72);
  const wnd::DrawOp *size = TextOp("         123");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->rect.right, L.x[4] - 4);
  EXPECT_EQ(size->rect.top, 20);
  ASSERT_NE(TextOp("Yes"), nullptr);
  EXPECT_EQ(TextOp("Yes")->rect.left, L.x[4] + 33);
  EXPECT_NE(TextOp("1"), nullptr);
}

TEST_F(SpView, TimeStampsLocalTimeRejectsShowAPlaceholder) {
  Doc()->List().AddEntry("C:\\A.BIN", 1, -5, 1);
  View()->Invalidate();
  EXPECT_NE(TextOp("--/--/----"), nullptr);
  EXPECT_NE(TextOp("--:--"), nullptr);
  EXPECT_EQ(sp::FormatDate(0).size(), 10u);
}

TEST_F(SpView, RightClickOnTheThirdVisibleRowAfterScrollingDeletesEntryTwelve) {
  FillList(40);
  backend_.ScrollFrame(wnd::ScrollCode::ThumbPosition, 10);
  Pump();
  EXPECT_EQ(View()->LastLayout().first, 10);
  ASSERT_EQ(backend_.VScroll()[0], 10);
  EXPECT_EQ(View()->HitTestRow({10, RowY(2)}), 12);
  Doc()->SetModifiedFlag(false);
  RowCommand(2, sp::ID_DELETE_FILE);
  EXPECT_EQ(View()->context_row, 12);
  auto names = ShortNames();
  ASSERT_EQ(names.size(), 39u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "f12.bin"), 0);
  EXPECT_EQ(names[12], "f13.bin");
  EXPECT_TRUE(Doc()->IsModified());
  EXPECT_EQ(backend_.LastPopup().title, "Right Button Context Menu");
}

/* The context menu opens as the answer to the click that asked for it:
** the backend gets the click's trigger with the menu. */
TEST_F(SpView, TheContextMenuOpensWithItsRightClicksTrigger) {
  FillList(2);
  for (int k : {0, 1}) {
    RowCommand(k, 0);
    EXPECT_EQ(backend_.LastPopup().title, "Right Button Context Menu");
    EXPECT_NE(backend_.LastPopupTrigger(), 0u);
    EXPECT_EQ(backend_.UntriggeredPopups(), 0u);
    EXPECT_EQ(View()->context_row, k);
  }
}

/* Right clicks made before the program takes the first (quickly, or
** while it is busy) open one menu: the last click's, on its row, with
** its trigger. */
TEST_F(SpView, RightClicksBeforeTheFirstIsTakenOpenOneMenuTheLastOnes) {
  FillList(3);
  for (int clicks : {2, 3}) {
    SCOPED_TRACE(clicks);
    uint64_t popups = backend_.Popups();
    for (int k = 0; k < clicks; k++) backend_.RightClickFrame(10, RowY(k));
    Pump();
    EXPECT_EQ(backend_.Popups(), popups + 1);
    EXPECT_EQ(View()->context_row, clicks - 1);
    EXPECT_EQ(backend_.UntriggeredPopups(), 0u);
  }
  /* Clicks taken one by one each have their menu. */
  uint64_t popups = backend_.Popups();
  for (int k = 0; k < 2; k++) {
    backend_.RightClickFrame(10, RowY(k));
    Pump();
    EXPECT_EQ(View()->context_row, k);
  }
  EXPECT_EQ(backend_.Popups(), popups + 2);
}

/* Names of 196 characters push the last columns past the window: the
** view declares the table's whole width, scrolls sideways by 10 pixels a
** line and a window's width a page, header and rows together, and hit
** tests at the scrolled position. */
TEST_F(SpView, LongNamesScrollSidewaysAndHitTestsFollow) {
  const std::string name = "C:\\" + std::string(187, 'N') + "\\A.BIN";
  ASSERT_EQ(name.size(), 196u);
  for (int i = 0; i < 3; i++) Doc()->List().AddEntry(name, 1, 0, i + 1);
  View()->Invalidate();
  const auto &L = View()->LastLayout();
  /* 196 characters of 6, the widest character (12), then the fixed
  ** columns as in the empty list. */
  EXPECT_EQ(L.x[1], 196 * 6 + 12 + 4);
  EXPECT_EQ(L.x[6], L.x[1] + 318);
  int32_t width = View()->GetClientRect().Width();
  ASSERT_LT(width, L.x[6]);
  EXPECT_EQ(backend_.HScroll()[1], L.x[6]);
  EXPECT_EQ(backend_.HScroll()[2], width);
  EXPECT_EQ(View()->LineSize().cx, 10);
  EXPECT_EQ(View()->PageSize().cx, width);

  const struct {
    wnd::ScrollCode code;
    int32_t pos, want;
  } steps[] = {
      {wnd::ScrollCode::LineDown, 0, 10},
      {wnd::ScrollCode::PageDown, 0, 10 + width},
      {wnd::ScrollCode::LineUp, 0, width},
      {wnd::ScrollCode::Bottom, 0, L.x[6] - width},
      {wnd::ScrollCode::ThumbPosition, 25, 25},
      {wnd::ScrollCode::PageUp, 0, 0},
      {wnd::ScrollCode::ThumbTrack, 1 << 20, L.x[6] - width},
  };
  for (const auto &s : steps) {
    backend_.HScrollFrame(s.code, s.pos);
    Pump();
    EXPECT_EQ(View()->GetScrollPosition().x, s.want) << (int)s.code;
    EXPECT_EQ(backend_.HScroll()[0], s.want) << (int)s.code;
  }
  /* At the right edge: header and rows moved left together, the last
  ** column's title and numbers inside the window. */
  int32_t x = View()->GetScrollPosition().x;
  ASSERT_GT(x, 0);
  EXPECT_EQ(View()->GetScrollPosition().y, 0);
  const wnd::DrawOp &header = backend_.Shown().front();
  EXPECT_EQ(header.kind, wnd::DrawOp::Kind::Fill);
  EXPECT_EQ(header.rect.left, -x);
  EXPECT_EQ(header.rect.right, L.x[6] - x);
  const wnd::DrawOp *title = TextOp("File #");
  const wnd::DrawOp *third = TextOp("3");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(title->rect.left, L.x[5] - x);
  EXPECT_EQ(third->rect.left, L.x[5] - x);
  EXPECT_LT(third->rect.left, width);
  /* The hit test adds the scroll position: just left of the table's end
  ** on screen is a row, just right of it is beside the table. */
  EXPECT_EQ(View()->HitTestRow({L.x[6] - x - 2, RowY(2)}), 2);
  EXPECT_EQ(View()->HitTestRow({L.x[6] - x + 2, RowY(2)}), -3);
  /* A right click there acts on that row. */
  RowCommand(1, 0);
  EXPECT_EQ(View()->context_row, 1);
}

/* What the window shows is what a paint made now would draw: the last
** presentation was made at the view's present scroll position. */
void ExpectShownIsDrawnNow(sp::CSectorpackView *view, const wnd::HeadlessBackend &backend) {
  wnd::DisplayList shown = backend.Shown();
  view->Invalidate();
  const wnd::DisplayList &now = backend.Shown();
  ASSERT_EQ(shown.size(), now.size());
  for (size_t i = 0; i < now.size(); i++) {
    const wnd::DrawOp &a = shown[i], &b = now[i];
    bool same = a.kind == b.kind && a.text == b.text && a.rect.left == b.rect.left && a.rect.top == b.rect.top;
    ASSERT_TRUE(same) << "drawing " << i << " '" << b.text << "' is shown at (" << a.rect.left << ", "
                      << a.rect.top << "), drawn now at (" << b.rect.left << ", " << b.rect.top << ")";
  }
}

/* The list's scroll position has to shrink when the rows or columns it
** scrolled over go, or the window grows: sideways after deleting the
** long name at the right edge or widening the window there, downwards
** after deleting rows or heightening the window at the bottom.  The list
** is then drawn at its new position at once: the header at the window's
** top left corner less the position, the rows under it, the bars at the
** position. */
TEST_F(SpView, AScrollPositionThatMustShrinkIsDrawnWhereItNowIs) {
  const std::string longname = "C:\\" + std::string(187, 'N') + "\\A.BIN";
  ASSERT_EQ(longname.size(), 196u);
  struct Case {
    const char *what;
    bool wide;             /* one long name and two short ones, else `rows` rows */
    int rows;
    wnd::ScrollCode edge;  /* the scroll that reaches the far end */
    int deletes;           /* of visible row 0 (sideways) or the last row */
    wnd::Size client;      /* afterwards */
  } cases[] = {
      {"delete at the right edge", true, 3, wnd::ScrollCode::Bottom, 1, {640, 480}},
      {"wider while at the right edge", true, 3, wnd::ScrollCode::Bottom, 0, {1000, 480}},
      {"rows deleted at the bottom", false, 40, wnd::ScrollCode::Bottom, 6, {640, 480}},
      {"taller while at the bottom", false, 40, wnd::ScrollCode::Bottom, 0, {640, 700}},
      {"taller while at the bottom of a long list", false, 400, wnd::ScrollCode::Bottom, 0, {640, 700}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    backend_.SetClientSize(640, 480);
    Pump();
    while (Doc()->List().Count() > 0) Doc()->List().RemoveAt(0);
    if (c.wide) {
      Doc()->List().AddEntry(longname, 1, 0, 1440);
      Doc()->List().AddEntry("C:\\B.BIN", 1, 0, 2);
      Doc()->List().AddEntry("C:\\C.BIN", 1, 0, 3);
      View()->Invalidate();
    } else {
      FillList(c.rows);
    }
    if (c.wide) backend_.HScrollFrame(c.edge);
    else backend_.ScrollFrame(c.edge);
    Pump();
    mfc::CPoint at = View()->GetScrollPosition();
    ASSERT_GT(c.wide ? at.x : at.y, 0);
    for (int i = 0; i < c.deletes; i++) {
      int32_t last = (int32_t)(View()->LastLayout().last_row_bottom - View()->LastLayout().first_row_top) /
                         View()->LastLayout().h - 1;
      RowCommand(c.wide ? 0 : last, sp::ID_DELETE_FILE);
    }
    ASSERT_EQ(Doc()->List().Count(), c.rows - c.deletes);
    if (c.client.cx != 640 || c.client.cy != 480) {
      backend_.SetClientSize(c.client.cx, c.client.cy);
      Pump();
    }
    mfc::CPoint now = View()->GetScrollPosition();
    mfc::CRect client = View()->GetClientRect();
    const auto &L = View()->LastLayout();
    /* Shrunk: to the new end, or to 0 when everything fits. */
    if (c.wide) {
      EXPECT_LT(now.x, at.x);
      EXPECT_EQ(now.x, std::max(0, L.x[6] - client.Width()));
    } else {
      EXPECT_LT(now.y, at.y);
      EXPECT_EQ(now.y, std::max(0, View()->GetTotalSize().cy - client.Height()));
    }
    EXPECT_EQ(backend_.HScroll()[0], now.x);
    EXPECT_EQ(backend_.VScroll()[0], now.y);
    /* The header's fill at the top of the window, starting at minus the
    ** sideways position; the File # title and the last row in view. */
    const wnd::DrawOp &header = backend_.Shown().front();
    ASSERT_EQ(header.kind, wnd::DrawOp::Kind::Fill);
    EXPECT_EQ(header.rect.left, -now.x);
    EXPECT_EQ(header.rect.top, 0);
    const wnd::DrawOp *title = TextOp("File #");
    ASSERT_NE(title, nullptr);
    EXPECT_LT(title->rect.right, client.Width());
    std::string last = std::to_string(Doc()->List().Count());
    const wnd::DrawOp *number = TextOp(last);
    ASSERT_NE(number, nullptr) << "row " << last << " is not drawn";
    EXPECT_LT(number->rect.bottom, client.Height());
    EXPECT_GT(number->rect.top, 0);
    ExpectShownIsDrawnNow(View(), backend_);
  }
}

TEST_F(SpView, HitTestAboveBelowAndRightOfTheTable) {
  FillList(3);
  EXPECT_EQ(View()->HitTestRow({10, 5}), -1);
  EXPECT_EQ(View()->HitTestRow({10, RowY(3)}), -2);
  EXPECT_EQ(View()->HitTestRow({View()->LastLayout().x[6] + 1, RowY(0)}), -3);
  EXPECT_EQ(View()->HitTestRow({10, RowY(1)}), 1);
}

TEST_F(SpView, AddNewFileGoesWhereTheRightClickWas) {
  FillList(3);
  ts::WriteFile(tmp_ / "new.bin", std::string(7, 'n'));
  const struct {
    int32_t y_row;  /* visible row, or -1 for the header */
    size_t at;      /* where the new entry lands */
  } cases[] = {{0, 0}, {-1, 0}, {1, 1}, {99, 3}};
  for (const auto &c : cases) {
    ASSERT_EQ(Doc()->List().Count(), 3);
    View()->Invalidate();
    backend_.AnswerPopups({sp::ID_ADD_NEW_FILE});
    backend_.AnswerFileDialog(Path("new.bin"));
    int32_t y = c.y_row < 0 ? 5 : c.y_row == 99 ? RowY(3) : RowY(c.y_row);
    backend_.RightClickFrame(10, y);
    Pump();
    auto names = Names();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(Short(names[c.at]), "new.bin") << c.y_row;
    EXPECT_EQ(Doc()->List().Slot((int32_t)c.at).size, 7);
    EXPECT_EQ(Doc()->List().Slot((int32_t)c.at).align, 1);
    /* Back to three: remove the new entry. */
    Doc()->List().RemoveAt((int32_t)c.at);
  }
  const auto &spec = backend_.LastFileDialog();
  ASSERT_EQ(spec.filters.size(), 1u);
  EXPECT_EQ(spec.filters[0].first, "All Files (*.*)");
  EXPECT_EQ(spec.initial_name, "*.*");
  EXPECT_EQ(spec.default_ext, "");
}

TEST_F(SpView, DraggingTheThirdRowOntoTheFirstMakesItFirst) {
  FillList(5);
  Doc()->SetModifiedFlag(false);
  backend_.DragFrame(10, RowY(2), 10, RowY(0));
  Pump();
  EXPECT_EQ(ShortNames(), (std::vector<std::string>{"f2.bin", "f0.bin", "f1.bin", "f3.bin", "f4.bin"}));
  EXPECT_TRUE(Doc()->IsModified());
  /* Below the last row: it becomes the last. */
  backend_.DragFrame(10, RowY(0), 10, RowY(8));
  Pump();
  EXPECT_EQ(ShortNames().back(), "f2.bin");
}

TEST_F(SpView, TheDragBoxFollowsTheMouse) {
  FillList(3);
  View()->OnLButtonDown({10, RowY(1)});
  View()->OnMouseMove({50, 200});
  bool boxed = false;
  for (const auto &op : backend_.Shown())
    if (op.kind == wnd::DrawOp::Kind::Text && op.rect.left == 51 && op.rect.top == 201)
      boxed = Short(op.text) == "f1.bin";
  EXPECT_TRUE(boxed);
  View()->OnLButtonUp({10, RowY(1)});
}

TEST_F(SpView, MoveCommandsAreEnabledByRow) {
  FillList(4);
  mfc::CMDIFrameWnd *f = app_->m_pMainWnd;
  auto on = [&](uint32_t id) { return f->QueryCommand(id).enabled; };
  View()->context_row = 0;
  EXPECT_FALSE(on(sp::ID_MOVE_UP));
  EXPECT_FALSE(on(sp::ID_MOVE_TO_TOP));
  EXPECT_TRUE(on(sp::ID_MOVE_DOWN));
  EXPECT_TRUE(on(sp::ID_MOVE_TO_BOTTOM));
  View()->context_row = 3;
  EXPECT_TRUE(on(sp::ID_MOVE_UP));
  EXPECT_FALSE(on(sp::ID_MOVE_DOWN));
  EXPECT_FALSE(on(sp::ID_MOVE_TO_BOTTOM));
  /* One past the end: no entry to move up. */
  View()->context_row = 4;
  EXPECT_FALSE(on(sp::ID_MOVE_UP));
  EXPECT_FALSE(on(sp::ID_MOVE_TO_TOP));
  View()->context_row = -1;
  EXPECT_FALSE(on(sp::ID_DELETE_FILE));
  EXPECT_TRUE(on(sp::ID_ADD_NEW_FILE));
  /* A disabled item cannot be chosen from the popup. */
  RowCommand(0, sp::ID_MOVE_UP);
  EXPECT_EQ(ShortNames()[0], "f0.bin");
}

TEST_F(SpView, EveryListChangeMarksTheDocument) {
  FillList(4);
  const uint32_t ids[] = {sp::ID_MOVE_TO_BOTTOM, sp::ID_MOVE_TO_TOP, sp::ID_MOVE_DOWN,
                          sp::ID_TOGGLE_ALIGN, sp::ID_REFRESH_FILE};
  for (uint32_t id : ids) {
    Doc()->SetModifiedFlag(false);
    RowCommand(1, id);
    EXPECT_TRUE(Doc()->IsModified()) << id;
  }
  Doc()->SetModifiedFlag(false);
  app_->m_pMainWnd->SendCommand(sp::ID_REFRESH_ALL);
  EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(SpView, TheAlignToggleFlipsAnyFlagToItsOpposite) {
  Doc()->List().AddEntry("C:\\A", 2, 0, 1);
  View()->Invalidate();
  View()->context_row = 0;
  EXPECT_TRUE(app_->m_pMainWnd->QueryCommand(sp::ID_TOGGLE_ALIGN).checked);
  View()->OnToggleAlign();
  EXPECT_EQ(Doc()->List().Slot(0).align, 0);
  View()->OnToggleAlign();
  EXPECT_EQ(Doc()->List().Slot(0).align, 1);
}

TEST_F(SpView, ARefreshThatFailsOffersToRemoveTheEntry) {
  FillList(2);
  Doc()->List().AddEntry(Path("gone.bin"), 1, 0, 50);
  View()->Invalidate();
  backend_.AnswerBoxes({wnd::BoxAnswer::Yes});
  RowCommand(2, sp::ID_REFRESH_FILE);
  ASSERT_EQ(backend_.Boxes().size(), 1u);
  EXPECT_EQ(backend_.Boxes()[0].caption, "Error!");
  EXPECT_EQ(Doc()->List().Count(), 2);
}

TEST_F(SpView, SearchAndReplaceRefusesNamesThatWouldNotFit) {
  static_assert(sp::kMaxNameBytes == 243);
  /* Every file is there, empty, and listed with its own date, so the
  ** refresh that follows a replacement changes no size or date and has no
  ** box of its own. */
  for (const char *n : {"OLD/A.BIN", "KEEP/B.BIN", "NEW/A.BIN"}) {
    fs::create_directories((tmp_ / n).parent_path());
    ts::WriteFile(tmp_ / n, std::string());
  }
  auto listed_time = [&](const char *n) {
    mfc::FileStatus st;
    EXPECT_TRUE(mfc::GetFileStatus(Path(n), &st));
    return (int32_t)st.mtime;
  };
  Doc()->List().AddEntry("C:\\OLD\\A.BIN", 1, listed_time("OLD/A.BIN"), 0);
  Doc()->List().AddEntry("C:\\KEEP\\B.BIN", 1, listed_time("KEEP/B.BIN"), 0);
  View()->Invalidate();
  const std::string longer(240, 'L');
  const struct {
    std::string original, replacement;
    std::vector<std::string> names;
    bool modified;
    const char *box; /* expected in the last message box, or null */
  } steps[] = {
      /* Every name would outgrow the file's field: nothing changes. */
      {"C:\\", longer, {"C:\\OLD\\A.BIN", "C:\\KEEP\\B.BIN"}, false, "2 file name(s)"},
      /* Nothing matches. */
      {"X:\\NONE\\", "Y:\\", {"C:\\OLD\\A.BIN", "C:\\KEEP\\B.BIN"}, false, nullptr},
      /* A new path with a control character would give the names one:
      ** nothing changes. */
      {"C:\\OLD\\", "C:\\NE\tW\\", {"C:\\OLD\\A.BIN", "C:\\KEEP\\B.BIN"}, false,
       "The new path holds the control character 0x09, which a file name in the list cannot hold:\n\n"
       "C:\\NE?W\\\n\nThe list is unchanged."},
      {"C:\\OLD\\", "\n", {"C:\\OLD\\A.BIN", "C:\\KEEP\\B.BIN"}, false, "control character 0x0A"},
      /* A short replacement goes through. */
      {"C:\\OLD\\", "C:\\NEW\\", {"C:\\NEW\\A.BIN", "C:\\KEEP\\B.BIN"}, true, nullptr},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.original + " -> " + step.replacement.substr(0, 12));
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      d.SetDlgItemText(sp::CSearchReplaceDlg::kOriginal, step.original);
      d.SetDlgItemText(sp::CSearchReplaceDlg::kNew, step.replacement);
      d.Click(mfc::IDOK);
    });
    size_t boxes = backend_.Boxes().size();
    Doc()->SetModifiedFlag(false);
    app_->m_pMainWnd->SendCommand(sp::ID_SEARCH_REPLACE);
    EXPECT_EQ(Names(), step.names);
    EXPECT_EQ(Doc()->IsModified(), step.modified);
    if (step.box) {
      ASSERT_EQ(backend_.Boxes().size(), boxes + 1);
      EXPECT_NE(backend_.Boxes().back().text.find(step.box), std::string::npos);
    } else {
      EXPECT_EQ(backend_.Boxes().size(), boxes);
    }
  }
}

TEST_F(SpView, SearchAndReplaceMarksASizeTheRefreshBroughtUpToDate) {
  FillList(1); /* f0.bin holds 1 byte, listed with time 0 */
  Doc()->List().At(0)->size = 7;
  Doc()->SetModifiedFlag(false);
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    d.SetDlgItemText(sp::CSearchReplaceDlg::kOriginal, "no such text");
    d.SetDlgItemText(sp::CSearchReplaceDlg::kNew, "x");
    d.Click(mfc::IDOK);
  });
  app_->m_pMainWnd->SendCommand(sp::ID_SEARCH_REPLACE);
  EXPECT_EQ(Doc()->List().At(0)->size, 1);
  EXPECT_TRUE(Doc()->IsModified());
}

// An entry whose file cannot be read gets size 0 from Refresh File Sizes
// and from the refresh after Search & Replace Path alike, and both say so
// once, whatever else they report; with every file readable neither does.
TEST_F(SpView, AReadFailureThatResetsASizeIsReported) {
  const std::string zero =
      "Some items could not be accessed.\nFile size for these items has been\nreset to ZERO.";
  for (const char *d : {"src", "src2", "src3"}) fs::create_directories(tmp_ / d);
  ts::WriteFile(tmp_ / "src" / "a.bin", std::string(70001, 'a'));
  ts::WriteFile(tmp_ / "src" / "b.bin", std::string(5, 'b'));
  ts::WriteFile(tmp_ / "src2" / "b.bin", std::string(6, 'b')); /* a.bin is not there */
  ts::WriteFile(tmp_ / "src3" / "a.bin", std::string(70001, 'a'));
  ts::WriteFile(tmp_ / "src3" / "b.bin", std::string(7, 'b'));
  const struct {
    uint32_t command;
    std::string to;              /* what "src" becomes, for Search & Replace */
    std::vector<int32_t> sizes;  /* after the command */
    std::vector<std::string> boxes;
    std::string extra = ""; /* a third entry, listed with size 0 */
  } cases[] = {
      {sp::ID_SEARCH_REPLACE, "src2", {0, 6}, {zero}},
      /* A name that would grow past 243 bytes is left as it is, and its
      ** file is missing too: both boxes. */
      {sp::ID_SEARCH_REPLACE, "src2", {0, 6, 0},
       {"1 file name(s) would have become longer than 243 characters and were left unchanged.", zero},
       "C:\\src\\" + std::string(236, 'x')},
      {sp::ID_SEARCH_REPLACE, "src3", {70001, 7}, {}},
      {sp::ID_SEARCH_REPLACE, std::string(250, 'L'), {70001, 5},
       {"2 file name(s) would have become longer than 243 characters and were left unchanged."}},
      {sp::ID_REFRESH_ALL, "", {70001, 5}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.to.substr(0, 8));
    Doc()->List() = sp::CFileList();
    Doc()->List().AddEntry("C:\\src\\a.bin", 1, 0, 70001);
    Doc()->List().AddEntry("C:\\src\\b.bin", 1, 0, 5);
    if (!c.extra.empty()) Doc()->List().AddEntry(c.extra, 1, 0, 0);
    View()->Invalidate();
    mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
      d.SetDlgItemText(sp::CSearchReplaceDlg::kOriginal, "C:\\src\\");
      d.SetDlgItemText(sp::CSearchReplaceDlg::kNew, std::string("C:\\") + c.to + "\\");
      d.Click(mfc::IDOK);
    });
    backend_.ClearBoxes();
    app_->m_pMainWnd->SendCommand(c.command);
    std::vector<int32_t> sizes;
    for (const sp::CFileEntry *e : Doc()->List().InUse()) sizes.push_back(e->size);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(BoxTexts(), c.boxes);
  }
  /* Refresh File Sizes of the same loss: the same box. */
  Doc()->List() = sp::CFileList();
  Doc()->List().AddEntry("C:\\src2\\a.bin", 1, 0, 70001);
  backend_.ClearBoxes();
  app_->m_pMainWnd->SendCommand(sp::ID_REFRESH_ALL);
  EXPECT_EQ(Doc()->List().Slot(0).size, 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{zero});
  /* A Search & Replace that renames nothing and changes no size still
  ** says that an entry's file could not be read. */
  Doc()->List() = sp::CFileList();
  Doc()->List().AddEntry("C:\\gone.bin", 1, 0, 0);
  Doc()->SetModifiedFlag(false);
  mfc::ScopedDialogScript script([&](mfc::Dialog &d) {
    d.SetDlgItemText(sp::CSearchReplaceDlg::kOriginal, "C:\\src\\");
    d.SetDlgItemText(sp::CSearchReplaceDlg::kNew, "C:\\src2\\");
    d.Click(mfc::IDOK);
  });
  backend_.ClearBoxes();
  app_->m_pMainWnd->SendCommand(sp::ID_SEARCH_REPLACE);
  EXPECT_EQ(Names(), std::vector<std::string>{"C:\\gone.bin"});
  EXPECT_FALSE(Doc()->IsModified());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{zero});
}

}  // namespace
}  // namespace view_test
