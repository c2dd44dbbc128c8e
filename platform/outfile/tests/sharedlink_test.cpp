/*
** Links in a shared folder: in a folder that is sticky and writable by
** everyone, a link is followed by an output only when it is the writer's
** or the folder's owner's, whatever fs.protected_symlinks says; another
** user's link is refused before anything is written, and the identity
** keys agree.  The writer is an unprivileged user in a child process, the
** links are given to ids of the test's choosing, so the case holds the
** same under root in CI.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outfile/ofkey.h"
#include "outfile/outfile.h"
#include "testsupport/asuser.h"
#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"

namespace sharedlink_test {

namespace fs = std::filesystem;

namespace {

/* The writer is ts::kUnprivilegedId; the folders' owner is root; the
** planter is neither. */
constexpr uid_t kWriter = ts::kUnprivilegedId;
constexpr uid_t kPlanter = 4242;
constexpr uid_t kRoot = 0;

/* What `p` holds, or "(none)" when it cannot be read. */
std::string Held(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "(none)";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/* A link at `at` holding `text`, owned by `uid` (group alike). */
void Plant(const fs::path &at, const std::string &text, uid_t uid) {
  fs::create_symlink(text, at);
  ASSERT_EQ(lchown(at.c_str(), uid, uid), 0) << at << ": " << strerror(errno);
}

struct Case {
  const char *name;   /* the output, relative to the test's folder */
  const char *target; /* where its chain ends, relative alike */
  bool existing;      /* the target exists before the write */
  bool refused;       /* a link on the way is another user's in a shared folder */
};

/* The folders: shared (1777), open (0777, not sticky), closed (1775,
** sticky but not writable by others), all root's; mine (0700) the
** writer's own, holding the targets. */
const Case kCases[] = {
    {"shared/to-existing", "mine/a", true, true},
    {"shared/to-missing", "mine/b", false, true},
    {"shared/writers-own", "mine/c", true, false},
    {"shared/writers-own-missing", "mine/c2", false, false},
    {"shared/folder-owners", "mine/d", true, false},
    {"open/planted", "mine/e", true, false},
    {"closed/planted", "mine/f", false, false},
    /* The writer's own link, in his own folder, to the planter's in the
    ** shared folder: refused at the second link. */
    {"mine/start", "mine/g", true, true},
    /* A planted link among the folders of the name itself. */
    {"shared/dir/h", "mine/h", true, true},
    {"shared/dir/i", "mine/i", false, true},
    /* Reached by ".." from a folder that is not shared: judged in the
    ** shared folder it stands in. */
    {"shared/sub/../dir/j", "mine/j", true, true},
};

/* Lays out the folders and links of kCases under `dir` as root. */
void Lay(const fs::path &dir) {
  fs::create_directory(dir / "shared");
  fs::create_directory(dir / "open");
  fs::create_directory(dir / "closed");
  fs::create_directory(dir / "mine");
  fs::create_directory(dir / "shared/sub");
  chmod((dir / "shared").c_str(), 01777);
  chmod((dir / "open").c_str(), 0777);
  chmod((dir / "closed").c_str(), 01775);
  for (const Case &c : kCases)
    if (c.existing) ts::WriteFile(dir / c.target, std::string("keep"));
  std::string mine = (dir / "mine").string();
  Plant(dir / "shared/to-existing", mine + "/a", kPlanter);
  Plant(dir / "shared/to-missing", mine + "/b", kPlanter);
  Plant(dir / "shared/writers-own", mine + "/c", kWriter);
  Plant(dir / "shared/writers-own-missing", mine + "/c2", kWriter);
  Plant(dir / "shared/folder-owners", mine + "/d", kRoot);
  Plant(dir / "open/planted", mine + "/e", kPlanter);
  Plant(dir / "closed/planted", mine + "/f", kPlanter);
  Plant(dir / "shared/g", mine + "/g", kPlanter);
  Plant(dir / "mine/start", "../shared/g", kWriter);
  Plant(dir / "shared/dir", mine, kPlanter);
  for (const auto &e : fs::recursive_directory_iterator(dir / "mine"))
    lchown(e.path().c_str(), kWriter, kWriter);
  chown((dir / "mine").c_str(), kWriter, kWriter);
  chmod((dir / "mine").c_str(), 0700);
}

/* What every link under `dir` holds, by name: the planter's links must
** come out of a run as they went in. */
std::string Links(const fs::path &dir) {
  std::string all;
  for (const auto &e : fs::recursive_directory_iterator(dir, fs::directory_options::none)) {
    if (!e.is_symlink()) continue;
    struct stat st;
    lstat(e.path().c_str(), &st);
    all += e.path().string() + " -> " + fs::read_symlink(e.path()).string() + " " + std::to_string(st.st_uid) + "\n";
  }
  return all;
}

/* One case as the writer; "" when every check held. */
std::string Check(const fs::path &dir, const Case &c) {
  std::string name = (dir / c.name).string(), target = (dir / c.target).string();
  std::string failed;
  auto fail = [&](const std::string &what) { failed += std::string(c.name) + ": " + what + "\n"; };
  std::string links = Links(dir);
  std::vector<std::string> before = ts::EntryNames(dir / "mine");
  std::string held = Held(target);
  of_Key key, targetKey;
  bool keyed = of_KeyOf(name.c_str(), &key);
  int keyErr = errno;
  bool targetKeyed = of_KeyOf(target.c_str(), &targetKey);
  int replaceErr = -1;
  bool replaces = of_Replaces(name.c_str(), &replaceErr);
  /* A refused name goes nowhere: no second name of its target. */
  bool same = of_SameOutput(name.c_str(), target.c_str()), reaches = of_Reaches(name.c_str());
  of_File f;
  int err = 0;
  bool opened = of_Open(&f, name.c_str(), &err);
  bool written = opened && fputs("new", f.fp) >= 0 && of_Commit(&f, &err);
  if (c.refused) {
    if (opened) fail("opened");
    else if (err != EACCES) fail(std::string("refused with ") + strerror(err));
    /* A key only tells files apart: an existing target may be keyed as
    ** stat reaches it (as the kernel's setting lets it follow), never as
    ** anything else; a missing one has none. */
    if (keyed && !(c.existing && targetKeyed && key == targetKey)) fail("has a key not its target's");
    if (!keyed && keyErr != EACCES) fail(std::string("has no key for ") + strerror(keyErr));
    if (replaces || replaceErr != 0) fail("replaces a file");
    if (same || reaches) fail("taken for its target's output");
    if (Held(target) != held) fail("the target holds " + Held(target));
    if (ts::EntryNames(dir / "mine") != before) fail("the target's folder changed");
  } else {
    if (!written) fail(std::string("not written: ") + strerror(err));
    if (Held(target) != "new") fail("the target holds " + Held(target));
    if (!keyed || !targetKeyed || !(key == targetKey)) fail("its key is not its target's");
    if (replaces != c.existing) fail("of_Replaces is wrong");
    if (!same || !reaches) fail("not taken for its target's output");
  }
  if (Links(dir) != links) fail("the links changed");
  if (ts::EntryNames(dir / "shared") != std::vector<std::string>{"dir", "folder-owners", "g", "sub", "to-existing",
                                                                "to-missing", "writers-own", "writers-own-missing"})
    fail("the shared folder changed");
  return failed;
}

}  // namespace

