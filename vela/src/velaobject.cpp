/*
** Objects and their property store, Property records, functions (Method,
** CMethod, CompiledCode), the forwarding record and the default type
** operations.
**
** Property store of an Object: nil, a chain of at most 4 Property records
** (newest first), or a HashTable of chains whose bucket count is a power of
** two from 4 to 65536; tables double before they average two Properties per
** bucket, so a lookup walks one short chain.
*/
#include <cinttypes>
#include <cstring>

#include "vela.h"
#include "velaint.h"

/* ---- default operations ------------------------------------------------ */

bool VelaNoGetProperty(VelaInterpreter *, VelaValue, VelaValue, VelaValue *) { return false; }
// These are the shared defaults: get and set report that nothing is there, hashing always gives 0,
// and a value copies as itself.
bool VelaNoSetProperty(VelaInterpreter *, VelaValue, VelaValue, VelaValue) { return false; }
// Never returns normally: it always raises, naming the value.
VelaValue VelaNoNewInstance(VelaInterpreter *in, VelaValue v) { VelaRaiseValue(in, VELA_ERR_NO_INSTANCE, v); }
void VelaNoScan(VelaInterpreter *, VelaValue) {}
uint32_t VelaNoHash(VelaValue) { return 0; }
VelaValue VelaCopyItself(VelaInterpreter *, VelaValue v) { return v; }
// Three slots plus the type word make four words.
size_t VelaSlotsSize3(VelaValue) { return VelaObjectBytes(4, 0); }

// A basic vector is laid out as a type word, a count word, then count values.
size_t VelaBasicVectorSize(VelaValue obj) { return VelaObjectBytes(2 + VelaAsBasic(obj)->count, 0); }

void VelaBasicVectorScan(VelaInterpreter *in, VelaValue obj) {
  VelaBasicVector *b = VelaAsBasic(obj);
  for (uintptr_t i = 0; i < b->count; i++) VelaCopyInPlace(in, &b->values[i]);
}

// Hashing dispatches on the key's type. Types using VelaNoHash all hash to 0 and share bucket 0 of
// any table.
uint32_t VelaHashValue(VelaValue v) { return VelaTypeOf(v)->hash(v); }

/* ---- BrokenHeart ------------------------------------------------------- */

static size_t BrokenHeartSize(VelaValue) { return VelaObjectBytes(2, 0); }
// A forwarding record: copying an object that already moved yields its new address in to. It takes
// two words, the type and to.
static VelaValue BrokenHeartCopy(VelaInterpreter *, VelaValue v) { return ((VelaBrokenHeart *)v)->to; }

VELA_STATIC_RECORD(VelaBrokenHeartDispatch, "BrokenHeart", &VelaBrokenHeartDispatch, VelaNoGetProperty,
                   VelaNoSetProperty, VelaNoNewInstance, VelaDefaultPrint, BrokenHeartSize, BrokenHeartCopy,
                   VelaNoScan, VelaNoHash);

/* ---- Object ------------------------------------------------------------ */

static size_t ObjectSize(VelaValue) { return VelaObjectBytes(4, 0); }

void VelaObjectScan(VelaInterpreter *in, VelaValue obj) {
  VelaObject *o = VelaAsObject(obj);
  // count is a plain number, so only klass and properties are moved.
  VelaCopyInPlace(in, &o->klass);
  VelaCopyInPlace(in, &o->properties);
}

// Own properties come first, then the class chain. A chain ending at 0 gives false. Any class that
// is not a plain Object gets the lookup through its own type's getProperty, which decides the
// rest.
bool VelaObjectGetProperty(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result) {
  /* Walk the class chain iteratively while it stays on plain Objects. */
  for (;;) {
    VelaValue p = VelaFindProperty(in, obj, key, nullptr, nullptr);
    if (p) {
      *result = VelaAsProperty(p)->value;
      return true;
    }
    VelaValue klass = VelaAsObject(obj)->klass;
    if (klass == 0) return false;
    if (VelaTypeOf(klass) != &VelaObjectDispatch) return VelaTypeOf(klass)->getProperty(in, klass, key, result);
    obj = klass;
  }
}

