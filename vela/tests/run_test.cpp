// Behaviour through the vela_run driver: golden scripts (tests/scripts, a
// .vs source and its expected .out), console lines, object files written
// and loaded by the driver.  Object addresses and collection lines (one per
// allocation in the collection-stress mode) are normalised away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"
#include "procmem_testutil.h"
#include "velarun_testutil.h"

namespace run_test {

namespace fs = std::filesystem;

namespace {

using velatest::ProcMemFailsToRead;
using velarun::Normalise;
using velarun::Quote;
using velarun::RunVela;

fs::path ScriptDir() { return fs::path(KIT_TEST_DATA).parent_path() / "scripts"; }

std::string Text(const fs::path &p) {
  auto bytes = ts::ReadFile(p);
  return std::string(bytes.begin(), bytes.end());
}

// A run of vela_run in its own process: its arguments, and the standard
// output and standard error it must print.
struct ApartCase {
  const char *args, *out, *err;
};

// Runs each case in dir; each must print its out and err and end with status.
template <size_t N>
void ExpectRunsApart(const fs::path &dir, const ApartCase (&cases)[N], int status) {
  for (const ApartCase &c : cases) {
    SCOPED_TRACE(c.args);
    std::string err;
    int got = -1;
    EXPECT_EQ(velarun::RunVelaApart(dir, c.args, &err, &got), c.out);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(got, status);
  }
}

TEST(VelaRun, GoldenScripts) {
  int count = 0;
  for (const auto &e : fs::directory_iterator(ScriptDir())) {
    if (e.path().extension() != ".vs") continue;
    fs::path expected = e.path();
    expected.replace_extension(".out");
    SCOPED_TRACE(e.path().filename().string());
    EXPECT_EQ(RunVela(Quote(e.path().string())), Text(expected));
    count++;
  }
  EXPECT_GE(count, 4);
}

TEST(VelaRun, ConsoleLine) {
  int status = -1;
  EXPECT_EQ(RunVela("-e '1 + 2'", &status), "--> 3\n");
  EXPECT_EQ(status, 0);
  // an error prints the report and no value; the next line works
  EXPECT_EQ(RunVela("-e 'nothing(1)' -e '\"ok\"'", &status),
            "Error: Unbound variable - nothing\nHappened in <CompiledCode-ADDR>\n--> \"ok\"\n");
  EXPECT_EQ(status, 1);
  // a line without a statement prints nothing
  EXPECT_EQ(RunVela("-e '// just a comment'"), "");
}

// The output of a source run up to the end of its first error report (the
// error line, then the lines of its trace), or all of it without an error.
std::string UpToFirstError(const std::string &out) {
  size_t at = out.compare(0, 6, "Error:") == 0 ? 0 : out.find("\nError:");
  if (at == std::string::npos) return out;
  size_t end = out.find('\n', at + 1);
  while (end != std::string::npos &&
         (out.compare(end + 1, 12, "Happened in ") == 0 || out.compare(end + 1, 12, "Called from:") == 0 ||
          out.compare(end + 1, 2, "  ") == 0))
    end = out.find('\n', end + 1);
  return end == std::string::npos ? out : out.substr(0, end + 1);
}

TEST(VelaRun, ObjectFileRunsLikeItsSource) {
  ts::TempDir dir;
  // Loading runs the items in order and an error ends the load (the
  // console runs the source statement by statement, so the load's output
  // is the source's up to its first error).
  for (const char *name : {"calls", "arith", "builtins", "errors"}) {
    SCOPED_TRACE(name);
    fs::path src = ScriptDir() / (std::string(name) + ".vs");
    fs::path obj = dir / (std::string(name) + ".vo");
    int status = -1;
    EXPECT_EQ(RunVela("-c " + Quote(src.string()) + " " + Quote(obj.string()), &status), "");
    EXPECT_EQ(status, 0);
    auto bytes = ts::ReadFile(obj);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x56, 0x45, 0x4C, 0x4F, 0x00, 0x00, 0x00, 0x04}));
    std::string fromSource = UpToFirstError(Text(ScriptDir() / (std::string(name) + ".out")));
    ASSERT_NE(fromSource.find("Error:"), std::string::npos);
    EXPECT_EQ(RunVela("-l " + Quote(obj.string()), &status), fromSource);
    EXPECT_EQ(status, 1);
  }
  // a script without errors runs in full
  fs::path fib = dir / "fib.vs";
  ts::WriteFile(fib, std::string("define fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
                                 "stdout.Print(fib(27), \"\\n\");\n"
                                 "define mk() { local n = 0; return function() { return n = n + 1; }; }\n"
                                 "c = mk(); c(); stdout.Print(c());\n"));
  EXPECT_EQ(RunVela(Quote(fib.string())), "196418\"\n\"2");
  EXPECT_EQ(RunVela("-c " + Quote(fib.string()) + " " + Quote((dir / "fib.vo").string()) + " -l " +
                Quote((dir / "fib.vo").string())),
            "196418\"\n\"2");
}

