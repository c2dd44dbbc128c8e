#include "../../ztx/tests/support/tooltest.h"
#include "../../ztx/tests/support/ztxbytes.h"
#include "assetcommon/tfnlist.h"
#include "tfn2ztx/tfn2ztx.h"
#include "testsupport/latereader.h"
#include "testsupport/soleoutput.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "testsupport/stdoutfail.h"

namespace tfn2ztx_test {

namespace fs = std::filesystem;

namespace {

/* The head of a list as the exporter writes it, with the given line end. */
std::string Head(const std::string &base, int texnum, const std::string &eol) {
  return "#\t" + eol + "#\tTRILOX TextureFileName ascii file" + eol + "#\tnotice" + eol + "#\t" + eol +
         "#\tData for : " + base + ".ZQD" + eol + "#\t" + eol + eol + "#zqd_file" + eol + "FILE=" + base + eol +
         "#tex_used" + eol + "TEXNUM=" + std::to_string(texnum) + eol + eol;
}

struct Inputs {
  zb::Material wall0 = zb::MakeMaterial(0x01, 16, 16, 2, 1);
  zb::Material wall1 = zb::MakeMaterial(0x0A, 8, 8, 1, 2);
  zb::Material sky = zb::MakeMaterial(0x03, 32, 8, 1, 3);
  void Write(const fs::path &dir) {
    ts::WriteFile(dir / "wall0.ZTX", zb::Build({wall0}));
    ts::WriteFile(dir / "wall1.ztx", zb::Build({wall1}));
    ts::WriteFile(dir / "sky.ZTX", zb::Build({sky}));
  }
};

/* Writes the inputs and scene.TFN, a list of two of them. */
void WriteScene(const fs::path &d) {
  Inputs().Write(d);
  ts::WriteFile(d / "scene.TFN", Head("scene", 2, "\n") + "1,wall0.ZTX\n2,sky.ZTX\n");
}

/* The built tfn2ztx, quoted for the shell. */
std::string Tfn2ztx() { return "'" + ts::BuiltProgram("tools/assets/tfn2ztx/tfn2ztx").string() + "'"; }

}  // namespace

/* The list names the output: a link of that name to standard output
** makes it the output, and every line goes to standard error. */
TEST(Tfn2Ztx, StandardOutputCarriesTheMergeAlone) {
  ts::CheckSoleOutput(
      {"tfn2ztx", WriteScene, "ln -s {OUT} scene.ZTX && " + Tfn2ztx() + " scene", " File      : scene.ZTX", "scene.ZTX"});
}

/* scene.ZTX a link to a FIFO whose reader comes a second late: waited
** for, and the reader gets the merge. */
TEST(Tfn2Ztx, AFifoReadLateGetsTheMerge) {
  ts::CheckLateReader({"tfn2ztx", WriteScene, "ln -s {OUT} scene.ZTX && " + Tfn2ztx() + " scene", "", "scene.ZTX"});
}

/* The list itself a FIFO: refused as a missing list, without waiting. */
TEST(Tfn2Ztx, AFifoListIsRefusedWithoutWaiting) {
  ts::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "scene.TFN").c_str(), 0600), 0);
  int status = -1;
  std::string out = tt::Run("tfn2ztx", dir.path(), "scene", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: File scene.TFN not found!\n");
}

TEST(Tfn2Ztx, JoinsTheListedFilesInListOrder) {
  for (const std::string eol : {"\n", "\r\n", "\r"}) {
    ts::TempDir dir;
    Inputs in;
    in.Write(dir.path());
    /* Comment and blank lines between entries; ids out of order do not
    ** change the order. */
    ts::WriteFile(dir / "scene.TFN", Head("scene", 3, eol) + "102,sky.ZTX" + eol + eol + "  # a comment" + eol +
                                         "   " + eol + "100,wall0.ZTX" + eol + "#" + eol + "101,wall1.ZTX" + eol);
    int status = -1;
    std::string out = tt::Run("tfn2ztx", dir.path(), "scene", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tt::AfterBanner(out),
              " File      : scene.ZTX\n Materials : 3\n Bitmaps   : 4\n Cluts     : 3\n" + tt::Rule());
    EXPECT_EQ(ts::ReadFile(dir / "scene.ZTX"), zb::Build({in.sky, in.wall0, in.wall1}));
    EXPECT_EQ(tt::Entries(dir.path()),
              (std::vector<std::string>{"scene.TFN", "scene.ZTX", "sky.ZTX", "wall0.ZTX", "wall1.ztx"}));
  }
}

