// The names a script gives `new File`: a mode that reads opens a regular
// file only, and writing never waits for a FIFO's reader.  A FIFO (or a
// link to one) that nobody writes, a device or a folder would hold a
// reader for ever or give it bytes without end; a FIFO that nobody reads
// would hold a writer.  Each answers nil at once, as a missing file does,
// while a regular file, and a FIFO that has a reader, still open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/child.h"
#include "testsupport/testsupport.h"
#include "velaexec_testutil.h"
#include "velarun_testutil.h"

namespace file_names_test {
namespace {

namespace fs = std::filesystem;

std::string NewFile(const std::string &name, const char *mode) {
  return "new File(\"" + name + "\", \"" + mode + "\")";
}

// Through vela_run, so a File that waited would show as a child that does
// not end within the bound rather than as a test that never returns.
TEST(FileNames, NoRegularFileAnswersNilAtOnce) {
  ts::TempDir dir;
  const std::string fifo = (dir / "fifo").string(), link = (dir / "link").string(), folder = (dir / "folder").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("fifo", link);
  fs::create_directory(folder);
  struct Case {
    std::string name;
    const char *mode;
  } cases[] = {
      {fifo, "r"},  {link, "r"},  {fifo, "rb"}, {fifo, "r+"},      {fifo, "w+"},   {fifo, "a+"},   {fifo, "w"},
      {link, "w"},  {fifo, "a"},  {link, "ab"}, {"/dev/null", "r"}, {folder, "r"}, {folder, "w"}, {folder, "a+"},
  };
  std::vector<std::string> argv = {velarun::Program().string()};
  std::string expected;
  for (const Case &c : cases) {
    argv.insert(argv.end(), {"-e", NewFile(c.name, c.mode)});
    expected += "--> nil\n";
  }
  ts::Child child(argv, {});
  ASSERT_TRUE(child.started());
  int status = -1;
  ASSERT_TRUE(child.Wait(&status)) << child.Output();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(velarun::Normalise(child.Output()), expected);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

class FileOpens : public ExecTest {};

TEST_F(FileOpens, ARegularFileAndAFifoWithAReader) {
  ts::TempDir dir;
  const std::string name = (dir / "a.txt").string(), link = (dir / "a-link").string(), fifo = (dir / "fifo").string();
  fs::create_symlink("a.txt", link);
  EXPECT_EQ(Value("f = " + NewFile(name, "w") + "; f.Display(\"ab\"); f.Close();"), "true");
  EXPECT_EQ(Value("f = " + NewFile(link, "a") + "; f.Display(\"c\"); f.Close();"), "true");
  EXPECT_EQ(Value("f = " + NewFile(link, "r") + "; c = f.GetC(); f.Close(); c;"), "97");
  EXPECT_EQ(Value("f = " + NewFile(name, "r+") + "; f.PutC(65); f.Close();"), "true");
  EXPECT_EQ(Value("f = " + NewFile((dir / "new.txt").string(), "w+") + "; f.Close();"), "true");
  auto bytes = ts::ReadFile(name);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Abc");
  EXPECT_TRUE(fs::is_regular_file(dir / "new.txt"));

  // the reader opens first (without waiting for a writer), so the File's
  // open for writing finds it
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Value("f = " + NewFile(fifo, "w") + "; f.Display(\"through\"); f.Close();"), "true");
  char buf[16] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "through");
  close(reader);
  EXPECT_EQ(TakeErr(), "");
}

}  // namespace
}  // namespace file_names_test
