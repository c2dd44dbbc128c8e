/*
** discforge end to end, in-process in a temporary folder: the built-in
** lines, the configuration parser over test lines, the BIOS region and the
** overwrite prompt (the answer comes from a file, never a terminal).
*/
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "discimage/discimage.h"
#include "discimage/forge.h"
#include "discimage/images.h"
#include "testsupport/latereader.h"
#include "testsupport/privatedev.h"
#include "testsupport/soleoutput.h"
#include "testsupport/testsupport.h"
#include "testsupport/stdoutfail.h"

namespace forge_test {

namespace {

namespace fs = std::filesystem;

using Result = ts::MainResult;
using ts::InDir;



Result forge(const std::vector<std::string> &args, const std::vector<std::string> *lines = nullptr,
           const std::string &answer = "") {
  // The answer text becomes the stream the run reads its overwrite answer from, so no test ever
  // waits on a terminal; an empty answer reads as end of file.
  ts::InputStream in(answer);
  return ts::CallMain("discforge", args, [&](int argc, char **argv) {
    // With lines given, forgeRun parses those lines in place of the built-in configuration;
    // without them forgeMain uses its own lines, as the built-in tests expect.
    return lines ? forgeRun(argc, argv, in.fp(), *lines) : forgeMain(argc, argv, in.fp());
  });
}

// Reads the big-endian words that putRecord writes with bo_put_be32.
uint32_t be32(const std::vector<uint8_t> &b, size_t at) { return ts::Be32At(b, at); }

// One 32-byte directory record as putRecord lays it out: a 16-byte name, then big-endian words at
// offsets 16, 20 and 24, and a word at 28 that is always written as 0. In record 0 the words hold
// MaxEntries, the kept entry count and 0 in place of start, size and flags.
struct Record {
  std::string name;
  uint32_t start, size, flags, zero;
};

// base is where the directory sits in the file: 0 without a BIOS region, the region's size with
// one. Record 0 is the header and record i + 1 is entry i.
Record record(const std::vector<uint8_t> &img, size_t base, int i) {
  size_t at = base + 32 * (size_t)i;
  // A name filling all 16 bytes has no NUL, so strnlen stops at 16; img.at throws on a short image
  // instead of reading past it.
  std::string name((const char *)&img.at(at), strnlen((const char *)&img.at(at), 16));
  return {name, be32(img, at + 16), be32(img, at + 20), be32(img, at + 24), be32(img, at + 28)};
}

std::vector<uint8_t> bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// dir is declared first, so it exists before in is built and outlives it; relative names such as
// TAVO.CD then land in the temporary folder.
struct DiscforgeTest : ::testing::Test {
  ts::TempDir dir;
  InDir in{dir.path()};
};

TEST_F(DiscforgeTest, BuiltInLinesGiveTheDirectoryAndTheData) {
  ts::WriteFile(dir / "ui.dat", std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  Result r = forge({"ui.dat"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Without -v the banner is the whole of standard output.
  EXPECT_EQ(r.out, "\nThis is discforge v1.00\n");
  std::vector<uint8_t> img = ts::ReadFile(dir / "TAVO.CD");
  Record h = record(img, 0, 0);
  EXPECT_EQ(std::string((const char *)img.data(), 16), std::string("TAVOROM-DISK\0\0\0\0", 16));
  // MaxEntries 8 makes the directory 8 * 32 = 256 bytes, which is why the first entry starts at
  // 256.
  EXPECT_EQ(h.start, 8u); /* MaxEntries */
  EXPECT_EQ(h.size, 3u);  /* entries */
  EXPECT_EQ(h.flags, 0u);
  const char *names[3] = {"tavo.run", "cd_app.cof", "ui.dat"};
  uint32_t lens[3] = {(uint32_t)bootLoaderImageSize, (uint32_t)runtimeImageSize, 10};
  uint32_t start = 256;
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(names[i]);
    Record e = record(img, 0, i + 1);
    EXPECT_EQ(e.name, names[i]);
    EXPECT_EQ(e.start, start);
    // Sizes round up to a multiple of 4: ui.dat's 10 bytes take 12.
    EXPECT_EQ(e.size, (lens[i] + 3) / 4 * 4);
    EXPECT_EQ(e.flags, 2u);
    EXPECT_EQ(e.zero, 0u);
    start += e.size;
  }
  // The directory buffer starts zeroed and only the header and 3 entries are written, so records 4
  // to 7 stay empty.
  for (int i = 4; i < 8; i++) EXPECT_EQ(record(img, 0, i).name, "");
  // Records 4 to 7 span bytes 4 * 32 = 128 up to 256, all zero.
  EXPECT_EQ(std::vector<uint8_t>(img.begin() + 128, img.begin() + 256), bytes(128, 0));
  // The image ends at the last entry's start plus its size; cdAssemble sizes the buffer as the
  // largest such end, never less than the directory.
  ASSERT_EQ(img.size(), start);
  EXPECT_EQ(memcmp(&img[256], bootLoaderImage, bootLoaderImageSize), 0);
  EXPECT_EQ(memcmp(&img[256 + record(img, 0, 1).size], runtimeImage, runtimeImageSize), 0);
  size_t ui = record(img, 0, 3).start;
  // The two bytes past the 10 read stay at the buffer's 0xFF fill.
  EXPECT_EQ(std::vector<uint8_t>(img.begin() + ui, img.end()),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xFF}));
}

/* A built-in image is the file its cache option names, byte for byte, or
** without one a placeholder of the kit's size marked in its first bytes. */
TEST_F(DiscforgeTest, BuiltInImagesAreTheNamedFilesOrPlaceholders) {
  const struct {
    const char *label;
    const unsigned char *image;
    unsigned long size;
    const char *file;
    unsigned long placeholderSize;
  } cases[] = {
      {"boot-loader", bootLoaderImage, bootLoaderImageSize, KIT_BOOT_LOADER_IMAGE, 85580},
      {"page-runtime", runtimeImage, runtimeImageSize, KIT_PAGE_RUNTIME_IMAGE, 1289308},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // An empty path means no cache option named a file for that image.
    if (*c.file) {
      std::vector<uint8_t> want = ts::ReadFile(c.file);
      ASSERT_EQ(c.size, want.size()) << c.file;
      EXPECT_EQ(memcmp(c.image, want.data(), want.size()), 0) << c.file;
    } else {
      EXPECT_EQ(c.size, c.placeholderSize);
      // Building std::string from the image stops at its first NUL, so this compares only the
      // marker at its start.
      EXPECT_EQ(std::string((const char *)c.image), std::string("TAVOKIT PLACEHOLDER ") + c.label);
    }
  }
}

TEST_F(DiscforgeTest, OutputOptionAndBaseName) {
  fs::create_directory(dir / "game");
  ts::WriteFile(dir / "game/menu.tvk", std::string("page"));
  ts::WriteFile(dir / "menu.bin", bytes(0x100, 0xAB));
  Result r = forge({"-o", "out.cd", "game/menu.tvk"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(dir / "out.cd"));
  EXPECT_FALSE(fs::exists(dir / "TAVO.CD"));
  // Only the last extension goes, and a dot in a directory name is not taken for one: "a.b/c"
  // keeps "c".
  EXPECT_EQ(forgeBaseName("game/menu.tvk"), "menu");
  EXPECT_EQ(forgeBaseName("a.b/c"), "c");
  EXPECT_EQ(forgeBaseName("x.tar.gz"), "x.tar");
  /* The BIOS path defaults to the base name with ".bin". */
  std::vector<std::string> lines = forgeConfig;
  // Put just after the first line, ahead of any entry section, because the parser refuses global
  // options inside an entry section.
  lines.insert(lines.begin() + 1, "IncludeBIOS=1");
  r = forge({"-o", "bios.cd", "game/menu.tvk"}, &lines);
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> img = ts::ReadFile(dir / "bios.cd");
  // The default BIOS, menu.bin, fills the first 0x100 bytes; the region's remainder is the 0xFF
  // fill readBios assigns.
  EXPECT_EQ(std::vector<uint8_t>(img.begin(), img.begin() + 0x100), bytes(0x100, 0xAB));
  EXPECT_EQ(img[0x100], 0xFF);
  // The region is DirLocation + 0x10000000 mod 2^32; a directory at 0x40000 means the default
  // DirLocation gives 0xF0040000 + 0x10000000 = 0x1_0004_0000, that is 0x40000.
  EXPECT_EQ(record(img, 0x40000, 0).name, "TAVOROM-DISK");
}

TEST_F(DiscforgeTest, BiosRegionHoldsTheBiosOrRefusesIt) {
  ts::WriteFile(dir / "ui.dat", std::string("u"));
  std::vector<std::string> lines = forgeConfig;
  lines.insert(lines.begin() + 1, "IncludeBIOS=1");
  lines.insert(lines.begin() + 1, "BIOSPath=rom.bin");
  ts::WriteFile(dir / "rom.bin", bytes(0x30000, 0x5A));
  Result r = forge({"ui.dat"}, &lines);
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> img = ts::ReadFile(dir / "TAVO.CD");
  // A 0x30000-byte BIOS fits the 0x40000 region, leaving 0x10000 bytes of 0xFF before the
  // directory.
  EXPECT_EQ(img[0x2FFFF], 0x5A);
  EXPECT_EQ(std::vector<uint8_t>(img.begin() + 0x30000, img.begin() + 0x40000), bytes(0x10000, 0xFF));
  EXPECT_EQ(record(img, 0x40000, 0).name, "TAVOROM-DISK");
  // Entry starts count from the directory, not from the file's start, so the BIOS region does not
  // move them.
  EXPECT_EQ(record(img, 0x40000, 1).start, 256u);

  // Removed so the failing runs below can be shown to create no output and meet no overwrite
  // question.
  fs::remove(dir / "TAVO.CD");
  // At 0x50000 bytes the BIOS is larger than the 0x40000 region; readBios refuses it after every
  // entry is read but before the output is opened.
  ts::WriteFile(dir / "rom.bin", bytes(0x50000, 0x5A));
  // -v lets the error text reach r.out; without it the run's messages are not printed.
  r = forge({"-v", "ui.dat"}, &lines);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("BIOS image is to long\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "TAVO.CD"));
  fs::remove(dir / "rom.bin");
  r = forge({"-v", "ui.dat"}, &lines);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Failed to open BIOS image 'rom.bin'\n"), std::string::npos);
  /* DirLocation moves the directory: (0xF0010000 + 0x10000000) mod 2^32. */
  ts::WriteFile(dir / "rom.bin", bytes(0x10, 0x5A));
  lines.insert(lines.begin() + 1, "DirLocation=F0010000");
  // No TAVO.CD exists after the two failures, so this run is asked nothing; the 0x10-byte BIOS
  // fits the 0x10000 region.
  r = forge({"ui.dat"}, &lines);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(record(ts::ReadFile(dir / "TAVO.CD"), 0x10000, 0).name, "TAVOROM-DISK");
}

TEST_F(DiscforgeTest, SizesPaddingAndLocations) {
  ts::WriteFile(dir / "ten.bin", bytes(10, 7));
  struct SizeCase {
    const char *v;
    bool ok;
    uint32_t n;
  } sizes[] = {{"2KB", true, 2048}, {"3MB", true, 3 * 1048576}, {"12", true, 12},
               {"x", false, 0},     {"4194304KB", false, 0},    {"99999999999", false, 0}};
  for (const SizeCase &s : sizes) {
    uint32_t n = 0;
    EXPECT_EQ(cdParseSize(s.v, &n), s.ok) << s.v;
    if (s.ok) {
      EXPECT_EQ(n, s.n) << s.v;
    }
  }
  // MaxEntries=4 leaves 3 records for entries, so a, b and c are kept and d is dropped.
  std::vector<std::string> lines = {"[global]",     "MaxEntries=4", "[a]",          "Path=ten.bin",
                                    "Padding=8",    "ExtraSize=4",  "[b]",          "Path = \"ten.bin\"",
                                    "Padding=2KB",  "[c]",          "Path=ten.bin", "Location=0xF0041000",
                                    "Flags=coff",   "[d]",          "Path=ten.bin"};
  Result r = forge({"x"}, &lines);
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> img = ts::ReadFile(dir / "TAVO.CD");
  Record a = record(img, 0, 1), b = record(img, 0, 2), c = record(img, 0, 3);
  EXPECT_EQ(record(img, 0, 0).size, 3u);
  // After a directory of 4 * 32 = 128 bytes.
  EXPECT_EQ(a.start, 128u);
  // 10 bytes plus ExtraSize 4 is 14, which Padding=8 rounds to 16.
  EXPECT_EQ(a.size, 16u);
  // b follows a directly: 128 + 16 = 144, and its 10 bytes round to 2048.
  EXPECT_EQ(b.start, 144u);
  EXPECT_EQ(b.size, 2048u);
  // Location 0xF0041000 lies 0x1000 past the directory's default location 0xF0040000, so that is
  // its offset in the image.
  EXPECT_EQ(c.start, 0x1000u);
  EXPECT_EQ(c.size, 12u);
  // Flags=coff gives 3 where the plain entries show 2.
  EXPECT_EQ(c.flags, 3u);
  /* d was beyond MaxEntries - 1: left out with a warning. */
  EXPECT_NE(r.out.find("WARNING: entry 'd' left out"), std::string::npos) << r.out;
  // b ends at 144 + 2048 = 2192, before c, so c's end, 0x1000 + 12, sets the image size.
  EXPECT_EQ(img.size(), 0x1000u + 12u);
  // The file gives a only 10 bytes; the rest of its 16 keep the 0xFF fill.
  EXPECT_EQ(img[a.start + 10], 0xFF);
}

TEST_F(DiscforgeTest, ConfigurationErrorsEndTheRun) {
  ts::WriteFile(dir / "ten.bin", bytes(10, 7));
  struct Case {
    std::vector<std::string> lines;
    const char *message;
  } cases[] = {
      {{"MaxEntries=4", "[a]", "Path=ten.bin", "[global]"}, "global section has to be the first section\n"},
      {{"MaxEntries=8", "[abc"}, "Syntax error: [abc"},
      {{"MaxEntries=8", "Nonsense"}, "Syntax error in line: 'Nonsense'\n"},
      {{"Foo=1"}, "Unkown Option: 'Foo=1'\n"},
      {{"maxentries=8"}, "Unkown Option: 'maxentries=8'\n"},
      {{"[global]", "Path=x"}, "Invalid Option: 'Path=x'\n"},
      {{"MaxEntries=8", "[a]", "MaxEntries=3"}, "Invalid Option: 'MaxEntries=3'\n"},
      {{"MaxEntries=1"}, "MaxEntries must be between 2"},
      {{"[a]", "Path=ten.bin"}, "MaxEntries must be between 2"}, /* discforge's default is -1 */
      {{"MaxEntries=8", "Padding=0"}, "Padding must not be 0"},
      {{"MaxEntries=8", "[a]", "Padding=0KB"}, "Padding must not be 0"},
      {{"MaxEntries=8", "[a]", "Path=ten.bin", "Location=0xF0000000"}, "Location overlaps"},
      {{"MaxEntries=8", "[a]", "Path=ten.bin", "Location=0xF0040010"}, "Location overlaps"},
      {{"MaxEntries=8", "[a]", "Path=ten.bin", "Location=0xF0042000", "[b]", "Path=ten.bin",
        "Location=0xF0042004"},
       "Location overlaps"},
      {{"MaxEntries=8", "[a]", "Path=missing.bin"}, "Couldn't open missing.bin\n"},
      {{"MaxEntries=8", "[a]", "Path=ten.bin", "[b]", "Path=nope"}, "Couldn't open nope\n"},
      {{"MaxEntries=8", "[a]", "Path=" + std::string(256, 'p')}, "Path longer than 255"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    // Every case runs with -v so that the message can be found in r.out.
    Result r = forge({"-v", "x"}, &c.lines);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // Each failure ends the run before the output exists.
    EXPECT_FALSE(fs::exists(dir / "TAVO.CD"));
  }
  /* Without -v discforge keeps the parser's messages to itself. */
  std::vector<std::string> bad = {"Foo=1"};
  Result r = forge({"x"}, &bad);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("Unkown"), std::string::npos);
  /* Lines of two characters or fewer and comments are skipped. */
  std::vector<std::string> skip = {"#[x", "ab", "MaxEntries=2", "  ", "[a]", "Path=ten.bin"};
  r = forge({"x"}, &skip);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> none = {"MaxEntries=8"};
  fs::remove(dir / "TAVO.CD");
  // With no entries cdBuild says so and returns 0 before any input is read or output made.
  r = forge({"-v", "x"}, &none);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("No directory entries given\n"), std::string::npos);
}

TEST_F(DiscforgeTest, DefaultPathsOfNamedSections) {
  fs::create_directories(dir / "obj/menu");
  ts::WriteFile(dir / "obj/menu/pe.zcof", bytes(5, 1));
  ts::WriteFile(dir / "obj/menu/hal.cof", bytes(6, 2));
  ts::WriteFile(dir / "obj/menu/target.zcof", bytes(7, 3));
  // Sections without Path take their data from obj/<base name>/; menu.tvk gives base name menu,
  // and each file is named after its section.
  std::vector<std::string> lines = {"MaxEntries=8", "[pe]", "[hal]", "[target]"};
  Result r = forge({"menu.tvk"}, &lines);
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> img = ts::ReadFile(dir / "TAVO.CD");
  // 5, 6 and 7 bytes each round up to 8.
  EXPECT_EQ(record(img, 0, 1).size, 8u);
  EXPECT_EQ(record(img, 0, 2).size, 8u);
  EXPECT_EQ(record(img, 0, 3).size, 8u);
  // target's seventh byte is its data; the eighth is padding.
  EXPECT_EQ(img[record(img, 0, 3).start + 6], 3);
}

TEST_F(DiscforgeTest, CommandLine) {
  ts::WriteFile(dir / "ui.dat", std::string("u"));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *out;
  } cases[] = {
      {{}, 0, "Usage: discforge [-v] [-o outfile] ui-data-file\n"},
      {{"-o"}, 0, "Usage: discforge [-v] [-o outfile] ui-data-file\n"},
      {{"-x", "ui.dat"}, 1, "Unknown option\n"},
      {{"missing.tvk"}, 1, "Couldn't open missing.tvk\n"},
      {{"-o", "no/such/dir/x.cd", "ui.dat"}, 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Result r = forge(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
  /* A failed write is said on the error stream, with or without -v. */
  for (bool verbose : {false, true}) {
    std::vector<std::string> args = {"-o", "no/such/dir/x.cd", "ui.dat"};
    if (verbose) args.insert(args.begin(), "-v");
    Result r = forge(args);
    EXPECT_EQ(r.status, 1) << verbose;
    EXPECT_EQ(r.err, "Failed to create output file 'no/such/dir/x.cd'\n") << verbose;
    // The failure is not repeated on standard output.
    EXPECT_EQ(r.out.find("Failed"), std::string::npos) << verbose;
  }
  Result r = forge({"-v", "ui.dat"});
  EXPECT_EQ(r.status, 0);
  // 0x100 is the 256-byte directory of the built-in MaxEntries 8.
  EXPECT_NE(r.out.find("---Loading tavo.run Start 0x100\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--- Done parsing\n"), std::string::npos);
}

TEST_F(DiscforgeTest, OverwritePromptReadsTheAnswer) {
  ts::WriteFile(dir / "ui.dat", std::string("u"));
  ts::WriteFile(dir / "TAVO.CD", std::string("old"));
  const char *prompt = "\nWARNING:  TAVO.CD already exists. Overwrite? (y/n) ";
  // mayOverwrite reads a single character and accepts only a lowercase 'y': "yes" replaces, while
  // "Y" and end of file do not.
  for (const char *answer : {"n\n", "", "Y\n", "yes"}) {
    SCOPED_TRACE(answer);
    Result r = forge({"ui.dat"}, nullptr, answer);
    EXPECT_NE(r.out.find(prompt), std::string::npos);
    if (answer[0] == 'y') {
      EXPECT_EQ(r.status, 0);
      EXPECT_GT(fs::file_size(dir / "TAVO.CD"), 256u);
      // Restores the old contents so the next answer meets an existing file again.
      ts::WriteFile(dir / "TAVO.CD", std::string("old"));
    } else {
      // A declined overwrite is not an error: mayOverwrite sets status 0, and cdBuild returns it
      // with the old file untouched.
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(ts::ReadFile(dir / "TAVO.CD"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
  }
}

TEST_F(DiscforgeTest, HostileOutputAndDataFiles) {
  ts::WriteFile(dir / "ui.dat", std::string("u"));
  fs::create_symlink("/dev/full", dir / "full.cd");
  /* A device of the system's own: only a /dev of the test's own may be at
  ** stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    // /dev/full opens but fails every write, by its own name and through the symlink; the stream's
    // error reaches of_Commit.
    for (const char *out : {"full.cd", "/dev/full"}) {
      SCOPED_TRACE(out);
      Result r = forge({"-o", out, "ui.dat"}, nullptr, "y");
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("Failed to write output file '" + std::string(out) + "'\n"), std::string::npos) << r.err;
      // A failed write leaves the symlink in place rather than a new file under its name.
      EXPECT_TRUE(fs::is_symlink(dir / "full.cd"));
      EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
  });
  /* The rest needs no private /dev: it goes on either way. */
  if (!isolated) fprintf(stderr, "the /dev/full case: %s\n", ts::kNoPrivateDev);
  /* A FIFO as a data file or as the BIOS: refused, not waited on. */
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  // The FIFO is the ui-data argument here; cdOpenRegular refuses it, so the run never blocks
  // waiting for a writer.
  Result r = forge({"pipe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Couldn't open pipe\n"), std::string::npos) << r.out;
  std::vector<std::string> lines = forgeConfig;
  lines.insert(lines.begin() + 1, "IncludeBIOS=1");
  lines.insert(lines.begin() + 1, "BIOSPath=pipe");
  r = forge({"-v", "ui.dat"}, &lines);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Failed to open BIOS image 'pipe'\n"), std::string::npos) << r.out;
  /* A directory near the top of the range: the region would be nearly
  ** 4 GiB, beyond the image size limit, and is refused before it is
  ** allocated. */
  lines = forgeConfig;
  lines.insert(lines.begin() + 1, "IncludeBIOS=1");
  // 0xEFFF0000 + 0x10000000 is 0xFFFF0000, which with the image exceeds cdImageLimit; readBios
  // checks this before assigning the region.
  lines.insert(lines.begin() + 1, "DirLocation=EFFF0000");
  ts::WriteFile(dir / "rom.bin", bytes(0x10, 0x5A));
  lines.insert(lines.begin() + 1, "BIOSPath=rom.bin");
  r = forge({"-v", "ui.dat"}, &lines);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("BIOS region of 0xffff0000 bytes takes the image beyond the size limit\n"),
            std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "TAVO.CD"));
}

/* The program itself with no terminal: an empty standard input is a no. */
TEST_F(DiscforgeTest, ProgramWithoutStandardInput) {
  ts::WriteFile(dir / "ui.dat", std::string("u"));
  std::string prog = ts::BuiltProgram("tools/discforge/discforge").string();
  int status = -1;
  // Standard input at end of file: fgetc returns EOF, which is not 'y', so the second run keeps
  // the first image.
  std::string out = ts::RunCommand(prog + " ui.dat < /dev/null", &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<uint8_t> first = ts::ReadFile(dir / "TAVO.CD");
  ts::WriteFile(dir / "ui.dat", std::string("changed"));
  out = ts::RunCommand(prog + " ui.dat < /dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Overwrite? (y/n) "), std::string::npos);
  EXPECT_EQ(ts::ReadFile(dir / "TAVO.CD"), first);
  // The piped y is the answer, and the changed data file gives a different image.
  out = ts::RunCommand("echo y | " + prog + " ui.dat", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(ts::ReadFile(dir / "TAVO.CD"), first);
}

/* The output may be no file the run reads, by any name: refused before
** the question, so no answer can replace the data file. */
TEST_F(DiscforgeTest, AnOutputThatIsTheDataFileIsRefusedBeforeTheQuestion) {
  std::vector<uint8_t> data(100, 0x5A);
  ts::WriteFile(dir / "ui.bin", data);
  fs::create_symlink("ui.bin", dir / "hop1");
  fs::create_symlink("hop1", dir / "hop2");
  ASSERT_EQ(link((dir / "ui.bin").c_str(), (dir / "hard.bin").c_str()), 0);
  const std::string full = (dir / "ui.bin").string();
  const std::vector<std::string> runs[] = {
      {"-o", "ui.bin", "ui.bin"}, {"-o", "./ui.bin", "ui.bin"}, {"-o", "hop2", "ui.bin"},
      {"-o", "ui.bin", "hop2"},   {"-o", "hard.bin", "ui.bin"}, {"-v", "-o", full, "./ui.bin"},
  };
  for (const auto &args : runs) {
    // The output name is the argument after -o, always second to last in these runs.
    std::string output = args[args.size() - 2];
    SCOPED_TRACE(output + " over " + args.back());
    // Answering y shows that the refusal comes before the question, whatever the answer.
    Result r = forge(args, nullptr, "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "output file " + output + " is one of the inputs; nothing written\n");
    EXPECT_EQ(r.out.find("Overwrite?"), std::string::npos) << r.out;
    // No spelling of the path, whether relative, through two symlinks, a hard link or absolute,
    // lets the data file be replaced.
    EXPECT_EQ(ts::ReadFile(dir / "ui.bin"), data);
  }
  EXPECT_FALSE(fs::exists(dir / "TAVO.CD"));
}

/* Standard output as the image: the banner, the -v lines and the question
** go to standard error. */
TEST_F(DiscforgeTest, StandardOutputCarriesTheImageAlone) {
  // Quoted so the shell takes a path with spaces as one word.
  std::string prog = "'" + ts::BuiltProgram("tools/discforge/discforge").string() + "'";
  ts::CheckSoleOutput({"discforge -v",
                       [](const fs::path &d) { ts::WriteFile(d / "ui.bin", std::string(300, 'u')); },
                       prog + " -v -o {OUT} ui.bin </dev/null", "\nThis is discforge v"});
}

/* A FIFO read a second late is waited for and gets the image; in place,
** it is asked nothing. */
TEST_F(DiscforgeTest, AFifoReadLateGetsTheImage) {
  std::string prog = "'" + ts::BuiltProgram("tools/discforge/discforge").string() + "'";
  ts::CheckLateReader({"discforge", [](const fs::path &d) { ts::WriteFile(d / "ui.bin", std::string(300, 'u')); },
                       prog + " -o {OUT} ui.bin </dev/null", ""});
}

/* The question is about replacing a file: asked for an existing regular
** file, by its name or a link, and never for an output written in place,
** which with no answer would be left unwritten. */
TEST_F(DiscforgeTest, OnlyAnExistingRegularFileIsAsked) {
  ts::WriteFile(dir / "ui.dat", std::string(300, 'u'));
  std::string prog = "'" + ts::BuiltProgram("tools/discforge/discforge").string() + "'";
  int status = -1;
  // A reference image, written to a named file, for the redirected runs to match.
  std::string said = ts::RunCommand(prog + " -o named.cd ui.dat </dev/null", &status);
  ASSERT_EQ(status, 0) << said;
  const std::vector<uint8_t> image = ts::ReadFile(dir / "named.cd");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  fs::create_symlink("old.cd", dir / "link.cd");
  struct Case {
    const char *output, *redirect;
    bool asked;
  };
  // /dev/stdout and /dev/fd/1 are written in place through the redirect, so nothing is asked;
  // old.cd, by name or through link.cd, is asked and meets end of file.
  const Case cases[] = {
      {"/dev/stdout", ">got.cd", false}, {"/dev/fd/1", ">>got.cd", false}, {"/dev/null", "", false},
      {"old.cd", "", true},              {"link.cd", "", true},
  };
  /* Names the system's own files: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.output) + c.redirect);
      ts::WriteFile(dir / "old.cd", old);
      ts::WriteFile(dir / "got.cd", old);
      said = ts::RunCommand("{ " + prog + " -o " + c.output + " ui.dat </dev/null " + c.redirect + "; }", &status);
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(said.find("Overwrite?") != std::string::npos, c.asked) << said;
      // old.cd is never changed: in-place outputs do not touch it, and asked runs get no y.
      EXPECT_EQ(ts::ReadFile(dir / "old.cd"), old);
      if (c.redirect[0]) {
        // With either redirect, got.cd ends up holding exactly the reference image.
        EXPECT_TRUE(ts::ReadFile(dir / "got.cd") == image);
      }
    }
  });
  // Unlike the /dev/full case, this test is skipped, since every case names system files.
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

/* Seeds of tools/discforge/fuzz/discforge_fuzz.cpp: configurations one
** line per line, naming the files the target makes (ten.bin, ui.dat,
** rom.bin): the built-in one, sizes, padding and locations, a BIOS region,
** and lines the parser refuses. */
TEST(FuzzSeeds, discforge) {
  auto dir = ts::FuzzSeedDir("discforge");
  // Seeds are written only when a folder is named for them.
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  const std::vector<std::string> configs[] = {
      forgeConfig,
      {"[global]", "MaxEntries=4", "[a]", "Path=ten.bin", "Padding=8", "ExtraSize=4", "[b]",
       "Path = \"ten.bin\"", "Padding=2KB", "[c]", "Path=ten.bin", "Location=0xF0041000", "Flags=coff", "[d]",
       "Path=ten.bin"},
      {"[global]", "BIOSPath=rom.bin", "IncludeBIOS=1", "DirLocation=F0010000", "MaxEntries=8", "[tavo.run]",
       "Path={TAVO.RUN}", "[ui.dat]", "Path={CMDARG}"},
      {"#[x", "ab", "MaxEntries=2", "  ", "[a]", "Path=ten.bin"},
      {"MaxEntries=8", "[a]", "Path=ten.bin", "Location=0xF0042000", "[b]", "Path=ten.bin", "Location=0xF0042004"},
      {"MaxEntries=8", "[abc", "Padding=0KB", "Foo=1"},
  };
  int i = 0;
  for (const auto &lines : configs) {
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    // One file per configuration, config0 onward in this order, each line ended by a newline.
    ts::WriteFile(dir / ("config" + std::to_string(i++)), text);
  }
}

}  // namespace

/* The -v lines on a standard output that cannot be written: status 1. */
TEST_F(DiscforgeTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + ts::BuiltProgram("tools/discforge/discforge").string() + "'";
  // The image goes to image.cd, so only the -v lines travel on the failing standard output.
  ts::CheckStdoutFailure({"discforge -v", [](const fs::path &d) { ts::WriteFile(d / "ui.bin", std::string(300, 'u')); },
                          prog + " -v -o image.cd ui.bin </dev/null", "image.cd"});
}

}  // namespace forge_test
