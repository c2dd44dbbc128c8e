/*
** The box of an output that cannot be created ends with the reason, for
** every output of a build: the data file, its log and each generated
** file.  The causes: another user's link in a folder that is sticky and
** writable by everyone (to a file, or to none), a folder the writer may
** not write, a folder that does not exist, a folder at the output's name,
** a file where a folder of the path should be and a link that leads to
** itself (a cause other than a refusal after the same guess).  The builds run as an
** unprivileged user in a child process, the links given to a third id,
** so the kernel holds the writer to them under root in CI as well.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "sectorpack/datafile.h"
#include "sectorpack/gensource.h"
#include "spfixture.h"
#include "testsupport/asuser.h"
#include "testsupport/outputs.h"

namespace outputboxes_test {

namespace {

namespace fs = std::filesystem;

constexpr uid_t kPlanter = 4242;

/* The output kinds: the data file, its log, and the four generated
** files by their suffixes. */
enum class Kind { kData, kLog, kC, kS, kH, kI };

struct Case {
  const char *cause;
  Kind kind;
  const char *output;  /* the data file's name the build is given */
  std::string blocked; /* the output's own name, the one its box names */
  int reason;          /* 0 access refused, 1 missing folder, 2 a file in the way, 3 a link loop */
};

/* The folders, laid out by root: shared (1777), ro (0755, closed to the
** writer), rw (0777), mine (0700, the writer's, holding what the links
** name) and the file plain.bin; "none" never exists. */
const Case kCases[] = {
    {"another user's link to no file", Kind::kData, "shared/D1.DAT", "shared/D1.DAT", 0},
    {"another user's link to a file", Kind::kData, "shared/D2.DAT", "shared/D2.DAT", 0},
    {"a read-only folder", Kind::kData, "ro/D.DAT", "ro/D.DAT", 0},
    {"a missing folder", Kind::kData, "none/D.DAT", "none/D.DAT", 1},
    {"a folder at the name", Kind::kData, "rw/DD.DAT", "rw/DD.DAT", 0},
    {"a file in the way", Kind::kData, "plain.bin/D.DAT", "plain.bin/D.DAT", 2},
    {"a link to itself", Kind::kData, "rw/DL.DAT", "rw/DL.DAT", 3},

    {"another user's link to no file", Kind::kLog, "shared/L1.DAT", "shared/L1.DAT.log", 0},
    {"another user's link to a file", Kind::kLog, "shared/L2.DAT", "shared/L2.DAT.log", 0},
    /* ro/L.DAT is root's link to rw/L.DAT: the data file can be made. */
    {"a read-only folder", Kind::kLog, "ro/L.DAT", "ro/L.DAT.log", 0},
    /* The log's name is a link into a missing folder, or through a file. */
    {"a missing folder", Kind::kLog, "rw/LN.DAT", "rw/LN.DAT.log", 1},
    {"a folder at the name", Kind::kLog, "rw/LD.DAT", "rw/LD.DAT.log", 0},
    {"a file in the way", Kind::kLog, "rw/LF.DAT", "rw/LF.DAT.log", 2},
    {"a link to itself", Kind::kLog, "rw/LL.DAT", "rw/LL.DAT.log", 3},
};

const struct {
  Kind kind;
  const char *suffix;
} kGenerated[] = {{Kind::kC, "c"}, {Kind::kS, "s"}, {Kind::kH, "h"}, {Kind::kI, "i"}};

/* The generated files' cases, one per cause and suffix. */
std::vector<Case> GeneratedCases() {
  std::vector<Case> out;
  const struct {
    const char *cause, *output, *stem;
    int reason;
  } causes[] = {
      {"another user's link to no file", "shared/G1.DAT", "shared/G1-dat.", 0},
      {"another user's link to a file", "shared/G2.DAT", "shared/G2-dat.", 0},
      {"a read-only folder", "ro/G.DAT", "ro/G-dat.", 0},
      {"a missing folder", "none/G.DAT", "none/G-dat.", 1},
      {"a folder at the name", "rw/GD.DAT", "rw/GD-dat.", 0},
      {"a file in the way", "plain.bin/G.DAT", "plain.bin/G-dat.", 2},
      {"a link to itself", "rw/GL.DAT", "rw/GL-dat.", 3},
  };
  for (const auto &c : causes)
    for (const auto &g : kGenerated) out.push_back({c.cause, g.kind, c.output, c.stem + std::string(g.suffix), c.reason});
  return out;
}

class SpOutputBoxes : public sptest::AppFixture {
 protected:
  /* A link at `at` (relative) holding `to`, given to `uid`. */
  void Link(const std::string &at, const std::string &to, uid_t uid) {
    fs::create_symlink(to, tmp_ / at);
    ASSERT_EQ(lchown(Path(at).c_str(), uid, uid), 0) << at;
  }

