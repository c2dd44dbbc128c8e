/*
** Vectors.  A Vector that must grow past its capacity moves its elements
** to a new Vector and becomes a MovedVector pointing there, so every
** reference to it reaches the new elements; a later growth of the new
** Vector extends the chain.  Every accessor follows the whole chain (and
** shortens it on the way), and the collector removes chains by forwarding
** each link to the copy of the final Vector.
*/
#include <cstring>

#include "vela.h"
#include "velaint.h"

/* Follows the chain and points every link straight at its end, so that a
** vector grown many times between collections costs one step per access. */
VelaVector *VelaVectorTarget(VelaValue v) {
  if (((VelaHeader *)v)->type != &VelaMovedVectorDispatch) return (VelaVector *)v;
  VelaValue last = v;
  while (((VelaHeader *)last)->type == &VelaMovedVectorDispatch) last = ((VelaMovedVector *)last)->target;
  while (v != last) {
    VelaMovedVector *mv = (VelaMovedVector *)v;
    v = mv->target;
    mv->target = last;
  }
  return (VelaVector *)last;
}

uint32_t VelaVectorSize(VelaValue v) { return (uint32_t)VelaVectorTarget(v)->size; }
VelaValue *VelaVectorElements(VelaValue v) { return VelaVectorTarget(v)->elements; }
VelaValue VelaVectorRef(VelaValue v, uint32_t i) { return VelaVectorTarget(v)->elements[i]; }
void VelaVectorSet(VelaValue v, uint32_t i, VelaValue x) { VelaVectorTarget(v)->elements[i] = x; }

/* ---- type records ------------------------------------------------------ */

static size_t VectorSize(VelaValue v) { return VelaObjectBytes(3 + ((VelaVector *)v)->capacity, 0); }

static void VectorScan(VelaInterpreter *in, VelaValue obj) {
  VelaVector *v = (VelaVector *)obj;
  for (uintptr_t i = 0; i < v->size; i++) VelaCopyInPlace(in, &v->elements[i]);
}

static bool VectorGet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result) {
  if (VelaIsInteger(key)) {
    int32_t i = VelaIntegerValue(key);
    if (i < 0 || (uint32_t)i >= VelaVectorSize(obj)) VelaRaiseValue(in, VELA_ERR_INDEX, key);
    *result = VelaVectorRef(obj, (uint32_t)i);
    return true;
  }
  return VelaClassGetProperty(in, obj, in->vectorType, key, result);
}

static bool VectorSet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value) {
  if (VelaIsInteger(key)) {
    int32_t i = VelaIntegerValue(key);
    if (i < 0) VelaRaiseValue(in, VELA_ERR_INDEX, key);
    if ((uint32_t)i >= VelaVectorSize(obj)) {
      VelaCheckStack(in, 2);
      VelaPushUnchecked(in, value);
      obj = VelaResizeVector(in, obj, (uint32_t)i + 1);
      value = VelaPop(in);
    }
    VelaVectorSet(obj, (uint32_t)i, value);
    return true;
  }
  return VelaClassSetProperty(in, obj, in->vectorType, key, value);
}

static VelaValue VectorNew(VelaInterpreter *in, VelaValue) { return VelaMakeVector(in, 0); }

VELA_STATIC_RECORD(VelaVectorDispatch, "Vector", &VelaVectorDispatch, VectorGet, VectorSet, VectorNew,
                   VelaDefaultPrint, VectorSize, VelaStandardCopy, VectorScan, VelaNoHash);

/* Copies the final Vector of the chain and forwards every link to it. */
static VelaValue MovedVectorCopy(VelaInterpreter *in, VelaValue v) {
  VelaValue last = v;
  while (((VelaHeader *)last)->type == &VelaMovedVectorDispatch) last = ((VelaMovedVector *)last)->target;
  VelaValue to = VelaCopyValue(in, last);
  while (((VelaHeader *)v)->type == &VelaMovedVectorDispatch) {
    VelaValue next = ((VelaMovedVector *)v)->target;
    VelaBrokenHeart *bh = (VelaBrokenHeart *)v;
    bh->type = &VelaBrokenHeartDispatch;
    bh->to = to;
    v = next;
  }
  return to;
}