// An object file that cannot be opened ends the run with status 2, as a
// source that cannot be; one that opens but is not a usable object file
// is an error of the run, status 1.
TEST(VelaRun, ObjectFileErrors) {
  ts::TempDir dir;
  ts::WriteFile(dir / "v3.vo", std::vector<uint8_t>{'V', 'E', 'L', 'O', 0, 0, 0, 3});
  ts::WriteFile(dir / "bad.vo", std::string("VELX\0\0\0\4", 8));
  struct Case {
    const char *file;
    std::string out;
    int status;
  } cases[] = {
      {"missing.vo", "Error: File not found - " + (dir / "missing.vo").string() + "\n", 2},
      {"v3.vo", "Error: Wrong object file version number - 3\n", 1},
      {"bad.vo", "Error: Not an object file - " + (dir / "bad.vo").string() + "\n", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    int status = -1;
    EXPECT_EQ(RunVela("-l " + Quote((dir / c.file).string()), &status), c.out);
    EXPECT_EQ(status, c.status);
  }
  int status = -1;
  RunVela(Quote((dir / "missing.vs").string()), &status);
  EXPECT_EQ(status, 2);
}

// The files the guide names that cannot be opened: a SOURCE (missing, or
// a folder, which opens but is no file to read) is named on standard
// error; -l reports LoadObjectFile's error on standard output, as every
// error of a script.  Each ends the run with 2 where it stands.
TEST(VelaRun, SourceOrObjectThatCannotBeOpened) {
  ts::TempDir dir;
  fs::create_directory(dir / "folder");
  const ApartCase cases[] = {
      {"nosuch.vs", "", "vela_run: cannot open nosuch.vs\n"},
      {"-l nosuch.vo", "Error: File not found - nosuch.vo\n", ""},
      {"folder", "", "vela_run: cannot open folder\n"},
      {"-l folder", "Error: File not found - folder\n", ""},
      {"-e 1 folder -e 2", "--> 1\n", "vela_run: cannot open folder\n"},
  };
  ExpectRunsApart(dir.path(), cases, 2);
}

// -c's messages about its files are vela_run's own, on standard error as
// a SOURCE's; a compile error is the interpreter's, where scripts' errors
// go.  Each fails the run (1) and the arguments after it still run.
TEST(VelaRun, CompileMessagesGoToStandardError) {
  ts::TempDir dir;
  ts::WriteFile(dir / "ok.vs", std::string("x = 1;\n"));
  ts::WriteFile(dir / "bad.vs", std::string("x = ;\n"));
  const ApartCase cases[] = {
      {"-e 1 -c nosuch.vs x.vo -e 2", "--> 1\n--> 2\n",
       "vela_run: cannot open nosuch.vs: No such file or directory\n"},
      {"-c ok.vs no/such/x.vo", "", "vela_run: cannot write no/such/x.vo: No such file or directory\n"},
      {"-c ok.vs ok.vs", "", "vela_run: the object file ok.vs is the source itself; nothing written\n"},
      // an earlier -c's source is one of the run's inputs: the output
      // helper refuses it, in the kit's one wording
      {"-c ok.vs x.vo -c bad.vs ok.vs", "", "output file ok.vs is one of the inputs; nothing written\n"},
      {"-c bad.vs bad.vo", "Error: Syntax error - Expecting a primary expression\n  in line 1\n\n", ""},
  };
  ExpectRunsApart(dir.path(), cases, 1);
}

// The damage the guide tells apart.  Inside an item it is reported and
// fails the run; where an item would start, whatever is not an item's tag
// ends the items without a word, and the run succeeds.
TEST(VelaRun, DamagedObjectReportedOrEndedQuietly) {
  ts::TempDir dir;
  ts::WriteFile(dir / "one.vs", std::string("stdout.Display(\"one\\n\");\n"));
  ts::WriteFile(dir / "two.vs", std::string("stdout.Display(\"two\\n\");\n"));
  int status = -1;
  ASSERT_EQ(velarun::RunVelaIn(dir.path(), "-c one.vs one.vo -c two.vs two.vo", &status), "");
  ASSERT_EQ(status, 0);
  auto one = ts::ReadFile(dir / "one.vo"), two = ts::ReadFile(dir / "two.vo");
  ASSERT_GT(one.size(), 8u);
  ASSERT_GT(two.size(), 18u);
  const std::string header(one.begin(), one.begin() + 8), item1(one.begin() + 8, one.end()),
      item2(two.begin() + 8, two.end());
  // the item's elements: its count at 1, then the byte code's String
  ASSERT_EQ(item2[0], 1);
  ASSERT_EQ(item2[5], 5);
  std::string wrongKind = item2, noAframe = item2;
  wrongKind[5] = 9;
  noAframe[10] = 0;  // the byte code's first instruction
  // the last literal, the String "two\n" (9 bytes), made an object of an
  // undefined class
  std::string unbound = item2.substr(0, item2.size() - 9) + std::string("\x03\x04\0\0\0\x0bNoSuchClass\0\0\0\0", 21);
  struct Case {
    const char *name;
    std::string bytes, out;
    int status;
  } cases[] = {
      {"whole.vo", header + item1 + item2, "one\ntwo\n", 0},
      {"stray.vo", header + item1 + "\x09" + item2, "one\n", 0},
      {"between.vo", header + item1, "one\n", 0},
      {"after.vo", header + item1 + item2 + "appended text\n", "one\ntwo\n", 0},
      {"afterone.vo", header + item1 + item2 + "\x01",
       "one\ntwo\nError: Not an object file - afterone.vo: cut off inside an item\n", 1},
      {"inside.vo", header + item1 + item2.substr(0, item2.size() - 3),
       "one\nError: Not an object file - inside.vo: cut off inside an item\n", 1},
      {"kind.vo", header + item1 + wrongKind, "one\nError: Not an object file - kind.vo: unknown tag\n", 1},
      {"class.vo", header + item1 + unbound,
       "one\nError: Not an object file - class.vo: object of an unbound class\n", 1},
      {"code.vo", header + item1 + noAframe,
       "one\nError: Not an object file - code.vo: function without AFRAME\n", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ts::WriteFile(dir / c.name, c.bytes);
    EXPECT_EQ(velarun::RunVelaIn(dir.path(), std::string("-l ") + c.name, &status), c.out);
    EXPECT_EQ(status, c.status);
  }
}

// LoadObjectFile of an object cut off inside an item reports the damage
// and answers nil; the source goes on, and the run ends with status 1.
TEST(VelaRun, DamagedObjectLoadedFromASourceFailsTheRun) {
  ts::TempDir dir;
  fs::path src = dir / "two.vs", obj = dir / "two.vo";
  ts::WriteFile(src, std::string("stdout.Display(\"one\\n\");\nstdout.Display(\"two\\n\");\n"));
  int status = -1;
  ASSERT_EQ(RunVela("-c " + Quote(src.string()) + " " + Quote(obj.string()), &status), "");
  auto bytes = ts::ReadFile(obj);
  ASSERT_GT(bytes.size(), 12u);
  bytes.resize(bytes.size() - 3);
  ts::WriteFile(dir / "cut.vo", bytes);
  ts::WriteFile(dir / "load.vs", std::string("r = LoadObjectFile(\"cut.vo\");\nstdout.Display(\"after: \", r, \"\\n\");\n"));
  EXPECT_EQ(velarun::RunVelaIn(dir.path(), "load.vs", &status),
            "one\nError: Not an object file - cut.vo: cut off inside an item\nHappened in <CompiledCode-ADDR>\n"
            "after: nil\n");
  EXPECT_EQ(status, 1);
}

TEST(VelaRun, CompileNamesTheFileItCannotUse) {
  ts::TempDir dir;
  fs::path ok = dir / "ok.vs", missing = dir / "missing.vs", nodir = dir / "no" / "such" / "out.vo";
  ts::WriteFile(ok, std::string("x = 1;\n"));
  int status = -1;
  EXPECT_EQ(RunVela("-c " + Quote(missing.string()) + " " + Quote((dir / "out.vo").string()), &status),
            "vela_run: cannot open " + missing.string() + ": No such file or directory\n");
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(fs::exists(dir / "out.vo"));
  EXPECT_EQ(RunVela("-c " + Quote(ok.string()) + " " + Quote(nodir.string()), &status),
            "vela_run: cannot write " + nodir.string() + ": No such file or directory\n");
  EXPECT_EQ(status, 1);
  // a syntax error is reported once, by the interpreter
  fs::path bad = dir / "bad.vs";
  ts::WriteFile(bad, std::string("x = ;\n"));
  std::string out = RunVela("-c " + Quote(bad.string()) + " " + Quote((dir / "bad.vo").string()), &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.find("vela_run:"), std::string::npos) << out;
  EXPECT_NE(out.find("Error"), std::string::npos) << out;
}

std::vector<std::string> Names(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A compile that fails (a syntax error, a source without line ends)
// leaves no object file and no temporary one; an earlier object file of
// that name stays as it was and still runs.
TEST(VelaRun, FailedCompileLeavesNoObjectFile) {
  ts::TempDir dir;
  fs::path good = dir / "good.vs", bad = dir / "bad.vs", obj = dir / "out.vo";
  ts::WriteFile(good, std::string("stdout.Print(\"good\");\n"));
  ts::WriteFile(bad, std::string("x = 1;\ny = ;\n"));
  int status = -1;
  std::string out = RunVela("-c " + Quote(bad.string()) + " " + Quote(obj.string()), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Error: Syntax error"), std::string::npos) << out;
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"bad.vs", "good.vs"}));

  EXPECT_EQ(RunVela("-c " + Quote(good.string()) + " " + Quote(obj.string()), &status), "");
  EXPECT_EQ(status, 0);
  auto before = ts::ReadFile(obj);
  fs::path zeros = dir / "zeros.vs";  // 2 MiB of zero bytes, no line end
  ts::WriteFile(zeros, std::string());
  fs::resize_file(zeros, 2 << 20);
  for (const std::string &src : {bad.string(), zeros.string()}) {
    out = RunVela("-c " + Quote(src) + " " + Quote(obj.string()), &status);
    EXPECT_EQ(status, 1) << src;
    EXPECT_NE(out.find("Error: Syntax error"), std::string::npos) << out;
    EXPECT_EQ(ts::ReadFile(obj), before) << src;
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"bad.vs", "good.vs", "out.vo", "zeros.vs"})) << src;
  }
  EXPECT_EQ(RunVela("-l " + Quote(obj.string()), &status), "\"good\"");
  EXPECT_EQ(status, 0);
  // an object file that cannot be written is named, and a device written
  // in place is left where it is (a device of the system's own: only a
  // /dev of the test's own may be at stake if the writer regresses)
  bool isolated = ts::WithPrivateDev([&] {
    EXPECT_EQ(RunVela("-c " + Quote(good.string()) + " /dev/full", &status),
              "vela_run: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

// A source without line ends ends at once with a syntax error, as its
// first line passes the bound; a source read from a pipe still runs.
TEST(VelaRun, EndlessSourceEndsAndPipedSourceRuns) {
  int status = -1;
  EXPECT_EQ(RunVela("/dev/zero", &status), "Error: Syntax error - line too long\n  in line 1\n\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Normalise(ts::RunCommand("printf 'x = 6 * 7;\\nstdout.Print(x);\\n' | " +
                                         Quote(velarun::Program().string()) + " /dev/stdin",
                                     &status)),
            "42");
  EXPECT_EQ(status, 0);
  ts::TempDir dir;
  fs::path zeros = dir / "zeros.vs";
  ts::WriteFile(zeros, std::string());
  fs::resize_file(zeros, 2 << 20);
  EXPECT_EQ(RunVela("-e " + Quote("Load(\"" + zeros.string() + "\")"), &status),
            "Error: Syntax error - line too long\n  in line 1\n\nHappened in <CompiledCode-ADDR>\n");
  EXPECT_EQ(status, 1);
}

// -c compiles a regular file only, standard input included when it is
// one: a pipe or a device is refused with a message that says so, and
// the run goes on (status 1).
TEST(VelaRun, CompileTakesARegularFileOnly) {
  ts::TempDir dir;
  ts::WriteFile(dir / "ok.vs", std::string("x = 1;\n"));
  const std::string notRegular = ": not a regular file (-c compiles regular files only)\n";
  const struct {
    const char *line;  /* run in dir; vela_run stands for the program */
    std::string out;   /* both streams */
    int status;
  } cases[] = {
      {"printf 'x = 1;\\n' | vela_run -c /dev/stdin x.vo -e 2",
       "vela_run: cannot open /dev/stdin" + notRegular + "--> 2\n", 1},
      {"vela_run -c /dev/null x.vo", "vela_run: cannot open /dev/null" + notRegular, 1},
      {"vela_run -c /dev/stdin x.vo < ok.vs", "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    line.replace(line.find("vela_run"), 8, Quote(velarun::Program().string()));
    fs::remove(dir / "x.vo");
    int status = -1;
    EXPECT_EQ(Normalise(ts::RunCommand("cd " + Quote(dir.path().string()) + " && " + line, &status)), c.out);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(fs::exists(dir / "x.vo"), c.status == 0);
  }
}

// The system's error number of the first read of a file that opens,
// else 0 (it did not open, or the read worked).
int FirstReadError(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char c;
  int err = read(fd, &c, 1) < 0 ? errno : 0;
  close(fd);
  return err;
}

// -c names each source it cannot use with its own reason: the system's
// text for a name that is not there, a file used as a folder, a name too
// long and a folder; "not a regular file" for what opens but is no file
// (a FIFO, a device); and a source whose read fails (/proc/self/mem,
// whose first read fails with EIO) is named as unreadable, not compiled
// from what came before the failure.  Each ends with 1, writes nothing,
// leaves the earlier object file as it was, and the run goes on.  The
// source is only ever read; a regression that waited on the FIFO is cut
// off by the timeout.
TEST(VelaRun, CompileGivesEachSourceItCannotUseItsOwnReason) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.vs", std::string("x = 1;\n"));
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string before = "an earlier object file\n";
  ts::WriteFile(dir / "x.vo", before);
  const std::string longName(300, 'n'), notRegular = "not a regular file (-c compiles regular files only)";
  struct Case {
    std::string source, reason;
  };
  const Case cases[] = {
      {"nosuch.vs", "cannot open nosuch.vs: No such file or directory"},
      {"a.vs/b", "cannot open a.vs/b: Not a directory"},
      {longName, "cannot open " + longName + ": File name too long"},
      {"folder", "cannot open folder: Is a directory"},
      {"fifo", "cannot open fifo: " + notRegular},
      {"/dev/null", "cannot open /dev/null: " + notRegular},
      {"/proc/self/mem", "cannot read /proc/self/mem: Input/output error"},
  };
  const bool procMem = ProcMemFailsToRead();
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A read that fails for another reason is named with that reason: as
  // root, /proc/self/clear_refs opens and its read fails with EINVAL
  // (another user cannot open it: then it is skipped).  It is only read.
  const char *const clearRefs = "/proc/self/clear_refs";
  if (int e = FirstReadError(clearRefs); e && e != EIO)
    all.push_back({clearRefs, std::string("cannot read ") + clearRefs + ": " + strerror(e)});
  for (const auto &c : all) {
    if (c.source == "/proc/self/mem" && !procMem) continue;
    SCOPED_TRACE(c.source);
    std::string err;
    int status = -1;
    EXPECT_EQ(velarun::RunVelaApart(dir.path(), "-c " + Quote(c.source) + " x.vo -e 2", &err, &status, 60), "--> 2\n");
    EXPECT_EQ(err, "vela_run: " + c.reason + "\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Text(dir / "x.vo"), before);
    EXPECT_EQ(ts::EntryNames(dir.path()), (std::vector<std::string>{"a.vs", "fifo", "folder", "x.vo"}));
  }
  if (!procMem) GTEST_SKIP() << "/proc/self/mem reads here; the read error was not tried";
}

// An object file that is a FIFO nobody reads, named or through a link,
// fails at once with the system's reason instead of holding the compile
// until a reader comes; the run goes on, and the FIFO stays.  A run that
// waited is cut off by the timeout (status 124), one bound for both
// names so that the suite's own limit is never reached first.
TEST(VelaRun, CompileToAFifoNobodyReadsFailsAtOnce) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.vs", std::string("x = 1;\n"));
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", dir / "link");
  std::string err;
  int status = -1;
  EXPECT_EQ(velarun::RunVelaApart(dir.path(), "-c a.vs fifo -c a.vs link -e 2", &err, &status, 60), "--> 2\n");
  EXPECT_EQ(err,
            "vela_run: cannot write fifo: No such device or address\n"
            "vela_run: cannot write link: No such device or address\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fs::symlink_status(dir / "fifo").type(), fs::file_type::fifo);
  EXPECT_EQ(ts::EntryNames(dir.path()), (std::vector<std::string>{"a.vs", "fifo", "link"}));
}

// Each -c gives back every descriptor it took, refused or written: under
// a limit of 16 open files, 40 refusals of the source as its own object
// file and 40 compiles still leave room for the last, and each object
// file is whole.
TEST(VelaRun, ManyCompilesInOneRunKeepNoDescriptor) {
  ts::TempDir dir;
  ts::WriteFile(dir / "a.vs", std::string("x = 1;\n"));
  int status = -1;
  ASSERT_EQ(velarun::RunVelaIn(dir.path(), "-c a.vs one.vo", &status), "");
  ASSERT_EQ(status, 0);
  const auto object = ts::ReadFile(dir / "one.vo");
  std::string args, said;
  for (int i = 0; i < 40; i++) {
    args += " -c a.vs a.vs -c a.vs " + std::to_string(i) + ".vo";
    said += "vela_run: the object file a.vs is the source itself; nothing written\n";
  }
  EXPECT_EQ(Normalise(ts::RunCommand("cd " + Quote(dir.path().string()) + " && ulimit -n 16 && " +
                                         Quote(velarun::Program().string()) + args + " -e 2",
                                     &status)),
            said + "--> 2\n");
  EXPECT_EQ(status, 1);
  for (int i = 0; i < 40; i++) EXPECT_TRUE(ts::ReadFile(dir / (std::to_string(i) + ".vo")) == object) << i;
}

TEST(VelaRun, CompileRefusesToWriteOverItsSource) {
  ts::TempDir dir;
  fs::path src = dir / "a.vs";
  const std::string text = "x = 1;\n";
  ts::WriteFile(src, text);
  fs::create_symlink("a.vs", dir / "link.vs");
  const std::string objs[] = {src.string(), (dir / "." / "a.vs").string(), (dir / "link.vs").string()};
  for (const std::string &obj : objs) {
    int status = -1;
    EXPECT_EQ(RunVela("-c " + Quote(src.string()) + " " + Quote(obj), &status),
              "vela_run: the object file " + obj + " is the source itself; nothing written\n");
    EXPECT_EQ(status, 1) << obj;
    EXPECT_EQ(Text(src), text) << obj;
  }
}

// A SOURCE the run ran and an OBJECT it loaded (-l) are inputs of the
// run: a later -c over one, by any name, is refused in the kit's wording
// and leaves the file as it was, nothing beside it; the arguments after
// it still run.  A file named before it is read, and one a script read,
// may still be written.
TEST(VelaRun, CompileNeverWritesOverAFileTheRunRanOrLoaded) {
  struct Case {
    const char *args, *out, *err, *kept;
    int status;
  } cases[] = {
      {"main.vs -c util.vs main.vs -e 3", "main\n--> 3\n",
       "output file main.vs is one of the inputs; nothing written\n", "main.vs", 1},
      {"main.vs -c util.vs ./main.vs", "main\n", "output file ./main.vs is one of the inputs; nothing written\n",
       "main.vs", 1},
      {"main.vs -c util.vs link.vs", "main\n", "output file link.vs is one of the inputs; nothing written\n",
       "main.vs", 1},
      {"main.vs -c util.vs hard.vs", "main\n", "output file hard.vs is one of the inputs; nothing written\n",
       "main.vs", 1},
      {"link.vs -c util.vs main.vs", "main\n", "output file main.vs is one of the inputs; nothing written\n",
       "main.vs", 1},
      {"-l lib.vo -c util.vs lib.vo", "lib\n", "output file lib.vo is one of the inputs; nothing written\n",
       "lib.vo", 1},
      {"-l lib.vo -c util.vs hard.vo", "lib\n", "output file hard.vo is one of the inputs; nothing written\n",
       "lib.vo", 1},
      {"-l link.vo -c util.vs lib.vo", "lib\n", "output file lib.vo is one of the inputs; nothing written\n",
       "lib.vo", 1},
      // written before it is loaded, and loaded by a script: no input
      {"-c util.vs lib.vo -l lib.vo", "util\n", "", nullptr, 0},
      {"-e 'LoadObjectFile(\"lib.vo\")' -c util.vs lib.vo -l lib.vo", "lib\n--> true\nutil\n", "", nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    ts::TempDir dir;
    ts::WriteFile(dir / "main.vs", std::string("stdout.Display(\"main\\n\");\n"));
    ts::WriteFile(dir / "util.vs", std::string("stdout.Display(\"util\\n\");\n"));
    ts::WriteFile(dir / "lib.vs", std::string("stdout.Display(\"lib\\n\");\n"));
    int status = -1;
    ASSERT_EQ(velarun::RunVelaIn(dir.path(), "-c lib.vs lib.vo", &status), "");
    ASSERT_EQ(status, 0);
    fs::remove(dir / "lib.vs");
    fs::create_symlink("main.vs", dir / "link.vs");
    fs::create_hard_link(dir / "main.vs", dir / "hard.vs");
    fs::create_symlink("lib.vo", dir / "link.vo");
    fs::create_hard_link(dir / "lib.vo", dir / "hard.vo");
    const std::vector<std::string> names = ts::EntryNames(dir.path());
    auto mainBefore = ts::ReadFile(dir / "main.vs"), libBefore = ts::ReadFile(dir / "lib.vo");
    std::string err;
    EXPECT_EQ(velarun::RunVelaApart(dir.path(), c.args, &err, &status), c.out);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ts::EntryNames(dir.path()), names);
    EXPECT_TRUE(ts::ReadFile(dir / "main.vs") == mainBefore);
    if (c.kept) {
      EXPECT_TRUE(ts::ReadFile(dir / "lib.vo") == libBefore);
    }
  }
}

TEST(VelaRun, NestedLoadFinishesBothFiles) {
  ts::TempDir dir;
  fs::path inner = dir / "inner.vs", outer = dir / "outer.vs";
  ts::WriteFile(inner, std::string("y = 20;\nEval(\"z = 30;\");\ny + z;\n"));
  ts::WriteFile(outer, "x = 1;\nLoad(\"" + inner.string() + "\");\nx + y + z;\n");
  EXPECT_EQ(RunVela("-e " + Quote("Load(\"" + outer.string() + "\")")), "1\n20\n30\n50\ntrue\n51\n--> true\n");
}

TEST(VelaRun, Usage) {
  int status = -1;
  RunVela("", &status);
  EXPECT_EQ(status, 2);
  RunVela("-x", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace

}  // namespace run_test
