/*
** The list document and the generated sources are written beside their
** files and put in place only when whole: a write the file system
** refuses is reported and leaves the earlier file as it was.
*/
#include <filesystem>
#include <functional>
#include <memory>

#include "sectorpack/datafile.h"
#include "sectorpack/document.h"
#include "sectorpack/gensource.h"
#include "spfixture.h"
#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"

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

/* A disk that is really full (a write that fails with ENOSPC: the output
** is a link to /dev/full) is reported as a full disk, and only that: the
** line about the file size limit belongs to a write past the limit
** (EFBIG, ulimit -f), which is reported as a full disk too, with it.  For
** the data file, its log, a generated source and the list.  /dev/full is
** the test's own, in a /dev of its own, should a writer regress and
** replace it. */
TEST_F(SpOutputs, AFullDiskIsNotTakenForTheSizeLimit) {
  namespace fs = std::filesystem;
  const std::string limit_line =
      "\nThe file reached the size limit for files this program writes (ulimit -f); the disk may have room.";
  ts::WriteFile(tmp_ / "big.bin", std::string(70000, 'b'));
  for (int i = 0; i < 20; i++) ts::WriteFile(tmp_ / ("empty" + std::to_string(i) + ".bin"), std::string());
  sp::CSectorpackDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  for (int i = 0; i < 40; i++) doc.List().AddEntry("C:\\DATA\\FILE" + std::to_string(i) + ".BIN", 0, 0, 100);
  /* One source of 70,000 bytes: its log stays small.  Twenty empty ones:
  ** their data file is empty, their log is not. */
  sp::CFileList big, empties;
  big.AddEntry(Path("big.bin"), 0, 0, 70000);
  for (int i = 0; i < 20; i++) empties.AddEntry(Path("empty" + std::to_string(i) + ".bin"), 0, 0, 0);
  const std::string data = Path("d.dat"), log = Path("l.dat") + ".log", source = Path("s-dat.c"),
                    list = Path("x.lst");
  struct Case {
    const char *what;
    std::string link; /* the name made a link to /dev/full for the full disk */
    size_t limit;     /* the size limit instead */
    std::function<void()> write;
    std::string full_box, limit_box; /* the failure's box */
  };
  /* A device takes the data file when it is put in place (it is written
  ** beside it first); a file past the limit fails as it is written. */
  const std::string log_box = "Error writing the log file\n" + log + "\n\nError: The disk is full.";
  const std::string source_box = "Error writing output file\n" + source + "\n\nError: The disk is full.";
  const std::string list_box = "Cannot write " + list + "\n\nThe disk is full.";
  const Case kinds[] = {
      {"data file", data, 65536, [&] { sp::WriteDataFile(big, data, 2048, false, true); },
       "There was an error writing the data file:\n\n" + data + "\n\nError: The disk is full.",
       "There was an error writing the data file:\n\n" + data + "\n\nError 13: The disk is full." + limit_line +
           "\n"},
      {"log", log, 1024, [&] { sp::WriteDataFile(empties, Path("l.dat"), 2048, false, true); }, log_box,
       log_box + limit_line},
      {"generated source", source, 64, [&] { sp::WriteDirectorySource(doc.List(), Path("s.dat"), 2048, false); },
       source_box, source_box + limit_line},
      {"list", list, 64, [&] { doc.OnSaveDocument(list); }, list_box, list_box + limit_line},
  };
  bool isolated = ts::WithPrivateDev([&] {
    for (const Case &c : kinds) {
      for (bool full_disk : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (full_disk ? ", full disk" : ", size limit"));
        if (full_disk) fs::create_symlink("/dev/full", c.link);
        backend_.ClearBoxes();
        {
          std::unique_ptr<ts::FileSizeLimit> limit;
          if (!full_disk) limit = std::make_unique<ts::FileSizeLimit>(c.limit);
          c.write();
        }
        ASSERT_FALSE(BoxTexts().empty());
        EXPECT_EQ(BoxTexts()[0], full_disk ? c.full_box : c.limit_box);
        if (full_disk) {
          EXPECT_TRUE(fs::is_symlink(c.link));
          EXPECT_TRUE(fs::is_character_file("/dev/full"));
        }
        /* The data file's log tells how the build ended, whenever that
        ** was found (its lines end in CR LF). */
        if (c.link == data) {
          std::vector<uint8_t> l = ts::ReadFile(data + ".log");
          std::string told;
          for (char ch : full_disk ? c.full_box : c.limit_box) told += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
          EXPECT_NE(std::string(l.begin(), l.end()).find(told), std::string::npos);
        }
        for (const std::string &n : {data, log, source, list, Path("d.dat.log"), Path("l.dat")})
          fs::remove(n);
      }
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

}  // namespace sp_outputs_test
