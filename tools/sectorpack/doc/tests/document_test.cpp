/*
 * Tests the reading, checking and writing of sector pack list files by sp::CSectorpackDoc.
 * ListWriter builds list bytes field by field, apart from the code under test. Each test writes
 * such bytes into the fixture's temporary folder, opens them through the document, and checks the
 * fields it read or the one message box it showed. Lists that open are then saved and compared
 * byte for byte with the input. The AppFixture base supplies tmp_, Path, the recorded boxes in
 * backend_ and the stored settings in profile_.
 */
#include "sectorpack/document.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/byteorder.h"
#include "spfixture.h"

namespace document_test {

namespace {

namespace fs = std::filesystem;
using sptest::AppFixture;

/* A list file as the format describes it, written field by field. */
struct ListWriter {
  std::vector<uint8_t> bytes;
  void Raw(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // Integers are stored little-endian through bo_put_le32, whatever the host's byte order;
  // negative values keep their two's-complement bits.
  void I32(int32_t v) {
    uint8_t b[4];
    bo_put_le32(b, (uint32_t)v);
    Raw(b, 4);
  }
  // The field is zero-filled and takes at most width bytes of s, so a text of exactly width bytes
  // is written with no terminating zero, and a longer one is cut.
  void Text(const std::string &s, size_t width) {
    std::vector<uint8_t> f(width, 0);
    std::memcpy(f.data(), s.data(), std::min(s.size(), width));
    Raw(f.data(), width);
  }
  // The magic is copied as its first 16 bytes with no terminator; the refusal tests pass a
  // differing magic to get a list that is not recognised.
  void Header(int32_t bs, const std::string &home, const std::string &out, int32_t n,
              const char *magic = "TAVOSECTPACKLIST") {
    Raw(magic, 16);
    I32(bs);
    Text(home, 200);
    Text(out, 200);
    I32(n);
  }
  void Entry(int32_t align, int32_t size, int32_t time, const std::string &name) {
    I32(align);
    I32(size);
    I32(time);
    Text(name, 244);
  }
};

class SpDocument : public AppFixture {};

// A new document with no stored block size takes 2048, writes it back to the settings, and saves
// as a bare 424-byte header with zero entries.
TEST_F(SpDocument, NewDocumentSavesTheDefault424Bytes) {
  sp::CSectorpackDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.block_size, 2048);
  EXPECT_EQ(profile_.GetInt("User Preferences", "Blocksize", 0), 2048);
  ASSERT_TRUE(doc.OnSaveDocument(Path("new.lst")));
  ListWriter want;
  want.Header(2048, "C:\\", "C:\\TAVO\\TAVO.DAT", 0);
  EXPECT_EQ(ts::ReadFile(tmp_ / "new.lst"), want.bytes);
  EXPECT_EQ(want.bytes.size(), 424u);
  EXPECT_TRUE(BoxTexts().empty());
}

// Each case uses a fresh MemoryProfile so no setting leaks between cases. Values under 256 ("100",
// "255") and text that is not a number fall back to 2048, which is written back. 256 and 1024 are
// kept.
TEST_F(SpDocument, NewDocumentBlockSizeSetting) {
  struct {
    const char *stored;
    int32_t want, written;
  } cases[] = {{nullptr, 2048, 2048}, {"100", 2048, 2048}, {"255", 2048, 2048},
               {"256", 256, 256},     {"1024", 1024, 1024}, {"junk", 2048, 2048}};
  for (const auto &c : cases) {
    mfc::MemoryProfile p;
    mfc::ScopedApp app(&backend_, &p);
    if (c.stored) p.WriteString("User Preferences", "Blocksize", c.stored);
    sp::CSectorpackDoc doc;
    doc.OnNewDocument();
    EXPECT_EQ(doc.block_size, c.want) << (c.stored ? c.stored : "missing");
    EXPECT_EQ(p.GetInt("User Preferences", "Blocksize", 0), c.written);
    EXPECT_EQ(doc.home_dir, "C:\\");
    EXPECT_EQ(doc.output_path, "C:\\TAVO\\TAVO.DAT");
  }
}

// Entries cover a zero-length file, a negative time, the largest int32 time, and a 243-byte name
// that still leaves room for its terminator in the 244-byte field.
TEST_F(SpDocument, ThreeEntriesLoadAndSaveBackByteIdentical) {
  ListWriter w;
  w.Header(1024, "C:\\DATA\\", "D:\\OUT\\GAME.DAT", 3);
  w.Entry(1, 100, 946684800, "C:\\DATA\\A.PIC");
  w.Entry(0, 0, -5, "C:\\DATA\\SUB DIR\\empty.bin");
  w.Entry(1, 123456, 0x7FFFFFFF, std::string(243, 'n'));
  ts::WriteFile(tmp_ / "in.lst", w.bytes);

  sp::CSectorpackDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(Path("in.lst")));
  EXPECT_EQ(doc.block_size, 1024);
  EXPECT_EQ(doc.home_dir, "C:\\DATA\\");
  EXPECT_EQ(doc.output_path, "D:\\OUT\\GAME.DAT");
  // Slot(1) is the zero-size entry, so LargestSize comes from the third (123456) and
  // ZeroLengthCount is 1.
  ASSERT_EQ(doc.List().Count(), 3);
  const sp::CFileEntry &e = doc.List().Slot(1);
  EXPECT_EQ(e.name, "C:\\DATA\\SUB DIR\\empty.bin");
  EXPECT_EQ(e.align, 0);
  EXPECT_EQ(e.time, -5);
  EXPECT_EQ(e.size, 0);
  EXPECT_EQ(doc.List().LargestSize(), 123456);
  EXPECT_EQ(doc.List().ZeroLengthCount(), 1);
  // A freshly opened list counts as unmodified, and saving it must reproduce the input exactly,
  // padding included.
  EXPECT_FALSE(doc.IsModified());