bool VelaObjectSetProperty(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value) {
  uint32_t hash;
  int32_t bucket;
  // The hash and bucket found here are handed to VelaAddProperty, so an added key is not hashed
  // twice. Bucket -1 marks a short chain.
  VelaValue p = VelaFindProperty(in, obj, key, &hash, &bucket);
  if (p)
    VelaAsProperty(p)->value = value;
  else
    VelaAddProperty(in, obj, key, value, hash, bucket);
  // Always succeeds: an existing key is overwritten in place, and a new key is added on the object
  // itself.
  return true;
}

static VelaValue ObjectNewInstance(VelaInterpreter *in, VelaValue v) { return VelaNewObject(in, v); }

VELA_STATIC_RECORD(VelaObjectDispatch, "Object", &VelaObjectDispatch, VelaObjectGetProperty,
                   VelaObjectSetProperty, ObjectNewInstance, VelaDefaultPrint, ObjectSize, VelaStandardCopy,
                   VelaObjectScan, VelaNoHash);

/* ---- Property ---------------------------------------------------------- */

static void PropertyScan(VelaInterpreter *in, VelaValue obj) {
  // Key, value and next are all moved, so a whole chain is kept alive through its head.
  VelaProperty *p = VelaAsProperty(obj);
  VelaCopyInPlace(in, &p->key);
  VelaCopyInPlace(in, &p->value);
  VelaCopyInPlace(in, &p->next);
}

VELA_STATIC_RECORD(VelaPropertyDispatch, "Property", &VelaPropertyDispatch, VelaNoGetProperty,
                   VelaNoSetProperty, VelaNoNewInstance, VelaDefaultPrint, VelaSlotsSize3, VelaStandardCopy,
                   PropertyScan, VelaNoHash);

/* ---- Method, CMethod, CompiledCode -------------------------------------- */

static bool MethodGet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result) {
  // Method and CMethod values look up and set properties on the Method type object, which holds
  // Decode and Apply.
  return VelaClassGetProperty(in, obj, in->methodType, key, result);
}
static bool MethodSet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value) {
  return VelaClassSetProperty(in, obj, in->methodType, key, value);
}

/* "<Kind-name>" when the code object has a String name, else the default. */
static void PrintNamedCode(VelaInterpreter *in, VelaValue v, VelaValue code, VelaStream *s) {
  // Element 0 of a code object holds the bytecode and element 1 the name. A code with a String
  // name "foo" prints as "<Method-foo>", or as "<CompiledCode-foo>" for the code itself.
  VelaValue name = VelaCodeCount(code) > 1 ? VelaCodeElement(code, 1) : 0;
  if (name && VelaIsString(name)) {
    VelaStreamPutString("<", s);
    VelaStreamPutString(VelaTypeOf(v)->name, s);
    VelaStreamPutString("-", s);
    VelaStreamPutBytes(VelaStringBytes(name), VelaStringLength(name), s);
    VelaStreamPutString(">", s);
  } else {
    VelaDefaultPrint(in, v, s);
  }
}

static void MethodPrint(VelaInterpreter *in, VelaValue v, VelaStream *s) {
  PrintNamedCode(in, v, VelaAsMethod(v)->code, s);
}

static void MethodScan(VelaInterpreter *in, VelaValue obj) {
  VelaMethod *m = VelaAsMethod(obj);
  VelaCopyInPlace(in, &m->code);
  VelaCopyInPlace(in, &m->env);
  // All three slots can reference heap values and are moved.
  VelaCopyInPlace(in, &m->scopeObject);
}

VELA_STATIC_RECORD(VelaMethodDispatch, "Method", &VelaMethodDispatch, MethodGet, MethodSet, VelaNoNewInstance,
                   MethodPrint, VelaSlotsSize3, VelaStandardCopy, MethodScan, VelaNoHash);