  void Lay() {
    for (const char *d : {"shared", "ro", "rw", "mine"}) fs::create_directory(tmp_ / d);
    ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
    ASSERT_EQ(chmod(Path("ro").c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("rw").c_str(), 0777), 0);
    ts::WriteFile(tmp_ / "plain.bin", std::string("plain"));
    ts::WriteFile(tmp_ / "a.bin", std::string(100, 'a'));
    std::vector<std::string> kept = {"d2", "l2"};
    for (const auto &g : kGenerated) kept.push_back(std::string("g2.") + g.suffix);
    for (const std::string &k : kept) ts::WriteFile(tmp_ / "mine" / k, std::string("keep"));
    for (const auto &e : fs::directory_iterator(tmp_ / "mine"))
      ASSERT_EQ(chown(e.path().c_str(), ts::kUnprivilegedId, ts::kUnprivilegedId), 0);
    ASSERT_EQ(chown(Path("mine").c_str(), ts::kUnprivilegedId, ts::kUnprivilegedId), 0);
    ASSERT_EQ(chmod(Path("mine").c_str(), 0700), 0);
    const std::string mine = Path("mine") + "/";
    Link("shared/D1.DAT", mine + "d1", kPlanter);
    Link("shared/D2.DAT", mine + "d2", kPlanter);
    Link("shared/L1.DAT.log", mine + "l1", kPlanter);
    Link("shared/L2.DAT.log", mine + "l2", kPlanter);
    for (const auto &g : kGenerated) {
      Link(std::string("shared/G1-dat.") + g.suffix, mine + "g1." + g.suffix, kPlanter);
      Link(std::string("shared/G2-dat.") + g.suffix, mine + "g2." + g.suffix, kPlanter);
      fs::create_directories(tmp_ / "rw" / (std::string("GD-dat.") + g.suffix) / "inner");
      Link(std::string("rw/GL-dat.") + g.suffix, std::string("GL-dat.") + g.suffix, 0);
    }
    Link("ro/L.DAT", "../rw/L.DAT", 0);
    Link("rw/LN.DAT.log", "../none/x.log", 0);
    Link("rw/LF.DAT.log", Path("plain.bin/x.log"), 0);
    Link("rw/DL.DAT", "DL.DAT", 0);
    Link("rw/LL.DAT.log", "LL.DAT.log", 0);
    for (const char *d : {"rw/DD.DAT/inner", "rw/LD.DAT.log/inner"}) fs::create_directories(tmp_ / d);
    list_.AddEntry(Path("a.bin"), 0, 0, 100);
  }

  /* The box the case's output gets. */
  std::string WantedBox(const Case &c) const {
    const std::string name = Path(c.blocked);
    const std::string bad_path = "\n\nError: All or part of the path is invalid.";
    const std::string reasons[] = {
        "Error: The file could not be accessed.",
        "The folder for this file does not exist!" + bad_path,
        "Where the folder for this file should be, there is a file:\n\n" + Path("plain.bin") + bad_path,
        "Error: All or part of the path is invalid.",
    };
    const std::string &why = reasons[c.reason];
    /* A refusal or a loop keeps the guess at a file in use, the cause
    ** after it; the other causes name the path instead. */
    const bool guess = c.reason == 0 || c.reason == 3;
    switch (c.kind) {
      case Kind::kData:
        return guess ? "Error Creating Output File...\nExisting file may still in use!\n\n" + name + "\n\n" + why
                             : "Error Creating Output File...\n\n" + name + "\n\n" + why;
      case Kind::kLog:
        return "Error creating log file\n" + name + "\n\n" + why;
      default:
        return guess ? "Error creating output file\n" + name +
                                   "\n\nAn existing file with that name\nmay still be opened by another\napplication!\n\n" +
                                   why
                             : "Error creating output file\n" + name + "\n\n" + why;
    }
  }

  /* Runs the case as the writer; "" when its box is the wanted one. */
  std::string Check(const Case &c) {
    backend_.ClearBoxes();
    const std::string out = Path(c.output);
    int32_t result = 0;
    switch (c.kind) {
      case Kind::kData:
      case Kind::kLog: result = sp::WriteDataFile(list_, out, 2048, false, true); break;
      case Kind::kC: result = sp::WriteDirectorySource(list_, out, 2048, false); break;
      case Kind::kS: result = sp::WriteDirectorySource(list_, out, 2048, true); break;
      case Kind::kH: result = sp::WriteIncludeFile(list_, out, "", 2048, false, 14); break;
      case Kind::kI: result = sp::WriteIncludeFile(list_, out, "", 2048, true, 14); break;
    }
    std::vector<std::string> want = {WantedBox(c)};
    if (result == 0 && BoxTexts() == want) return "";
    return c.blocked + " (" + c.cause + "): result " + std::to_string(result) + ", boxes " +
           ::testing::PrintToString(BoxTexts()) + "\n";
  }

  sp::CFileList list_;
};

}  // namespace

TEST_F(SpOutputBoxes, EachOutputsBoxEndsWithTheReason) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
  if (!ts::OpenToUnprivileged(tmp_.path())) GTEST_SKIP() << "the test folder is closed to other users";
  ASSERT_NO_FATAL_FAILURE(Lay());
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  for (const Case &c : GeneratedCases()) cases.push_back(c);
  std::string failure;
  bool ran = ts::AsUnprivileged(
      [&] {
        std::string failed;
        for (const Case &c : cases) failed += Check(c);
        return failed;
      },
      &failure);
  if (!ran) GTEST_SKIP() << "no unprivileged user can be had here";
  EXPECT_EQ(failure, "");
  /* Nothing was written through a link, nor beside one. */
  for (const auto &e : fs::directory_iterator(tmp_ / "mine")) {
    std::vector<uint8_t> b = ts::ReadFile(e.path());
    EXPECT_EQ(std::string(b.begin(), b.end()), "keep") << e.path();
  }
  EXPECT_EQ(ts::EntryNames(tmp_ / "mine").size(), 6u);
  EXPECT_EQ(ts::EntryNames(tmp_ / "ro"), (std::vector<std::string>{"L.DAT"}));
  EXPECT_EQ(ts::EntryNames(tmp_ / "shared"),
            (std::vector<std::string>{"D1.DAT", "D2.DAT", "G1-dat.c", "G1-dat.h", "G1-dat.i", "G1-dat.s", "G2-dat.c",
                                      "G2-dat.h", "G2-dat.i", "G2-dat.s", "L1.DAT.log", "L2.DAT.log"}));
  EXPECT_FALSE(fs::exists(tmp_ / "none"));
}

}  // namespace outputboxes_test