  ASSERT_TRUE(doc.OnSaveDocument(Path("out.lst")));
  EXPECT_EQ(ts::ReadFile(tmp_ / "out.lst"), w.bytes);
}

/* The example list of docs/formats.md, built from its table of offsets
** and bytes as a reader of the guide would, opens with the fields the
** guide gives it: the guide's layout and the program agree. */
std::vector<uint8_t> GuideExampleList(size_t *stated) {
  // The guide is reached by climbing five parents from the test data folder, so moving either
  // folder breaks this path.
  fs::path guide = fs::path(KIT_TEST_DATA).parent_path().parent_path().parent_path().parent_path().parent_path() /
                   "docs/formats.md";
  std::vector<uint8_t> text = ts::ReadFile(guide);
  std::istringstream in(std::string(text.begin(), text.end()));
  std::string l;
  // Lines are skipped until the one that opens the example. The intro is then joined up to the
  // line holding " bytes:", so a sum broken over lines still matches.
  while (std::getline(in, l) && l.rfind("An example: a list with block size", 0) != 0) {
  }
  std::string intro = l;
  while (std::getline(in, l) && l.find(" bytes:") == std::string::npos) intro += " " + l;
  intro += " " + l;
  std::smatch m;
  *stated = std::regex_search(intro, m, std::regex("has [0-9 +]+= ([0-9]+) bytes")) ? std::stoul(m[1]) : 0;
  std::vector<uint8_t> bytes;
  // Table rows are "| offset | `field` |" and may add ", then N zero bytes"; the time stamp row
  // has its own wording. A field made only of two-digit hex pairs is read as bytes, and any other
  // field as literal text.
  const std::regex row("^\\| ([0-9]+) \\| `([^`]*)`(, then ([0-9]+) zero bytes)?.*"),
      timeRow("^\\| ([0-9]+) \\| the time stamp, e\\.g\\. `([^`]*)`.*"), hex("^([0-9A-F]{2} )*[0-9A-F]{2}$");
  // The table ends at the next "## " heading.
  while (std::getline(in, l) && l.rfind("## ", 0) != 0) {
    if (!std::regex_match(l, m, row) && !std::regex_match(l, m, timeRow)) continue;
    // Each row's offset must equal the bytes built so far, so a gap or overlap in the guide's
    // table fails here.
    EXPECT_EQ(std::stoul(m[1]), bytes.size()) << l;
    std::string field = m[2];
    if (std::regex_match(field, hex)) {
      // Pairs are three characters apart ("XX "), so i steps by 3 and reads two hex digits each
      // time.
      for (size_t i = 0; i < field.size(); i += 3) bytes.push_back((uint8_t)std::stoul(field.substr(i, 2), nullptr, 16));
    } else {
      bytes.insert(bytes.end(), field.begin(), field.end());
    }
    // timeRow has only two groups, so m[4] exists only after a match of row; the size check keeps
    // the time row from reading past the match.
    if (m.size() > 4 && m[4].matched) bytes.resize(bytes.size() + std::stoul(m[4]), 0);
  }
  return bytes;
}

TEST_F(SpDocument, TheGuidesExampleListOpensAsItSays) {
  size_t stated = 0;
  std::vector<uint8_t> list = GuideExampleList(&stated);
  // 680 = 424 for the header + 256 for the single entry.
  EXPECT_EQ(stated, 680u);
  ASSERT_EQ(list.size(), stated);
  ts::WriteFile(tmp_ / "GAME.LST", list);
  sp::CSectorpackDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(Path("GAME.LST")));
  EXPECT_EQ(doc.block_size, 2048);
  EXPECT_EQ(doc.home_dir, "/data/game");
  EXPECT_EQ(doc.output_path, "/data/out/GAME.DAT");
  ASSERT_EQ(doc.List().Count(), 1);
  const sp::CFileEntry &e = doc.List().Slot(0);
  EXPECT_EQ(e.name, "/data/game/title.bin");
  EXPECT_EQ(e.align, 1);
  EXPECT_EQ(e.size, 1000);
  EXPECT_EQ(e.time, 1000000000);
  // Saving the opened example must give back the guide's bytes unchanged.
  ASSERT_TRUE(doc.OnSaveDocument(Path("again.lst")));
  EXPECT_EQ(ts::ReadFile(tmp_ / "again.lst"), list);
}

