/*
** Several documents at once, window arrangement, printing and preview,
** the bars and the help commands, through the headless backend.
*/
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "appfixture.h"
#include "sectorpack/resources.h"
#include "testsupport/testfonts.h"

namespace mdi_test {
namespace {

using sptest::AppFixture;

class SpMdi : public AppFixture {
 protected:
  /* Printing draws the list with real fonts (the tests' set). */
  /* A saved list of n entries named e<i>.bin. */
  std::string WriteList(const std::string &name, int n) {
    sp::CSectorpackDoc doc;
    doc.OnNewDocument();
    for (int i = 0; i < n; i++) doc.List().AddEntry("C:\\e" + std::to_string(i) + ".bin", 1, 0, i + 1);
    std::string path = Path(name);
    EXPECT_TRUE(doc.OnSaveDocument(path));
    return path;
  }
  mfc::CMDIFrameWnd *Main() const { return app_->m_pMainWnd; }
  sp::CSectorpackDoc *DocOf(size_t k) const {
    return static_cast<sp::CSectorpackDoc *>(Main()->Children()[k]->GetActiveDocument());
  }
  std::vector<std::string> TextsShown() const {
    std::vector<std::string> out;
    for (const wnd::DrawOp &op : backend_.Shown())
      if (op.kind == wnd::DrawOp::Kind::Text) out.push_back(op.text);
    return out;
  }
  bool Shows(const std::string &text) const {
    for (const std::string &t : TextsShown())
      if (t == text) return true;
    return false;
  }
};

TEST_F(SpMdi, TwoDocumentsOpenAtOnceEachWithItsOwnRows) {
  std::string a = WriteList("A.LST", 2), b = WriteList("B.LST", 3);
  ASSERT_TRUE(Start({a}));
  backend_.AnswerFileDialog(b);
  backend_.CommandFrame(mfc::ID_FILE_OPEN);
  Pump();
  ASSERT_EQ(Main()->Children().size(), 2u);
  EXPECT_EQ(backend_.Children().size(), 2u);
  EXPECT_EQ(DocOf(0)->List().Count(), 2);
  EXPECT_EQ(DocOf(1)->List().Count(), 3);
  /* The second is in front and shows its own rows. */
  EXPECT_EQ(backend_.ActiveChild(), Main()->Children()[1]->Id());
  EXPECT_TRUE(Shows("C:\\e2.bin"));
  /* The Window menu lists both and brings the first to the front. */
  const wnd::Menu &win = backend_.FrameMenus()[3];
  ASSERT_EQ(win.title, "&Window");
  ASSERT_GE(win.items.size(), 2u);
  EXPECT_EQ(win.items[win.items.size() - 2].text, "&1 TAVO Data File");
  EXPECT_EQ(win.items.back().text, "&2 TAVO Data File");
  EXPECT_TRUE(backend_.MenuState(mfc::AFX_IDM_FIRST_MDICHILD + 1).second);
  backend_.CommandFrame(mfc::AFX_IDM_FIRST_MDICHILD);
  Pump();
  EXPECT_EQ(Main()->MDIGetActive(), Main()->Children()[0].get());
  EXPECT_EQ(backend_.ActiveChild(), Main()->Children()[0]->Id());
  EXPECT_TRUE(Shows("C:\\e1.bin"));
  EXPECT_FALSE(Shows("C:\\e2.bin"));
  /* A click in the other window activates it: commands then go there. */
  backend_.ActivateChildFrame(Main()->Children()[1]->Id());
  Pump();
  EXPECT_EQ(Doc(), DocOf(1));
  /* New makes a third. */
  backend_.CommandFrame(mfc::ID_FILE_NEW);
  Pump();
  EXPECT_EQ(Main()->Children().size(), 3u);
  EXPECT_EQ(Doc()->List().Count(), 0);
}

TEST_F(SpMdi, NewWindowShowsTheSameDocumentAndEditsShowInBoth) {
  std::string a = WriteList("A.LST", 3);
  ASSERT_TRUE(Start({a}));
  backend_.CommandFrame(mfc::ID_WINDOW_NEW);
  Pump();
  ASSERT_EQ(Main()->Children().size(), 2u);
  mfc::CMDIChildWnd *one = Main()->Children()[0].get(), *two = Main()->Children()[1].get();
  EXPECT_EQ(one->GetActiveDocument(), two->GetActiveDocument());
  EXPECT_EQ(one->Caption(), "TAVO Data File:1");
  EXPECT_EQ(two->Caption(), "TAVO Data File:2");
  EXPECT_EQ(backend_.Children().at(two->Id()).caption, "TAVO Data File:2");
  EXPECT_EQ(backend_.Frame().title, "Sectorpack - A.LST");
  /* Delete the first entry through the second window: the first shows it. */
  backend_.RightClickFrame(10, RowY(0));
  backend_.AnswerPopups({sp::ID_DELETE_FILE});
  Pump();
  EXPECT_EQ(Doc()->List().Count(), 2);
  auto texts = [](const wnd::DisplayList &l) {
    std::vector<std::string> out;
    for (const auto &op : l)
      if (op.kind == wnd::DrawOp::Kind::Text) out.push_back(op.text);
    return out;
  };
  for (const auto &shown : {backend_.Children().at(one->Id()).shown, backend_.Children().at(two->Id()).shown}) {
    auto t = texts(shown);
    EXPECT_EQ(std::count(t.begin(), t.end(), "C:\\e0.bin"), 0);
    EXPECT_EQ(std::count(t.begin(), t.end(), "C:\\e1.bin"), 1);
  }
  /* Closing one window of the document asks nothing; the other is
  ** numbered no more. */
  backend_.CloseChildFrame(two->Id());
  Pump();
  EXPECT_TRUE(backend_.Boxes().empty());
  ASSERT_EQ(Main()->Children().size(), 1u);
  EXPECT_EQ(Child()->Caption(), "TAVO Data File");
  /* Closing the last window of the modified document asks to save. */
  backend_.AnswerBoxes({wnd::BoxAnswer::Cancel});
  backend_.CloseChildFrame(Child()->Id());
  Pump();
  ASSERT_EQ(backend_.Boxes().size(), 1u);
  EXPECT_EQ(backend_.Boxes()[0].text, "Save changes to A.LST?");
  EXPECT_EQ(Main()->Children().size(), 1u);
  backend_.AnswerBoxes({wnd::BoxAnswer::No});
  backend_.CloseChildFrame(Child()->Id());
  Pump();
  EXPECT_TRUE(Main()->Children().empty());
  EXPECT_TRUE(backend_.Children().empty());
}

TEST_F(SpMdi, TileAndCascadeArrangeTheWindows) {
  ASSERT_TRUE(Start());
  backend_.CommandFrame(mfc::ID_FILE_NEW);
  backend_.CommandFrame(mfc::ID_FILE_NEW);
  Pump();
  ASSERT_EQ(Main()->Children().size(), 3u);
  auto rect = [&](size_t k) { return backend_.Children().at(Main()->Children()[k]->Id()).rect; };
  auto same = [](const wnd::Rect &r, std::array<int32_t, 4> want) {
    return r.left == want[0] && r.top == want[1] && r.right == want[2] && r.bottom == want[3];
  };
  backend_.CommandFrame(mfc::ID_WINDOW_TILE_HORZ);
  Pump();
  EXPECT_TRUE(same(rect(0), {0, 0, 640, 160}));
  EXPECT_TRUE(same(rect(1), {0, 160, 640, 320}));
  EXPECT_TRUE(same(rect(2), {0, 320, 640, 480}));
  /* The views draw for their own windows' size. */
  EXPECT_EQ(View()->GetClientRect().Height(), 160);
  backend_.CommandFrame(mfc::ID_WINDOW_CASCADE);
  Pump();
  EXPECT_TRUE(same(rect(0), {0, 0, 592, 432}));
  EXPECT_TRUE(same(rect(1), {24, 24, 616, 456}));
  EXPECT_TRUE(same(rect(2), {48, 48, 640, 480}));
  EXPECT_EQ(Main()->MDIGetActive(), Main()->Children()[2].get());
  /* Four windows tile as a 2 x 2 grid; the client area's growth scales them. */
  backend_.CommandFrame(mfc::ID_FILE_NEW);
  backend_.CommandFrame(mfc::ID_WINDOW_TILE_HORZ);
  Pump();
  EXPECT_TRUE(same(rect(3), {320, 240, 640, 480}));
  backend_.SetClientSize(1280, 960);
  Pump();
  EXPECT_TRUE(same(rect(3), {640, 480, 1280, 960}));
  /* Arrange Icons is enabled and leaves open windows where they are. */
  EXPECT_TRUE(backend_.MenuState(mfc::ID_WINDOW_ARRANGE).first);
  backend_.CommandFrame(mfc::ID_WINDOW_ARRANGE);
  Pump();
  EXPECT_TRUE(same(rect(3), {640, 480, 1280, 960}));
}

/* pdftotext and pdfinfo come with poppler-utils, which the package lists
** name: a missing one is a broken set-up, not a reason to skip. */
const char kNoPdfTools[] = "pdftotext or pdfinfo is missing: install the Debian package poppler-utils (./scripts/install)";

bool HavePdfTools() {
  int status = 0;
  ts::RunCommand("command -v pdftotext pdfinfo >/dev/null 2>&1", &status);
  return status == 0;
}

/* The text of a PDF through pdftotext; "" when it cannot be read. */
std::string PdfText(const std::string &pdf, int page) {
  int status = 0;
  std::string p = std::to_string(page);
  return ts::RunCommand("pdftotext -layout -f " + p + " -l " + p + " '" + pdf + "' - 2>&1", &status);
}

int PdfPages(const std::string &pdf) {
  int status = 0;
  std::string info = ts::RunCommand("pdfinfo '" + pdf + "' 2>&1", &status);
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

TEST_F(SpMdi, PrintingGivesPagesOfTheListAndPreviewShowsThem) {
  ASSERT_TRUE(HavePdfTools()) << kNoPdfTools;
  std::string a = WriteList("LONG.LST", 150);
  ASSERT_TRUE(Start({a}));
  /* Rows of 12 + 4 points under a header of 18 on A4 less 36-point margins:
  ** (769 - 18) / 16 = 46 rows a page, so 150 entries take 4 pages. */
  std::string pdf = Path("out.pdf");
  backend_.PrintTo(pdf);
  backend_.CommandFrame(mfc::ID_FILE_PRINT);
  Pump();
  ASSERT_EQ(backend_.Printed().size(), 1u);
  EXPECT_EQ(backend_.Printed()[0].pages.size(), 4u);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(PdfPages(pdf), 4);
  std::string first = PdfText(pdf, 1);
  for (const char *title : {"Filename", "Date", "Time", "Size", "Alignment", "File #"})
    EXPECT_NE(first.find(title), std::string::npos) << title << " in " << first;
  EXPECT_NE(first.find("C:\\e0.bin"), std::string::npos) << first;
  EXPECT_NE(first.find("C:\\e45.bin"), std::string::npos) << first;
  EXPECT_EQ(first.find("C:\\e46.bin"), std::string::npos) << first;
  std::string second = PdfText(pdf, 2);
  EXPECT_NE(second.find("Filename"), std::string::npos) << second;
  EXPECT_NE(second.find("C:\\e46.bin"), std::string::npos) << second;
  EXPECT_NE(PdfText(pdf, 4).find("C:\\e149.bin"), std::string::npos);

  /* Preview: the same pages; its Print button prints them. */
  backend_.AnswerPreviews({wnd::PreviewEnd::Close, wnd::PreviewEnd::Print});
  backend_.CommandFrame(mfc::ID_FILE_PRINT_PREVIEW);
  backend_.CommandFrame(mfc::ID_FILE_PRINT_PREVIEW);
  Pump();
  ASSERT_EQ(backend_.Previewed().size(), 2u);
  EXPECT_EQ(backend_.Previewed()[0].pages.size(), 4u);
  EXPECT_EQ(backend_.Printed().size(), 2u);

  /* Print Setup: landscape leaves fewer rows a page, so more pages. */
  wnd::PageSetup land;
  land.landscape = true;
  backend_.AnswerPageSetup(land);
  backend_.CommandFrame(mfc::ID_FILE_PRINT_SETUP);
  backend_.CommandFrame(mfc::ID_FILE_PRINT);
  Pump();
  ASSERT_EQ(backend_.Printed().size(), 3u);
  EXPECT_EQ(backend_.Printed()[2].pages.size(), 5u); /* (523 - 18) / 16 = 31 a page */
  EXPECT_EQ(PdfPages(pdf), 5);
  /* An empty list prints one page with the header. */
  backend_.CommandFrame(mfc::ID_FILE_NEW);
  backend_.CommandFrame(mfc::ID_FILE_PRINT);
  Pump();
  EXPECT_EQ(backend_.Printed().back().pages.size(), 1u);
  EXPECT_NE(PdfText(pdf, 1).find("Filename"), std::string::npos);
  /* A failed print says why. */
  backend_.PrintTo(Path("no/such/folder/x.pdf"));
  backend_.CommandFrame(mfc::ID_FILE_PRINT);
  Pump();
  ASSERT_FALSE(backend_.Boxes().empty());
  EXPECT_EQ(backend_.Boxes().back().text.rfind("Cannot write", 0), 0u) << backend_.Boxes().back().text;
}

/* A page is narrower than the screen's columns for a long path: the
** table is printed smaller, scaled to the page's width, so every column's
** title and values and the whole name show on the page.  Measured with
** real fonts (the tests' own set), as the PDF draws them. */
TEST_F(SpMdi, LongNamesLeaveEveryColumnOnThePrintedPage) {
  ASSERT_TRUE(HavePdfTools()) << kNoPdfTools;
  backend_.MeasureWithFonts(true);
  std::string name = "C:\\";
  while (name.size() < sp::kMaxNameBytes - 12) name += "FOLDER\\";
  name += "last.bin";
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  doc.List().AddEntry(name, 1, 0, 123456);
  std::string list = Path("WIDE.LST");
  ASSERT_TRUE(doc.OnSaveDocument(list));
  ASSERT_TRUE(Start({list}));
  std::string pdf = Path("wide.pdf");
  backend_.PrintTo(pdf);
  backend_.CommandFrame(mfc::ID_FILE_PRINT);
  Pump();
  ASSERT_EQ(backend_.Printed().size(), 1u);
  std::string page = PdfText(pdf, 1);
  for (const std::string &text : {std::string("Filename"), std::string("Size"), std::string("Alignment"),
                                  std::string("File #"), std::string("123456"), std::string("Yes"), name})
    EXPECT_NE(page.find(text), std::string::npos) << text << " in " << page;
  /* The screen keeps the whole name. */
  EXPECT_TRUE(Shows(name));
}

TEST_F(SpMdi, ToolbarAndStatusBarTogglesAndIndicators) {
  ASSERT_TRUE(Start());
  for (uint32_t id : {mfc::ID_VIEW_TOOLBAR, mfc::ID_VIEW_STATUS_BAR}) {
    EXPECT_TRUE(backend_.MenuState(id).second);
    backend_.CommandFrame(id);
    Pump();
    EXPECT_FALSE(backend_.MenuState(id).second);
    EXPECT_FALSE(id == mfc::ID_VIEW_TOOLBAR ? backend_.ToolbarShown() : backend_.StatusBarShown());
    backend_.CommandFrame(id);
    Pump();
    EXPECT_TRUE(backend_.MenuState(id).second);
    EXPECT_TRUE(id == mfc::ID_VIEW_TOOLBAR ? backend_.ToolbarShown() : backend_.StatusBarShown());
  }
  /* The indicators follow the lock keys. */
  EXPECT_EQ(backend_.StatusPanes(), (std::vector<std::string>{"", "", "", ""}));
  backend_.SetKeyLocks(wnd::kCapsLock | wnd::kScrollLock);
  Pump();
  EXPECT_EQ(backend_.StatusPanes(), (std::vector<std::string>{"", "CAP", "", "SCRL"}));
  backend_.SetKeyLocks(wnd::kNumLock);
  Pump();
  EXPECT_EQ(backend_.StatusPanes(), (std::vector<std::string>{"", "", "NUM", ""}));
  /* Fly-by prompts come from the command's prompt string. */
  EXPECT_EQ(backend_.PromptFor(sp::ID_ADD_NEW_FILE), "Add New File to list at this position");
}

TEST_F(SpMdi, HelpCommandsShowTheFrameworksFailureMessage) {
  ASSERT_TRUE(Start());
  for (uint32_t id : {mfc::ID_HELP_FINDER, mfc::ID_HELP, mfc::ID_CONTEXT_HELP}) {
    backend_.ClearBoxes();
    EXPECT_TRUE(backend_.MenuState(id).first);
    backend_.CommandFrame(id);
    Pump();
    ASSERT_EQ(backend_.Boxes().size(), 1u) << id;
    EXPECT_EQ(backend_.Boxes()[0].text, "Failed to launch help.");
  }
  /* F1 and Shift+F1 are those commands. */
  EXPECT_EQ(Main()->TranslateAccelerator(mfc::FVIRTKEY, mfc::VK_F1), (uint32_t)mfc::ID_HELP);
  EXPECT_EQ(Main()->TranslateAccelerator(mfc::FVIRTKEY | mfc::FSHIFT, mfc::VK_F1),
            (uint32_t)mfc::ID_CONTEXT_HELP);
}

}  // namespace
}  // namespace mdi_test
