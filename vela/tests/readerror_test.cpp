// A read that fails is an error, never the end of a file.  The file
// stream keeps the system's reason, and every reader over it (the
// compiler under Load, CompileFile and vela_run, the object-file loader,
// a File's GetC) fails with it instead of taking what came before the
// failure for the whole file.
//
// Reads fail here in ways that need no privilege and change no file: a
// file stream whose buffered file is swapped for one of the test's own,
// which gives some bytes and then fails as a failing disk would; a folder
// opened as a file (EISDIR); and /proc/self/mem, whose first read fails
// with EIO in every process, root's too (offset 0 is an address no
// process maps).  /proc/self/mem is only ever read.
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/outputs.h"
#include "testsupport/testsupport.h"
#include "procmem_testutil.h"
#include "velaexec_testutil.h"
#include "velarun_testutil.h"

namespace readerror_test {

namespace {

namespace fs = std::filesystem;
using velatest::ProcMemFailsToRead;

// A buffered file of the test's own: the bytes up to failAt, then one
// read that fails with err, then the rest of the bytes (a gap that a
// reader must never read across).
struct Failing {
  std::string bytes;
  size_t failAt, pos = 0;
  int err;
  bool failed = false;
};

ssize_t FailingRead(void *cookie, char *buf, size_t size) {
  auto *f = static_cast<Failing *>(cookie);
  if (f->err && !f->failed && f->pos == f->failAt) {
    f->failed = true;
    errno = f->err;
    return -1;
  }
  size_t end = f->pos < f->failAt ? f->failAt : f->bytes.size();
  size_t n = std::min(size, end - f->pos);
  memcpy(buf, f->bytes.data() + f->pos, n);
  f->pos += n;
  return (ssize_t)n;
}

// Failing files not yet closed: a reader that drops its stream leaves one.
int failingOpen = 0;

int FailingClose(void *cookie) {
  delete static_cast<Failing *>(cookie);
  failingOpen--;
  return 0;
}

// A file stream opened on the file `name` (which must exist) that reads
// `before`, then fails with err (none when err is 0), then would give
// `after`.
VelaStream *FailingStream(const fs::path &name, const std::string &before, int err, const std::string &after = "") {
  VelaStream *s = VelaOpenFileStream(name.c_str(), "rb");
  if (!s) return nullptr;
  auto *file = static_cast<VelaFileStream *>(s);
  fclose(file->file);
  cookie_io_functions_t io = {FailingRead, nullptr, nullptr, FailingClose};
  file->file = fopencookie(new Failing{before + after, before.size(), 0, err}, "rb", io);
  failingOpen++;
  return s;
}

std::string ReadAll(VelaStream *s) {
  std::string got;
  for (int c; (c = VelaStreamGetc(s)) != -1;) got.push_back((char)c);
  return got;
}

// getc gives -1 at the end and after a failed read alike; the stream
// tells them apart, keeps the failure (nothing past the gap is read) and
// names the file with the system's reason.  A forwarding stream reports
// what its target reports.
TEST(ReadErrors, FileStreamTellsAFailedReadFromItsEnd) {
  ts::TempDir dir;
  const fs::path file = dir / "f.txt", folder = dir / "folder";
  ts::WriteFile(file, std::string("abcd"));
  fs::create_directory(folder);
  struct Case {
    std::string name;
    VelaStream *s;
    std::string bytes;
    int err;
  };
  std::vector<Case> cases = {
      {file.string(), VelaOpenFileStream(file.c_str(), "rb"), "abcd", 0},
      {file.string(), FailingStream(file, "ab", EIO, "cd"), "ab", EIO},
      {file.string(), FailingStream(file, "", ENXIO, "abcd"), "", ENXIO},
      {folder.string(), VelaOpenFileStream(folder.c_str(), "r"), "", EISDIR},
  };
  if (ProcMemFailsToRead()) cases.push_back({"/proc/self/mem", VelaOpenFileStream("/proc/self/mem", "rb"), "", EIO});
  for (Case &c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.err));
    ASSERT_NE(c.s, nullptr);
    EXPECT_EQ(ReadAll(c.s), c.bytes);
    EXPECT_EQ(VelaStreamReadError(c.s), c.err);
    EXPECT_EQ(VelaStreamGetc(c.s), -1);  // and nothing from beyond the gap
    EXPECT_EQ(VelaStreamReadError(c.s), c.err);
    VelaStream *target = c.s;
    VelaStream *fwd = VelaMakeForwardingStream(&target);
    ASSERT_NE(fwd, nullptr);
    EXPECT_EQ(VelaStreamReadError(fwd), c.err);
    VelaStreamClose(fwd);
    if (c.err) {
      char text[512];
      VelaStreamReadErrorText(c.s, text, sizeof text);
      EXPECT_EQ(std::string(text), c.name + ": " + strerror(c.err));
    }
    EXPECT_EQ(VelaStreamClose(c.s), 0);
  }
  // a stream that only writes has nothing to read, and no read failed
  VelaStream *w = VelaOpenFileStream(file.c_str(), "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(VelaStreamGetc(w), -1);
  EXPECT_EQ(VelaStreamReadError(w), 0);
  VelaStreamClose(w);
  // a write that failed is no failed read: the end of a "+" stream after
  // it is still its end
  VelaStream *rw = VelaOpenFileStream(file.c_str(), "r+");
  ASSERT_NE(rw, nullptr);
  auto *rwFile = static_cast<VelaFileStream *>(rw);
  fclose(rwFile->file);
  cookie_io_functions_t io = {[](void *, char *, size_t) -> ssize_t { return 0; },
                              [](void *, const char *, size_t) -> ssize_t {
                                errno = ENOSPC;
                                return -1;
                              },
                              nullptr, nullptr};
  rwFile->file = fopencookie(nullptr, "r+", io);
  ASSERT_NE(rwFile->file, nullptr);
  setvbuf(rwFile->file, nullptr, _IONBF, 0);
  EXPECT_EQ(VelaStreamPutc('x', rw), -1);
  EXPECT_EQ(VelaStreamGetc(rw), -1);
  EXPECT_EQ(VelaStreamReadError(rw), 0);
  VelaStreamClose(rw);
  // a read that fails without saying why is EIO, never a reason left
  // over from an earlier call
  VelaStream *mute = VelaOpenFileStream(file.c_str(), "rb");
  ASSERT_NE(mute, nullptr);
  auto *muteFile = static_cast<VelaFileStream *>(mute);
  fclose(muteFile->file);
  cookie_io_functions_t muteIo = {[](void *, char *, size_t) -> ssize_t { return -1; }, nullptr, nullptr, nullptr};
  muteFile->file = fopencookie(nullptr, "rb", muteIo);
  ASSERT_NE(muteFile->file, nullptr);
  errno = ENOENT;
  EXPECT_EQ(VelaStreamGetc(mute), -1);
  EXPECT_EQ(VelaStreamReadError(mute), EIO);
  VelaStreamClose(mute);
  // other kinds never fail to read
  VelaStringStream str;
  VelaInitStringStream(&str, "", 0);
  EXPECT_EQ(VelaStreamGetc(&str), -1);
  EXPECT_EQ(VelaStreamReadError(&str), 0);
  EXPECT_EQ(VelaStreamReadError(&VelaNullStream), 0);
}

std::atomic<bool> interrupted{false};
void NoteInterrupt(int) { interrupted = true; }

// A read that a signal interrupts (its handler set without SA_RESTART) is
// neither the end nor a failure: it is made again.  The reader waits on
// an empty pipe; the signal is sent only once /proc shows it inside
// read(2), and the byte written only once the handler has run, so the
// read is always interrupted before there is anything to read.
TEST(ReadErrors, InterruptedReadIsMadeAgain) {
  const std::string syscallFile = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/syscall";
  if (!std::ifstream(syscallFile)) GTEST_SKIP() << "no " << syscallFile;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  VelaStream *s = VelaOpenFileStream(("/proc/self/fd/" + std::to_string(fds[0])).c_str(), "rb");
  close(fds[0]);
  ASSERT_NE(s, nullptr);
  struct sigaction sa, old;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = NoteInterrupt;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  interrupted = false;
  const pthread_t reader = pthread_self();
  std::thread writer([&] {
    // a bound only against a reader that never reads: not a timing
    for (int i = 0; i < 60000; i++) {
      std::ifstream f(syscallFile);
      std::string number;
      if (f >> number && number == "0") break;  // read(2)
      usleep(1000);
    }
    pthread_kill(reader, SIGUSR1);
    while (!interrupted) usleep(1000);
    EXPECT_EQ(write(fds[1], "A", 1), 1);
    close(fds[1]);
  });
  EXPECT_EQ(VelaStreamGetc(s), 'A');
  EXPECT_EQ(VelaStreamReadError(s), 0);
  writer.join();
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(VelaStreamGetc(s), -1);
  EXPECT_EQ(VelaStreamReadError(s), 0);
  VelaStreamClose(s);
  sigaction(SIGUSR1, &old, nullptr);
}

class ReadErrorsRun : public ExecTest {};

// The compiler meets the failure where it happens: the statements before
// it compile, and the failure is the error "Reading file", not the end of
// the source (which would compile what was read as if whole) nor a syntax
// error over a statement cut short.  The quiet form (CompileFile's) only
// says that the read failed.
TEST_F(ReadErrorsRun, CompilerTakesAFailedReadForNoEnd) {
  ts::TempDir dir;
  const fs::path file = dir / "src.vs";
  ts::WriteFile(file, std::string());
  const std::string report = "Error: Reading file - " + file.string() + ": Input/output error\n";
  const struct {
    const char *before;
    int err;
    const char *errText;  // of the second compile; null: it ends cleanly
  } cases[] = {
      {"x = 1;\ny = ", EIO, "report"},
      {"x = 1;\n", EIO, "report"},
      {"x = 1;\n", 0, nullptr},
  };
  auto *c = static_cast<VelaCompiler *>(in->compiler);
  for (const auto &k : cases) {
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(k.before) + (quiet ? " quiet" : ""));
      // past a failure lies a statement that must never be read
      VelaStream *s = FailingStream(file, k.before, k.err, k.err ? "z = 3;\n" : "");
      ASSERT_NE(s, nullptr);
      VelaInitScanner(c, s);
      VelaValue f = 0;
      bool readFailed = false;
      auto compile = [&] {
        f = quiet ? VelaCompileExpressionReading(in, &readFailed) : VelaCompileExpression(in);
      };
      ASSERT_EQ(Run(compile), 0);
      EXPECT_NE(f, 0u);
      EXPECT_FALSE(readFailed);
      int code = Run(compile);
      if (!k.errText) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(f, 0u);
        EXPECT_EQ(TakeErr(), "");
      } else if (quiet) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(f, 0u);
        EXPECT_TRUE(readFailed);
        EXPECT_EQ(TakeErr(), "");
      } else {
        EXPECT_EQ(code, VELA_UNWIND_ERROR);
        EXPECT_EQ(TakeErr(), report);
      }
      VelaStreamClose(s);
    }
  }
}

