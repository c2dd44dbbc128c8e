/*
** Errors: the table of messages, raising through the host's hook, catch
** points, the default report and the stack trace.
**
** An error unwinds as a VelaUnwind exception.  Catch points are RAII guards
** linked on the interpreter; leaving a guard's scope (normally or by an
** exception) unlinks it, so the chain always matches the native stack.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vela.h"
#include "velaint.h"

struct VelaErrorEntry { int32_t code; const char *message; };

static const VelaErrorEntry errorTable[] = {
    {0, "Exit"},
    {1, "Insufficient memory"},
    {2, "Stack overflow"},
    {3, "Too many arguments - %V"},
    {4, "Too few arguments - %V"},
    {5, "Wrong type - %V"},
    {6, "Unbound variable - %V"},
    {7, "Index out of bounds - %V"},
    {8, "No method for selector - %V"},
    {9, "Bad opcode"},
    {10, "Restart"},
    {11, "Writing file"},
    {12, "Bad parse code"},
    {13, "Impossible error"},
    {14, "Can't use as an index"},
    {0x1003, "Too many literals"},
    {0x1002, "Too much code"},
    {0x1001, "Attempt to store into a constant"},
    {0x1000, "Syntax error - %E"},
    {15, "Attempt to set a read-only property"},
    {16, "Attempt to get a write-only property"},
    {17, "File not found - %s"},
    {18, "Can't create an instance"},
    {19, "No property - %V"},
    {20, "Stack empty - %V"},
    {21, "Not an object file - %s"},
    {22, "Wrong object file version number - %i"},
    /* beside "Writing file": a read that failed is never the end of a file */
    {23, "Reading file - %s"},
    {0, nullptr},
};

const char *VelaErrorMessage(int32_t code) {
  for (const VelaErrorEntry *e = errorTable; e->message; e++)
    if (e->code == code) return e->message;
  return "Unknown error";
}

/* ---- catch points ------------------------------------------------------ */

VelaCatchPoint::VelaCatchPoint(VelaInterpreter *in)
    : next(in->unwind), interp(in), sp(in->sp), fp(in->fp), callState(in->callState),
      printDepth(in->printDepth), linked(true) {
  in->unwind = this;
}

VelaCatchPoint::~VelaCatchPoint() { Unlink(); }

void VelaCatchPoint::Unlink() {
  if (!linked) return;
  linked = false;
  /* Guards nest with native frames, so this one is the innermost. */
  interp->unwind = next;
}

void VelaCatchPoint::Recover() {
  interp->sp = sp;
  interp->fp = fp;
  interp->callState = callState;
  interp->printDepth = printDepth;
  Unlink();
}

void VelaAbort(VelaInterpreter *in) {
  if (!in->unwind) {
    /* Nothing can receive the error: there is no state to go back to. */
    fprintf(stderr, "vela: unhandled error with no catch point\n");
    abort();
  }
  throw VelaUnwind{VELA_UNWIND_ERROR};
}

void VelaThrow(VelaInterpreter *in, int code) {
  /* Called from a catch handler: the guard that caught is unlinked as the
  ** exception leaves its scope, so the code reaches the enclosing one. */
  (void)in;
  throw VelaUnwind{code};
}

/* ---- raising ----------------------------------------------------------- */

void VelaCallErrorHandler(VelaInterpreter *in, int32_t code, const VelaErrorArg &arg) {
  if (in->errorHook) in->errorHook(in, code, &arg);
  if (!in->unwind) {
    fprintf(stderr, "vela: error %d (%s) with no catch point\n", (int)code, VelaErrorMessage(code));
    abort();
  }
  VelaAbort(in);
}

void VelaRaise(VelaInterpreter *in, int32_t code) {
  VelaErrorArg a{VelaErrorArg::None, 0, nullptr, 0};
  VelaCallErrorHandler(in, code, a);
}

void VelaRaiseValue(VelaInterpreter *in, int32_t code, VelaValue v) {
  VelaErrorArg a{VelaErrorArg::Value, v, nullptr, 0};
  VelaCallErrorHandler(in, code, a);
}

