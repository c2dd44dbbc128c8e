// The files a script names to Load, LoadObjectFile and CompileFile must be
// regular files: a FIFO would wait for a writer for ever and a device may
// be read without end.  Anything else counts as missing and gets that
// built-in's usual answer ("File not found", or false from CompileFile),
// through a symbolic link too, and the object file is never written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/child.h"
#include "testsupport/testsupport.h"
#include "velaexec_testutil.h"
#include "velarun_testutil.h"

namespace builtin_files_test {
namespace {

namespace fs = std::filesystem;

class BuiltinFiles : public ExecTest {};

// A device that ends at once and a folder: read, they would give an empty
// source or object file, so the checks show without anything waiting.
TEST_F(BuiltinFiles, NoRegularFileIsNotFound) {
  ts::TempDir dir;
  fs::create_symlink("/dev/null", dir / "null-link");
  fs::create_directory(dir / "folder");
  const std::string obj = (dir / "out.vo").string();
  for (const std::string &name : {std::string("/dev/null"), (dir / "null-link").string(), (dir / "folder").string()}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Value("Load(\"" + name + "\");"), "error");
    EXPECT_EQ(TakeErr().rfind("Error: File not found - " + name + "\n", 0), 0u);
    EXPECT_EQ(Value("LoadObjectFile(\"" + name + "\");"), "error");
    EXPECT_EQ(TakeErr().rfind("Error: File not found - " + name + "\n", 0), 0u);
    EXPECT_EQ(Value("CompileFile(\"" + name + "\", \"" + obj + "\");"), "nil");
    EXPECT_EQ(TakeErr(), "");
    EXPECT_FALSE(fs::exists(obj));
  }
}

// A FIFO and a link to one, through vela_run's lines and its -c and -l:
// each is refused at once (the child is waited for within a bound).
TEST(BuiltinFilesDriver, AFifoIsRefusedAtOnce) {
  ts::TempDir dir;
  const std::string fifo = (dir / "fifo").string(), link = (dir / "link").string(), obj = (dir / "o.vo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("fifo", link);
  std::vector<std::string> argv = {velarun::Program().string(),
                                   "-e", "Load(\"" + fifo + "\")",
                                   "-e", "LoadObjectFile(\"" + link + "\")",
                                   "-e", "CompileFile(\"" + link + "\", \"" + obj + "\")",
                                   "-c", fifo, obj,
                                   "-l", link};
  ts::Child child(argv, {});
  ASSERT_TRUE(child.started());
  int status = -1;
  ASSERT_TRUE(child.Wait(&status)) << child.Output();
  /* A failure, and one of vela_run's own statuses: not a crash. */
  EXPECT_TRUE(status == 1 || status == 2) << "vela_run ended with " << ts::StatusText(status);
  EXPECT_EQ(velarun::Normalise(child.Output()),
            "Error: File not found - " + fifo + "\nHappened in <CompiledCode-ADDR>\n"
            "Error: File not found - " + link + "\nHappened in <CompiledCode-ADDR>\n"
            "--> nil\n"
            "vela_run: cannot open " + fifo + ": not a regular file (-c compiles regular files only)\n"
            "Error: File not found - " + link + "\n");
  EXPECT_FALSE(fs::exists(obj));
}

}  // namespace
}  // namespace builtin_files_test