/* Each case of kCases, written by the unprivileged writer. */
TEST(OutFileSharedLinks, AnotherUsersLinkInASharedFolderIsNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
  ts::TempDir dir;
  if (!ts::OpenToUnprivileged(dir.path())) GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
  Lay(dir.path());
  std::string failure;
  bool dropped = ts::AsUnprivileged(
      [&]() -> std::string {
        std::string all;
        for (const Case &c : kCases) all += Check(dir.path(), c);
        return all;
      },
      &failure);
  if (!dropped) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
}

/* A bare name is looked up in the working folder: the planter's link
** there to a missing end has no key, one to an existing file at most its
** target's, the writer's own has its target's, and a plain file its own,
** as with the whole path. */
TEST(OutFileSharedLinks, BareNamesInASharedFolderAreKeyedByTheSameRule) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give links to other users";
  ts::TempDir dir;
  if (!ts::OpenToUnprivileged(dir.path())) GTEST_SKIP() << "the temporary folder is out of the unprivileged user's reach";
  Lay(dir.path());
  ts::WriteFile(dir / "shared/plain", std::string("p"));
  std::string failure;
  bool dropped = ts::AsUnprivileged(
      [&]() -> std::string {
        std::string failed;
        of_Key key, want;
        if (chdir((dir / "shared").c_str()) != 0) return "cannot enter the shared folder";
        if (of_KeyOf("to-existing", &key) && (!of_KeyOf((dir / "mine/a").c_str(), &want) || !(key == want)))
          failed += "to-existing has a key not its target's\n";
        if (of_KeyOf("to-missing", &key) || errno != EACCES) failed += "to-missing has a key\n";
        if (!of_KeyOf("writers-own", &key) || !of_KeyOf((dir / "mine/c").c_str(), &want) || !(key == want))
          failed += "writers-own is not its target\n";
        if (!of_KeyOf("plain", &key) || !of_KeyOf((dir / "shared/plain").c_str(), &want) || !(key == want))
          failed += "plain is not itself\n";
        return failed;
      },
      &failure);
  if (!dropped) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(failure, "");
}

}  // namespace sharedlink_test