static void CMethodPrint(VelaInterpreter *, VelaValue v, VelaStream *s) {
  VelaStreamPutString("<CMethod-", s);
  VelaStreamPutString(VelaAsCMethod(v)->name, s);
  VelaStreamPutString(">", s);
}
// A CMethod is the C table entry itself, so its size is the struct's size. Its copy returns it in
// place, so static tables are never moved.
static size_t CMethodSize(VelaValue) { return sizeof(VelaCMethod); }

// Unlike every other record here, the third field names the Method record rather than CMethod's
// own, and get and set are shared with Method.
VELA_STATIC_RECORD(VelaCMethodDispatch, "CMethod", &VelaMethodDispatch, MethodGet, MethodSet, VelaNoNewInstance,
                   CMethodPrint, CMethodSize, VelaCopyItself, VelaNoScan, VelaNoHash);

static void CodePrint(VelaInterpreter *in, VelaValue v, VelaStream *s) { PrintNamedCode(in, v, v, s); }

VELA_STATIC_RECORD(VelaCompiledCodeDispatch, "CompiledCode", &VelaCompiledCodeDispatch, VelaNoGetProperty,
                   VelaNoSetProperty, VelaNoNewInstance, CodePrint, VelaBasicVectorSize, VelaStandardCopy,
                   VelaBasicVectorScan, VelaNoHash);

/* ---- constructors ------------------------------------------------------ */

VelaValue VelaMakeSlots(VelaInterpreter *in, VelaDispatch *type, uint32_t n) {
  // Allocates n + 1 words: the type word first, then n slots, each set to nil before anything else
  // can allocate.
  VelaValue *p = (VelaValue *)VelaAllocate(in, VelaObjectBytes(1 + n, 0));
  p[0] = (VelaValue)type;
  for (uint32_t i = 1; i <= n; i++) p[i] = in->nil;
  return (VelaValue)p;
}

VelaValue VelaNewObject(VelaInterpreter *in, VelaValue klass) {
  // klass may move during the allocation, so it is pushed and popped rather than held in a local.
  VelaPush(in, klass);
  VelaObject *o = (VelaObject *)VelaAllocate(in, VelaObjectBytes(4, 0));
  o->type = &VelaObjectDispatch;
  o->klass = VelaPop(in);
  o->properties = in->nil;
  o->count = 0;
  return (VelaValue)o;
}

VelaValue VelaMakeProperty(VelaInterpreter *in, VelaValue key, VelaValue value) {
  VelaCheckStack(in, 2);
  VelaPushUnchecked(in, value);
  VelaPushUnchecked(in, key);
  // Three slots: key, value and next. next stays nil until the Property is linked into a store.
  VelaValue p = VelaMakeSlots(in, &VelaPropertyDispatch, 3);
  VelaAsProperty(p)->key = VelaPop(in);
  VelaAsProperty(p)->value = VelaPop(in);
  return p;
}

VelaValue VelaMakeMethod(VelaInterpreter *in, VelaValue code, VelaValue env, VelaValue scopeObject) {
  VelaCheckStack(in, 3);
  VelaPushUnchecked(in, code);
  VelaPushUnchecked(in, env);
  VelaPushUnchecked(in, scopeObject);
  // The three arguments are pushed and then popped in reverse: scopeObject, env, code.
  VelaValue m = VelaMakeSlots(in, &VelaMethodDispatch, 3);
  VelaAsMethod(m)->scopeObject = VelaPop(in);
  VelaAsMethod(m)->env = VelaPop(in);
  VelaAsMethod(m)->code = VelaPop(in);
  return m;
}

VelaValue VelaMakeCompiledCode(VelaInterpreter *in, uint32_t count, VelaValue bytecode) {
  VelaPush(in, bytecode);
  // The bytecode is protected across the allocation. With count 0 there is no slot, and the
  // bytecode is dropped.
  VelaValue c = VelaMakeBasicVector(in, &VelaCompiledCodeDispatch, count);
  VelaValue s = VelaPop(in);
  if (count > 0) VelaAsBasic(c)->values[0] = s;
  return c;
}

/* ---- the property store ------------------------------------------------ */

