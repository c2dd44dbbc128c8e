/*
** Compiler drivers: the built-ins Load, Eval and CompileFile, and the
** compile-and-run step of the host's console.
**
** The interpreter has one compiler and so one scanner.  A statement is
** compiled completely before it runs, and a statement that runs may itself
** call Load, Eval or CompileFile, which start the scanner on their own
** streams.  So every driver saves the scanner on entry and puts it back on
** both paths out (ScannerGuard): the driver it interrupted then goes on
** reading its own input.
*/

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "outfile/outfile.h"
#include "velacompile.h"
#include "velaexec.h"
#include "velaint.h"

namespace {

VelaCompiler *CompilerOf(VelaInterpreter *in) {
  auto *c = static_cast<VelaCompiler *>(in->compiler);
  if (!c) VelaRaise(in, VELA_ERR_IMPOSSIBLE);
  return c;
}

struct ScannerGuard {
  VelaCompiler *c;
  VelaScanner saved;
  explicit ScannerGuard(VelaCompiler *cc) : c(cc), saved(cc->scan) {}
  ~ScannerGuard() { c->scan = saved; }
  ScannerGuard(const ScannerGuard &) = delete;
  ScannerGuard &operator=(const ScannerGuard &) = delete;
};

/* A stream closed on both paths out. */
struct StreamGuard {
  VelaStream *s;
  ~StreamGuard() {
    if (s) VelaStreamClose(s);
  }
};

void CheckCount(VelaInterpreter *in, int32_t lo, int32_t hi) {
  if (in->argc < lo) VelaTooFewArguments(in);
  if (in->argc > hi) VelaTooManyArguments(in);
}

/* A String argument as text: copied, since the heap may move. */
std::string StringArg(VelaInterpreter *in, int32_t i) {
  VelaValue v = in->argv[-2 - i];
  if (VelaIsSmall(v) || !VelaIsString(v)) VelaTypeError(in, v);
  return std::string((const char *)VelaStringBytes(v), VelaStringLength(v));
}

VelaValue Load(VelaInterpreter *in) {
  CheckCount(in, 3, 4);
  std::string name = StringArg(in, 1);
  VelaStream *out = in->stdoutStream;
  if (in->argc == 4) {
    VelaValue file = in->argv[-4];
    if (VelaIsSmall(file) || VelaTypeOf(file) != in->fileRecord) VelaTypeError(in, file);
    out = (VelaStream *)VelaCObjectPointer(file);
  }
  VelaLoadSource(in, name.c_str(), out);
  return in->trueValue;
}

VelaValue Eval(VelaInterpreter *in) {
  CheckCount(in, 3, 3);
  std::string text = StringArg(in, 1);
  return VelaEvalString(in, text.c_str());
}

VelaValue CompileFile(VelaInterpreter *in) {
  CheckCount(in, 4, 4);
  std::string source = StringArg(in, 1), object = StringArg(in, 2);
  return VelaCompileFile(in, source.c_str(), object.c_str()) ? in->trueValue : in->falseValue;
}

const VelaCMethod compilerFunctions[] = {
    {&VelaCMethodDispatch, "Load", Load},
    {&VelaCMethodDispatch, "Eval", Eval},
    {&VelaCMethodDispatch, "CompileFile", CompileFile},
    {nullptr, nullptr, nullptr},
};

}  // namespace

void VelaEnterCompiler(VelaInterpreter *in) {
  if (!in->compiler) {
    in->compiler = VelaMakeCompiler(in, 4096, 256);
    if (!in->compiler) VelaInsufficientMemory(in);
  }
  VelaEnterFunctions(&in->global, compilerFunctions);
}

VelaValue VelaCompileAndRun(VelaScope *scope, VelaStream *s) {
  VelaCompiler *c = CompilerOf(scope->interp);
  VelaValue f;
  {
    ScannerGuard guard(c);
    VelaInitScanner(c, s);
    f = VelaCompileExpression(scope);
  }
  if (!f) return 0;
  return VelaCallFunction(scope, f, 0);
}

bool VelaLoadSource(VelaScope *scope, const char *name, VelaStream *out) {
  VelaInterpreter *in = scope->interp;
  VelaCompiler *c = CompilerOf(in);
  StreamGuard file{VelaOpenRegularFileStream(name)};
  if (!file.s) VelaRaiseText(in, VELA_ERR_FILE_NOT_FOUND, name);
  ScannerGuard guard(c);
  VelaInitScanner(c, file.s);
  for (;;) {
    VelaValue f = VelaCompileExpression(scope);
    if (!f) break;
    VelaValue v = VelaCallFunction(scope, f, 0);
    if (out) {
      VelaPrint(in, v, out);
      VelaStreamPutc('\n', out);
    }
  }
  return true;
}

