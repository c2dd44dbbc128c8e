/*
** discmint end to end, in-process in a temporary folder; the overwrite
** answer comes from a file, never a terminal.
*/
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "discimage/images.h"
#include "discmint/mint.h"
#include "testsupport/latereader.h"
#include "testsupport/privatedev.h"
#include "testsupport/soleoutput.h"
#include "testsupport/testsupport.h"
#include "testsupport/stdoutfail.h"

namespace mint_test {

namespace {

namespace fs = std::filesystem;

using Result = ts::MainResult;
using ts::InDir;



Result mint(const std::vector<std::string> &args, const std::vector<std::string> *lines = nullptr,
           const std::string &answer = "") {
  ts::InputStream in(answer);
  return ts::CallMain("discmint", args, [&](int argc, char **argv) {
    return lines ? mintRun(argc, argv, in.fp(), *lines) : mintMain(argc, argv, in.fp());
  });
}

uint32_t be32(const std::vector<uint8_t> &b, size_t at) { return ts::Be32At(b, at); }

std::string nameAt(const std::vector<uint8_t> &b, size_t at) {
  return std::string((const char *)&b.at(at), strnlen((const char *)&b.at(at), 16));
}

struct DiscmintTest : ::testing::Test {
  ts::TempDir dir;
  InDir in{dir.path()};
};

TEST_F(DiscmintTest, NoArgumentTakesCdAppCof) {
  ts::WriteFile(dir / "cd_app.cof", std::vector<uint8_t>(21, 0x42));
  Result r = mint({});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> img = ts::ReadFile(dir / "TAVO.CD");
  uint32_t boot = ((uint32_t)bootLoaderImageSize + 3) / 4 * 4;
  uint32_t app = 256 + boot;
  EXPECT_EQ(nameAt(img, 0), "TAVOROM-DISK");
  EXPECT_EQ(be32(img, 16), 8u);
  EXPECT_EQ(be32(img, 20), 2u);
  EXPECT_EQ(nameAt(img, 32), "tavo.run");
  EXPECT_EQ(be32(img, 48), 256u);
  EXPECT_EQ(be32(img, 52), boot);
  EXPECT_EQ(be32(img, 56), 2u);
  EXPECT_EQ(nameAt(img, 64), "cd_app.cof");
  EXPECT_EQ(be32(img, 80), app);
  EXPECT_EQ(be32(img, 84), 24u);
  ASSERT_EQ(img.size(), app + 24);
  EXPECT_EQ(memcmp(&img[256], bootLoaderImage, bootLoaderImageSize), 0);
  EXPECT_EQ(img[app + 20], 0x42);
  EXPECT_EQ(img[app + 21], 0xFF);
  char expect[200];
  snprintf(expect, sizeof expect,
           "\nThis is discmint v1.08\n\nTAVO.CD size %u\n -- Loading ./cd_app.cof\n      Start 0x%x\n      21 read\n\n",
           app + 24, app);
  EXPECT_EQ(r.out, expect);
}

TEST_F(DiscmintTest, FilenameReplacesTheLastPath) {
  ts::WriteFile(dir / "prog.cof", std::vector<uint8_t>(8, 0x17));
  Result r = mint({"prog.cof"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> img = ts::ReadFile(dir / "TAVO.CD");
  EXPECT_EQ(be32(img, 84), 8u);
  EXPECT_EQ(img.back(), 0x17);
  EXPECT_NE(r.out.find(" -- Loading prog.cof\n"), std::string::npos);
}

TEST_F(DiscmintTest, TwoArgumentsPrintTheUsage) {
  Result r = mint({"a", "b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "discmint version 1.08\nUsage: discmint FILENAME\nThe output is TAVO.CD\n\n");
  EXPECT_FALSE(fs::exists(dir / "TAVO.CD"));
}

TEST_F(DiscmintTest, MissingProgramAndErrorsAreShownWithoutVerbose) {
  Result r = mint({});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Couldn't open ./cd_app.cof\n"), std::string::npos) << r.out;
  std::vector<std::string> bad = {"[global]", "Colour=red"};
  r = mint({}, &bad);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Unkown Option: 'Colour=red'\n"), std::string::npos);
  std::vector<std::string> none = {"[global]"};
  r = mint({}, &none);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "No directory entries given\n");
  /* discmint's own default of MaxEntries is 5: six entries keep four. */
  ts::WriteFile(dir / "x", std::string("x"));
  std::vector<std::string> many = {"[a]", "Path=x", "[b]", "Path=x", "[c]", "Path=x",
                                   "[d]", "Path=x", "[e]", "Path=x", "[f]", "Path=x"};
  r = mint({}, &many);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> img = ts::ReadFile(dir / "TAVO.CD");
  EXPECT_EQ(be32(img, 16), 5u);
  EXPECT_EQ(be32(img, 20), 4u);
  EXPECT_NE(r.out.find("WARNING: entry 'e' left out"), std::string::npos);
  /* The first entry always receives the boot loader. */
  EXPECT_EQ(memcmp(&img[160], bootLoaderImage, 4), 0);
}

TEST_F(DiscmintTest, AnswerNoWritesNothing) {
  ts::WriteFile(dir / "cd_app.cof", std::string("app"));
  ts::WriteFile(dir / "TAVO.CD", std::string("keep"));
  Result r = mint({}, nullptr, "n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nWARNING:  TAVO.CD already exists. Overwrite? (y/n) "), std::string::npos);
  EXPECT_EQ(ts::ReadFile(dir / "TAVO.CD"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  r = mint({}, nullptr, "y");
  EXPECT_EQ(r.status, 0);
  EXPECT_GT(fs::file_size(dir / "TAVO.CD"), 256u);
}

/* A failed write removes neither the link named as the output nor what it
** points at; a FIFO as the program is refused without waiting for a
** writer. */
TEST_F(DiscmintTest, HostileOutputAndDataFiles) {
  ts::WriteFile(dir / "cd_app.cof", std::string("app"));
  fs::create_symlink("/dev/full", dir / "TAVO.CD");
  /* A device of the system's own: only a /dev of the test's own may be at
  ** stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    Result r = mint({}, nullptr, "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failed to write output file 'TAVO.CD'\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "TAVO.CD"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  });
  /* The rest needs no private /dev: it goes on either way. */
  if (!isolated) fprintf(stderr, "the /dev/full case: %s\n", ts::kNoPrivateDev);
  fs::remove(dir / "TAVO.CD");
  fs::remove(dir / "cd_app.cof");
  ASSERT_EQ(mkfifo((dir / "cd_app.cof").c_str(), 0600), 0);
  Result r = mint({});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Couldn't open ./cd_app.cof\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "TAVO.CD"));
}

/* Seeds of tools/discmint/fuzz/discmint_fuzz.cpp: configurations one line
** per line, naming the files the target makes (ten.bin, app.cof). */
/* The program is an input: TAVO.CD may be none of its names, refused
** before the question. */
TEST_F(DiscmintTest, AnOutputThatIsTheProgramIsRefusedBeforeTheQuestion) {
  std::vector<uint8_t> program(100, 0x33);
  ts::WriteFile(dir / "prog.cof", program);
  fs::create_symlink("prog.cof", dir / "hop1");
  fs::create_symlink("hop1", dir / "hop2");
  struct Case {
    const char *what, *arg;
    std::function<void()> make; /* gives TAVO.CD its name for the program */
  };
  const Case cases[] = {
      {"the program named TAVO.CD", "TAVO.CD", [&] { fs::copy_file(dir / "prog.cof", dir / "TAVO.CD"); }},
      {"another spelling", "./TAVO.CD", [&] { fs::copy_file(dir / "prog.cof", dir / "TAVO.CD"); }},
      {"TAVO.CD a link to a link to it", "prog.cof", [&] { fs::create_symlink("hop2", dir / "TAVO.CD"); }},
      {"the program a link to TAVO.CD", "hop2",
       [&] {
         fs::rename(dir / "prog.cof", dir / "TAVO.CD");
         fs::create_symlink("TAVO.CD", dir / "prog.cof");
       }},
      {"a hard link", "prog.cof", [&] { fs::create_hard_link(dir / "prog.cof", dir / "TAVO.CD"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    Result r = mint({c.arg}, nullptr, "y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "output file TAVO.CD is one of the inputs; nothing written\n");
    EXPECT_EQ(r.out.find("Overwrite?"), std::string::npos) << r.out;
    EXPECT_EQ(ts::ReadFile(dir / "TAVO.CD"), program);
    /* Back to the program alone under its own name. */
    fs::remove(dir / "prog.cof");
    fs::rename(dir / "TAVO.CD", dir / "prog.cof");
    if (fs::is_symlink(dir / "prog.cof")) fs::remove(dir / "prog.cof");
    if (!fs::exists(dir / "prog.cof")) ts::WriteFile(dir / "prog.cof", program);
  }
}

/* TAVO.CD a link to standard output: the messages and the question go to
** standard error. */
TEST_F(DiscmintTest, StandardOutputCarriesTheImageAlone) {
  std::string prog = "'" + ts::BuiltProgram("tools/discmint/discmint").string() + "'";
  ts::CheckSoleOutput({"discmint",
                       [](const fs::path &d) { ts::WriteFile(d / "prog.cof", std::string(300, 'p')); },
                       "ln -s {OUT} TAVO.CD && " + prog + " prog.cof </dev/null", "\nThis is discmint v", "TAVO.CD"});
}

/* TAVO.CD a link to a FIFO whose reader comes a second late: waited
** for, and the reader gets the image. */
TEST_F(DiscmintTest, AFifoReadLateGetsTheImage) {
  std::string prog = "'" + ts::BuiltProgram("tools/discmint/discmint").string() + "'";
  ts::CheckLateReader({"discmint", [](const fs::path &d) { ts::WriteFile(d / "prog.cof", std::string(300, 'p')); },
                       "ln -s {OUT} TAVO.CD && " + prog + " prog.cof </dev/null", "", "TAVO.CD"});
}

/* TAVO.CD a link to standard output or to a device: written in place with
** no question, so an empty standard input still gives the image.  An
** existing regular file is still asked about (AnswerNoWritesNothing). */
TEST_F(DiscmintTest, AnOutputWrittenInPlaceIsNotAsked) {
  ts::WriteFile(dir / "prog.cof", std::string(300, 'p'));
  std::string prog = "'" + ts::BuiltProgram("tools/discmint/discmint").string() + "'";
  int status = -1;
  std::string said = ts::RunCommand(prog + " prog.cof </dev/null", &status);
  ASSERT_EQ(status, 0) << said;
  const std::vector<uint8_t> image = ts::ReadFile(dir / "TAVO.CD");
  /* Names the system's own files: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (const char *target : {"/dev/stdout", "/dev/null"}) {
      SCOPED_TRACE(target);
      fs::remove(dir / "TAVO.CD");
      fs::create_symlink(target, dir / "TAVO.CD");
      ts::WriteFile(dir / "got.cd", std::string("old"));
      said = ts::RunCommand("{ " + prog + " prog.cof </dev/null >got.cd; }", &status);
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(said.find("Overwrite?"), std::string::npos) << said;
      if (std::string(target) == "/dev/stdout") {
        EXPECT_TRUE(ts::ReadFile(dir / "got.cd") == image);
      }
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

TEST(FuzzSeeds, discmint) {
  auto dir = ts::FuzzSeedDir("discmint");
  if (dir.empty()) GTEST_SKIP() << "KIT_FUZZ_SEED_DIR is unset";
  const std::vector<std::string> configs[] = {
      mintConfig,
      {"[global]", "MaxEntries=4", "Padding=16", "[tavo.run]", "Path=TavoRunArray", "[a]", "Path=app.cof",
       "ExtraSize=1KB", "[b]", "Path=ten.bin", "Location=0x800"},
      {"[global]", "IncludeBIOS=1", "MaxEntries=3", "[tavo.run]", "Path=TavoRunArray", "[cd_app.cof]"},
      {"[global]", "MaxEntries=9", "[x]", "Path="},
  };
  int i = 0;
  for (const auto &lines : configs) {
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    ts::WriteFile(dir / ("config" + std::to_string(i++)), text);
  }
}

}  // namespace

/* The messages on a standard output that cannot be written: status 1. */
TEST_F(DiscmintTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + ts::BuiltProgram("tools/discmint/discmint").string() + "'";
  ts::CheckStdoutFailure({"discmint", [](const fs::path &d) { ts::WriteFile(d / "prog.cof", std::string(300, 'p')); },
                          prog + " prog.cof </dev/null", "TAVO.CD"});
}

}  // namespace mint_test