VELA_STATIC_RECORD(VelaMovedVectorDispatch, "MovedVector", &VelaVectorDispatch, VectorGet, VectorSet,
                   VelaNoNewInstance, VelaDefaultPrint, VectorSize, MovedVectorCopy, VelaNoScan, VelaNoHash);

/* ---- constructors and resizing ----------------------------------------- */

VelaValue VelaMakeVector(VelaInterpreter *in, uint32_t n) {
  VelaVector *v = (VelaVector *)VelaAllocate(in, VelaObjectBytes(3 + (size_t)n, 0));
  v->type = &VelaVectorDispatch;
  v->capacity = n;
  v->size = n;
  for (uint32_t i = 0; i < n; i++) v->elements[i] = in->nil;
  return (VelaValue)v;
}

VelaValue VelaCloneVector(VelaInterpreter *in, VelaValue vector) {
  VelaPush(in, vector);
  VelaValue c = VelaMakeVector(in, VelaVectorSize(vector));
  vector = VelaPop(in);
  memcpy(((VelaVector *)c)->elements, VelaVectorElements(vector), VelaVectorSize(vector) * VELA_WORD);
  return c;
}

/* The capacity a Vector of size elements gets when it must hold n > its
** capacity: half again (8 to 128 more), at least n. */
static uint64_t GrownCapacity(uint32_t size, uint32_t n) {
  uint32_t half = size / 2;
  if (half < 8) half = 8;
  if (half > 128) half = 128;
  uint64_t cap = (uint64_t)size + half;
  return cap < n ? n : cap;
}

VelaValue VelaResizeVector(VelaInterpreter *in, VelaValue vector, uint32_t n) {
  VelaVector *v = VelaVectorTarget(vector);
  uint32_t size = (uint32_t)v->size;
  if (n == size) return vector;
  if (n > v->capacity) {
    uint64_t cap = GrownCapacity(size, n);
    if (cap > UINT32_MAX) VelaInsufficientMemory(in);
    VelaCheckStack(in, 2);
    VelaPushUnchecked(in, vector);
    VelaPushUnchecked(in, (VelaValue)v);
    VelaVector *nv = (VelaVector *)VelaAllocate(in, VelaObjectBytes(3 + (size_t)cap, 0));
    v = (VelaVector *)VelaPop(in);
    vector = VelaPop(in);
    nv->type = &VelaVectorDispatch;
    nv->capacity = (uintptr_t)cap;
    nv->size = n;
    memcpy(nv->elements, v->elements, size * VELA_WORD);
    for (uint32_t i = size; i < n; i++) nv->elements[i] = in->nil;
    VelaMovedVector *mv = (VelaMovedVector *)v;
    mv->type = &VelaMovedVectorDispatch;
    mv->target = (VelaValue)nv;
    return vector;
  }
  if (n < size) {
    v->size = n;
    return vector;
  }
  for (uint32_t i = size; i < n; i++) v->elements[i] = in->nil;
  v->size = n;
  return vector;
}

/* ---- methods ----------------------------------------------------------- */

/* The receiver as it is now: the argument words are collector roots. */
static VelaValue Self(VelaInterpreter *in) { return in->argv[-1]; }

/* `new Vector(n)` makes an empty Vector and sizes it here.  When that
** Vector is still the last object of its memory space (nothing was
** allocated since), it grows in place to the capacity a move would give
** it, so that it never becomes a MovedVector whose link every element
** access would follow until the next collection.  Nothing is allocated,
** so no collection can happen here; the result is the same Vector as a
** move gives, at the same address as before. */
static bool GrowLastInPlace(VelaInterpreter *in, VelaValue self, uint32_t n) {
  if (((VelaHeader *)self)->type != &VelaVectorDispatch) return false;
  VelaVector *v = (VelaVector *)self;
  if (v->size != 0 || v->capacity != 0 || n == 0) return false;
  uint64_t cap = GrownCapacity(0, n);
  uint8_t *end = (uint8_t *)v + VectorSize(self);
  size_t extra = VelaObjectBytes(3 + cap, 0) - VelaObjectBytes(3, 0);
  for (VelaMemorySpace *ms = in->active; ms; ms = ms->next) {
    if (ms->free != end) continue;
    if ((size_t)(ms->top - ms->free) < extra) return false;
    ms->free += extra;
    v->capacity = cap;
    v->size = n;
    for (uint32_t i = 0; i < n; i++) v->elements[i] = in->nil;
    return true;
  }
  return false;
}