VelaValue VelaEvalString(VelaScope *scope, const char *text) {
  VelaInterpreter *in = scope->interp;
  StreamGuard s{VelaMakeStringStream(text, (int32_t)strlen(text))};
  if (!s.s) return in->falseValue;
  VelaValue v = VelaCompileAndRun(scope, s.s);
  /* A text without a statement has no value: nil. */
  return v ? v : in->nil;
}

namespace {

/* The object file as it is compiled: its bytes are kept in memory and
** handed to the output helper only once every statement compiled.  An
** object written in place (a device, a pipe, standard output redirected
** to a file) then receives nothing from a compile that fails, as a file
** replaced under a temporary name does.  The bytes grow linearly with
** the source that compiled, each statement being one code object: 15
** bytes of object per byte of source for a file of empty statements
** ";" (the most measured), about 8 for statements "1;" on lines of their
** own; the string's capacity is at most twice that. */
struct ObjectStream : VelaStream {
  std::string bytes;
};
int ObjectClose(VelaStream *) { return 0; }
int ObjectGetc(VelaStream *) { return -1; }
int ObjectPutc(int c, VelaStream *s) {
  try {
    static_cast<ObjectStream *>(s)->bytes.push_back((char)c);
  } catch (const std::bad_alloc &) {
    return -1;
  }
  return c & 0xFF;
}
const VelaStreamOps objectOps = {ObjectClose, ObjectGetc, ObjectPutc};

/* The compiled bytes as the whole of the open object file, then put in
** place; false with the system's error in *sysErr. */
bool WriteObject(of_File *f, const std::string &bytes, int *sysErr) {
  if (fwrite(bytes.data(), 1, bytes.size(), f->fp) != bytes.size()) {
    *sysErr = errno ? errno : EIO;
    return false;
  }
  return of_Commit(f, sysErr);
}

/* An output abandoned on every path out but a commit (a zeroed, failed to
** open or committed of_File abandons nothing). */
struct ObjectGuard {
  of_File f = {};
  ~ObjectGuard() { of_Abandon(&f); }
};

}  // namespace

bool VelaCompileFile(VelaScope *scope, const char *source, const char *object, int *sysErr, int *readErr) {
  VelaInterpreter *in = scope->interp;
  VelaCompiler *c = CompilerOf(in);
  int err = 0, rerr = 0;
  if (!sysErr) sysErr = &err;
  if (!readErr) readErr = &rerr;
  *sysErr = *readErr = 0;
  StreamGuard src{VelaOpenRegularFileStream(source)};
  /* The object file replaces whatever its name reaches: never the source,
  ** by that name or another (a link, a hard link, standard output
  ** redirected onto it).  A name through a link the output helper
  ** refuses reaches nothing, so it is no name of the source: its open
  ** below fails (EACCES) with nothing opened or written. */
  if (!src.s || of_WritesInput(object, source)) return false;
  /* The object file is opened by the output helper alone, which judges
  ** the name before it opens anything, and opened before the compile,
  ** so a name that cannot be written fails at once.  A FIFO opens as a
  ** script's File opens one for writing, without waiting (OF_NOWAIT):
  ** one that nobody reads fails at once (ENXIO) instead of holding the
  ** compile until a reader comes; one that has a reader stays open,
  ** written once every statement compiled. */
  ObjectGuard obj;
  if (!of_OpenAs(&obj.f, object, OF_NOWAIT, sysErr)) return false;
  ObjectStream out;
  out.ops = &objectOps;
  if (!VelaWriteObjectHeader(&out)) {
    *sysErr = ENOMEM;
    return false;
  }
  {
    ScannerGuard guard(c);
    VelaCatchPoint cp(in);
    try {
      VelaInitScanner(c, src.s);
      /* A source that fails to read is a file that cannot be used, as
      ** one that cannot be opened: named by the caller, not raised. */
      for (bool readFailed = false;;) {
        VelaValue f = VelaCompileExpressionReading(scope, &readFailed);
        if (readFailed) {
          *readErr = VelaStreamReadError(src.s);
          return false;
        }
        if (!f) break;
        if (!VelaWriteValue(in, VelaAsMethod(f)->code, &out)) VelaRaise(in, VELA_ERR_WRITING_FILE);
      }
    } catch (const VelaUnwind &) {
      cp.Recover();
      return false;
    }
  }
  return WriteObject(&obj.f, out.bytes, sysErr);
}
