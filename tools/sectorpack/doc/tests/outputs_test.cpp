/*
** The list document and the generated sources are written beside their
** files and put in place only when whole: a write the file system
** refuses is reported and leaves the earlier file as it was.
*/
#include <filesystem>
#include <functional>

#include "sectorpack/document.h"
#include "sectorpack/gensource.h"
#include "spfixture.h"
#include "testsupport/outputs.h"

namespace sp_outputs_test {

class SpOutputs : public sptest::AppFixture {};

TEST_F(SpOutputs, AFailedWriteKeepsTheEarlierFile) {
  sp::CSectorpackDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  sp::CFileList list;
  for (int i = 0; i < 40; i++) list.AddEntry("C:\\DATA\\FILE" + std::to_string(i) + ".BIN", 0, 0, 100);
  struct Case {
    const char *file, *box;
    std::function<bool()> write;
  };
  const Case cases[] = {
    {"x.lst", "Cannot write ", [&] { return doc.OnSaveDocument(Path("x.lst")); }},
    {"TAVO-dat.c", "Error writing output file\n",
     [&] { return sp::WriteDirectorySource(list, Path("TAVO.DAT"), 2048, false) == 1; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    ts::WriteFile(tmp_ / c.file, std::string("earlier"));
    backend_.ClearBoxes();
    bool ok;
    {
      ts::FileSizeLimit limit(64);
      ok = c.write();
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind(c.box, 0), 0u) << BoxTexts()[0];
    std::vector<uint8_t> left = ts::ReadFile(tmp_ / c.file);
    EXPECT_EQ(std::string(left.begin(), left.end()), "earlier");
    EXPECT_EQ(ts::EntryNames(tmp_.path()), std::vector<std::string>{c.file});
    std::filesystem::remove(tmp_ / c.file);
    EXPECT_TRUE(c.write()) << "and without the limit it is written";
    std::filesystem::remove(tmp_ / c.file);
  }
}

}  // namespace sp_outputs_test
