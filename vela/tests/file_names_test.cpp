// The names a script gives `new File`: a mode that reads opens a regular
// file only, and writing never waits for a FIFO's reader.  A FIFO (or a
// link to one) that nobody writes, a device or a folder would hold a
// reader for ever or give it bytes without end; a FIFO that nobody reads
// would hold a writer.  Each answers nil at once, as a missing file does,
// while a regular file, and a FIFO that has a reader, still open.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/child.h"
#include "testsupport/outputs.h"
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

// The reader holds the FIFO open but starts reading a second later: the
// File, opened without waiting, then writes as a blocking stream does, so
// all 409600 bytes arrive (the writes wait for room in the FIFO instead of
// failing) and Close answers true.
TEST_F(FileOpens, AFifoWhoseReaderStartsLateGetsEveryByte) {
  ts::TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  size_t got = 0;
  bool onlyX = true;
  // Reads until the end of the FIFO; a File left open by a failing script
  // would hold that end off, so a read that waits a minute ends the loop
  // (a bound on the test, not a measure of anything).
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    char buf[8192];
    for (struct pollfd p = {reader, POLLIN, 0}; poll(&p, 1, 60000) == 1; p.revents = 0) {
      ssize_t n = read(reader, buf, sizeof buf);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) break;
      got += (size_t)n;
      onlyX = onlyX && std::string(buf, (size_t)n).find_first_not_of('x') == std::string::npos;
    }
  });
  // 1024 bytes made from a shorter literal (a literal has a length bound)
  std::string script = "f = " + NewFile(fifo, "w") + "; s = \"" + std::string(64, 'x') +
                       "\"; s = s + s + s + s + s + s + s + s + s + s + s + s + s + s + s + s;"
                       " for (i = 0; i < 400; i++) f.Display(s); f.Close();";
  std::string answer = Value(script);
  late.join();
  close(reader);
  EXPECT_EQ(answer, "true");
  EXPECT_EQ(got, 409600u);
  EXPECT_TRUE(onlyX);
  EXPECT_EQ(TakeErr(), "");
}

// CompileFile's object file a FIFO opens the way a File does: with a reader
// it is written (the whole object file arrives), and through vela_run one
// that nobody reads answers nil at once (a compile that waited would show
// as a child that does not end within the bound).
TEST_F(FileOpens, CompileFileWritesAFifoWithAReader) {
  ts::TempDir dir;
  const std::string src = (dir / "a.vs").string(), fifo = (dir / "fifo").string(), obj = (dir / "a.vo").string();
  ts::WriteFile(src, std::string("x = 1;\n"));
  EXPECT_EQ(Value("CompileFile(\"" + src + "\", \"" + obj + "\");"), "true");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Value("CompileFile(\"" + src + "\", \"" + fifo + "\");"), "true");
  std::string through;
  char buf[4096];
  for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) through.append(buf, (size_t)n);
  close(reader);
  auto want = ts::ReadFile(obj);
  EXPECT_EQ(through, std::string(want.begin(), want.end()));
  EXPECT_EQ(TakeErr(), "");
}

TEST(FileNames, CompileFileToAFifoNobodyReadsAnswersNil) {
  ts::TempDir dir;
  const std::string src = (dir / "a.vs").string(), fifo = (dir / "ff").string(), link = (dir / "link").string();
  ts::WriteFile(src, std::string("x = 1;\n"));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("ff", link);
  ts::Child child({velarun::Program().string(), "-e", "CompileFile(\"" + src + "\", \"" + fifo + "\")", "-e",
                   "CompileFile(\"" + src + "\", \"" + link + "\")", "-e", "2 + 2"},
                  {});
  ASSERT_TRUE(child.started());
  int status = -1;
  ASSERT_TRUE(child.Wait(&status)) << child.Output();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(velarun::Normalise(child.Output()), "--> nil\n--> nil\n--> 4\n");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(ts::EntryNames(dir.path()), (std::vector<std::string>{"a.vs", "ff", "link"}));
}

}  // namespace
}  // namespace file_names_test
