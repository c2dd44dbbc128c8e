/*
** vela_run: runs Vela the way the page runtime hosts it, for tests.
**
**   vela_run [-e LINE | -c SOURCE OBJECT | -l OBJECT | SOURCE] ...
**
** The arguments are carried out in order:
**   SOURCE            compile and run the file statement by statement, as
**                     lines typed into the console: an error ends its
**                     statement and the next one runs; a syntax error ends
**                     the file, and so does a read that fails ("Reading
**                     file", never taken for the file's end)
**   -e LINE           evaluate one line as the console does: "--> " and
**                     the printed value (a missing closing ";" is added)
**   -c SOURCE OBJECT  compile a source to an object file (CompileFile); a
**                     file that cannot be opened, read or written is
**                     named; a compile that fails leaves no object file
**                     (an earlier one of that name stays as it was)
**   -l OBJECT         load and run an object file (LoadObjectFile)
**
** The files a SOURCE and a -l OBJECT name are the run's inputs, once run
** or loaded: a later -c is refused over one of them ("output file NAME is
** one of the inputs; nothing written"), by whatever name.  What scripts
** read is theirs, as in the page runtime's console, and not counted.
**
** The interpreter has the page runtime's sizes, the built-ins and the
** compiler, and an error hook that reports, traces and unwinds.  Standard
** output and standard error of scripts both go to stdout, so their order is
** kept; to stderr when an object file of the run is standard output.
** The driver's own messages ("vela_run: ...") go to stderr; errors the
** interpreter reports go where scripts' output goes.
** The exit status is 0 when nothing failed, 1 after an error, 2 for
** a usage error or a SOURCE or -l OBJECT that cannot be opened (a folder
** among them).
*/
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/regularfile.h"
#include "outfile/ofident.h"
#include "outfile/outfile.h"
#include "vela.h"
#include "velacompile.h"
#include "velaexec.h"
#include "platform/stdoutcheck.h"

static int OutClose(VelaStream *) { return 0; }
static int OutGetc(VelaStream *) { return -1; }
static int OutPutc(int c, VelaStream *) { return putchar(c) == EOF ? -1 : c; }
static const VelaStreamOps outOps = {OutClose, OutGetc, OutPutc};
static VelaStream outStream = {&outOps};

/* Errors the interpreter reported through its hook; lets -c tell a
** compile error (already reported) from a file it could not open.  A
** reported error fails the run even when the code that met it went on:
** LoadObjectFile reports a damaged object and answers nil. */
static int hookReports = 0;
static int32_t lastReported = 0;

static void CountingErrorHook(VelaInterpreter *in, int32_t code, const VelaErrorArg *arg) {
  hookReports++;
  lastReported = code;
  VelaDefaultErrorHook(in, code, arg);
}

/* A message of the driver's own, on stderr; what scripts printed before
** it is flushed first, so the two streams keep their order on a terminal
** or a shared file. */
static void DriverMessage(const char *fmt, ...) {
  fflush(stdout);
  fputs("vela_run: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputc('\n', stderr);
}

/* -c SOURCE OBJECT.  CompileFile fails quietly when a file cannot be
** opened; the driver says which one and why.  It compiles as a script's
** CompileFile does, from a regular file only (a FIFO would wait for a
** writer, a device may never end), so a SOURCE that is a pipe, a FIFO or
** a device is refused by saying so, not with the system's bare text for
** it ("Invalid argument"). */
static void CompileToObject(VelaInterpreter *in, const char *src, const char *obj, bool *failed) {
  FILE *probe = rf_fopen(src);
  if (!probe) {
    if (errno == EINVAL) DriverMessage("cannot open %s: not a regular file (-c compiles regular files only)", src);
    else DriverMessage("cannot open %s: %s", src, rf_ErrorText(errno));
    *failed = true;
    return;
  }
  fclose(probe);
  /* The object file replaces whatever its name reaches: never the source,
  ** by the same name or another one (a link, another spelling, a hard
  ** link).  The output helper tells: a name through a link it refuses
  ** reaches nothing, is no name of the source, and fails at its open
  ** with the reason. */
  if (of_WritesInput(obj, src)) {
    DriverMessage("the object file %s is the source itself; nothing written", obj);
    *failed = true;
    return;
  }
  int reportsBefore = hookReports, err = 0, readErr = 0;
  bool ok = false;
  if (VelaTry(in, [&] { ok = VelaCompileFile(in, src, obj, &err, &readErr); }) != 0 || !ok) {
    *failed = true;
    /* A source that fails to read is named here (what was read before the
    ** failure is not the source); a compile error was reported by the
    ** interpreter; otherwise the object file could not be written. */
    if (readErr) {
      DriverMessage("cannot read %s: %s", src, rf_ErrorText(readErr));
    } else if (err) {
      if (!of_SayRefused(obj, err)) DriverMessage("cannot write %s: %s", obj, rf_ErrorText(err));
    } else if (hookReports == reportsBefore) {
      DriverMessage("cannot write %s", obj);
    }
  }
}

static int Usage() {
  fprintf(stderr, "usage: vela_run [-e LINE | -c SOURCE OBJECT | -l OBJECT | SOURCE] ...\n");
  return 2;
}

/* A SOURCE may be a pipe or a device (/dev/stdin), so any file that opens
** is read, a folder excepted: it opens, and then reads as nothing at all.
** A regular file run is one of the run's inputs: a later -c never writes
** over it (what the script itself reads is not, see velastream.cpp). */
static VelaStream *OpenSource(const char *name) {
  struct stat st;
  if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
  VelaStream *s = VelaOpenFileStream(name, "r");
  if (s && !rf_EnterInput(fileno(static_cast<VelaFileStream *>(s)->file))) {
    VelaStreamClose(s);
    return nullptr;
  }
  return s;
}

static bool RunSource(VelaInterpreter *in, const char *name, bool *failed) {
  VelaStream *s = OpenSource(name);
  if (!s) {
    DriverMessage("cannot open %s", name);
    return false;
  }
  VelaInitScanner(static_cast<VelaCompiler *>(in->compiler), s);
  for (;;) {
    bool compiling = true, done = false;
    int code = VelaTry(in, [&] {
      VelaValue f = VelaCompileExpression(in);
      compiling = false;
      if (!f) {
        done = true;
        return;
      }
      VelaCallFunction(in, f, 0);
    });
    if (done) break;
    if (code != 0) {
      *failed = true;
      if (compiling) break;
    }
  }
  VelaStreamClose(s);
  return true;
}

/* A typed line is one statement; its closing ";" may be left out. */
static std::string AsStatement(const char *line) {
  std::string text(line);
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end != std::string::npos && text[end] != ';' && text[end] != '}') {
    text.resize(end + 1);
    text.push_back(';');
  }
  return text;
}

