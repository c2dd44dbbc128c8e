/*
** The script host: the program's one interpreter, the console stream, the
** Vela engine's four operations, each frame's scope, the console, the
** error hook and the collection hook.
**
** Invariants:
** - Every function here that runs script code, or allocates in the heap
**   (which may raise "out of memory"), does so under its own catch point,
**   unlinked on both paths, so an error never unwinds past it.
** - A frame's scope object inherits from the scope object of the nearest
**   enclosing frame, the top frame's from the globals; scopes are never
**   freed (they stay collection roots for the rest of the program).
*/
#include "pageruntime/scripthost.h"

#include <cstdint>
#include <cstring>

#include "pageruntime/event.h"
#include "pageruntime/frame.h"
#include "pageruntime/pekalloc.h"
#include "scriptlocal.h"
#include "velaexec.h"
#include "winhost/log.h"

static VelaInterpreter *scriptInterp = nullptr;

/* ---- the console stream: the message window ---- */

static int ConsoleClose(VelaStream *) { return 0; }
static int ConsoleGetc(VelaStream *) { return -1; }
static int ConsolePutc(int c, VelaStream *) {
  LogPutChar(c);
  return c;
}
static const VelaStreamOps consoleOps = {ConsoleClose, ConsoleGetc, ConsolePutc};
static VelaStream consoleStream = {&consoleOps};

VelaStream *ScriptConsoleStream() { return &consoleStream; }
VelaInterpreter *ScriptInterpreter() { return scriptInterp; }

static const VelaCMethod noMethods[] = {{nullptr, nullptr, nullptr}};

static const ScriptLanguageOps velaEngine = {ScriptAttachPage, ScriptFrameReset, ScriptLoadFile, ScriptRunCode};

bool ScriptHostInit() {
  if (scriptInterp) return true;
  VelaInterpreter *in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  if (!in) return false;
  bool classes = false;
  int status = VelaTry(in, [&] {
    VelaEnterBuiltinFunctions(in);
    in->errorHook = ScriptErrorHook;
    VelaSetGcHook(in, ScriptGcHook, nullptr);
    in->stdinStream = in->stdoutStream = in->stderrStream = &consoleStream;
    VelaEnterClass(in, "TAVO", in->objectClass, noMethods);
    classes = ScriptRegisterClasses(in);
  });
  /* The interpreter is the program's for good, even when a step failed. */
  if (status != 0 || !classes) return false;
  scriptInterp = in;
  return ScriptLanguageRegister("script", &velaEngine);
}

void ScriptEnableCompiler() {
  VelaInterpreter *in = scriptInterp;
  if (in) VelaTry(in, [&] { VelaEnterCompiler(in); });
}

/* ---- frame scopes ---- */

static VelaScope *EnclosingScope(Frame *frame) {
  Frame *outer = WidgetFindFrame(&frame->widget);
  return outer ? outer->scope : nullptr;
}

bool FrameScriptAttach(Frame *frame) {
  VelaInterpreter *in = scriptInterp;
  /* Without the script host frames still work, without scripts. */
  if (!in) return true;
  VelaScope *parent = EnclosingScope(frame);
  if (!parent) parent = &in->global;
  VelaScope *scope = nullptr;
  if (VelaTry(in, [&] { scope = VelaMakeScope(in, parent); }) != 0 || !scope) return false;
  frame->scope = scope;
  if (!frame->widget.target.owner &&
      VelaTry(in, [&] { VelaEnterVariable(&in->global, "topFrame", ScriptMakeFrame(in, frame)); }) != 0)
    return false;
  ScriptFrameReset(frame);
  return true;
}

void ScriptFrameReset(Frame *frame) {
  VelaScope *scope = frame->scope;
  if (!scope) return;
  VelaInterpreter *in = scope->interp;
  VelaClearScope(scope);
  VelaTry(in, [&] {
    VelaScope *outer = EnclosingScope(frame);
    VelaEnterVariable(scope, "parent", outer ? outer->object : in->nil);
    VelaEnterVariable(scope, "frame", ScriptMakeFrame(in, frame));
  });
}

void ScriptFrameForget(Frame *frame) {
  if (frame->scope) VelaClearScope(frame->scope);
  frame->scope = nullptr;
}

bool ScriptAttachPage(Frame *frame) {
  VelaScope *scope = frame->scope;
  if (!scope) return true;
  VelaInterpreter *in = scope->interp;
  VelaTry(in, [&] {
    VelaPush(in, VelaNewObject(in, in->objectClass));
    for (Widget *w = frame->widgets; w; w = w->listNext) {
      if (!w->name) continue;
      VelaValue o = ScriptMakeWidget(in, w);
      VelaSetObjectProperty(in, VelaTop(in), w->name, o);
    }
    VelaEnterVariable(scope, "widgets", VelaTop(in));
    VelaTop(in) = VelaNewObject(in, in->objectClass);
    for (TextStyleEntry *e = frame->textStyles; e; e = e->next) {
      if (!e->name) continue;
      VelaValue o = ScriptMakePageTextStyle(in, &e->style);
      VelaSetObjectProperty(in, VelaTop(in), e->name, o);
    }
    VelaEnterVariable(scope, "textStyles", VelaPop(in));
  });
  return true;
}