// MoveToTop(1) puts "a" ahead of "b". Reopening the saved file shows that order, and b's values
// are kept with it.
TEST_F(SpDocument, SaveClearsModifiedAndKeepsOrder) {
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  doc.List().AddEntry("b", 1, 2, 3);
  doc.List().AddEntry("a", 0, 4, 5);
  doc.List().MoveToTop(1);
  doc.SetModifiedFlag();
  ASSERT_TRUE(doc.OnSaveDocument(Path("x.lst")));
  EXPECT_FALSE(doc.IsModified());
  sp::CSectorpackDoc back;
  ASSERT_TRUE(back.OnOpenDocument(Path("x.lst")));
  ASSERT_EQ(back.List().Count(), 2);
  EXPECT_EQ(back.List().Slot(0).name, "a");
  EXPECT_EQ(back.List().Slot(1).name, "b");
  EXPECT_EQ(back.List().Slot(1).time, 2);
}

// Each case must fail to open with exactly one box whose text starts with the given words, and
// must leave the file on disk untouched.
TEST_F(SpDocument, RefusedListFilesFailToOpen) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *box; /* start of the message shown */
  };
  std::vector<Case> cases;
  {
    ListWriter w;
    w.Header(2048, "C:\\", "C:\\X", 0, "TAVOSECTPACKLISX");
    cases.push_back({"wrong magic", w.bytes, "File is not a TAVO Sectorpack List!"});
  }
  for (int32_t bs : {0, -2048}) {
    ListWriter w;
    w.Header(bs, "C:\\", "C:\\X", 0);
    cases.push_back({"block size <= 0", w.bytes, "The list's block size"});
  }
  {
    ListWriter w;
    // A count of 0x7FFFFFFF with one entry present is reported as an unexpected format, not as a
    // foreign file.
    w.Header(2048, "C:\\", "C:\\X", 0x7FFFFFFF);
    w.Entry(0, 1, 0, "a");
    cases.push_back({"count beyond the file", w.bytes, "Unexpected file format."});
  }
  {
    ListWriter w;
    w.Header(2048, "C:\\", "C:\\X", 2);
    w.Entry(0, 1, 0, "a");
    w.bytes.resize(w.bytes.size() + 100);
    cases.push_back({"truncated entry", w.bytes, "Unexpected file format."});
  }
  {
    ListWriter w;
    w.Header(2048, "C:\\", "C:\\X", 0);
    // Cut to 300 bytes, the file ends inside the output path field, before the count.
    w.bytes.resize(300);
    cases.push_back({"truncated header", w.bytes, "Unexpected file format."});
  }
  // Negative counts, including the smallest int32, are refused as not a list, unlike a count too
  // large for the file.
  for (int32_t n : {-1, (int32_t)0x80000000}) {
    ListWriter w;
    w.Header(2048, "C:\\", "C:\\X", n);
    w.Entry(0, 1, 0, "a");
    cases.push_back({"negative count", w.bytes, "File is not a TAVO Sectorpack List!"});
  }
  // Even one stray byte after the last entry makes the file not a list, as does a whole extra
  // 256-byte slot of zeros.
  for (size_t extra : {1, 256}) {
    ListWriter w;
    w.Header(2048, "C:\\", "C:\\X", 1);
    w.Entry(0, 1, 0, "a");
    w.bytes.resize(w.bytes.size() + extra, 0);
    cases.push_back({"bytes after the entries", w.bytes, "File is not a TAVO Sectorpack List!"});
  }
  {
    ListWriter w;
    w.Header(2048, "C:\\", "C:\\X", 1);
    // A negative size is reported against its entry, counted from 1.
    w.Entry(0, -1, 0, "a");
    cases.push_back({"negative size", w.bytes, "Entry 1 of the list"});
  }
  /* A name with a control character, where an earlier program may have
  ** let one in: the generated header would split a definition. */
  for (const char *bad : {"C:\\A\nB.BIN", "C:\\A\rB.BIN", "C:\\A\tB.BIN", "\x01", "C:\\DIR\x7F\\B.BIN",
                          "C:\\A.BIN\x1F"}) {
    ListWriter w;
    w.Header(2048, "C:\\", "C:\\X", 2);
    w.Entry(0, 1, 0, "C:\\OK.BIN");
    w.Entry(0, 1, 0, bad);
    cases.push_back({"control character in a name", w.bytes, "Entry 2 of the list ("});
  }
  for (const Case &c : cases) {
    backend_.ClearBoxes();
    ts::WriteFile(tmp_ / "bad.lst", c.bytes);
    sp::CSectorpackDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(Path("bad.lst"))) << c.what;
    ASSERT_EQ(backend_.Boxes().size(), 1u) << c.what;
    EXPECT_EQ(backend_.Boxes()[0].text.rfind(c.box, 0), 0u) << c.what << ": " << backend_.Boxes()[0].text;
    EXPECT_EQ(ts::ReadFile(tmp_ / "bad.lst"), c.bytes) << c.what;
  }
}

