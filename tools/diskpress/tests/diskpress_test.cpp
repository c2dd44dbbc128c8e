/*
** diskpress end to end: folders and lists built in a temporary folder are
** packed in-process and the image is read back record by record.
*/
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "diskpress/diskpress.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace diskpress_test {

namespace {

namespace fs = std::filesystem;

using Result = ts::MainResult;

Result runDp(const std::vector<std::string> &args) { return ts::CallMain("diskpress", args, dpMain); }

uint32_t be32(const std::vector<uint8_t> &b, size_t at) { return ts::Be32At(b, at); }

struct Rec {
  std::string name;
  uint32_t offset, size;
  bool compressed;
};

/* Reads the directory; checks the header and the zero record. */
std::vector<Rec> records(const std::vector<uint8_t> &img) {
  std::vector<Rec> r;
  EXPECT_EQ(be32(img, 0), 4u);
  EXPECT_EQ(be32(img, 4), 0u);
  size_t at = 12;
  while (be32(img, at) != 0) {
    uint32_t nameOff = be32(img, at);
    std::string n((const char *)&img.at(nameOff));
    uint32_t sw = be32(img, at + 8);
    r.push_back({n, be32(img, at + 4), sw & 0x7FFFFFFF, (sw & 0x80000000u) != 0});
    at += 12;
  }
  EXPECT_EQ(be32(img, at + 4), 0u);
  EXPECT_EQ(be32(img, at + 8), 0u);
  return r;
}

std::vector<uint8_t> bytesOf(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

struct DiskpressTest : ::testing::Test {
  ts::TempDir dir;
  std::string img() const { return (dir / "img.dat").string(); }
  std::string path(const std::string &rel) const { return (dir / rel).string(); }
  void file(const std::string &rel, const std::vector<uint8_t> &b) {
    fs::create_directories((dir / rel).parent_path());
    ts::WriteFile(dir / rel, b);
  }
  std::vector<uint8_t> image() const { return ts::ReadFile(img()); }
};

TEST_F(DiskpressTest, TwoFilesGiveHeaderRecordsOffsetsAndLength) {
  file("files/a", {'A', 'B', 'C'});
  file("files/b", {'1', '2', '3', '4', '5'});
  Result r = runDp({"-o", img(), "-d", path("files")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> b = image();
  /* Names from 24 + 12 * 3 = 60: "_main_" 60, "a" 67, "b" 69, end 71;
  ** main starts at 72. */
  EXPECT_EQ(be32(b, 8), 71u);
  std::vector<Rec> rec = records(b);
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(be32(b, 12), 60u);
  EXPECT_EQ(be32(b, 24), 67u);
  EXPECT_EQ(be32(b, 36), 69u);
  EXPECT_EQ(rec[0].name, "_main_");
  EXPECT_EQ(rec[0].offset, 72u);
  EXPECT_EQ(rec[0].size, 12u);
  EXPECT_EQ(rec[1].name, "a");
  EXPECT_EQ(rec[1].offset, 72u);
  EXPECT_EQ(rec[1].size, 3u);
  EXPECT_EQ(rec[2].name, "b");
  EXPECT_EQ(rec[2].offset, 76u);
  EXPECT_EQ(rec[2].size, 5u);
  ASSERT_EQ(b.size(), 84u);
  EXPECT_EQ(std::string(b.begin() + 72, b.begin() + 75), "ABC");
  EXPECT_EQ(std::string(b.begin() + 76, b.begin() + 81), "12345");
  EXPECT_NE(r.out.find("loading '" + path("files") + "'\n"), std::string::npos);
  EXPECT_NE(r.out.find("Partition 'main', addr 00000048, size 12\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("'a' (3)\n'b' (5)\n"), std::string::npos);
  /* The same tree gives the same image. */
  std::vector<uint8_t> first = b;
  ASSERT_EQ(runDp({"-q", "-o", img(), path("files")}).status, 0);
  EXPECT_EQ(image(), first);
}

TEST_F(DiskpressTest, CompressedTextInflatesBackAndTinyFileStaysRaw) {
  std::string text;
  for (int i = 0; text.size() < 100000; i++) text += "line " + std::to_string(i % 97) + " of the text\n";
  text.resize(100000);
  file("files/t.txt", std::vector<uint8_t>(text.begin(), text.end()));
  file("files/u", {'x', 'y', 'z'});
  Result r = runDp({"-o", img(), "-z", "-d", path("files")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> b = image();
  std::vector<Rec> rec = records(b);
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[1].name, "t.txt");
  EXPECT_TRUE(rec[1].compressed);
  EXPECT_EQ(rec[1].size, 100000u);
  uint32_t len = be32(b, rec[1].offset);
  ASSERT_LE(rec[1].offset + 4 + len, b.size());
  std::vector<uint8_t> back(100000);
  uLongf got = back.size();
  ASSERT_EQ(uncompress(back.data(), &got, &b[rec[1].offset + 4], len), Z_OK);
  EXPECT_EQ(got, 100000u);
  EXPECT_EQ(std::string(back.begin(), back.end()), text);
  EXPECT_NE(r.out.find("'t.txt' (100000:" + std::to_string(4 + len) + ")\n"), std::string::npos) << r.out;
  /* u follows the stream, 4-aligned, and is stored raw with its bit clear. */
  EXPECT_EQ(rec[2].offset, (rec[1].offset + 4 + len + 3) / 4 * 4);
  EXPECT_FALSE(rec[2].compressed);
  EXPECT_EQ(rec[2].size, 3u);
  EXPECT_EQ(std::string(b.begin() + rec[2].offset, b.begin() + rec[2].offset + 3), "xyz");
}

/* The zlib stream of level 9 (window 15, memory level 8, default strategy)
** of a whole file: what compress2 writes with those defaults. */
std::vector<uint8_t> zlib9(const std::vector<uint8_t> &data) {
  uLongf n = compressBound(data.size());
  std::vector<uint8_t> z(n);
  EXPECT_EQ(compress2(z.data(), &n, data.data(), data.size(), 9), Z_OK);
  z.resize(n);
  return z;
}

/* Every compressed file is a stream of its own: the second does not
** continue (or follow the end of) the first. */
TEST_F(DiskpressTest, TwoCompressedFilesAreStreamsOfTheirOwn) {
  std::vector<std::vector<uint8_t>> data(2);
  for (int f = 0; f < 2; f++) {
    std::string t;
    for (int i = 0; t.size() < 20000; i++) t += "file " + std::to_string(f) + " line " + std::to_string(i % 31) + "\n";
    data[f].assign(t.begin(), t.end());
  }
  file("files/a.txt", data[0]);
  file("files/b.txt", data[1]);
  ASSERT_EQ(runDp({"-q", "-o", img(), "-z", path("files")}).status, 0);
  std::vector<uint8_t> b = image();
  std::vector<Rec> rec = records(b);
  ASSERT_EQ(rec.size(), 3u);
  for (int f = 0; f < 2; f++) {
    const Rec &r = rec[1 + f];
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(r.compressed);
    EXPECT_EQ(r.size, data[f].size());
    std::vector<uint8_t> want = zlib9(data[f]);
    ASSERT_EQ(be32(b, r.offset), want.size());
    ASSERT_LE(r.offset + 4 + want.size(), b.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), b.begin() + r.offset + 4));
  }
}

/* A file of n bytes whose stream is L bytes long stays compressed when
** 4 + L == n and is stored raw when 4 + L == n + 1.  Such files are found
** among k bytes of noise followed by zeros (the stream grows with k). */
TEST_F(DiskpressTest, CompressedFormKeptWhileFourPlusLengthIsNotLarger) {
  ts::Random rnd(108);
  std::vector<uint8_t> noise(400);
  for (uint8_t &v : noise) v = (uint8_t)rnd.U32();
  std::vector<uint8_t> fits, over;
  for (size_t n = 200; n < 400 && (fits.empty() || over.empty()); n++)
    for (size_t k = 0; k <= n; k++) {
      std::vector<uint8_t> d(n, 0);
      std::copy(noise.begin(), noise.begin() + (long)k, d.begin());
      size_t l = zlib9(d).size();
      if (4 + l == n && fits.empty()) fits = d;
      if (4 + l == n + 1 && over.empty()) over = d;
      if (4 + l > n + 1) break;
    }
  ASSERT_FALSE(fits.empty());
  ASSERT_FALSE(over.empty());
  file("files/fits", fits);
  file("files/over", over);
  Result r = runDp({"-o", img(), "-z", path("files")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> b = image();
  std::vector<Rec> rec = records(b);
  ASSERT_EQ(rec.size(), 3u);
  ASSERT_EQ(rec[1].name, "fits");
  EXPECT_TRUE(rec[1].compressed);
  EXPECT_EQ(rec[1].size, fits.size());
  std::vector<uint8_t> z = zlib9(fits);
  EXPECT_EQ(be32(b, rec[1].offset), z.size());
  EXPECT_TRUE(std::equal(z.begin(), z.end(), b.begin() + rec[1].offset + 4));
  /* Stored and original sizes are equal, so the line shows one. */
  EXPECT_NE(r.out.find("'fits' (" + std::to_string(fits.size()) + ")\n"), std::string::npos) << r.out;
  ASSERT_EQ(rec[2].name, "over");
  EXPECT_FALSE(rec[2].compressed);
  EXPECT_EQ(rec[2].offset, (rec[1].offset + fits.size() + 3) / 4 * 4);
  EXPECT_EQ(rec[2].size, over.size());
  EXPECT_TRUE(std::equal(over.begin(), over.end(), b.begin() + rec[2].offset));
}

TEST_F(DiskpressTest, IncompressibleFileFallsBackToRawWithoutATail) {
  ts::Random rnd(7);
  std::vector<uint8_t> noise(200000);
  for (uint8_t &v : noise) v = (uint8_t)rnd.U32();
  file("files/n.bin", noise);
  ASSERT_EQ(runDp({"-q", "-o", img(), "-z", path("files")}).status, 0);
  std::vector<uint8_t> b = image();
  std::vector<Rec> rec = records(b);
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_FALSE(rec[1].compressed);
  EXPECT_EQ(b.size(), rec[1].offset + 200000u);
  EXPECT_TRUE(std::equal(noise.begin(), noise.end(), b.begin() + rec[1].offset));
}

TEST_F(DiskpressTest, BlockSizeAlignsPartitions) {
  file("files/a", bytesOf(10, 1));
  file("art/p", bytesOf(9000, 2));
  file("art/q", bytesOf(5, 3));
  ASSERT_EQ(runDp({"-q", "-o", img(), "-b", "4", path("files")}).status, 0);
  EXPECT_EQ(records(image())[0].offset, 8192u);
  ASSERT_EQ(runDp({"-q", "-o", img(), "-B4", "-d", path("files"), "-p", "gfx", "-d", path("art")}).status, 0);
  std::vector<uint8_t> b = image();
  std::vector<Rec> rec = records(b);
  /* main lists _main_, _gfx_ (where gfx was made, after a), then gfx's files. */
  ASSERT_EQ(rec.size(), 5u);
  EXPECT_EQ(rec[0].name, "_main_");
  EXPECT_EQ(rec[1].name, "a");
  EXPECT_EQ(rec[2].name, "_gfx_");
  EXPECT_EQ(rec[3].name, "p");
  EXPECT_EQ(rec[4].name, "q");
  EXPECT_EQ(rec[0].offset, 8192u);
  EXPECT_EQ(rec[0].size, 12u);
  EXPECT_EQ(rec[2].offset, 16384u);
  EXPECT_EQ(rec[3].offset, 16384u);
  EXPECT_EQ(rec[4].offset, 16384u + 9000u);
  EXPECT_EQ(rec[2].size, 9008u);
  EXPECT_EQ(b.size(), 16384u + 9008u);
}

TEST_F(DiskpressTest, ListedPartitionStaysCurrentAfterTheList) {
  file("files/a", bytesOf(4, 1));
  file("more/m", bytesOf(4, 2));
  ts::WriteFile(dir / "l.txt", "# comment\n\nPgfx\nA " + path("files/a") + "\n");
  ASSERT_EQ(runDp({"-q", "-o", img(), "-f", path("l.txt"), "-d", path("more")}).status, 0);
  std::vector<Rec> rec = records(image());
  ASSERT_EQ(rec.size(), 4u);
  EXPECT_EQ(rec[1].name, "_gfx_");
  EXPECT_EQ(rec[2].name, path("files/a"));
  EXPECT_EQ(rec[3].name, "m");
  EXPECT_EQ(rec[1].size, 8u);
}

TEST_F(DiskpressTest, ListLineSyntax) {
  struct Case {
    const char *line;
    int kind, compress;
    const char *target, *host;
  } cases[] = {
      {"", DP_LINE_SKIP, -1, "", ""},
      {"# note", DP_LINE_SKIP, -1, "", ""},
      {"  \t ", DP_LINE_SKIP, -1, "", ""},
      {"A", DP_LINE_SKIP, -1, "", ""},
      {"z   ", DP_LINE_SKIP, 1, "", ""},
      {"Adata/x.bin", DP_LINE_FILE, -1, "data/x.bin", "data/x.bin"},
      {"a  name  ", DP_LINE_FILE, -1, "name", "name"},
      {"U t = h", DP_LINE_FILE, 0, "t", "h"},
      {"Z data/a.bin = c:\\work\\a.bin", DP_LINE_FILE, 1, "data/a.bin", "c:\\work\\a.bin"},
      {"z x=y", DP_LINE_FILE, 1, "x", "y"},
      {"Z =h", DP_LINE_ILLEGAL, 1, "", ""},
      {"Z t= ", DP_LINE_ILLEGAL, 1, "", ""},
      {" Z t", DP_LINE_ILLEGAL, -1, "", ""},
      {"X t", DP_LINE_ILLEGAL, -1, "", ""},
      {"P", DP_LINE_ILLEGAL, -1, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    dpListLine l = dpParseListLine(c.line);
    EXPECT_EQ(l.kind, c.kind);
    if (c.kind == DP_LINE_FILE) {
      EXPECT_EQ(l.compress, c.compress);
      EXPECT_EQ(l.target, c.target);
      EXPECT_EQ(l.host, c.host);
    }
  }
  dpListLine p = dpParseListLine("p  gfx ");
  EXPECT_EQ(p.kind, DP_LINE_PARTITION);
  EXPECT_EQ(p.partition, "gfx");
  EXPECT_EQ(dpHostPath("c:\\work\\a.bin"), "/work/a.bin");
  EXPECT_EQ(dpHostPath("D:a.bin"), "a.bin");
  EXPECT_EQ(dpHostPath("art\\x.bmp"), "art/x.bmp");
  EXPECT_EQ(dpHostPath("/abs/y"), "/abs/y");
}

TEST_F(DiskpressTest, ListAddsWindowsPathsCompressedAndRefusesBadLines) {
  std::string text(5000, 'q');
  file("work/a.bin", std::vector<uint8_t>(text.begin(), text.end()));
  /* The folder written the Windows way, with a drive letter. */
  std::string win = "c:" + path("work/a.bin");
  for (char &c : win)
    if (c == '/') c = '\\';
  ts::WriteFile(dir / "l.txt", "Z data/a.bin  =  " + win + "\r\nu raw.bin=" + path("work/a.bin") + "\n");
  Result r = runDp({"-o", img(), "-f", path("l.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Rec> rec = records(image());
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[1].name, "data/a.bin");
  EXPECT_TRUE(rec[1].compressed);
  EXPECT_EQ(rec[2].name, "raw.bin");
  EXPECT_FALSE(rec[2].compressed);

  /* A FIFO is never waited on, as a list or as a listed file. */
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  struct Bad {
    std::string list, err;
  } bad[] = {
      {" A x\n", "error: illegal syntax ' A x'\n"},
      {"A " + path("nope") + "\n", "error: adding file '" + path("nope") + "'\n"},
      {"A " + path("fifo") + "\n", "error: adding file '" + path("fifo") + "'\n"},
      {"A " + std::string(120, 'n') + "\n", "error: line longer than 99 characters"},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.list);
    ts::WriteFile(dir / "bad.txt", b.list);
    Result e = runDp({"-o", path("bad.dat"), "-f", path("bad.txt")});
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find(b.err), std::string::npos) << e.err;
    EXPECT_FALSE(fs::exists(path("bad.dat")));
  }
  for (const std::string &list : {path("none.txt"), path("fifo"), std::string("/dev/zero")}) {
    Result e = runDp({"-o", path("bad.dat"), "-f", list});
    EXPECT_EQ(e.status, 1) << list;
    EXPECT_NE(e.err.find("error: can't open '" + list + "'\n"), std::string::npos) << e.err;
    EXPECT_FALSE(fs::exists(path("bad.dat"))) << list;
  }
  /* A 99-character line is still fine. */
  std::string name = "A " + std::string(97, 'k');
  file(std::string(97, 'k'), {1});
  ts::WriteFile(dir / "ok.txt", name + "\n");
  std::filesystem::path old = fs::current_path();
  fs::current_path(dir.path());
  Result ok = runDp({"-q", "-f", "ok.txt"});
  fs::current_path(old);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(fs::exists(dir / "ramdisk.dat"));
}

TEST_F(DiskpressTest, ScanSkipsCvsLinksSpecialFilesAndTheOutput) {
  file("t/CVS/Entries", {1});
  file("t/cvs/keep", {2});
  file("t/sub/x", {3});
  file("elsewhere/y", {4});
  fs::create_directory_symlink(dir / "elsewhere", dir / "t/link");
  fs::create_symlink(dir / "elsewhere/y", dir / "t/flink");
  ASSERT_EQ(mkfifo(path("t/fifo").c_str(), 0600), 0);
  Result r = runDp({"-q", "-o", path("t/img.dat"), path("t")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Rec> rec = records(ts::ReadFile(dir / "t/img.dat"));
  std::vector<std::string> names;
  for (const Rec &x : rec) names.push_back(x.name);
  EXPECT_EQ(names, (std::vector<std::string>{"_main_", "cvs/keep", "flink", "sub/x"}));
  /* Written again with the old image in the tree: it is still left out. */
  ASSERT_EQ(runDp({"-q", "-o", path("t/img.dat"), path("t")}).status, 0);
  EXPECT_EQ(records(ts::ReadFile(dir / "t/img.dat")).size(), 4u);
}

TEST_F(DiskpressTest, CommandLineErrors) {
  file("files/a", {1});
  std::string usage0 = "usage: diskpress [-b blockSize]   set cache block size in 2048 byte sectors\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, usage0},
      {{"-q"}, usage0},
      {{"-d"}, usage0},
      {{"-x", path("files")}, usage0},
      {{"-b", "-1", path("files")}, "error: bad block size '-1'"},
      {{"-b", "2097152", path("files")}, "error: bad block size '2097152'"},
      {{"-b", "99999999999999", path("files")}, "error: bad block size"},
      {{"-o", img(), path("missing")}, "error: can't list directory '" + path("missing") + "'"},
      {{"-o", path("no/dir/img"), path("files")}, "error: writing '" + path("no/dir/img") + "'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Result r = runDp(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(img()));
  EXPECT_EQ(runDp({"-q", "-o", img(), "-b", "0", path("files")}).status, 0);
  EXPECT_EQ(records(image())[0].offset, 60u); /* names end at 57 */
}

TEST_F(DiskpressTest, HugeAndShrunkFilesAreRefused) {
  /* A sparse file of 2^31 bytes costs no disc space. */
  fs::create_directories(dir / "big");
  { std::FILE *f = std::fopen(path("big/h").c_str(), "wb"); std::fclose(f); }
  fs::resize_file(dir / "big/h", 0x80000000ull);
  Result r = runDp({"-o", img(), path("big")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("2 GiB"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("error: adding file '" + path("big/h") + "'"), std::string::npos) << r.err;

  /* A file that shrinks between the listing and the writing. */
  file("s/f", bytesOf(1000, 5));
  dpState st;
  st.output = img();
  st.quiet = true;
  dpInit(&st);
  ASSERT_EQ(deflateInit(&st.zs, 9), Z_OK);
  ASSERT_TRUE(dpAddFile(&st, path("s/f"), "f", false));
  fs::resize_file(dir / "s/f", 10);
  ts::CaptureFd cerr(2);
  ts::CaptureFd cout(1);
  bool ok = dpWriteImage(&st);
  std::string out = cout.Stop(), err = cerr.Stop();
  deflateEnd(&st.zs);
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("shorter"), std::string::npos) << out;
  /* The message keeps its own line end before the one every error gets. */
  EXPECT_NE(err.find("error: adding partition file '" + path("s/f") + "'\n\n"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(img()));
}

/* The output named by a list, or reached through a hard link in a scanned
** folder, is never read as an input; a failed run keeps the previous
** image; a failed write removes neither a link nor a device. */
TEST_F(DiskpressTest, OutputIsNeverAnInputNorRemoved) {
  file("files/a", {1, 2, 3});
  ASSERT_EQ(runDp({"-q", "-o", img(), path("files")}).status, 0);
  std::vector<uint8_t> before = image();
  ts::WriteFile(dir / "l.txt", "A a=" + path("files/a") + "\nA old=" + img() + "\n");
  Result r = runDp({"-q", "-o", img(), "-f", path("l.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("'" + img() + "' is the output image\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("error: adding file '" + img() + "'\n\n"), std::string::npos) << r.err;
  EXPECT_EQ(image(), before);
  fs::create_hard_link(img(), dir / "files/img-link");
  r = runDp({"-q", "-o", img(), path("files")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(image(), before);
  fs::remove(dir / "files/img-link");

  fs::create_symlink("/dev/full", dir / "full.dat");
  /* A device of the system's own: only a /dev of the test's own may be at
  ** stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (const std::string &out : {path("full.dat"), std::string("/dev/full")}) {
      SCOPED_TRACE(out);
      r = runDp({"-q", "-o", out, path("files")});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("error: writing '" + out + "'\n"), std::string::npos) << r.err;
      EXPECT_TRUE(fs::is_symlink(dir / "full.dat"));
      EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

/* Standard output redirected to a file and named as the output gets the
** very image a named file gets: the directory, written last over the
** start, lands where it belongs. */
TEST_F(DiskpressTest, ImageThroughStandardOutputEqualsANamedOne) {
  file("files/a", {1, 2, 3});
  file("files/b", bytesOf(3000, 7));
  ASSERT_EQ(runDp({"-q", "-o", img(), path("files")}).status, 0);
  std::vector<uint8_t> named = image();
  /* /dev/stdout is the system's own: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    Result r = runDp({"-q", "-o", "/dev/stdout", path("files")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), named);
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

TEST_F(DiskpressTest, ListLineEndsAndNuls) {
  file("files/a", {1});
  file("files/b", {2, 2});
  /* Lone CR line ends, CR LF and LF mixed: three lines, two files. */
  ts::WriteFile(dir / "cr.txt", "# comment\rA a=" + path("files/a") + "\r\nA b=" + path("files/b") + "\r");
  Result r = runDp({"-q", "-o", img(), "-f", path("cr.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Rec> rec = records(image());
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[1].name, "a");
  EXPECT_EQ(rec[2].name, "b");
  std::string nul = std::string("A x\0y=", 6) + path("files/a") + "\n";
  ts::WriteFile(dir / "nul.txt", std::vector<uint8_t>(nul.begin(), nul.end()));
  r = runDp({"-q", "-o", path("nul.dat"), "-f", path("nul.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: illegal syntax 'A x'\n"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("nul.dat")));
  /* Many partitions, each named again later: each keeps its own files. */
  std::string list;
  for (int i = 0; i < 2000; i++) list += "P p" + std::to_string(i) + "\n";
  list += "P p1234\nA a=" + path("files/a") + "\nP p7\nA b=" + path("files/b") + "\n";
  ts::WriteFile(dir / "parts.txt", list);
  r = runDp({"-q", "-o", img(), "-f", path("parts.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  rec = records(image());
  ASSERT_EQ(rec.size(), 2003u);
  EXPECT_EQ(rec[2001].name, "b"); /* p7's file comes before p1234's */
  EXPECT_EQ(rec[2002].name, "a");
}

/* The standard input as the list, through the built program. */
TEST_F(DiskpressTest, ListFromStandardInput) {
  file("files/a", {7, 7, 7});
  ts::WriteFile(dir / "l.txt", "a a=" + path("files/a") + "\n");
  int status = 0;
  std::string prog = ts::BuiltProgram("tools/diskpress/diskpress").string();
  std::string out = ts::RunCommand(prog + " -Q -O " + img() + " -F - < " + path("l.txt"), &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<Rec> rec = records(image());
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[1].name, "a");
  out = ts::RunCommand(prog + " -d " + path("nowhere") + " < /dev/null", &status);
  EXPECT_EQ(status, 1);
}

/* Seeds of tools/diskpress/fuzz/diskpress_fuzz.cpp: lists naming the files
** the target makes (a.bin, b.bin, art/p.bmp), with partitions, compression
** flags, Windows paths and line ends, comments, and refused lines. */
TEST(FuzzSeeds, diskpress) {
  auto dir = ts::FuzzSeedDir("diskpress");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  const char *const lists[] = {
      "# comment\n\nPgfx\nA a.bin\nZ art/p.bmp\n",
      "Z data/a.bin  =  c:a.bin\r\nu raw.bin=b.bin\r\n",
      "A art\\p.bmp\nPmain\nz x=a.bin\nPother\nA b.bin\n",
      " A x\nA nope\n",
      "A a.bin\nA a.bin\n",
  };
  int i = 0;
  for (const char *l : lists) ts::WriteFile(dir / ("list" + std::to_string(i++)), std::string(l));
}

}  // namespace

}  // namespace diskpress_test