// The stream the native LoadFailing() loads, as LoadObjectFile loads a
// file: what a script meets when the object file's read fails.
VelaStream *loadFailingStream = nullptr;

VelaValue LoadFailing(VelaInterpreter *in) {
  VelaStream *s = loadFailingStream;
  loadFailingStream = nullptr;
  return VelaLoadObjectFileFrom(in, s, "failing.vo") ? in->trueValue : in->nil;
}

const VelaCMethod loadFailingTable[] = {
    {&VelaCMethodDispatch, "LoadFailing", LoadFailing},
    {nullptr, nullptr, nullptr},
};

// An object file whose read fails: wherever the failure falls (in the
// header, where an item starts, inside one), the load raises "Reading
// file" after the items before it ran, instead of ending quietly (true),
// or blaming the file's contents and answering false.  Object code read
// from a stream (no header) raises alike and leaves the stream open.  A
// script's statement that loads such a file ends there, as any raise
// ends it.
TEST_F(ReadErrorsRun, ObjectLoaderTakesAFailedReadForNoEnd) {
  ts::TempDir dir;
  const fs::path one = dir / "one.vs", two = dir / "two.vs", obj = dir / "one.vo";
  ts::WriteFile(one, std::string("stdout.Display(\"one\\n\");\n"));
  ts::WriteFile(two, std::string("stdout.Display(\"one\\n\");\nstdout.Display(\"two\\n\");\n"));
  bool ok = false;
  ASSERT_EQ(Run([&] { ok = VelaCompileFile(in, one.c_str(), obj.c_str()); }), 0);
  ASSERT_TRUE(ok);
  auto bytes = ts::ReadFile(obj);
  const size_t firstEnd = bytes.size();
  ASSERT_EQ(Run([&] { ok = VelaCompileFile(in, two.c_str(), obj.c_str()); }), 0);
  ASSERT_TRUE(ok);
  bytes = ts::ReadFile(obj);
  ASSERT_GT(bytes.size(), firstEnd + 8);
  const std::string whole(bytes.begin(), bytes.end());
  const std::string report = "Error: Reading file - " + obj.string() + ": Input/output error\n";
  const struct {
    const char *what;
    size_t failAt;  // bytes read before the failure
    const char *out;
    int err;
  } cases[] = {
      {"in the magic", 2, "", EIO},
      {"in the version", 6, "", EIO},
      {"at the first item's start", 8, "", EIO},
      {"inside the first item", 13, "", EIO},
      {"at the second item's start", firstEnd, "one\n", EIO},
      {"inside the second item", firstEnd + 5, "one\n", EIO},
      {"at the end of the items", whole.size(), "one\ntwo\n", EIO},
      {"no failure", whole.size(), "one\ntwo\n", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // past a failure lies a whole object file that must never be read
    const std::string before = whole.substr(0, c.failAt), after = c.err ? whole : "";
    ok = false;
    const int open = failingOpen;
    VelaStream *s = FailingStream(obj, before, c.err, after);
    ASSERT_NE(s, nullptr);
    int code = Run([&] { ok = VelaLoadObjectFileFrom(in, s, obj.c_str()); });
    EXPECT_EQ(failingOpen, open);  // closed, raised or not
    EXPECT_EQ(TakeOut(), c.out);
    if (c.err) {
      EXPECT_EQ(code, VELA_UNWIND_ERROR);
      const std::string err = TakeErr();
      EXPECT_EQ(err.rfind(report, 0), 0u);
      EXPECT_EQ(err.find("Reading file", report.size()), std::string::npos);  // reported once
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(ok);
      EXPECT_EQ(TakeErr(), "");
    }
    if (c.failAt < 8) continue;
    // the same items from a stream: raised, and the stream stays open
    s = FailingStream(obj, before.substr(8), c.err, after);
    ASSERT_NE(s, nullptr);
    ok = false;
    code = Run([&] { ok = VelaLoadObjectStream(in, s); });
    EXPECT_EQ(TakeOut(), c.out);
    EXPECT_EQ(code, c.err ? VELA_UNWIND_ERROR : 0);
    EXPECT_EQ(ok, !c.err);
    const std::string err = TakeErr();
    EXPECT_EQ(err.rfind(c.err ? report : "", 0), 0u);
    EXPECT_EQ(err.find("Reading file", c.err ? report.size() : 0), std::string::npos);
    EXPECT_EQ(failingOpen, open + 1);  // the caller's still
    EXPECT_EQ(VelaStreamReadError(s), c.err);
    VelaStreamClose(s);
  }
  // A script: the statement that loads ends at the raise, so r keeps its
  // value (an answer of nil would go on and store it).
  ASSERT_EQ(Run([&] { VelaEnterFunctions(&in->global, loadFailingTable); }), 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("script: ") + c.what);
    loadFailingStream = FailingStream(obj, whole.substr(0, c.failAt), c.err, c.err ? whole : "");
    ASSERT_NE(loadFailingStream, nullptr);
    EXPECT_EQ(Value("r = 5; r = LoadFailing(); r;"), c.err ? "5" : "true");
    EXPECT_EQ(TakeOut().rfind(c.out, 0), 0u);  // the error's trace follows
    EXPECT_EQ(TakeErr().find("Reading file - ") != std::string::npos, c.err != 0);
  }
}

