/*
** Calls: the prologue of compiled functions, the method search of sends,
** block frames, moving environments to the heap for closures, and calls
** from native code into scripts.
**
** A call leaves on the value stack, from the frame's address upward: the
** nine frame words, the environment's slots (slot 0 the function's own
** environment, slot 1 nil, then the argument words with `this` last) and
** the word that held the function.  The environment header inside the
** frame is a StackEnvironment until a closure moves it.
*/
#include "velaexec.h"
#include "velaint.h"
#include "velaopcodes.h"

/* ---- native calls -------------------------------------------------------- */

/* argc and argv describe the native call only while it runs: a native
** method that was called from a function's prologue (a default argument)
** must leave ARGSGE seeing the function's own count. */
static void CallNative(VelaInterpreter *in, VelaValue *slot, int32_t n) {
  VelaValue *savedArgv = in->argv;
  int32_t savedArgc = in->argc;
  in->argv = slot;
  in->argc = n;
  VelaValue r = VelaAsCMethod(*slot)->handler(in);
  in->val = r;
  in->sp = slot + 1;
  in->argv = savedArgv;
  in->argc = savedArgc;
}

/* ---- the call ------------------------------------------------------------ */

static inline void Room(VelaInterpreter *in, size_t n) {
  if ((size_t)(in->sp - in->stackBase) < n) VelaStackOverflow(in);
}

bool VelaCallSetup(VelaInterpreter *in, const VelaFrameKind *kind, int32_t n) {
  VelaValue *slot = in->sp + n;
  VelaValue f = *slot;
  if (VelaIsExactly(f, &VelaCMethodDispatch)) {
    CallNative(in, slot, n);
    return true;
  }
  int32_t callerArgc = in->argc;
  in->argv = slot;
  in->argc = n;
  if (!VelaIsA(f, &VelaMethodDispatch)) VelaTypeError(in, f);

  VelaValue bytecode = VelaCodeElement(VelaAsMethod(f)->code, 0);
  const uint8_t *b = VelaStringBytes(bytecode);
  if (VelaStringLength(bytecode) < 3 || (b[0] != VOP_AFRAME && b[0] != VOP_AFRAMER)) VelaBadOpcode(in, b[0]);
  bool rest = b[0] == VOP_AFRAMER;
  int32_t r = b[1], t = b[1] + b[2];
  if (n < r) VelaTooFewArguments(in);
  if (!rest && n > t) VelaTooManyArguments(in);
  if (t > n) {
    Room(in, (size_t)(t - n));
    for (int32_t i = n; i < t; i++) VelaPushUnchecked(in, in->nil);
  }
  if (rest) {
    int32_t k = n > t ? n - t : 0;
    VelaValue v = VelaMakeVector(in, (uint32_t)k);
    for (int32_t i = k - 1; i >= 0; i--) VelaVectorSet(v, (uint32_t)i, VelaPop(in));
    VelaPush(in, v);
    t++;
  }

  Room(in, 11);
  VelaMethod *m = VelaAsMethod(*slot); /* read again: the rest Vector may have moved it */
  VelaPushUnchecked(in, in->nil);
  VelaPushUnchecked(in, m->env);
  VelaValue *frame = in->sp - VELA_CF_SLOTS;
  frame[VELA_CF_KIND] = (VelaValue)kind;
  frame[VELA_CF_FP] = (VelaValue)in->fp;
  frame[VELA_CF_ENV] = in->env;
  frame[VELA_CF_SCOPE] = in->object;
  frame[VELA_CF_CODE] = in->code;
  frame[VELA_CF_PC] = in->code ? (VelaValue)(in->pc - in->cbase) : 0;
  frame[VELA_CF_ARGC] = (VelaValue)(intptr_t)callerArgc;
  frame[VELA_CF_ENVTYPE] = (VelaValue)&VelaStackEnvironmentDispatch;
  frame[VELA_CF_ENVSIZE] = (VelaValue)(t + 2);
  in->sp = in->fp = frame;
  in->env = (VelaValue)&frame[VELA_CF_ENVTYPE];
  in->object = m->scopeObject;
  in->code = m->code;
  in->cbase = VelaCodeBytes(m->code);
  in->pc = in->cbase + 3;
  return false;
}

