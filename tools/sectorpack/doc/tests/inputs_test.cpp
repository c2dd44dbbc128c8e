#include "sectorpack/document.h"

#include "spfixture.h"

namespace sp_inputs_test {

namespace {

using sptest::AppFixture;

class SpInputs : public AppFixture {};

}  // namespace

/* Every file the program reads is one of its inputs, which no output may
** replace; the list it edits is the exception: opened, changed and saved
** over itself in one run. */
TEST_F(SpInputs, AnOpenedListIsSavedOverItself) {
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  doc.List().AddEntry("a", 0, 1, 2);
  ASSERT_TRUE(doc.OnSaveDocument(Path("game.lst")));
  sp::CSectorpackDoc edited;
  ASSERT_TRUE(edited.OnOpenDocument(Path("game.lst")));
  edited.List().AddEntry("b", 1, 3, 4);
  edited.SetModifiedFlag();
  ASSERT_TRUE(edited.OnSaveDocument(Path("game.lst"))) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
  sp::CSectorpackDoc back;
  ASSERT_TRUE(back.OnOpenDocument(Path("game.lst")));
  EXPECT_EQ(back.List().Count(), 2);
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace sp_inputs_test