// What scripts meet, as the guide says: Load, LoadObjectFile and a File's
// GetC raise "Reading file" with the name and the reason; CompileFile
// answers nil and writes nothing, its reason given to a driver that asks.
TEST_F(ReadErrorsRun, ScriptsMeetTheFailureAsTheGuideSays) {
  if (!ProcMemFailsToRead()) GTEST_SKIP() << "/proc/self/mem reads here";
  ts::TempDir dir;
  const std::string obj = (dir / "out.vo").string();
  const std::string report = "Error: Reading file - /proc/self/mem: Input/output error\n";
  for (const char *line : {"Load(\"/proc/self/mem\");", "LoadObjectFile(\"/proc/self/mem\");",
                           "f = new File(\"/proc/self/mem\", \"r\"); f.GetC();"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Value(line), "error");
    EXPECT_EQ(TakeErr().rfind(report, 0), 0u);
  }
  EXPECT_EQ(Value("CompileFile(\"/proc/self/mem\", \"" + obj + "\");"), "nil");
  EXPECT_EQ(TakeErr(), "");
  EXPECT_FALSE(fs::exists(obj));
  int sysErr = -1, readErr = -1;
  bool ok = true;
  ASSERT_EQ(Run([&] { ok = VelaCompileFile(in, "/proc/self/mem", obj.c_str(), &sysErr, &readErr); }), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(readErr, EIO);
  EXPECT_EQ(sysErr, 0);
  EXPECT_EQ(TakeErr(), "");
  EXPECT_EQ(ts::EntryNames(dir.path()), std::vector<std::string>{});
}

// Every mode with "+" reads as well as writes: such a File's GetC reads
// the file (an "a+" file from its start), and the end is nil, no error.
TEST_F(ReadErrorsRun, FileOpenedToReadAndWriteReads) {
  ts::TempDir dir;
  const fs::path file = dir / "f.txt";
  for (const char *mode : {"r+", "a+", "ab+", "rb+"}) {
    SCOPED_TRACE(mode);
    ts::WriteFile(file, std::string("A"));
    const std::string open = "f = new File(\"" + file.string() + "\", \"" + mode + "\");";
    EXPECT_EQ(Value(open + " f.GetC();"), "65");
    EXPECT_EQ(Value("f.GetC();"), "nil");
    EXPECT_EQ(Value("f.Close();"), "true");
    EXPECT_EQ(TakeErr(), "");
  }
}

// vela_run: a SOURCE or a -l OBJECT whose read fails is reported as a
// script's error would be, fails the run (1) and the arguments after it
// still run; -c names its source on standard error (run_test has the
// whole table of -c's reasons).
TEST(ReadErrorsDriver, VelaRunFailsOnAFailedRead) {
  if (!ProcMemFailsToRead()) GTEST_SKIP() << "/proc/self/mem reads here";
  ts::TempDir dir;
  const struct {
    const char *args, *out, *err;
  } cases[] = {
      {"/proc/self/mem -e 2", "Error: Reading file - /proc/self/mem: Input/output error\n--> 2\n", ""},
      {"-l /proc/self/mem -e 2", "Error: Reading file - /proc/self/mem: Input/output error\n--> 2\n", ""},
      {"-c /proc/self/mem o.vo -e 2", "--> 2\n", "vela_run: cannot read /proc/self/mem: Input/output error\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    std::string err;
    int status = -1;
    EXPECT_EQ(velarun::RunVelaApart(dir.path(), c.args, &err, &status), c.out);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ts::EntryNames(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace

}  // namespace readerror_test