static bool IsTable(VelaValue store) { return store && !VelaIsSmall(store) && VelaIsExactly(store, &VelaHashTableDispatch); }

VelaValue VelaFindProperty(VelaInterpreter *in, VelaValue object, VelaValue key, uint32_t *hash, int32_t *bucket) {
  VelaValue store = VelaAsObject(object)->properties;
  VelaValue p;
  // Bucket counts are powers of two, so masking by count - 1 picks the bucket. With 8 buckets and
  // a hash of 13, the bucket is 13 & 7 = 5.
  if (IsTable(store)) {
    uint32_t h = VelaHashValue(key);
    uint32_t b = h & (uint32_t)(VelaAsBasic(store)->count - 1);
    if (hash) *hash = h;
    if (bucket) *bucket = (int32_t)b;
    p = VelaAsBasic(store)->values[b];
  } else {
    // A short chain reports hash 0 and bucket -1, which is how VelaAddProperty tells it is not a
    // table.
    if (hash) *hash = 0;
    if (bucket) *bucket = -1;
    p = store;
  }
  if (!VelaIsSmall(key) && VelaTypeOf(key) == &VelaSymbolDispatch) {
    /* Symbols are interned: a Symbol key equals only itself. */
    for (; p && p != in->nil; p = VelaAsProperty(p)->next)
      if (VelaAsProperty(p)->key == key) return p;
    return 0;
  }
  for (; p && p != in->nil; p = VelaAsProperty(p)->next)
    if (VelaValuesEqual(VelaAsProperty(p)->key, key)) return p;
  // 0 means not found; a found key returns its Property record, not the value.
  return 0;
}

static void LinkInBucket(VelaValue table, uint32_t b, VelaValue p) {
  VelaAsProperty(p)->next = VelaAsBasic(table)->values[b];
  VelaAsBasic(table)->values[b] = p;
}

/* The fifth property: the chain becomes a 4-bucket table.  Expects the
** object on top of the stack and p below it. */
static VelaValue MakeTable(VelaInterpreter *in) {
  // The table is allocated before the object and p are popped, so both are read at their
  // post-collection addresses. Each of the four chained Properties and p is relinked by hash & 3;
  // the caller counts p afterwards.
  VelaValue table = VelaMakeHashTable(in, 4);
  VelaValue obj = VelaPop(in);
  VelaValue p = VelaPop(in);
  VelaValue chain = VelaAsObject(obj)->properties;
  VelaAsObject(obj)->properties = table;
  while (chain && chain != in->nil) {
    VelaValue next = VelaAsProperty(chain)->next;
    LinkInBucket(table, VelaHashValue(VelaAsProperty(chain)->key) & 3, chain);
    chain = next;
  }
  LinkInBucket(table, VelaHashValue(VelaAsProperty(p)->key) & 3, p);
  return obj;
}

/* Doubles the object's table (up to 65536 buckets); returns the key's bucket.
** The object is held by the caller on top of the stack. */
static uint32_t GrowTable(VelaInterpreter *in, uint32_t hash) {
  // The count is read before allocating, and obj is reread afterwards because the allocation may
  // move it.
  VelaValue obj = VelaTop(in, 0);
  uint32_t b = (uint32_t)VelaAsBasic(VelaAsObject(obj)->properties)->count;
  // At 65536 buckets the table stops growing, and chains then lengthen past the average of two.
  if (2 * b > 65536) return hash & (b - 1);
  VelaValue table = VelaMakeHashTable(in, 2 * b);
  obj = VelaTop(in, 0);
  VelaValue old = VelaAsObject(obj)->properties;
  for (uint32_t i = 0; i < b; i++) {
    VelaValue p = VelaAsBasic(old)->values[i];
    while (p && p != in->nil) {
      VelaValue next = VelaAsProperty(p)->next;
      uint32_t h = VelaHashValue(VelaAsProperty(p)->key);
      // A bucket's Properties split between i and i + b according to hash bit b. With b = 4, hash
      // 13 in bucket 1 has bit 4 set and moves to bucket 5, which is 13 & 7.
      LinkInBucket(table, (h & b) ? i + b : i, p);
      p = next;
    }
  }
  VelaAsObject(obj)->properties = table;
  return hash & (2 * b - 1);
}