/* ---- running code ---- */

/* The count is the interpreter's own nesting of calls from native code:
** every run the runtime starts is one such call, and so is every Eval,
** Load or Send that a script makes on the way, so they share one bound. */
ScriptRun::ScriptRun(VelaInterpreter *in) : refused_(in->runDepth >= SCRIPT_RUN_DEPTH_MAX) {
  if (!refused_) return;
  /* Reported as the interpreter's own overflow is, under a catch point of
  ** its own: the error ends nothing but this refusal. */
  VelaTry(in, [&] { VelaStackOverflow(in); });
}

bool ScriptLoadFile(Frame *frame, const char *name) {
  VelaScope *scope = frame->scope;
  if (!scope) return false;
  ScriptRun run(scope->interp);
  if (run.Refused()) return false;
  bool ok = false;
  int status = VelaTry(scope->interp, [&] { ok = VelaLoadObjectFile(scope, name); });
  return status == 0 && ok;
}

static ScriptRunGuard scriptRunGuard;

void ScriptSetRunGuard(ScriptRunGuard guard) { scriptRunGuard = guard; }

bool ScriptRunCode(Frame *frame, const uint8_t *code, uint32_t length) {
  VelaScope *scope = frame->scope;
  if (!scope || (scriptRunGuard && !scriptRunGuard(code, length))) return false;
  ScriptRun run(scope->interp);
  if (run.Refused()) return false;
  VelaStringStream s;
  VelaInitStringStream(&s, code, (int32_t)length);
  bool ok = false;
  int status = VelaTry(scope->interp, [&] { ok = VelaLoadObjectStream(scope, &s); });
  return status == 0 && ok;
}

/* The typed line as one statement: a line feed and a ';' end it unless it
** ends in one of its own (or in a block), so "1 + 2" works as typed. */
static VelaStream *ConsoleLineStream(const char *bytes, uint32_t length) {
  uint32_t end = length;
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t' || bytes[end - 1] == '\r' ||
                     bytes[end - 1] == '\n'))
    end--;
  bool ended = end == 0 || bytes[end - 1] == ';' || bytes[end - 1] == '}';
  if (ended) return VelaMakeStringStream(bytes, (int32_t)length);
  char *line = (char *)PekAlloc((size_t)length + 2);
  if (!line) return nullptr;
  std::memcpy(line, bytes, length);
  line[length] = '\n';
  line[length + 1] = ';';
  VelaStream *s = VelaMakeStringStream(line, (int32_t)length + 2);
  PekFree(line);
  return s;
}

/* True when the line holds only blanks and comments: it has no value. */
static bool ConsoleLineIsEmpty(const char *p, uint32_t length) {
  const char *end = p + length;
  while (p < end) {
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
      p++;
    } else if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
      while (p < end && *p != '\n') p++;
    } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
      p += 2;
      while (end - p >= 2 && !(p[0] == '*' && p[1] == '/')) p++;
      p = end - p >= 2 ? p + 2 : end;
    } else {
      return false;
    }
  }
  return true;
}

/* A typed line runs as one script run; its value, when it has one, is
** shown after "--> ". */
static void ConsoleRun(VelaScope *scope, VelaStream *s) {
  VelaInterpreter *in = scope->interp;
  ScriptRun run(in);
  if (run.Refused()) return;
  VelaTry(in, [&] {
    VelaValue v = VelaCompileAndRun(scope, s);
    /* A line without an expression prints nothing. */
    if (!v) return;
    VelaStream *out = in->stdoutStream;
    VelaStreamPutString("--> ", out);
    VelaPrint(in, v, out);
    VelaStreamPutc('\n', out);
  });
}

void ScriptConsoleEval(Frame *frame, const char *bytes, uint32_t length) {
  if (!frame || !frame->scope || length > INT32_MAX - 2 || ConsoleLineIsEmpty(bytes, length)) return;
  VelaStream *s = ConsoleLineStream(bytes, length);
  if (!s) return;
  PekEnter();
  ConsoleRun(frame->scope, s);
  PekLeave();
  VelaStreamClose(s);
}

/* ---- hooks ---- */

void ScriptErrorHook(VelaInterpreter *in, int32_t code, const VelaErrorArg *arg) {
  if (code != VELA_ERR_RESTART) {
    VelaShowError(in, code, arg);
    VelaStackTrace(in);
  }
  VelaAbort(in);
}

void ScriptGcHook(VelaInterpreter *in, void *) {
  ScriptEventGcScan(in);
  ScriptTimerGcScan(in);
}
