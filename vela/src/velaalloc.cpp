/*
** Accounted allocation, memory spaces, bump allocation in the heap, the
** copying collector with its roots, and protected pointers.
**
** The collector is Cheney style: roots are copied into the emptied space,
** then the copied region is walked from its base, each object's scan
** copying what it holds to the end of the region, until the walk meets
** the free pointer.  No recursion, so deep structures cost no native stack.
*/
#include <cstdlib>
#include <cstring>

#include "vela.h"
#include "velaint.h"

/* Hidden header before every accounted block: the accounted size.  A whole
** word keeps the returned block word-aligned. */
struct AllocHeader { size_t size; size_t pad; };

void *VelaAlloc(VelaInterpreter *in, size_t bytes) {
  if (bytes > SIZE_MAX / 2) return nullptr;
  size_t total = bytes + sizeof(AllocHeader);
  AllocHeader *h = (AllocHeader *)malloc(total);
  if (!h) return nullptr;
  h->size = total;
  if (in) {
    in->totalMemory += (uint32_t)total;
    in->allocations++;
  }
  return h + 1;
}

void VelaFree(VelaInterpreter *in, void *p) {
  if (!p) return;
  AllocHeader *h = (AllocHeader *)p - 1;
  if (in) {
    in->totalMemory -= (uint32_t)h->size;
    in->allocations--;
  }
  free(h);
}

VelaMemorySpace *VelaMakeMemorySpace(VelaInterpreter *in, size_t bytes) {
  if (bytes > SIZE_MAX / 2) return nullptr;
  bytes = VelaObjectBytes(0, bytes);
  size_t head = VelaObjectBytes(0, sizeof(VelaMemorySpace));
  uint8_t *block = (uint8_t *)VelaAlloc(in, head + bytes);
  if (!block) return nullptr;
  VelaMemorySpace *ms = (VelaMemorySpace *)block;
  ms->next = nullptr;
  ms->base = block + head;
  ms->free = ms->base;
  ms->top = ms->base + bytes;
  ms->cobjects = 0;
  return ms;
}

static void *TryAllocate(VelaInterpreter *in, size_t bytes) {
  for (VelaMemorySpace *ms = in->active; ms; ms = ms->next) {
    if ((size_t)(ms->top - ms->free) >= bytes) {
      void *p = ms->free;
      ms->free += bytes;
      return p;
    }
  }
  return nullptr;
}

void *VelaAllocate(VelaInterpreter *in, size_t bytes) {
  bytes = VelaObjectBytes(0, bytes);
  if (in->gcStress) VelaCollectGarbage(in);
  void *p = TryAllocate(in, bytes);
  if (p) return p;
  VelaCollectGarbage(in);
  p = TryAllocate(in, bytes);
  if (p) return p;
  VelaInsufficientMemory(in);
}

size_t VelaFreeBytes(VelaInterpreter *in) { return (size_t)(in->active->top - in->active->free); }

void VelaSetGcHook(VelaInterpreter *in, VelaGcHook hook, void *data) {
  in->gcHook = hook;
  in->gcHookData = data;
}

/* Standard heap copy: the object's size comes from its type; the copy lands
** at the free pointer of the first active space, which a collection has
** just emptied, so it always fits (live data never exceeds a semispace). */
VelaValue VelaStandardCopy(VelaInterpreter *in, VelaValue v) {
  VelaMemorySpace *ms = in->active;
  /* A root may be reached twice when one of the ways to it is through a
  ** moved environment header (whose copy operation updates the header's
  ** link in place): an object already copied stays where it is. */
  if ((uint8_t *)v >= ms->base && (uint8_t *)v < ms->free) return v;
  VelaDispatch *t = ((VelaHeader *)v)->type;
  size_t n = t->size(v);
  uint8_t *to = ms->free;
  memcpy(to, (void *)v, n);
  ms->free += n;
  VelaBrokenHeart *bh = (VelaBrokenHeart *)v;
  bh->type = &VelaBrokenHeartDispatch;
  bh->to = (VelaValue)to;
  return (VelaValue)to;
}