void VelaAddProperty(VelaInterpreter *in, VelaValue object, VelaValue key, VelaValue value, uint32_t hash,
                     int32_t bucket) {
  // The object is protected across MakeProperty and reread afterwards.
  VelaPush(in, object);
  VelaValue p = VelaMakeProperty(in, key, value);
  object = VelaPop(in);
  VelaObject *o = VelaAsObject(object);
  if (bucket >= 0) {
    uint32_t b = (uint32_t)bucket;
    // A table grows when the object already holds twice as many Properties as buckets. With 4
    // buckets, the ninth property triggers growth to 8, and the bucket is recomputed for the new
    // size.
    if (o->count >= 2 * VelaAsBasic(o->properties)->count) {
      VelaCheckStack(in, 2);
      VelaPushUnchecked(in, p);
      VelaPushUnchecked(in, object);
      b = GrowTable(in, hash);
      object = VelaPop(in);
      p = VelaPop(in);
      o = VelaAsObject(object);
    }
    LinkInBucket(o->properties, b, p);
  } else if (o->count < 4) {
    VelaAsProperty(p)->next = o->properties;
    o->properties = p;
  } else {
    VelaCheckStack(in, 2);
    VelaPushUnchecked(in, p);
    VelaPushUnchecked(in, object);
    object = MakeTable(in);
  }
  // count is incremented exactly once here, whichever path was taken, including the chain-to-table
  // conversion.
  VelaAsObject(object)->count++;
}

/* Copies one chain of the source (the object one below the top of the
** stack) into the copy (on top).  Each new Property goes to the head of its
** chain, so the copy lists the chain in reverse.  The source is walked by
** position because every allocation may move it. */
static void CloneChain(VelaInterpreter *in, bool table, uint32_t bucket) {
  // Walking from the head by position each time makes cloning a chain quadratic in its length. A
  // chain is at most four, or about two per bucket while tables still grow.
  for (uint32_t index = 0;; index++) {
    VelaValue store = VelaAsObject(VelaTop(in, 1))->properties;
    VelaValue p = table ? VelaAsBasic(store)->values[bucket] : store;
    for (uint32_t k = 0; k < index && p != in->nil; k++) p = VelaAsProperty(p)->next;
    if (!p || p == in->nil) return;
    VelaValue np = VelaMakeProperty(in, VelaAsProperty(p)->key, VelaAsProperty(p)->value);
    VelaObject *dst = VelaAsObject(VelaTop(in, 0));
    VelaValue *head = table ? &VelaAsBasic(dst->properties)->values[bucket] : &dst->properties;
    VelaAsProperty(np)->next = *head;
    *head = np;
  }
}

// The copy is shallow: keys, values and klass are shared, and only the Property records are new. A
// table copy keeps the same bucket count, so each Property lands in the same bucket index as its
// original.
VelaValue VelaCloneObject(VelaInterpreter *in, VelaValue object) {
  VelaCheckStack(in, 2);
  VelaPushUnchecked(in, object);
  VelaValue copy = VelaNewObject(in, VelaAsObject(object)->klass);
  VelaPushUnchecked(in, copy);
  VelaValue store = VelaAsObject(VelaTop(in, 1))->properties;
  if (IsTable(store)) {
    uint32_t n = (uint32_t)VelaAsBasic(store)->count;
    VelaValue table = VelaMakeHashTable(in, n);
    VelaAsObject(VelaTop(in, 0))->properties = table;
    for (uint32_t b = 0; b < n; b++) CloneChain(in, true, b);
  } else if (store != in->nil) {
    CloneChain(in, false, 0);
  }
  VelaValue result = VelaPop(in);
  VelaValue src = VelaPop(in);
  // The source is popped last and reread, since it may have moved, and its count is copied
  // unchanged.
  VelaAsObject(result)->count = VelaAsObject(src)->count;
  return result;
}