TEST(Tfn2Ztx, MalformedListsAreIncorrect) {
  const char *lists[] = {
      "TEXNUM=1\nFILE=x\n0,sky.ZTX\n",        /* wrong order */
      "FILE=x\nTEXNUMS\n0,sky.ZTX\n",         /* second line wrong */
      "FILE=x\nTEXNUM=abc\n0,sky.ZTX\n",      /* no number */
      "FILE=x\nTEXNUM=-1\n",                  /* negative count */
      "FILE=\nTEXNUM=1\n0,sky.ZTX\n",         /* no output name */
      "FILE=x\nTEXNUM=3\n0,sky.ZTX\n1,wall0.ZTX\n", /* shorter than TEXNUM */
      "FILE=x\nTEXNUM=1\nsky.ZTX\n",          /* texture line without number */
      "FILE=x\nTEXNUM=1\n0,\n",               /* texture line without name */
      "FILE=x\nTEXNUM=99999999999999999999\n0,sky.ZTX\n", /* count beyond 64 bits */
      "",                                     /* empty */
  };
  for (const char *list : lists) {
    ts::TempDir dir;
    Inputs in;
    in.Write(dir.path());
    ts::WriteFile(dir / "l.TFN", std::string(list));
    int status = -1;
    std::string out = tt::Run("tfn2ztx", dir.path(), "l.tfn", &status);
    EXPECT_EQ(status, 1) << list;
    EXPECT_EQ(tt::AfterBanner(out), "-Error : Incorrect TFN file!\n") << list;
    EXPECT_FALSE(fs::exists(dir / "x.ZTX")) << list;
  }
}