static void EvalLine(VelaInterpreter *in, const char *line, bool *failed) {
  std::string text = AsStatement(line);
  VelaStream *s = VelaMakeStringStream(text.data(), (int32_t)text.size());
  if (!s) return;
  int code = VelaTry(in, [&] {
    VelaValue v = VelaCompileAndRun(in, s);
    if (v) {
      VelaStreamPutString("--> ", in->stdoutStream);
      VelaPrint(in, v, in->stdoutStream);
      VelaStreamPutc('\n', in->stdoutStream);
    }
  });
  if (code != 0) *failed = true;
  VelaStreamClose(s);
}

/* Whether an object file of the run is standard output.  That stream
** then carries the object alone, and all the run prints goes to standard
** error. */
static bool WritesStandardOutput(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-c") && i + 2 < argc) {
      if (of_IsStandardOutput(argv[i + 2])) return true;
      i += 2;
    } else if (!strcmp(argv[i], "-e") || !strcmp(argv[i], "-l")) {
      i++;
    }
  }
  return false;
}

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  if (argc < 2) return Usage();
  of_MessagesAside aside(WritesStandardOutput(argc, argv));
  VelaInterpreter *in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  if (!in) {
    fprintf(stderr, "vela_run: cannot make the interpreter\n");
    return 2;
  }
  in->errorHook = CountingErrorHook;
  in->stdinStream = in->stdoutStream = in->stderrStream = &outStream;
  bool failed = false;
  if (VelaTry(in, [&] {
        VelaEnterBuiltinFunctions(in);
        VelaEnterCompiler(in);
      }) != 0)
    return 2;

  int status = 0;
  for (int i = 1; i < argc && status == 0; i++) {
    const char *a = argv[i];
    if (!strcmp(a, "-e")) {
      if (++i >= argc) return Usage();
      EvalLine(in, argv[i], &failed);
    } else if (!strcmp(a, "-c")) {
      if (i + 2 >= argc) return Usage();
      const char *src = argv[i + 1], *obj = argv[i + 2];
      i += 2;
      CompileToObject(in, src, obj, &failed);
    } else if (!strcmp(a, "-l")) {
      if (++i >= argc) return Usage();
      const char *obj = argv[i];
      bool ok = false;
      /* The object file is one of the run's inputs, as a SOURCE is. */
      int code = VelaTry(in, [&] { ok = VelaLoadObjectFileFrom(in, VelaOpenInputFileStream(obj), obj); });
      if (code != 0 || !ok) failed = true;
      /* An object file that cannot be opened is a file error, as a source
      ** that cannot be.  Only the checks of the file itself and a read that
      ** fails escape the load; an item's error (a File not found of its own
      ** included) ends the load inside it. */
      if (code != 0 && lastReported == VELA_ERR_FILE_NOT_FOUND) status = 2;
    } else if (a[0] == '-' && a[1]) {
      return Usage();
    } else if (!RunSource(in, a, &failed)) {
      status = 2;
    }
    fflush(stdout);
  }
  fflush(stdout);
  return status ? status : failed || hookReports ? 1 : 0;
}