/* ---- sends --------------------------------------------------------------- */

/* Finds the method named by key starting at `search`.  *next receives the
** class of the object that holds the method, so that a super send made by
** that method continues above it (taking the search object's class instead
** would find the same method again on a two-level chain). */
static bool FindMethod(VelaInterpreter *in, VelaValue search, VelaValue key, VelaValue *method, VelaValue *next) {
  *next = in->nil;
  VelaValue o = search;
  while (!VelaIsSmall(o) && VelaTypeOf(o) == &VelaObjectDispatch) {
    VelaValue p = VelaFindProperty(in, o, key, nullptr, nullptr);
    if (p) {
      *method = VelaAsProperty(p)->value;
      VelaValue k = VelaAsObject(o)->klass;
      if (k) *next = k;
      return true;
    }
    VelaValue k = VelaAsObject(o)->klass;
    if (!k) return false;
    o = k;
  }
  /* A native class or a value type answers for itself; what lies above it
  ** is its own class, when it has one. */
  if (!VelaTypeOf(o)->getProperty(in, o, key, method)) return false;
  if (VelaIsA(o, &VelaObjectDispatch) && VelaAsObject(o)->klass) *next = VelaAsObject(o)->klass;
  return true;
}

bool VelaSendSetup(VelaInterpreter *in, const VelaFrameKind *kind, int32_t n) {
  VelaValue *slot = in->sp + n;
  VelaValue receiver = slot[0], selector = slot[-1], search = slot[-2];
  VelaValue method, next;
  if (!FindMethod(in, search, selector, &method, &next)) VelaRaiseValue(in, VELA_ERR_NO_METHOD, selector);
  slot[-1] = receiver;
  slot[-2] = next;
  slot[0] = method;
  return VelaCallSetup(in, kind, n);
}

/* ---- blocks and environments ------------------------------------------- */

void VelaMakeBlockFrame(VelaInterpreter *in, int32_t n) {
  VelaCheckStack(in, 8);
  VelaPushUnchecked(in, in->nil);
  VelaPushUnchecked(in, in->env);
  VelaValue *frame = in->sp - VELA_BF_SLOTS;
  frame[VELA_BF_KIND] = (VelaValue)&VelaBlockFrameKind;
  frame[VELA_BF_FP] = (VelaValue)in->fp;
  frame[VELA_BF_UNSET] = 0;
  frame[VELA_BF_ENV] = in->env;
  frame[VELA_BF_ENVTYPE] = (VelaValue)&VelaStackEnvironmentDispatch;
  frame[VELA_BF_ENVSIZE] = (VelaValue)(n + 2);
  in->sp = in->fp = frame;
  in->env = (VelaValue)&frame[VELA_BF_ENVTYPE];
}

static bool OnStack(VelaValue e) { return !VelaIsSmall(e) && VelaTypeOf(e) == &VelaStackEnvironmentDispatch; }

VelaValue VelaMoveEnvironments(VelaInterpreter *in, VelaValue e) {
  VelaCheckStack(in, 3);
  VelaPushUnchecked(in, in->nil); /* sp[1]: the first copy */
  VelaPushUnchecked(in, in->nil); /* sp[0]: the last copy */
  while (OnStack(e)) {
    VelaPushUnchecked(in, e);
    VelaValue copy = VelaMakeEnvironment(in, (uint32_t)VelaAsBasic(e)->count);
    e = VelaPop(in);
    VelaBasicVector *from = VelaAsBasic(e), *to = VelaAsBasic(copy);
    for (uintptr_t i = 0; i < from->count; i++) to->values[i] = from->values[i];
    if (VelaTop(in, 0) == in->nil)
      VelaTop(in, 1) = copy;
    else
      VelaAsBasic(VelaTop(in, 0))->values[0] = copy;
    VelaTop(in, 0) = copy;
    VelaValue outer = from->values[0];
    from->type = &VelaMovedEnvironmentDispatch;
    from->values[0] = copy;
    e = outer;
    if (!VelaIsSmall(e) && VelaTypeOf(e) == &VelaMovedEnvironmentDispatch) e = VelaAsBasic(e)->values[0];
  }
  VelaValue result = e;
  if (VelaTop(in, 0) != in->nil) {
    VelaAsBasic(VelaTop(in, 0))->values[0] = e;
    result = VelaTop(in, 1);
  }
  VelaDrop(in, 2);
  return result;
}

