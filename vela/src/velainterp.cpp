/*
** Creating an interpreter, and its scopes.
**
** Creation order matters: the symbol table and nil come before anything
** that interns a name, the scopes before anything that binds a global, and
** the Type type before any type object.
*/
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "vela.h"
#include "velaexec.h"
#include "velaint.h"

static bool StressRequested() {
#ifdef VELA_GC_STRESS
  return true;
#else
  const char *e = getenv("VELA_GC_STRESS");
  return e && *e && strcmp(e, "0") != 0;
#endif
}

/* Releases what a failed creation obtained. */
static void Release(VelaInterpreter *in) {
  for (VelaMemorySpace *ms : {in->idle, in->active}) VelaFree(in, ms);
  VelaFree(in, in->stackBase);
  VelaSymbolIndexFree(in);
  while (VelaSymbolBlock *b = in->symbolBlocks) {
    in->symbolBlocks = b->next;
    VelaFree(in, b);
  }
  while (VelaProtectBlock *b = in->protectBlocks) {
    in->protectBlocks = b->next;
    VelaFree(in, b);
  }
  while (VelaDispatch *t = in->runtimeTypes) {
    in->runtimeTypes = t->next;
    VelaFree(in, t);
  }
  VelaFreeDecodedForms(in);
  delete in;
}

static void SetUp(VelaInterpreter *in) {
  /* The symbol table exists before nil, so its class and store are fixed
  ** up once nil does. */
  in->symbolTable = VelaNewObject(in, in->nil);
  in->nil = VelaMakeSymbol(in, "nil", 3);
  VelaAsObject(in->symbolTable)->klass = in->nil;
  VelaAsObject(in->symbolTable)->properties = in->nil;

  VelaValue global = VelaNewObject(in, in->nil);
  in->global = {in, global, in->scopes};
  in->interp = in;
  in->object = global;
  in->next = &in->global;
  in->scopes = in;

  VelaSetVariable(&in->global, in->nil, in->nil);
  in->trueValue = VelaInternCString(in, "true");
  VelaSetVariable(&in->global, in->trueValue, in->trueValue);
  in->falseValue = in->nil;
  VelaEnterVariable(&in->global, "false", in->nil);

  VelaInitObjectClass(in);
  VelaInitTypeType(in);
  VelaInitMethodType(in);
  VelaInitVectorType(in);
  VelaInitSymbolType(in);
  VelaInitStringType(in);
  VelaInitIntegerType(in);
  VelaInitFloatType(in);
  VelaEnterTypeObjects(in);
  VelaInitFileType(in);
}

VelaInterpreter *VelaMakeInterpreter(size_t semispace, size_t expansion, size_t stackWords) {
  VelaInterpreter *in = new (std::nothrow) VelaInterpreter();
  if (!in) return nullptr;
  in->interp = in;
  in->expansion = expansion;
  in->idle = VelaMakeMemorySpace(in, semispace);
  in->active = in->idle ? VelaMakeMemorySpace(in, semispace) : nullptr;
  bool stackFits = stackWords > 0 && stackWords <= (SIZE_MAX - 64) / VELA_WORD;
  in->stackBase = in->active && stackFits ? (VelaValue *)VelaAlloc(in, stackWords * VELA_WORD) : nullptr;
  if (!in->stackBase) {
    Release(in);
    return nullptr;
  }
  in->stackTop = in->stackBase + stackWords;
  in->sp = in->fp = in->stackTop;
  /* Collections during creation report somewhere harmless. */
  in->stdinStream = in->stdoutStream = in->stderrStream = &VelaNullStream;
  in->gcStress = StressRequested();

  /* Running out of heap this early has no hook to report to: creation
  ** fails instead. */
  if (VelaTry(in, [&] { SetUp(in); }) != 0) {
    Release(in);
    return nullptr;
  }
  VelaResetStack(in);
  in->stdinStream = in->stdoutStream = in->stderrStream = &VelaNullStream;
  return in;
}

void VelaFreeInterpreter(VelaInterpreter *in) {
  if (!in) return;
  /* Every CObject still alive is finalised as if it had died. */
  for (VelaMemorySpace *ms = in->active; ms; ms = ms->next) {
    for (VelaValue c = ms->cobjects; c; c = VelaAsCObject(c)->next) {
      VelaCObject *co = VelaAsCObject(c);
      if (co->type->freeHandler && co->type->dataSize >= sizeof(void *) && co->data.pointer)
        co->type->freeHandler(in, c);
    }
    ms->cobjects = 0;
  }
  while (in->scopes != in) {
    VelaScope *s = in->scopes;
    in->scopes = s->next;
    VelaFree(in, s);
  }
  Release(in);
}

VelaScope *VelaMakeScope(VelaInterpreter *in, VelaScope *parent) {
  VelaValue obj = VelaNewObject(in, parent->object);
  VelaScope *s = (VelaScope *)VelaAlloc(in, sizeof(VelaScope));
  if (!s) return nullptr;
  s->interp = in;
  s->object = obj;
  s->next = in->scopes;
  in->scopes = s;
  return s;
}

void VelaFreeScope(VelaScope *scope) {
  VelaInterpreter *in = scope->interp;
  if (scope == in || scope == &in->global) return;
  for (VelaScope **p = &in->scopes; *p; p = &(*p)->next) {
    if (*p == scope) {
      *p = scope->next;
      break;
    }
  }
  VelaFree(in, scope);
}

void VelaClearScope(VelaScope *scope) {
  VelaObject *o = VelaAsObject(scope->object);
  o->properties = scope->interp->nil;
  o->count = 0;
}

void VelaResetStack(VelaInterpreter *in) {
  in->sp = in->fp = in->stackTop;
  in->val = in->nil;
  in->env = in->nil;
  in->code = 0;
  in->cbase = in->pc = nullptr;
}