void VelaScanValueStack(VelaInterpreter *in) {
  VelaValue *pos = in->sp;
  VelaValue *frame = in->fp;
  while (pos < in->stackTop) {
    if (pos == frame) {
      const VelaFrameKind *kind = (const VelaFrameKind *)frame[0];
      VelaValue *saved = (VelaValue *)frame[1];
      pos = kind->scan(in, frame);
      frame = saved;
    } else {
      VelaCopyInPlace(in, pos);
      pos++;
    }
  }
}

static void CopyRoots(VelaInterpreter *in) {
  VelaCopyInPlace(in, &in->nil);
  VelaCopyInPlace(in, &in->trueValue);
  VelaCopyInPlace(in, &in->falseValue);
  VelaCopyInPlace(in, &in->symbolTable);
  VelaCopyInPlace(in, &in->objectClass);
  for (VelaScope *s = in->scopes; s; s = s->next) VelaCopyInPlace(in, &s->object);
  VelaCopyInPlace(in, &in->methodType);
  VelaCopyInPlace(in, &in->vectorType);
  VelaCopyInPlace(in, &in->symbolType);
  VelaCopyInPlace(in, &in->stringType);
  VelaCopyInPlace(in, &in->integerType);
  VelaCopyInPlace(in, &in->floatType);
  for (VelaDispatch *t = in->runtimeTypes; t; t = t->next) VelaCopyInPlace(in, &t->classObject);
  for (VelaProtectBlock *b = in->protectBlocks; b; b = b->next)
    for (int32_t i = 0; i < b->count; i++) VelaCopyInPlace(in, b->slots[i]);
  for (VelaCallState *cs = in->callState; cs; cs = cs->prev) {
    VelaCopyInPlace(in, &cs->scopeObject);
    VelaCopyInPlace(in, &cs->env);
    VelaCopyInPlace(in, &cs->code);
  }
  VelaScanValueStack(in);
  VelaCopyInPlace(in, &in->code);
  VelaCopyInPlace(in, &in->val);
  VelaCopyInPlace(in, &in->env);
}

void VelaCollectGarbage(VelaInterpreter *in) {
  VelaStreamPutString("[GC", in->stderrStream);
  VelaMemorySpace *from = in->active;
  in->active = in->idle;
  in->idle = from;
  for (VelaMemorySpace *ms = in->active; ms; ms = ms->next) {
    ms->free = ms->base;
    ms->cobjects = 0;
  }
  ptrdiff_t pcOffset = in->code ? in->pc - in->cbase : 0;

  CopyRoots(in);
  if (in->gcHook) in->gcHook(in, in->gcHookData);

  VelaMemorySpace *ms = in->active;
  uint8_t *scan = ms->base;
  while (scan < ms->free) {
    VelaValue obj = (VelaValue)scan;
    VelaDispatch *t = ((VelaHeader *)scan)->type;
    scan += t->size(obj);
    t->scan(in, obj);
  }

  if (in->code) {
    in->cbase = VelaCodeBytes(in->code);
    in->pc = in->cbase + pcOffset;
  }
  in->collections++;
  VelaStreamPrintf(in->stderrStream, " - %ld bytes free, total memory %lu, allocations %lu]\n",
                   (long)(ms->top - ms->free), (unsigned long)in->totalMemory,
                   (unsigned long)in->allocations);
  VelaFinalizeCObjects(in);
  /* Under stress the old space is spoilt, so a raw pointer kept across an
  ** allocation reads garbage instead of a still intact old copy. */
  if (in->gcStress) memset(from->base, 0xA5, (size_t)(from->top - from->base));
}

bool VelaProtectPointer(VelaInterpreter *in, VelaValue *variable) {
  VelaProtectBlock *b = in->protectBlocks;
  for (; b; b = b->next)
    if (b->count < VELA_PROTECT_SLOTS) break;
  if (!b) {
    b = (VelaProtectBlock *)VelaAlloc(in, sizeof(VelaProtectBlock));
    if (!b) return false;
    b->count = 0;
    b->next = in->protectBlocks;
    in->protectBlocks = b;
  }
  b->slots[b->count++] = variable;
  *variable = in->nil;
  return true;
}

void VelaCheckStack(VelaInterpreter *in, size_t n) {
  if ((size_t)(in->sp - in->stackBase) < n) VelaStackOverflow(in);
}