/* ---- calls from native code ------------------------------------------- */

void VelaSaveCallState(VelaInterpreter *in, VelaCallState *cs) {
  cs->scopeObject = in->object;
  cs->sp = in->sp;
  cs->fp = in->fp;
  cs->env = in->env;
  cs->code = in->code;
  cs->pcOffset = in->code ? in->pc - in->cbase : 0;
  cs->argv = in->argv;
  cs->argc = in->argc;
  cs->prev = in->callState;
  in->callState = cs;
}

void VelaRestoreCallState(VelaInterpreter *in) {
  VelaCallState *cs = in->callState;
  in->object = cs->scopeObject;
  in->sp = cs->sp;
  in->fp = cs->fp;
  in->env = cs->env;
  in->code = cs->code;
  if (in->code) {
    in->cbase = VelaCodeBytes(in->code);
    in->pc = in->cbase + cs->pcOffset;
  } else {
    in->cbase = in->pc = nullptr;
  }
  in->argv = cs->argv;
  in->argc = cs->argc;
  in->callState = cs->prev;
}

namespace {
/* One call from native code, counted while it lasts (VELA_RUN_DEPTH_MAX). */
struct RunDepthGuard {
  VelaInterpreter *in;
  explicit RunDepthGuard(VelaInterpreter *i) : in(i) {
    if (in->runDepth >= VELA_RUN_DEPTH_MAX) VelaStackOverflow(in);
    in->runDepth++;
  }
  ~RunDepthGuard() { in->runDepth--; }
  RunDepthGuard(const RunDepthGuard &) = delete;
  RunDepthGuard &operator=(const RunDepthGuard &) = delete;
};
}  // namespace

VelaValue VelaCallFunctionV(VelaScope *scope, VelaValue f, int n, const VelaValue *args) {
  VelaInterpreter *in = scope->interp;
  VelaCallState cs;
  VelaSaveCallState(in, &cs);
  VelaCatchPoint cp(in);
  try {
    RunDepthGuard depth(in);
    VelaCheckStack(in, (size_t)n + 3);
    VelaPushUnchecked(in, f);
    VelaPushUnchecked(in, scope->object);
    VelaPushUnchecked(in, scope->object);
    for (int i = 0; i < n; i++) VelaPushUnchecked(in, args[i]);
    if (!VelaCallSetup(in, &VelaNativeCallFrameKind, n + 2)) VelaExecute(in);
  } catch (const VelaUnwind &) {
    VelaRestoreCallState(in);
    throw;
  }
  /* The frame's return put back everything but argv; the native caller
  ** reads its own arguments through it. */
  in->argv = cs.argv;
  in->argc = cs.argc;
  in->callState = cs.prev;
  return in->val;
}

VelaValue VelaCallFunction(VelaScope *scope, VelaValue f, int n, ...) {
  VelaValue args[64];
  if (n < 0 || n > 64) VelaRaiseValue(scope->interp, VELA_ERR_TOO_MANY_ARGS, f);
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n; i++) args[i] = va_arg(ap, VelaValue);
  va_end(ap);
  return VelaCallFunctionV(scope, f, n, args);
}

/* Send and Apply run inside a native method, whose own call restores argc
** and argv when it returns. */
VelaValue VelaSend(VelaInterpreter *in, int n) {
  RunDepthGuard depth(in);
  if (!VelaSendSetup(in, &VelaNativeCallFrameKind, n)) VelaExecute(in);
  return in->val;
}

VelaValue VelaApply(VelaInterpreter *in, int n) {
  RunDepthGuard depth(in);
  if (!VelaCallSetup(in, &VelaNativeCallFrameKind, n)) VelaExecute(in);
  return in->val;
}