TEST(Tfn2Ztx, CountsAContainerCannotHoldAreIncorrect) {
  /* Every one of the lines is there and names a file that opens: only
  ** the count, one more than a container records, is refused. */
  ts::TempDir dir;
  Inputs in;
  in.Write(dir.path());
  const long n = kTfnTexturesMax + 1;
  std::string list = "FILE=x\nTEXNUM=" + std::to_string(n) + "\n";
  for (long i = 0; i < n; i++) list += "0,sky.ZTX\n";
  ts::WriteFile(dir / "l.TFN", list);
  int status = -1;
  std::string out = tt::Run("tfn2ztx", dir.path(), "l", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error : Incorrect TFN file!\n");
  EXPECT_FALSE(fs::exists(dir / "x.ZTX"));
}

TEST(Tfn2Ztx, LongLinesAreReadWholeOrRefused) {
  /* Lines of up to kTfnLineMax characters are read whole, at any place
  ** in the list; a longer comment is skipped; any other longer line is
  ** refused by its number (CR LF counted as one line end), nothing is
  ** written. */
  const size_t max = kTfnLineMax;
  const std::string longComment = "  #" + std::string(max + 500, 'c');
  const std::string fits = std::string(max - 2, 'n');  /* "1," + name = max */
  struct {
    std::string file, texture, eol;
    int status;
    std::string message;
  } cases[] = {
      {"long", fits, "\n", 1, "-Error: File " + fits + " (id:1) not found!\n"},
      {"long", fits + "n", "\n", 1, "-Error : Line 6 of l.TFN is longer than 4095 characters!\n"},
      {"long", fits + "n", "\r\n", 1, "-Error : Line 6 of l.TFN is longer than 4095 characters!\n"},
      {"long", "   " + std::string(max, ' ') + "x", "\n", 1,
       "-Error : Line 6 of l.TFN is longer than 4095 characters!\n"},
      {std::string(max - 5, 'f'), "wall0.ZTX", "\n", 1, "-Error: File " + std::string(max - 5, 'f') + ".ZTX not found!\n"},
      {std::string(max - 4, 'f'), "wall0.ZTX", "\n", 1, "-Error : Line 2 of l.TFN is longer than 4095 characters!\n"},
  };
  for (auto &c : cases) {
    ts::TempDir dir;
    Inputs in;
    in.Write(dir.path());
    const std::string &e = c.eol;
    ts::WriteFile(dir / "l.TFN", longComment + e + "FILE=" + c.file + e + "TEXNUM=2" + e + longComment + e +
                                     "0,sky.ZTX" + e + "1," + c.texture + e);
    int status = -1;
    std::string out = tt::Run("tfn2ztx", dir.path(), "l", &status);
    EXPECT_EQ(status, c.status) << c.texture.size() << " " << c.file.size();
    EXPECT_EQ(tt::AfterBanner(out), c.message) << c.texture.size() << " " << c.file.size();
    EXPECT_EQ(tt::Entries(dir.path()), (std::vector<std::string>{"l.TFN", "sky.ZTX", "wall0.ZTX", "wall1.ztx"}));
  }
}

TEST(Tfn2Ztx, TextureLinesReadTheFirstWordAfterAnyNumber) {
  /* The name ends at white space as "%d,%s" reads it, so lists written
  ** so far read as they did; the number is not used and may take 64
  ** bits, as the exporter's start ID plus slot does. */
  ts::TempDir dir;
  Inputs in;
  in.Write(dir.path());
  ts::WriteFile(dir / "n.TFN", std::string("FILE=out\nTEXNUM=3\n2147483648, \tsky.ZTX  extra words\n"
                                           "-2147483649,wall0.ZTX\f\n9223372036854775807,wall1.ZTX\n"));
  int status = -1;
  std::string out = tt::Run("tfn2ztx", dir.path(), "n", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(ts::ReadFile(dir / "out.ZTX"), zb::Build({in.sky, in.wall0, in.wall1}));

  ts::WriteFile(dir / "n.TFN", std::string("FILE=out2\nTEXNUM=1\n9223372036854775808,sky.ZTX\n"));
  out = tt::Run("tfn2ztx", dir.path(), "n", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error : Incorrect TFN file!\n");
  EXPECT_FALSE(fs::exists(dir / "out2.ZTX"));
}

TEST(Tfn2Ztx, TheEntryIsTheProgram) {
  ts::TempDir dir;
  ts::InDir cd(dir.path());
  Inputs in;
  in.Write(dir.path());
  ts::WriteFile(dir / "s.TFN", std::string("FILE=both\nTEXNUM=2\n0,sky.ZTX\n1,wall1.ZTX\n"));
  ts::MainResult r = ts::CallMain("tfn2ztx", {"s"}, tfnMain);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(tt::AfterBanner(r.out),
            " File      : both.ZTX\n Materials : 2\n Bitmaps   : 2\n Cluts     : 1\n" + tt::Rule());
  EXPECT_EQ(ts::ReadFile(dir / "both.ZTX"), zb::Build({in.sky, in.wall1}));
}

TEST(Tfn2Ztx, InputErrorsWriteNothing) {
  ts::TempDir dir;
  Inputs in;
  in.Write(dir.path());
  ts::WriteFile(dir / "two.ZTX", zb::Build({in.sky, in.wall1}));
  int status = -1;
  ts::WriteFile(dir / "a.TFN", std::string("FILE=out\nTEXNUM=2\n0,sky.ZTX\n1,two.ZTX\n"));
  std::string out = tt::Run("tfn2ztx", dir.path(), "a", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: File two.ZTX (id:1) has 2 materials!\n");
  ts::WriteFile(dir / "a.TFN", std::string("FILE=out\nTEXNUM=2\n0,missing.ZTX\n1,sky.ZTX\n"));
  out = tt::Run("tfn2ztx", dir.path(), "a", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: File missing.ZTX (id:0) not found!\n");
  ts::WriteFile(dir / "a.TFN", std::string("FILE=out\nTEXNUM=1\n0,a.TFN\n"));
  out = tt::Run("tfn2ztx", dir.path(), "a", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: Invalid ZTX file! (a.TFN,0)\n");
  EXPECT_FALSE(fs::exists(dir / "out.ZTX"));

  out = tt::Run("tfn2ztx", dir.path(), "nolist", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: File nolist.TFN not found!\n");
  out = tt::Run("tfn2ztx", dir.path(), "", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), " Usage: TFN2ZTX <input filename>\n\n");
  ts::WriteFile(dir / "b.TFN", std::string("FILE=no/such/dir/out\nTEXNUM=1\n0,sky.ZTX\n"));
  out = tt::Run("tfn2ztx", dir.path(), "b", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: File no/such/dir/out.ZTX not found!\n");
}

TEST(Tfn2Ztx, OutputEqualToAnInputAndAnEmptyList) {
  ts::TempDir dir;
  Inputs in;
  in.Write(dir.path());
  ts::WriteFile(dir / "s.TFN", std::string("FILE=sky\nTEXNUM=2\n0,sky.ZTX\n1,wall0.ZTX\n"));
  int status = -1;
  /* The merged output would replace a texture it was made from: refused,
  ** the texture unchanged. */
  std::vector<uint8_t> sky = ts::ReadFile(dir / "sky.ZTX");
  std::string refused = tt::Run("tfn2ztx", dir.path(), "s", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(refused), "-Error: Output file sky.ZTX is one of the input files!\n");
  EXPECT_EQ(ts::ReadFile(dir / "sky.ZTX"), sky);

  ts::WriteFile(dir / "e.TFN", std::string("FILE=empty\nTEXNUM=0\n"));
  std::string out = tt::Run("tfn2ztx", dir.path(), "e", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find(" Materials : 0\n"), std::string::npos);
  EXPECT_EQ(ts::ReadFile(dir / "empty.ZTX"),
            (std::vector<uint8_t>{'Z', 'T', 'X', 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Tfn2Ztx, LevelsWithoutRecordsAreRefused) {
  /* One bitmap and one CLUT counted for a material of three levels: the
  ** second and third levels would name the output's header. */
  ts::TempDir dir;
  Inputs in;
  in.Write(dir.path());
  ts::WriteFile(dir / "short.ZTX", zb::Build({zb::MakeMaterial(0x01, 16, 16, 3, 4)}, 1, 1));
  ts::WriteFile(dir / "a.TFN", std::string("FILE=out\nTEXNUM=2\n0,sky.ZTX\n1,short.ZTX\n"));
  int status = -1;
  std::string out = tt::Run("tfn2ztx", dir.path(), "a", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tt::AfterBanner(out), "-Error: File short.ZTX (id:1) has levels without bitmap or clut records!\n");
  EXPECT_FALSE(fs::exists(dir / "out.ZTX"));
}

/* Seeds of tools/assets/tfn2ztx/fuzz/tfn2ztx_fuzz.cpp: lists naming the
** target's fixed containers (wall0.ZTX, wall1.ztx, sky.ZTX), with each
** line end, and a few malformed ones. */
TEST(FuzzSeeds, tfn2ztx) {
  auto dir = ts::FuzzSeedDir("tfn2ztx");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  int i = 0;
  for (const std::string eol : {"\n", "\r\n", "\r"})
    ts::WriteFile(dir / ("list" + std::to_string(i++)), Head("scene", 3, eol) + "102,sky.ZTX" + eol + eol +
                                                           "  # a comment" + eol + "100,wall0.ZTX" + eol +
                                                           "101,wall1.ztx" + eol);
  ts::WriteFile(dir / "one", Head("scene", 1, "\n") + "7,sky.ZTX\n");
  ts::WriteFile(dir / "missing", Head("scene", 2, "\n") + "1,sky.ZTX\n2,none.ZTX\n");
  ts::WriteFile(dir / "order", std::string("TEXNUM=1\nFILE=x\n0,sky.ZTX\n"));
  ts::WriteFile(dir / "count", Head("scene", 5, "\n") + "1,sky.ZTX\n");
}

/* The banner and the list on a standard output that cannot be written:
** status 1. */
TEST(Tfn2Ztx, StandardOutputThatCannotBeWrittenFailsTheRun) {
  ts::CheckStdoutFailure({"tfn2ztx", WriteScene, Tfn2ztx() + " scene", "scene.ZTX"});
}

}  // namespace tfn2ztx_test
