/*
** The built symtrim and its own files: an output that is its input, by
** any name, is refused before anything is written; an input that is a
** FIFO is refused without waiting; an output that is standard output
** carries the object alone, the banner of -v on standard error.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "coffbuild.h"
#include "testsupport/latereader.h"
#include "testsupport/outputs.h"
#include "testsupport/soleoutput.h"
#include "testsupport/testsupport.h"
#include "testsupport/stdoutfail.h"

namespace own_files_test {

namespace fs = std::filesystem;

cb::Object part() {
  cb::Object o;
  o.sects = {{".text", 0x20, cb::Bytes(8, 7)}};
  o.syms = {cb::ext("foo", 1, 0), cb::undef("bar")};
  return o;
}

std::string Prog() { return "'" + ts::BuiltProgram("tools/symtrim/symtrim").string() + "'"; }

TEST(SymtrimOwnFiles, AnOutputThatIsTheInputIsRefusedByEveryName) {
  struct Alias {
    const char *what, *output;
  };
  const Alias aliases[] = {
      {"the same name", "part.o"},          {"another spelling", "./part.o"},
      {"a link to a link to it", "hop2.o"}, {"a hard link", "hard.o"},
      {"its full path", "{DIR}/part.o"},
  };
  for (const Alias &a : aliases) {
    SCOPED_TRACE(a.what);
    ts::TempDir d;
    cb::Bytes bytes = part().build();
    ts::WriteFile(d / "part.o", bytes);
    fs::create_symlink("part.o", d / "hop1.o");
    fs::create_symlink("hop1.o", d / "hop2.o");
    ASSERT_EQ(link((d / "part.o").c_str(), (d / "hard.o").c_str()), 0);
    std::string out = a.output;
    if (out.rfind("{DIR}", 0) == 0) out.replace(0, 5, d.path().string());
    int status = -1;
    std::string said =
        ts::RunCommand("cd '" + d.path().string() + "' && " + Prog() + " -F -o '" + out + "' part.o", &status);
    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(said, "output file " + out + " is one of the inputs; nothing written\n");
    EXPECT_EQ(ts::ReadFile(d / "part.o"), bytes);
    EXPECT_EQ(ts::EntryNames(d.path()).size(), 4u);
  }
}

TEST(SymtrimOwnFiles, AFifoInputIsRefusedWithoutWaiting) {
  ts::TempDir d;
  ASSERT_EQ(mkfifo((d / "fifo.o").c_str(), 0600), 0);
  int status = -1;
  std::string said = ts::RunCommand("cd '" + d.path().string() + "' && timeout 60 " + Prog() + " fifo.o", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "can't open fifo.o\n");
  EXPECT_FALSE(fs::exists(d / "strip.out"));
}

TEST(SymtrimOwnFiles, StandardOutputCarriesTheObjectAlone) {
  ts::CheckSoleOutput({"symtrim -v", [](const fs::path &d) { ts::WriteFile(d / "part.o", part().build()); },
                       Prog() + " -v -o {OUT} part.o", "symtrim - KX symbol stripping utility"});
}

/* An output that is a FIFO read a second late is waited for. */
TEST(SymtrimOwnFiles, AFifoReadLateGetsTheObject) {
  ts::CheckLateReader({"symtrim", [](const fs::path &d) { ts::WriteFile(d / "part.o", part().build()); },
                       Prog() + " -o {OUT} part.o", ""});
}

/* The -v banner on a standard output that cannot be written: status 1. */
TEST(SymtrimOwnFiles, StandardOutputThatCannotBeWrittenFailsTheRun) {
  ts::CheckStdoutFailure({"symtrim -v", [](const fs::path &d) { ts::WriteFile(d / "part.o", part().build()); },
                          Prog() + " -v -o out.o part.o", "out.o"});
}

}  // namespace own_files_test