/* A name with a control character is refused with a box that names the
** entry and the character, the name shown with '?' for it; names of other
** bytes (spaces, quotes, UTF-8, Latin-1 letters, bytes past 0x7F) are no
** damage: they open and save back byte for byte. */
TEST_F(SpDocument, NamesWithControlCharactersAreRefusedAndOthersOpen) {
  // The first control character found is the one reported. In the third case, 0x7F comes before
  // '\r' and is named, but both are shown as '?'.
  const struct {
    std::string name;
    const char *box; /* "": opens */
  } cases[] = {
      {"C:\\DATA\\LEVEL\n1.BIN",
       "Entry 1 of the list (C:\\DATA\\LEVEL?1.BIN) holds the control character 0x0A in its name, which a list "
       "cannot hold; the file may be damaged."},
      {"C:\\DATA\\A\tB.BIN",
       "Entry 1 of the list (C:\\DATA\\A?B.BIN) holds the control character 0x09 in its name, which a list "
       "cannot hold; the file may be damaged."},
      {"C:\\DATA\x7F\\A\rB.BIN",
       "Entry 1 of the list (C:\\DATA?\\A?B.BIN) holds the control character 0x7F in its name, which a list "
       "cannot hold; the file may be damaged."},
      {"C:\\DATA\\SUB DIR\\\"q\" ~ caf\xC3\xA9.BIN", ""},
      {"C:\\DATA\\caf\xE9 \x80\xFF.BIN", ""},
      {" !/~", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    backend_.ClearBoxes();
    ListWriter w;
    w.Header(2048, "C:\\DATA\\", "C:\\X.DAT", 1);
    w.Entry(1, 10, 1000, c.name);
    ts::WriteFile(tmp_ / "names.lst", w.bytes);
    sp::CSectorpackDoc doc;
    bool opened = doc.OnOpenDocument(Path("names.lst"));
    // Any refused name shows its one box; accepted names show none.
    EXPECT_EQ(BoxTexts(), *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    EXPECT_EQ(ts::ReadFile(tmp_ / "names.lst"), w.bytes);
    if (*c.box) {
      EXPECT_FALSE(opened);
      // A refused open leaves the document with no entries, not a partial list.
      EXPECT_EQ(doc.List().Count(), 0);
      continue;
    }
    ASSERT_TRUE(opened);
    ASSERT_EQ(doc.List().Count(), 1);
    // Bytes from 0x80 up, quotes, spaces and tildes come through unchanged.
    EXPECT_EQ(doc.List().Slot(0).name, c.name);
    ASSERT_TRUE(doc.OnSaveDocument(Path("again.lst")));
    EXPECT_EQ(ts::ReadFile(tmp_ / "again.lst"), w.bytes);
  }
}

/* A home directory or data file name with a control character is refused
** as such an entry name is: a box naming the field and the character,
** the path shown with '?' for it, and the open fails with the file as it
** was.  Other bytes in those paths open as before. */
TEST_F(SpDocument, PathsWithControlCharactersAreRefusedAndOthersOpen) {
  // The same checks as for entry names apply to the home directory and the data file name; a field
  // is named in the box instead of an entry.
  const std::string damaged = ", which a list cannot hold; the file may be damaged.";
  const struct {
    std::string home, out;
    std::string box; /* "": opens */
  } cases[] = {
      {"C:\\DA\tTA\\", "C:\\X.DAT", "The list's home directory (C:\\DA?TA\\) holds the control character 0x09" + damaged},
      {"C:\\DATA\n", "C:\\X.DAT", "The list's home directory (C:\\DATA?) holds the control character 0x0A" + damaged},
      {"C:\\\rDATA\\", "C:\\X.DAT", "The list's home directory (C:\\?DATA\\) holds the control character 0x0D" + damaged},
      {"C:\\DATA\x7F\\", "C:\\X.DAT", "The list's home directory (C:\\DATA?\\) holds the control character 0x7F" + damaged},
      {"\x01", "C:\\X.DAT", "The list's home directory (?) holds the control character 0x01" + damaged},
      {"C:\\", "C:\\X\t.DAT", "The list's data file's name (C:\\X?.DAT) holds the control character 0x09" + damaged},
      {"C:\\", "C:\\TAVO\n\\X.DAT", "The list's data file's name (C:\\TAVO?\\X.DAT) holds the control character 0x0A" + damaged},
      {"C:\\", "C:\\X.DAT\r", "The list's data file's name (C:\\X.DAT?) holds the control character 0x0D" + damaged},
      {"C:\\", "C:\\X\x7F.DAT", "The list's data file's name (C:\\X?.DAT) holds the control character 0x7F" + damaged},
      {"C:\\", "\x1B[2JX.DAT", "The list's data file's name (?[2JX.DAT) holds the control character 0x1B" + damaged},
      {"C:\\", "C:\\X.DAT\x1F", "The list's data file's name (C:\\X.DAT?) holds the control character 0x1F" + damaged},
      /* The home directory is looked at first. */
      {"C:\\\x02", "C:\\\x03", "The list's home directory (C:\\?) holds the control character 0x02" + damaged},
      {"C:\\SUB DIR\\caf\xC3\xA9 \x80\xFF\\", "C:\\\"q\" ~!.DAT", ""},
  };
  for (const auto &c : cases) {
    // VisibleName is used for the trace so that control characters do not garble the test output.
    SCOPED_TRACE(sp::VisibleName(c.home) + " | " + sp::VisibleName(c.out));
    backend_.ClearBoxes();
    ListWriter w;
    w.Header(2048, c.home, c.out, 1);
    w.Entry(1, 10, 1000, "C:\\A.BIN");
    ts::WriteFile(tmp_ / "paths.lst", w.bytes);
    sp::CSectorpackDoc doc;
    bool opened = doc.OnOpenDocument(Path("paths.lst"));
    EXPECT_EQ(BoxTexts(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(ts::ReadFile(tmp_ / "paths.lst"), w.bytes);
    EXPECT_EQ(opened, c.box.empty());
    if (!opened) {
      EXPECT_EQ(doc.List().Count(), 0);
      continue;
    }
    EXPECT_EQ(doc.home_dir, c.home);
    EXPECT_EQ(doc.output_path, c.out);
    ASSERT_TRUE(doc.OnSaveDocument(Path("again.lst")));
    EXPECT_EQ(ts::ReadFile(tmp_ / "again.lst"), w.bytes);
  }
}

/* The box for a list cut short names its count in words that fit it. */
TEST_F(SpDocument, AShortListsMessageReadsRightForOneEntryAndForSeveral) {
  // written is kept below count in every case, so each list ends early. count 1 needs the singular
  // "entry", and the others need "entries".
  const struct {
    int32_t count;
    int written;
    const char *tail;
  } cases[] = {{1, 0, "its 1 entry"}, {2, 1, "its 2 entries"}, {7, 3, "its 7 entries"}};
  for (const auto &c : cases) {
    backend_.ClearBoxes();
    ListWriter w;
    w.Header(2048, "C:\\", "C:\\X", c.count);
    for (int i = 0; i < c.written; i++) w.Entry(0, 1, 0, "a");
    ts::WriteFile(tmp_ / "short.lst", w.bytes);
    sp::CSectorpackDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(Path("short.lst"))) << c.count;
    ASSERT_EQ(backend_.Boxes().size(), 1u) << c.count;
    const std::string &text = backend_.Boxes()[0].text;
    std::string want = std::string("the list file is shorter than ") + c.tail;
    ASSERT_GE(text.size(), want.size()) << text;
    // Only the end of the message is checked, so the words before it may change freely.
    EXPECT_EQ(text.substr(text.size() - want.size()), want) << text;
  }
}

// Full-width fields, with no terminator, still open, and the texts are read back at their whole
// widths.
TEST_F(SpDocument, TextFieldsAreBoundedByTheirWidths) {
  ListWriter w;
  w.Header(2048, std::string(200, 'h'), std::string(200, 'o'), 1);
  w.Entry(0, 1, 0, std::string(244, 'n'));
  ts::WriteFile(tmp_ / "full.lst", w.bytes);
  sp::CSectorpackDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(Path("full.lst")));
  EXPECT_EQ(doc.home_dir, std::string(200, 'h'));
  EXPECT_EQ(doc.output_path, std::string(200, 'o'));
  EXPECT_EQ(doc.List().Slot(0).name, std::string(244, 'n'));
  /* Such texts leave no room for their terminators: saving refuses and
  ** leaves the file as it was. */
  EXPECT_FALSE(doc.OnSaveDocument(Path("full.lst")));
  EXPECT_EQ(ts::ReadFile(tmp_ / "full.lst"), w.bytes);
  ASSERT_EQ(backend_.Boxes().size(), 1u);
  EXPECT_EQ(backend_.Boxes()[0].text.rfind("The list cannot be saved:", 0), 0u);
}

// A missing list and a save into a missing folder each give one box, both ending with the same
// reason.
TEST_F(SpDocument, MissingAndUnwritableFilesAreReported) {
  sp::CSectorpackDoc doc;
  EXPECT_FALSE(doc.OnOpenDocument(Path("missing.lst")));
  doc.OnNewDocument();
  EXPECT_FALSE(doc.OnSaveDocument(Path("no/such/folder/x.lst")));
  auto boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("The file could not be located."), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("The file could not be located."), std::string::npos) << boxes[1];
}

// A Windows name is mapped to a host path under the fixture's folder. The box gives both names,
// the host one where Path("LISTS/GAME.LST") puts it.
TEST_F(SpDocument, UnopenableListsNameTheLinuxPathTried) {
  sp::CSectorpackDoc doc;
  EXPECT_FALSE(doc.OnOpenDocument("C:\\LISTS\\GAME.LST"));
  doc.OnNewDocument();
  EXPECT_FALSE(doc.OnSaveDocument("C:\\NO\\GAME.LST"));
  auto boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Cannot open C:\\LISTS\\GAME.LST\n(Linux path: " + Path("LISTS/GAME.LST") +
                          ")\n\nThe file could not be located.");
  EXPECT_EQ(boxes[1], "Cannot create C:\\NO\\GAME.LST\n(Linux path: " + Path("NO/GAME.LST") +
                          ")\n\nThe file could not be located.");
}

// Saving to "C:\\LIST.LST" creates the file in tmp_, so drive C maps to the fixture folder here;
// stored entry names are mapped the same way.
TEST_F(SpDocument, StoredWindowsNamesMapThroughDriveC) {
  sp::CSectorpackDoc doc;
  doc.OnNewDocument();
  ASSERT_TRUE(doc.OnSaveDocument("C:\\LIST.LST"));
  EXPECT_EQ(ts::ReadFile(tmp_ / "LIST.LST").size(), 424u);
  ts::WriteFile(tmp_ / "A.BIN", std::string(77, 'x'));
  doc.List().AddEntry("C:\\A.BIN", 0, 0, 0);
  // RefreshAll returns 0 when every entry refreshed; the entry's size is then the file's 77 bytes,
  // and its time is a positive stamp.
  EXPECT_EQ(doc.List().RefreshAll(sp::HostFileStat), 0);
  EXPECT_EQ(doc.List().Slot(0).size, 77);
  EXPECT_GT(doc.List().Slot(0).time, 0);
}

// A refresh reads sizes of regular files only: an entry whose name is now
// a named pipe or a folder fails its refresh, as a missing file does
// (size 0, the caller tells the user), while a file refreshes.
TEST_F(SpDocument, ARefreshOfANameThatIsNoLongerAFileFails) {
  ts::WriteFile(tmp_ / "A.BIN", std::string(77, 'x'));
  // mkfifo creates a named pipe, which exists but is not a regular file.
  ASSERT_EQ(mkfifo(Path("PIPE").c_str(), 0600), 0);
  std::filesystem::create_directory(tmp_ / "DIR");
  sp::CFileList list;
  for (const char *n : {"A.BIN", "PIPE", "DIR"}) list.AddEntry(Path(n), 0, 5, 10);
  // Refresh gives 0 for the regular file and -1 for the pipe and the folder.
  for (int32_t i = 0; i < 3; i++) EXPECT_EQ(list.Refresh(i, sp::HostFileStat), i == 0 ? 0 : -1) << i;
  EXPECT_EQ(list.Slot(0).size, 77);
  // A failed refresh leaves the entry with size 0, as for a missing file.
  EXPECT_EQ(list.Slot(1).size, 0);
  EXPECT_EQ(list.Slot(2).size, 0);
}

/* Seeds of tools/sectorpack/doc/fuzz/sectorpack_fuzz.cpp: lists of none,
** one and three entries, long fields, and refused ones (magic, block
** size, a count past the end). */
TEST(FuzzSeeds, sectorpack) {
  auto dir = ts::FuzzSeedDir("sectorpack");
  // Without a seed folder the test is skipped, not failed.
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  auto write = [&](const std::string &name, const ListWriter &w) { ts::WriteFile(dir / name, w.bytes); };
  ListWriter empty;
  empty.Header(2048, "C:\\", "C:\\TAVO\\TAVO.DAT", 0);
  write("empty", empty);
  ListWriter three;
  three.Header(1024, "C:\\DATA\\", "D:\\OUT\\GAME.DAT", 3);
  three.Entry(1, 123456, 7, "C:\\DATA\\a.bin");
  three.Entry(0, 0, -5, "C:\\DATA\\SUB DIR\\empty.bin");
  // Block size 2048 as an alignment and a host-style absolute name give the fuzzer values beyond
  // the 0 and 1 of the other seeds.
  three.Entry(2048, 99, 0, "/abs/linux/name");
  write("three", three);
  ListWriter full;
  full.Header(2048, std::string(200, 'h'), std::string(200, 'o'), 1);
  full.Entry(0, 1, 0, std::string(244, 'n'));
  write("full", full);
  ListWriter magic;
  magic.Header(2048, "C:\\", "x", 0, "TAVOSECTPACKLISX");
  write("magic", magic);
  ListWriter block;
  block.Header(0, "C:\\", "x", 0);
  write("block", block);
  ListWriter count;
  // A count of 1000 with one entry present makes a list whose count runs past the end of the file.
  count.Header(2048, "C:\\", "x", 1000);
  count.Entry(0, 5, 0, "a");
  write("count", count);
  ListWriter control;
  control.Header(2048, "C:\\", "x", 2);
  control.Entry(0, 5, 0, "C:\\A.BIN");
  // The second entry's name holds a newline, so this seed is refused for a control character.
  control.Entry(0, 5, 0, "C:\\B\nC.BIN");
  write("control", control);
}

}  // namespace

}  // namespace document_test