static VelaValue VectorInitialize(VelaInterpreter *in) {
  VelaValue self;
  int32_t size = 0;
  VelaParseArguments(in, "V=*|i", &self, &VelaVectorDispatch, &size);
  if (size < 0) VelaRaiseValue(in, VELA_ERR_INDEX, VelaMakeInteger(in, size));
  if (!GrowLastInPlace(in, self, (uint32_t)size)) VelaResizeVector(in, self, (uint32_t)size);
  return Self(in);
}

static VelaValue VectorClone(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaVectorDispatch);
  return VelaCloneVector(in, self);
}

static VelaValue VectorPush(VelaInterpreter *in) {
  VelaValue self, value;
  VelaParseArguments(in, "V=*V", &self, &VelaVectorDispatch, &value);
  uint32_t n = VelaVectorSize(self);
  VelaResizeVector(in, self, n + 1);
  value = in->argv[-3];
  VelaVectorSet(Self(in), n, value);
  return value;
}

static VelaValue VectorPushFront(VelaInterpreter *in) {
  VelaValue self, value;
  VelaParseArguments(in, "V=*V", &self, &VelaVectorDispatch, &value);
  uint32_t n = VelaVectorSize(self);
  VelaResizeVector(in, self, n + 1);
  value = in->argv[-3];
  VelaValue *e = VelaVectorElements(Self(in));
  memmove(e + 1, e, n * VELA_WORD);
  e[0] = value;
  return value;
}

static VelaValue VectorPop(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaVectorDispatch);
  VelaVector *v = VelaVectorTarget(self);
  if (v->size == 0) VelaRaiseValue(in, VELA_ERR_STACK_EMPTY, self);
  return v->elements[--v->size];
}

static VelaValue VectorPopFront(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaVectorDispatch);
  VelaVector *v = VelaVectorTarget(self);
  if (v->size == 0) VelaRaiseValue(in, VELA_ERR_STACK_EMPTY, self);
  VelaValue first = v->elements[0];
  memmove(v->elements, v->elements + 1, (v->size - 1) * VELA_WORD);
  v->size--;
  return first;
}

static VelaValue VectorSizeGet(VelaInterpreter *in, VelaValue obj) {
  return VelaMakeInteger(in, (int32_t)VelaVectorSize(obj));
}

static void VectorSizeSet(VelaInterpreter *in, VelaValue obj, VelaValue value) {
  if (!VelaIsInteger(value)) VelaTypeError(in, value);
  int32_t n = VelaIntegerValue(value);
  if (n < 0) VelaRaiseValue(in, VELA_ERR_INDEX, value);
  VelaResizeVector(in, obj, (uint32_t)n);
}

static const VelaCMethod vectorMethods[] = {
    {&VelaCMethodDispatch, "initialize", VectorInitialize},
    {&VelaCMethodDispatch, "Clone", VectorClone},
    {&VelaCMethodDispatch, "Push", VectorPush},
    {&VelaCMethodDispatch, "PushFront", VectorPushFront},
    {&VelaCMethodDispatch, "Pop", VectorPop},
    {&VelaCMethodDispatch, "PopFront", VectorPopFront},
    {nullptr, nullptr, nullptr},
};
static const VelaVPMethod vectorProperties[] = {
    {&VelaVPMethodDispatch, "size", VectorSizeGet, VectorSizeSet},
    {nullptr, nullptr, nullptr, nullptr},
};

void VelaInitVectorType(VelaInterpreter *in) {
  in->vectorType = VelaEnterTypeObject(&in->global, "Vector", &VelaVectorDispatch);
  VelaEnterMethods(in, in->vectorType, vectorMethods);
  VelaEnterProperties(in, in->vectorType, vectorProperties);
}
