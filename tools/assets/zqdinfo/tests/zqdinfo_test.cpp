/*
** zqdinfo end to end, on files built byte by byte here.
*/
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../../ztx/tests/support/tooltest.h"
#include "testsupport/stdoutfail.h"

namespace zqdinfo_test {

namespace {

using Bytes = std::vector<uint8_t>;

/* The 79-dash line. */
const std::string kRule =
    "-------------------------------------------------------------------------------\n";

// Appends the low 16 bits of v, high byte first, so Be16(b, 0x12345) appends 0x23, 0x45. The casts
// drop every bit above 16.
void Be16(Bytes &b, uint32_t v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}
// Appends four bytes, most significant first, through two Be16 calls: 0x01020304 gives 01 02 03
// 04, the big-endian order the ZQD reader expects.
void Be32(Bytes &b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}

// File writes a record as the type, the texture, then every xyz word, then every colour, then
// every uv. The words are grouped by kind, not by vertex.
struct Rec {
  uint16_t type;
  uint16_t texture;
  std::vector<int32_t> xyz;      /* 3 per vertex */
  std::vector<uint32_t> colours; /* as stored */
  std::vector<uint32_t> uvs;
};

/* A record of `type` with vertex k at (k, 2k, -k) / 4 and words that
** follow the type's flags. */
Rec Plain(uint16_t type, uint16_t texture = 0) {
  Rec r{type, texture, {}, {}, {}};
  // An odd type word makes a triangle: each kKinds triangle word is odd, and its quadrangle word
  // is one higher, so it is even.
  int n = (type & 1) ? 3 : 4;
  for (int k = 0; k < n; k++) {
    // The coordinates are 16.16 fixed point, so vertex 1 is (0x4000, 0x8000, -0x4000), which the
    // listing shows as (0.2500,0.5000,-0.2500).
    r.xyz.insert(r.xyz.end(), {k * 0x4000, k * 0x8000, -k * 0x4000});
    // Colours are present when bit 0x0800 or 0x1000 is set. Vertex k gets 0x01020304 times k+1.
    if (type & 0x1800) r.colours.push_back(0x01020304u * (uint32_t)(k + 1));
    // The high half is k*512 and the low half is -256k as 16 bits, so k=1 gives 0x0200FF00. The
    // listing divides each half by 1024 and shows (0.5000,-0.2500).
    if (type & 0x0200) r.uvs.push_back(((uint32_t)(k * 512) << 16) | (uint16_t)(-256 * k));
  }
  return r;
}

// The fourth byte is 0x11 when a box follows and 0x10 when none does. A count of zero or more
// overrides recs.size(), so tests can write a count that disagrees with the records.
Bytes File(const std::vector<Rec> &recs, const int32_t *box = nullptr, int64_t count = -1) {
  Bytes b = {'Z', 'Q', 'D', (uint8_t)(box ? 0x11 : 0x10)};
  Be32(b, count < 0 ? (uint32_t)recs.size() : (uint32_t)count);
  if (box)
    for (int a = 0; a < 6; a++) Be32(b, (uint32_t)box[a]);
  for (const Rec &r : recs) {
    Be16(b, r.type);
    Be16(b, r.texture);
    for (int32_t v : r.xyz) Be32(b, (uint32_t)v);
    for (uint32_t v : r.colours) Be32(b, v);
    for (uint32_t v : r.uvs) Be32(b, v);
  }
  return b;
}

// Runs the built zqdinfo in dir with args, passes status through, and returns what tt::AfterBanner
// keeps of the output, so expectations start after the banner.
std::string Info(const ts::TempDir &dir, const std::string &args, int *status) {
  return tt::AfterBanner(tt::Run("zqdinfo", dir.path(), args, status));
}

/* The table of kinds, as the users read it. */
const std::pair<uint16_t, const char *> kKinds[] = {
    {0x0C3B, "Gouraud"},
    {0x1C3B, "Transparant Gouraud"},
    {0x2C3B, "Depth Que Gouraud"},
    {0x063B, "Textured"},
    {0x0E3B, "Textured Gouraud"},
    {0x163B, "Textured Transparant"},
    {0x1E3B, "Textured Gouraud Transparant"},
    {0x263B, "Textured Depth Que"},
    {0x2E3B, "Textured Gouraud Depth Que"},
    {0x073B, "Bilinear Textured"},
    {0x0F3B, "Bilinear Textured Gouraud"},
    {0x173B, "Bilinear Textured Transparant"},
    {0x1F3B, "Bilinear Textured Gouraud Transparant"},
    {0x273B, "Bilinear Textured Depth Que"},
    {0x2F3B, "Bilinear Textured Gouraud Depth Que"},
    {0x06BB, "Perspective Correct Textured"},
    {0x0EBB, "Perspective Correct Textured Gouraud"},
    {0x16BB, "Perspective Correct Textured Transparant"},
    {0x1EBB, "Perspective Correct Textured Gouraud Transparant"},
    {0x26BB, "Perspective Correct Textured Depth Que"},
    {0x2EBB, "Perspective Correct Textured Gouraud Depth Que"},
    {0x07BB, "Perspective Correct Bilinear Textured"},
    {0x0FBB, "Perspective Correct Bilinear Textured Gouraud"},
    {0x17BB, "Perspective Correct Bilinear Textured Transparant"},
    {0x1FBB, "Perspective Correct Bilinear Textured Gouraud Transparant"},
    {0x27BB, "Perspective Correct Bilinear Textured Depth Que"},
    {0x2FBB, "Perspective Correct Bilinear Textured Gouraud Depth Que"},
};

TEST(ZqdInfo, VerboseListingOfTheWorkedExample) {
  /* The opaque red Gouraud triangle (1,0,0), (0,1,0), (0,0,0.5). */
  Rec r{0x0C3B, 0, {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x8000}, {0x00FF0000, 0x00FF0000, 0x00FF0000}, {}};
  // The box is printed as raw hex words, not as fixed point, so 0x10000 appears as 10000.
  const int32_t box[6] = {0, 0, 0, 0x10000, 0x10000, 0x8000};
  ts::TempDir dir;
  ts::WriteFile(dir / "ex.ZQD", File({r}, box));
  int status = -1;
  std::string out = Info(dir, "-v ex", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, " Bounding Box:\n"
                 "  min(0,0,0)\n"
                 "  max(10000,10000,8000)\n" +
                     kRule +
                     "[0][Gouraud Triangle]\n"
                     " Vertices :\n"
                     "  Vertex[0] = (1.0000,0.0000,0.0000)\n"
                     "  Vertex[1] = (0.0000,1.0000,0.0000)\n"
                     "  Vertex[2] = (0.0000,0.0000,0.5000)\n" +
                     kRule +
                     " VertexColors :\n"
                     "  VertexColor[0] = (255,0,0,0)\n"
                     "  VertexColor[1] = (255,0,0,0)\n"
                     "  VertexColor[2] = (255,0,0,0)\n" +
                     kRule + kRule +
                     " File Summary :\n"
                     " 1 Gouraud Triangles\n");
  /* Without -v: the box and the summary only. */
  out = Info(dir, "ex", &status);
  EXPECT_EQ(status, 0);
  // Without -v, nothing of the record is printed, but it is still counted in the summary.
  EXPECT_EQ(out, " Bounding Box:\n  min(0,0,0)\n  max(10000,10000,8000)\n" + kRule + kRule +
                     " File Summary :\n 1 Gouraud Triangles\n");
}

TEST(ZqdInfo, WordsFollowTheTypeFlags) {
  /* A depth-cued textured triangle has UVs but no colours; a transparent
  ** textured quadrangle has both; an action polygon is read by its flags
  ** but neither counted nor listed; then one more triangle that is only
  ** found where it is when every record before it was sized right. */
  Rec dq = Plain(0x263B, 0x0005);
  // 0x163C is even, so it is a quadrangle with four vertices. Its flags carry both 0x1000
  // (colours) and 0x0200 (uvs).
  Rec tq = Plain(0x163C, 0x1002);
  // 0xC8 shows as (0,0,0,200). 0x12345678 shows as (52,18,86,120): red is 0x34, green 0x12, blue
  // 0x56, alpha 0x78.
  tq.colours = {0xC8, 0x000000FF, 0x12345678, 0};
  // Each half is a signed 16-bit value over 1024. 0xFC00FFFF gives -1024 and -1, shown as
  // (-1.0000,-0.0010). 0x80007FFF gives -32768 and 32767, shown as (-32.0000,31.9990).
  tq.uvs = {0x04000200, 0xFC00FFFF, 0x0001FFC0, 0x80007FFF};
  // 0x8E3C is in no table entry, so it gets no counter. It is even and has 0x0800 and 0x0200 set,
  // so it still carries four colours and four uvs that the reader must skip.
  Rec act = Plain(0x8E3C, 0x3001);
  Rec last = Plain(0x0C3B);
  // %x of the signed words shows -1 as ffffffff, -0x10000 as ffff0000 and 0x80000000 as 80000000.
  const int32_t box[6] = {-1, -0x10000, 0x7FFFFFFF, 0, 0x1234, (int32_t)0x80000000};
  ts::TempDir dir;
  ts::WriteFile(dir / "m.zqd", File({dq, tq, act, last}, box));
  int status = -1;
  // The argument's .bin gives way to .ZQD, and -V placed after the name still turns on the
  // listing.
  std::string out = Info(dir, "m.bin -V", &status); /* any extension: m.ZQD */
  EXPECT_EQ(status, 0);
  // 56 characters cover the 15-character heading, the 34-character min line and "  max(0".
  EXPECT_EQ(out.substr(0, 56), " Bounding Box:\n  min(ffffffff,ffff0000,7fffffff)\n  max(0") << out;
  EXPECT_NE(out.find("  max(0,1234,80000000)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[0][Textured Depth Que Triangle]\n"
                     " Vertices :\n"
                     "  Vertex[0] = (0.0000,0.0000,0.0000)\n"
                     "  Vertex[1] = (0.2500,0.5000,-0.2500)\n"
                     "  Vertex[2] = (0.5000,1.0000,-0.5000)\n" +
                     kRule +
                     " Texture Coordinates :\n"
                     "  uv[0] = (0.0000,0.0000)\n"
                     "  uv[1] = (0.5000,-0.2500)\n"
                     "  uv[2] = (1.0000,-0.5000)\n"
                     " Texture ID : (5)\n" +
                     kRule + "[1][Textured Transparant Quadrangle]\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" VertexColors :\n"
                     "  VertexColor[0] = (0,0,0,200)\n"
                     "  VertexColor[1] = (0,0,0,255)\n"
                     "  VertexColor[2] = (52,18,86,120)\n"
                     "  VertexColor[3] = (0,0,0,0)\n" +
                     kRule +
                     " Texture Coordinates :\n"
                     "  uv[0] = (1.0000,0.5000)\n"
                     "  uv[1] = (-1.0000,-0.0010)\n"
                     "  uv[2] = (0.0010,-0.0625)\n"
                     "  uv[3] = (-32.0000,31.9990)\n"
                     " Texture ID : (4098)\n" +
                     kRule + "[3][Gouraud Triangle]\n"),
            std::string::npos)
      << out;
  // The unlisted record still takes index 2, which is why the last triangle is numbered [3].
  EXPECT_EQ(out.find("\n[2]["), std::string::npos) << out;
  // Summary lines follow table order, Gouraud (entry 0) before Textured Depth Que (entry 7), with
  // every triangle line before any quadrangle line.
  const std::string tail = kRule + " File Summary :\n"
                                        " 1 Gouraud Triangles\n"
                                        " 1 Textured Depth Que Triangles\n"
                                        " 1 Textured Transparant Quadrangles\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(ZqdInfo, SummaryCountsEveryKindInTableOrder) {
  /* Every kind twice as a quadrangle and once as a triangle, written in
  ** reverse table order, after a record of a word outside the table. */
  std::vector<Rec> recs = {Plain(0x0C4B)};
  // Entries 26 down to 0 cover all 27 kinds. The expected summary is still in table order,
  // whatever the file order.
  for (int i = 26; i >= 0; i--) {
    recs.push_back(Plain((uint16_t)(kKinds[i].first + 1)));
    recs.push_back(Plain(kKinds[i].first));
    recs.push_back(Plain((uint16_t)(kKinds[i].first + 1)));
  }
  ts::TempDir dir;
  ts::WriteFile(dir / "all.ZQD", File(recs));
  int status = -1;
  std::string out = Info(dir, "all", &status);
  EXPECT_EQ(status, 0);
  std::string want = kRule + " File Summary :\n";
  for (auto &k : kKinds) want += std::string(" 1 ") + k.second + " Triangles\n";
  for (auto &k : kKinds) want += std::string(" 2 ") + k.second + " Quadrangles\n";
  EXPECT_EQ(out, want);

  /* No polygons at all: the heading alone. */
  ts::WriteFile(dir / "none.ZQD", File({}));
  out = Info(dir, "-v none", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, kRule + " File Summary :\n");
}

TEST(ZqdInfo, TruncatedFilesEndWithAnError) {
  const int32_t box[6] = {0, 0, 0, 1, 1, 1};
  // The header is 32 bytes (magic, count, six box words), so the cuts below fall in the count, in
  // the box, at its end, and inside records.
  Bytes whole = File({Plain(0x0E3B), Plain(0x163C)}, box);
  ts::TempDir dir;
  int status = -1;
  // Each prefix must end in the truncation message with status 1, even 5 bytes, because the magic
  // is already whole.
  for (size_t n : std::initializer_list<size_t>{5, 7, 8, 20, 31, 32, 33, 35, 60, 100, whole.size() - 1}) {
    ts::WriteFile(dir / "cut.ZQD", Bytes(whole.begin(), whole.begin() + n));
    std::string out = Info(dir, "-v cut", &status);
    EXPECT_EQ(status, 1) << n;
    const std::string last = "-Error: File cut.ZQD is truncated!\n";
    ASSERT_GE(out.size(), last.size()) << n;
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << n << out;
    // The truncation error returns before the summary is printed.
    EXPECT_EQ(out.find("File Summary"), std::string::npos) << n;
  }
  /* A count far beyond the records: stops at the end of the file. */
  ts::WriteFile(dir / "big.ZQD", File({Plain(0x0C3B)}, nullptr, 0xFFFFFFFF));
  std::string out = Info(dir, "big", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "-Error: File big.ZQD is truncated!\n");
}

TEST(ZqdInfo, UsageAndFileErrors) {
  ts::TempDir dir;
  // Every case below must exit with status 1.
  const std::string usage = " Usage: ZQDINFO [switches] <input filename>\n  [Switches] :\n\t-v     verbose\n";
  struct {
    const char *args;
    const char *out;
  } cases[] = {
      {"", usage.c_str()},
      {"-v", usage.c_str()},
      {"-x m", usage.c_str()},
      {"m -verbose", usage.c_str()},
      {"nothing", "-Error: File nothing.ZQD not found!\n"},
      {"fifo", "-Error: File fifo.ZQD not found!\n"},
      {"bad", "-Error: bad.ZQD = No valid ZQD file!\n"},
      {"ztx", "-Error: ztx.ZQD = No valid ZQD file!\n"},
      {"short", "-Error: short.ZQD = No valid ZQD file!\n"},
  };
  // m.ZQD exists, so "-x m" and "m -verbose" fail on the switch alone: only -v or -V is accepted.
  ts::WriteFile(dir / "m.ZQD", File({}));
  Bytes bad = File({});
  // A fourth byte that is neither 0x10 nor 0x11 is rejected as not a ZQD file.
  bad[3] = 0x12;
  ts::WriteFile(dir / "bad.ZQD", bad);
  ts::WriteFile(dir / "ztx.ZQD", Bytes{'Z', 'T', 'X', 0x10, 0, 0, 0, 0});
  // Three bytes fall short of the magic and count as not a ZQD file, not as truncated.
  ts::WriteFile(dir / "short.ZQD", Bytes{'Z', 'Q', 'D'});
  // The expected message has the fifo refused as not found rather than read.
  ASSERT_EQ(mkfifo((dir / "fifo.ZQD").c_str(), 0600), 0); /* never waited for */
  for (auto &c : cases) {
    int status = -1;
    EXPECT_EQ(Info(dir, c.args, &status), c.out) << c.args;
    EXPECT_EQ(status, 1) << c.args;
  }
}

/* Seeds of tools/assets/zqdinfo/fuzz/zqdinfo_fuzz.cpp: a model of every
** kind of record, with and without a bounding box, and two with a wrong
** count. */
TEST(FuzzSeeds, zqdinfo) {
  auto dir = ts::FuzzSeedDir("zqdinfo");
  // With no seed directory configured, the seeds are skipped instead of written.
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  std::vector<Rec> all;
  // Every kind as a triangle with texture 1, covering each combination of colour and uv words.
  for (const auto &k : kKinds) all.push_back(Plain(k.first, 1));
  const int32_t box[6] = {-4, -3, -2, 2, 3, 4};
  ts::WriteFile(dir / "all", File(all));
  ts::WriteFile(dir / "boxed", File({Plain(0x0C3B), Plain(0x0E3B, 2)}, box));
  // A count of 3 with one record exercises the truncation path.
  ts::WriteFile(dir / "short", File({Plain(0x0C3B)}, nullptr, 3));
  // A count of 1 with two records leaves the second record as unread trailing bytes.
  ts::WriteFile(dir / "long", File({Plain(0x063B), Plain(0x073B)}, box, 1));
}

}  // namespace

/* The summary on a standard output that cannot be written: status 1. */
TEST(ZqdInfo, StandardOutputThatCannotBeWrittenFailsTheRun) {
  // The path is single-quoted so the command line survives spaces in it.
  std::string prog = "'" + ts::BuiltProgram("tools/assets/zqdinfo/zqdinfo").string() + "'";
  // The setup writes m.ZQD holding one Gouraud triangle, so the run has a listing and a summary to
  // print.
  ts::CheckStdoutFailure({"zqdinfo -v", [](const std::filesystem::path &d) { ts::WriteFile(d / "m.ZQD", File({Plain(0x0C3B)})); },
                          prog + " -v m", ""});
}

}  // namespace zqdinfo_test