void VelaRaiseText(VelaInterpreter *in, int32_t code, const char *text) {
  VelaErrorArg a{VelaErrorArg::Text, 0, text, 0};
  VelaCallErrorHandler(in, code, a);
}

void VelaRaiseInteger(VelaInterpreter *in, int32_t code, int32_t i) {
  VelaErrorArg a{VelaErrorArg::Integer, 0, nullptr, i};
  VelaCallErrorHandler(in, code, a);
}

void VelaInsufficientMemory(VelaInterpreter *in) { VelaRaise(in, VELA_ERR_NO_MEMORY); }
void VelaStackOverflow(VelaInterpreter *in) { VelaRaise(in, VELA_ERR_STACK_OVERFLOW); }
void VelaTooManyArguments(VelaInterpreter *in) { VelaRaiseValue(in, VELA_ERR_TOO_MANY_ARGS, *in->argv); }
void VelaTooFewArguments(VelaInterpreter *in) { VelaRaiseValue(in, VELA_ERR_TOO_FEW_ARGS, *in->argv); }
void VelaTypeError(VelaInterpreter *in, VelaValue v) { VelaRaiseValue(in, VELA_ERR_WRONG_TYPE, v); }
void VelaBadOpcode(VelaInterpreter *in, int byte) { VelaRaiseInteger(in, VELA_ERR_BAD_OPCODE, byte); }

/* ---- the report -------------------------------------------------------- */

void VelaShowError(VelaInterpreter *in, int32_t code, const VelaErrorArg *arg) {
  VelaStream *s = in->stderrStream;
  const char *fmt = VelaErrorMessage(code);
  char buf[100];
  size_t n = 0;
  auto flush = [&] {
    VelaStreamPutBytes(buf, n, s);
    n = 0;
  };
  VelaStreamPutString("Error: ", s);
  for (const char *p = fmt; *p; p++) {
    if (*p == '%' && p[1]) {
      flush();
      p++;
      switch (*p) {
        case 'V':
          if (arg && arg->kind == VelaErrorArg::Value) VelaPrint(in, arg->value, s);
          break;
        case 's':
          if (arg && arg->kind == VelaErrorArg::Text && arg->text) VelaStreamPutString(arg->text, s);
          break;
        case 'i':
          if (arg && arg->kind == VelaErrorArg::Integer) VelaStreamPrintf(s, "%d", (int)arg->integer);
          break;
        case 'E':
          VelaStreamPutString(in->compilerMessage, s);
          VelaStreamPrintf(s, "\n  in line %d\n", (int)in->compilerLine);
          break;
        default:
          break;
      }
      continue;
    }
    if (n == sizeof buf) flush();
    buf[n++] = *p;
  }
  flush();
  VelaStreamPutString("\n", s);
}

/* The name of a code object as the trace shows it. */
static void ShowCodeName(VelaInterpreter *in, VelaValue code, VelaStream *s) {
  VelaValue name = VelaCodeCount(code) > 1 ? VelaCodeElement(code, 1) : in->nil;
  if (VelaIsString(name))
    VelaDisplay(in, name, s);
  else
    VelaPrint(in, code, s);
}

void VelaStackTrace(VelaInterpreter *in) {
  VelaStream *s = in->stdoutStream;
  if (in->code) {
    VelaStreamPutString("Happened in ", s);
    ShowCodeName(in, in->code, s);
    VelaStreamPutString("\n", s);
  }
  bool first = true;
  for (VelaValue *f = in->fp; f && f < in->stackTop; f = (VelaValue *)f[VELA_CF_FP]) {
    const VelaFrameKind *kind = (const VelaFrameKind *)f[VELA_CF_KIND];
    if (kind != &VelaCallFrameKind || !f[VELA_CF_CODE]) continue;
    if (first) VelaStreamPutString("Called from:\n", s);
    first = false;
    VelaStreamPutString("  ", s);
    ShowCodeName(in, f[VELA_CF_CODE], s);
    VelaStreamPutString("\n", s);
  }
}

void VelaDefaultErrorHook(VelaInterpreter *in, int32_t code, const VelaErrorArg *arg) {
  if (code != VELA_ERR_RESTART) {
    VelaShowError(in, code, arg);
    VelaStackTrace(in);
  }
  VelaAbort(in);
}
