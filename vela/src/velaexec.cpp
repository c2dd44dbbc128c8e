/*
** The execution loop.  Each instruction jumps straight to the handler of
** the next one, found in the decoded form of the running code object (a
** handler per byte offset, where common sequences of instructions get one
** handler for the whole sequence; see "Decoded forms" below).  The byte
** code itself is read as it is stored and never changed.
**
** The registers live in locals while instructions run and go back to the
** interpreter record before anything that may allocate or raise, because
** a collection moves the running code and recomputes cbase and pc there
** (see SYNC and RELOAD).  Operands are read before anything that can
** allocate.
**
** Temporaries lie between sp and the innermost frame fp.  Every pop and
** every instruction that takes words from the stack checks that they lie
** there, so that no byte code, however it was made, can consume a frame's
** words ("Stack empty").  Environment addressing is checked as it runs.
*/
#include <platform/byteorder.h>
#include <platform/wrap32.h>

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "velaexec.h"
#include "velaexecreg.h"
#include "velaint.h"
#include "velaopcodes.h"

[[noreturn]] static void StackEmpty(VelaInterpreter *in) {
  VelaRaiseValue(in, VELA_ERR_STACK_EMPTY, in->code ? in->code : in->nil);
}

/* n temporaries are available above sp. */
static inline void Need(VelaInterpreter *in, size_t n) {
  if ((size_t)(in->fp - in->sp) < n) StackEmpty(in);
}

static inline VelaValue PopChecked(VelaInterpreter *in) {
  Need(in, 1);
  return *in->sp++;
}

static inline uint32_t Operand16(VelaInterpreter *in) {
  uint32_t v = bo_get_le16(in->pc);
  in->pc += 2;
  return v;
}

static inline VelaValue Truth(VelaInterpreter *in, bool b) { return b ? in->trueValue : in->nil; }

/* The environment a EREF/ESET names: depth links up from env; checked,
** since a hostile depth or offset would otherwise address any word. */
static VelaValue *EnvSlot(VelaInterpreter *in, uint32_t depth, uint32_t offset) {
  VelaValue e = in->env;
  for (uint32_t i = 0;; i++) {
    if (VelaIsSmall(e)) VelaTypeError(in, e);
    VelaDispatch *t = VelaTypeOf(e);
    if (t == &VelaMovedEnvironmentDispatch) {
      e = VelaAsBasic(e)->values[0];
      t = VelaTypeOf(e);
    }
    if (t != &VelaStackEnvironmentDispatch && t != &VelaEnvironmentDispatch) VelaTypeError(in, e);
    if (i == depth) break;
    e = VelaAsBasic(e)->values[0];
  }
  VelaBasicVector *env = VelaAsBasic(e);
  if (offset < 1 || offset + 2 > env->count) VelaRaiseValue(in, VELA_ERR_INDEX, VelaSmall((int32_t)offset));
  return &env->values[env->count - offset];
}

/* RETURN and UNFRAME: leave the innermost frame.  True when it was the
** native-call frame of this activation of the loop. */
static bool LeaveFrame(VelaInterpreter *in) {
  if (in->fp >= in->stackTop) StackEmpty(in);
  const VelaFrameKind *kind = (const VelaFrameKind *)in->fp[0];
  if (kind == &VelaNativeCallFrameKind) {
    VelaCallFrameKind.restore(in);
    return true;
  }
  kind->restore(in);
  return false;
}

static void IntegerBinary(VelaInterpreter *in, int op) {
  Need(in, 1);
  VelaValue l = in->sp[0], r = in->val;
  if (VelaIsSmall(l) && VelaIsSmall(r)) {
    /* Small operands are 31-bit: sums and differences fit in 32 bits. */
    int32_t x = VelaSmallValue(l), y = VelaSmallValue(r), z;
    switch (op) {
      case VOP_ADD: z = x + y; break;
      case VOP_SUB: z = x - y; break;
      default: goto general;
    }
    in->sp++;
    in->val = VelaFitsSmall(z) ? VelaSmall(z) : VelaMakeInteger(in, z);
    return;
  }
general:
  VelaBinaryOp(in, op);
}

/* ADD, SUB, BAND, BOR and XOR of two small integers straight on the
** tagged words: a small integer x is the word 2x + 1, which fits 32 bits,
** so 2x + 1 plus or minus 2y overflows 32 bits exactly when x + y or
** x - y leaves the small range; and, or and xor (with the tag put back)
** never do.  False, and nothing stored, when the result does not fit. */
template <int OP>
__attribute__((always_inline)) static inline bool TaggedArith(VelaValue l, VelaValue r, VelaValue *out) {
  int32_t x = (int32_t)l, y = (int32_t)r, z;
  if constexpr (OP == VOP_ADD) {
    if (__builtin_add_overflow(x, y - 1, &z)) return false;
  } else if constexpr (OP == VOP_SUB) {
    if (__builtin_sub_overflow(x, y - 1, &z)) return false;
  } else if constexpr (OP == VOP_BAND) {
    z = x & y;
  } else if constexpr (OP == VOP_BOR) {
    z = x | y;
  } else {
    static_assert(OP == VOP_XOR, "a tagged operator");
    z = (x ^ y) | 1;
  }
  *out = (VelaValue)(intptr_t)z;
  return true;
}

static void Compare(VelaInterpreter *in, int op) {
  VelaValue l = PopChecked(in), r = in->val;
  int c;
  if (VelaIsSmall(l) && VelaIsSmall(r)) {
    int32_t x = VelaSmallValue(l), y = VelaSmallValue(r);
    c = x < y ? -1 : x > y ? 1 : 0;
  } else {
    c = VelaCompareValues(in, l, r);
  }
  bool b = false;
  switch (op) {
    case VOP_LT: b = c < 0; break;
    case VOP_LE: b = c <= 0; break;
    case VOP_GE: b = c >= 0; break;
    case VOP_GT: b = c > 0; break;
  }
  in->val = Truth(in, b);
}

static void Add(VelaInterpreter *in) {
  if (!VelaIsSmall(in->val) && VelaIsString(in->val)) {
    VelaValue left = PopChecked(in);
    if (!VelaIsString(left)) VelaTypeError(in, left);
    in->val = VelaConcatStrings(in, left, in->val);
    return;
  }
  IntegerBinary(in, VOP_ADD);
}

static void NewVector(VelaInterpreter *in) {
  VelaValue nv = in->val;
  if (!VelaIsInteger(nv) || VelaIntegerValue(nv) < 0) VelaTypeError(in, nv);
  uint32_t n = (uint32_t)VelaIntegerValue(nv);
  Need(in, n);
  VelaValue v = VelaMakeVector(in, n);
  for (uint32_t i = n; i-- > 0;) VelaVectorSet(v, i, VelaPop(in));
  in->val = v;
}

static void Switch(VelaInterpreter *in) {
  uint32_t k = Operand16(in);
  const uint8_t *table = in->pc;
  uint32_t target = bo_get_le16(table + 4 * k);
  for (uint32_t i = 0; i < k; i++) {
    VelaValue c = VelaCodeElement(in->code, bo_get_le16(table + 4 * i));
    if (VelaValuesEqual(c, in->val)) {
      target = bo_get_le16(table + 4 * i + 2);
      break;
    }
  }
  in->pc = in->cbase + target;
}

static void GetProperty(VelaInterpreter *in) {
  VelaValue obj = PopChecked(in), key = in->val, r;
  if (!VelaTypeOf(obj)->getProperty(in, obj, key, &r)) VelaRaiseValue(in, VELA_ERR_NO_PROPERTY, key);
  in->val = r;
}

static void SetProperty(VelaInterpreter *in, bool element) {
  Need(in, 2);
  VelaValue key = in->sp[0], obj = in->sp[1];
  in->sp += 2;
  if (!VelaTypeOf(obj)->setProperty(in, obj, key, in->val))
    VelaRaiseValue(in, VELA_ERR_NO_PROPERTY, element ? in->val : key);
}

static void Close(VelaInterpreter *in) {
  if (!VelaIsExactly(in->val, &VelaCompiledCodeDispatch)) VelaTypeError(in, in->val);
  in->env = VelaMoveEnvironments(in, in->env);
  in->val = VelaMakeMethod(in, in->val, in->env, in->object);
}

/* EREF and ESET in environments that are plainly well formed (on the
** stack or in the heap, offset inside): the common case, inline; anything
** else takes the checked walk, which raises. */
static inline bool IsEnv(VelaValue e) {
  if (VelaIsSmall(e)) return false;
  VelaDispatch *t = ((VelaHeader *)e)->type;
  return t == &VelaStackEnvironmentDispatch || t == &VelaEnvironmentDispatch;
}

static inline VelaValue *LocalSlot(VelaInterpreter *in, uint32_t depth, uint32_t offset) {
  VelaValue e = in->env;
  for (uint32_t i = 0;; i++) {
    if (!IsEnv(e)) return EnvSlot(in, depth, offset);
    if (i == depth) break;
    e = VelaAsBasic(e)->values[0];
  }
  VelaBasicVector *b = VelaAsBasic(e);
  if (offset < 1 || offset + 2 > b->count) return EnvSlot(in, depth, offset);
  return &b->values[b->count - offset];
}

/* VREF and VSET on a plain Vector with an index inside it: inline; the
** rest (growing, other types, errors) goes through the type's operation. */
static inline VelaValue *ElementSlot(VelaValue obj, VelaValue key) {
  if (VelaIsSmall(obj) || !VelaIsSmall(key)) return nullptr;
  VelaDispatch *t = ((VelaHeader *)obj)->type;
  if (t == &VelaMovedVectorDispatch) {
    /* A Vector that has grown once: one link, followed here; a longer
    ** chain is walked (and shortened) by VelaVectorTarget. */
    obj = ((VelaMovedVector *)obj)->target;
    t = ((VelaHeader *)obj)->type;
    if (t == &VelaMovedVectorDispatch) obj = (VelaValue)VelaVectorTarget(obj), t = &VelaVectorDispatch;
  }
  if (t != &VelaVectorDispatch) return nullptr;
  VelaVector *v = (VelaVector *)obj;
  intptr_t i = VelaSmallValue(key);
  return i >= 0 && (uintptr_t)i < v->size ? &v->elements[i] : nullptr;
}

/* Own property of a plain Object under a Symbol key, or 0.  Symbols are
** interned, so a Symbol key equals only itself and the walk compares
** words (as VelaFindProperty finds it, without the general equality). */
static inline VelaValue OwnSymbolProperty(VelaValue o, VelaValue sym, VelaValue nil) {
  VelaValue p = VelaAsObject(o)->properties;
  if (p && p != nil && !VelaIsSmall(p) && ((VelaHeader *)p)->type == &VelaHashTableDispatch)
    p = VelaAsBasic(p)->values[VelaAsSymbol(sym)->hash & (uint32_t)(VelaAsBasic(p)->count - 1)];
  for (; p && p != nil; p = VelaAsProperty(p)->next)
    if (VelaAsProperty(p)->key == sym) return p;
  return 0;
}

/* GREF: the own properties of each scope object up the class chain,
** walked inline; a chain through anything but plain Objects takes the
** general lookup. */
static inline bool FindGlobal(VelaInterpreter *in, VelaValue sym, VelaValue *out) {
  if (VelaIsSmall(sym) || ((VelaHeader *)sym)->type != &VelaSymbolDispatch) return VelaFindVariable(in, sym, out);
  for (VelaValue o = in->object; o && !VelaIsSmall(o); o = VelaAsObject(o)->klass) {
    VelaDispatch *t = ((VelaHeader *)o)->type;
    if (t != &VelaObjectDispatch) return t->identity == &VelaObjectDispatch && VelaFindVariable(in, sym, out);
    if (VelaValue p = OwnSymbolProperty(o, sym, in->nil)) return *out = VelaAsProperty(p)->value, true;
  }
  return false;
}

/* GREF as FindGlobal walks it inline, without the general lookup: false
** (and nothing found) for a chain through anything but plain Objects. */
static inline bool FindPlainGlobal(VelaInterpreter *in, VelaValue sym, VelaValue *out) {
  if (VelaIsSmall(sym) || ((VelaHeader *)sym)->type != &VelaSymbolDispatch) return false;
  for (VelaValue o = in->object; o && !VelaIsSmall(o); o = VelaAsObject(o)->klass) {
    if (((VelaHeader *)o)->type != &VelaObjectDispatch) return false;
    if (VelaValue p = OwnSymbolProperty(o, sym, in->nil)) return *out = VelaAsProperty(p)->value, true;
  }
  return false;
}

static inline bool IsPlainObject(VelaValue v) { return !VelaIsSmall(v) && ((VelaHeader *)v)->type == &VelaObjectDispatch; }
static inline bool IsSymbol(VelaValue v) { return !VelaIsSmall(v) && ((VelaHeader *)v)->type == &VelaSymbolDispatch; }

/* GETP on a plain Object whose class chain stays on plain Objects: the
** property record found, or 0 (the general lookup then decides). */
static inline VelaValue FindSymbolProperty(VelaValue obj, VelaValue sym, VelaValue nil) {
  for (VelaValue o = obj;;) {
    if (VelaValue p = OwnSymbolProperty(o, sym, nil)) return p;
    o = VelaAsObject(o)->klass;
    if (!o || !IsPlainObject(o)) return 0;
  }
}

/* CFRAME: n nil locals, then the block frame. */
static void ClearedFrame(VelaInterpreter *in, uint32_t n) {
  VelaCheckStack(in, n);
  for (uint32_t i = 0; i < n; i++) VelaPushUnchecked(in, in->nil);
  VelaMakeBlockFrame(in, (int32_t)n);
}

/* The results of LT, LE, EQ, NE, GE and GT (three bits each, in opcode
** order) when l - r is negative, zero and positive. */
static constexpr uint32_t kOrderBits = 01 | 03 << 3 | 02 << 6 | 05 << 9 | 06 << 12 | 04 << 15;
static_assert(VOP_LE == VOP_LT + 1 && VOP_EQ == VOP_LT + 2 && VOP_NE == VOP_LT + 3 && VOP_GE == VOP_LT + 4 &&
                  VOP_GT == VOP_LT + 5,
              "orderings are consecutive opcodes");

/* The slots of the two innermost environments (a function's own and,
** inside a block, the block's), for EREF and ESET at depth 0 and 1: top[d]
** is one past the last value and max[d] the largest offset inside it.
** Anything but a plain environment gets max 0, so that every access to it
** takes the checked walk.  The rest of top holds the other bases a unit
** of the register form addresses its operands from (velareg::Base), so
** that entering a unit copies no level. */
struct EnvCache {
  VelaValue *top[velareg::kBases];
  uint32_t max[2];
  /* The environment whose parent level 1 still has to be taken from, or
  ** 0: level 1 is loaded on its first use (see LoadUpLevel), as most
  ** calls never address it. */
  VelaValue pending;
  /* The heap environment loaded last, its top and max, and the count of
  ** collections then.  Until the next collection a heap environment
  ** neither moves nor is moved (only those on the stack are), nor does its
  ** memory go to another object, so the same word names the same slots:
  ** a closure's calls and returns load their shared environment from
  ** here. */
  VelaValue heap;
  VelaValue *heapTop;
  uint32_t heapMax, heapEpoch;
};
static_assert(velareg::kEnv0 == 0 && velareg::kEnv1 == 1, "the environment levels come first");

/* LoadEnvLevel past the cache: a heap environment loaded goes into it. */
static inline void LoadNewEnvLevel(VelaValue e, EnvCache *c, int d, uint32_t epoch) {
  VelaDispatch *t = e && !VelaIsSmall(e) ? ((VelaHeader *)e)->type : nullptr;
  if ((t == &VelaStackEnvironmentDispatch || t == &VelaEnvironmentDispatch) && VelaAsBasic(e)->count >= 2) {
    VelaBasicVector *b = VelaAsBasic(e);
    c->top[d] = &b->values[b->count];
    /* Offsets are bytes: no more than 255 of them is ever asked for. */
    c->max[d] = b->count - 2 > 255 ? 255 : (uint32_t)(b->count - 2);
    if (t == &VelaEnvironmentDispatch) {
      c->heap = e;
      c->heapTop = c->top[d];
      c->heapMax = c->max[d];
      c->heapEpoch = epoch;
    }
  } else {
    c->top[d] = nullptr;
    c->max[d] = 0;
  }
}

static inline void LoadEnvLevel(VelaValue e, EnvCache *c, int d, uint32_t epoch) {
  if (e == c->heap && epoch == c->heapEpoch && e) {
    c->top[d] = c->heapTop;
    c->max[d] = c->heapMax;
  } else {
    LoadNewEnvLevel(e, c, d, epoch);
  }
}

/* LoadEnvLevel of the environment a frame or a parent link holds (raw):
** a heap one cached is taken as it is, else VelaUnmovedEnv finds it.
** Returns the environment loaded. */
__attribute__((always_inline)) static inline VelaValue LoadRawEnvLevel(VelaValue raw, EnvCache *c, int d,
                                                                      uint32_t epoch) {
  if (raw == c->heap && epoch == c->heapEpoch && raw) {
    c->top[d] = c->heapTop;
    c->max[d] = c->heapMax;
    return raw;
  }
  VelaValue e = VelaUnmovedEnv(raw);
  LoadNewEnvLevel(e, c, d, epoch);
  return e;
}

__attribute__((always_inline)) static inline void LoadEnv(VelaValue env, EnvCache *c, uint32_t epoch) {
  LoadEnvLevel(env, c, 0, epoch);
  c->top[1] = nullptr;
  c->max[1] = 0;
  c->pending = c->top[0] ? env : 0;
}

/* LoadEnv for the environment of a call frame just built: plain, with
** the t argument words after its two. */
static inline void LoadFrameEnv(VelaValue env, uint32_t t, EnvCache *c) {
  c->top[0] = &VelaAsBasic(env)->values[t + 2];
  c->max[0] = t > 255 ? 255 : t;
  c->top[1] = nullptr;
  c->max[1] = 0;
  c->pending = env;
}

/* The slot of the depth and offset bytes at p, when it lies in one of the
** cached levels, else null.  Taken as one number, depth * 256 + offset,
** each level's range is one comparison: offsets of level 0 run from 1 to
** max[0] <= 255, those of level 1 from 257 to 256 + max[1]. */
static inline VelaValue *CachedSlot(const EnvCache *c, const uint8_t *p) {
  uint32_t k = (uint32_t)p[0] << 8 | p[1];
  if (__builtin_expect(k - 1 < c->max[0], 1)) return c->top[0] - k;
  if (k - 257 < c->max[1]) return c->top[1] - (k - 256);
  return nullptr;
}

/* Level 1, when an access missed the cache while it was pending. */
__attribute__((always_inline)) static inline void LoadUpLevel(EnvCache *c, uint32_t epoch) {
  VelaValue up = VelaAsBasic(c->pending)->values[0];
  c->pending = 0;
  LoadRawEnvLevel(up, c, 1, epoch);
}

/* A leaf function: after its AFRAME, one arith over locals or a literal
** stored in a local, then a local returned (EREF a b, PUSH, EREF c d |
** LIT k, ADD | SUB | BAND, ESET e f, EREF g h, RETURN).  Which operator
** (1, 2, 3) or 0.  b holds len bytes, its code object nlits elements. */
static int LeafOperator(const uint8_t *b, size_t len, size_t nlits) {
  if (len < 18 || b[3] != VOP_EREF || b[6] != VOP_PUSH || b[11] != VOP_ESET || b[14] != VOP_EREF ||
      b[17] != VOP_RETURN)
    return 0;
  if (b[7] == VOP_LIT) {
    uint32_t k = bo_get_le16(b + 8);
    if (k == 0 || k >= nlits) return 0;
  } else if (b[7] != VOP_EREF) {
    return 0;
  }
  return b[10] == VOP_ADD ? 1 : b[10] == VOP_SUB ? 2 : b[10] == VOP_BAND ? 3 : 0;
}

/* The slot a leaf function's EREF or ESET at p would address, its t
** arguments at sp (the last pushed first) and its environment env: an
** argument, or a slot of env when that is the heap environment cached;
** else null. */
static inline VelaValue *LeafSlot(const uint8_t *p, VelaValue *sp, uint32_t t, VelaValue env, const EnvCache *c,
                                  uint32_t epoch) {
  uint32_t k = p[1];
  if (p[0] == 0) return k - 1 < t ? &sp[t - k] : nullptr;
  if (p[0] == 1 && env == c->heap && epoch == c->heapEpoch && env) return k - 1 < c->heapMax ? c->heapTop - k : nullptr;
  return nullptr;
}

/*
** Decoded forms.  A code object that runs gets, beside its byte code, a
** table with one handler address per byte offset: the handler of the
** opcode at that offset or, where one of the common sequences below
** starts, a handler that runs the whole sequence without looking at its
** opcodes again.  Dispatch goes through the table.  pc still points into
** the byte code, so errors, traces, frames and collections see exactly the
** addresses they saw before, and the stored bytes are never changed.
**
** A sequence handler either runs every instruction of its sequence or,
** before changing anything, leaves for the opcode's own handler, which
** runs them one by one (checked, raising as always).  Offsets past the end
** get the handler of the terminating zero byte (an invalid opcode).
**
** A table is found by the address of the byte code and the count of
** collections: between two collections no code moves and no memory is
** reused, and after one every table and the front cache are dropped at
** the next look-up.  No script can reach the byte code of a code object
** (no instruction names element 0; loading refuses code that does), so its
** bytes do not change while a table describes them.
*/
namespace velaexec {
namespace {

/* The sequences, by the offset of each opcode from the first EREF:
**   cmpbr  EREF a b, PUSH, EREF c d | LIT k, LT..GT, BRT | BRF t
**   arith  EREF a b, PUSH, EREF c d | LIT k, ADD | SUB | BAND
**   vtest  EREF a b, PUSH, EREF c d, VREF, BRT | BRF t
**   vstore EREF a b, PUSH, EREF c d, PUSH, NIL | T, VSET
**   step   EREF a b, INC | DEC, ESET c d, DEC | INC (x++ or x-- alone)
**   getp   EREF a b, PUSH, LIT k, GETP (a property of a local object)
**   push2  EREF a b, PUSH, EREF c d | LIT k, PUSH (anything else after)
**   aret   an arith, then ESET e f, EREF g h, RETURN (a closure's body
**          that updates a local and returns one)
**   callee EREF a b, PUSH, PUSHSCOPE (a local function called as one)
** and the steps of a loop: an arith with ADD or a step, then ESET c d
** (arith only) and BR to a cmpbr whose left operand is EREF c d, the
** local just stored.  The loop step runs the test at the target too. */
struct Labels {
  void *const *plain; /* by opcode */
  void *cmpbr[2][6], *arith[2][3], *vtest, *vstore, *inc, *dec; /* [LIT][operator] */
  void *addLoop[2], *incLoop, *decLoop, *push2[2], *getp;      /* [LIT] */
  void *aret[2][3], *callee;                                   /* [LIT][operator] */
  velareg::Labels reg;
};

constexpr size_t kPadEntries = 16;

struct FormEntry {
  const uint8_t *cbase;
  uint32_t epoch;
  void *const *table;
  uintptr_t auxOffset; /* bytes from an entry of table to its unit's header */
};

/* A code object's decoded form: one handler per byte offset (and the
** padding), then as many entries again, each the header of the unit of
** the register form that starts at that offset, or null. */
struct Form {
  std::vector<void *> table;
  std::vector<velareg::MOp> units;
};

constexpr size_t kFrontEntries = 64;

struct DecodedForms {
  FormEntry front[kFrontEntries] = {};
  std::unordered_map<const uint8_t *, Form> tables;
  /* Forms replaced when the register form was turned on or off: a loop
  ** running below a native call may still dispatch through them (the one
  ** it runs and the one before, which it keeps for the next return), until
  ** the next collection reloads every loop. */
  std::vector<std::unordered_map<const uint8_t *, Form>> retired;
  uint32_t epoch = 0;
  bool registerForm = true;
};

int ArithIndex(uint8_t op) { return op == VOP_ADD ? 0 : op == VOP_SUB ? 1 : op == VOP_BAND ? 2 : -1; }

/* A cmpbr at t (of len bytes) whose left operand is the local named by
** the two bytes at local. */
bool TestsLocal(const uint8_t *b, size_t len, size_t t, const uint8_t *local) {
  return t + 11 <= len && b[t] == VOP_EREF && b[t + 1] == local[0] && b[t + 2] == local[1] &&
         b[t + 3] == VOP_PUSH && (b[t + 4] == VOP_EREF || b[t + 4] == VOP_LIT) && b[t + 7] >= VOP_LT &&
         b[t + 7] <= VOP_GT && (b[t + 8] == VOP_BRT || b[t + 8] == VOP_BRF);
}

/* The sequence handler for offset o of b (len bytes), or null.  The
** sequences that span a call or a return go with the register form
** (units), so that turning it off gives the instruction path to compare
** them with. */
void *SequenceAt(const uint8_t *b, size_t len, size_t o, bool units, const Labels &l) {
  auto at = [&](size_t k) -> uint8_t { return o + k < len ? b[o + k] : 0; };
  if (b[o] != VOP_EREF) return nullptr;
  uint8_t b3 = at(3), b4 = at(4), b7 = at(7), b8 = at(8);
  bool branch = b8 == VOP_BRT || b8 == VOP_BRF;
  if (units && b3 == VOP_PUSH && b4 == VOP_PUSHSCOPE && o + 5 <= len) return l.callee;
  if (b3 == VOP_PUSH && (b4 == VOP_EREF || b4 == VOP_LIT)) {
    int lit = b4 == VOP_LIT;
    if (b7 >= VOP_LT && b7 <= VOP_GT && branch && o + 11 <= len) return l.cmpbr[lit][b7 - VOP_LT];
    if (b7 == VOP_ADD && at(8) == VOP_ESET && at(11) == VOP_BR && o + 14 <= len &&
        TestsLocal(b, len, bo_get_le16(b + o + 12), b + o + 9))
      return l.addLoop[lit];
    if (units && ArithIndex(b7) >= 0 && b8 == VOP_ESET && at(11) == VOP_EREF && at(14) == VOP_RETURN && o + 15 <= len)
      return l.aret[lit][ArithIndex(b7)];
    if (ArithIndex(b7) >= 0 && o + 8 <= len) return l.arith[lit][ArithIndex(b7)];
    if (!lit && b7 == VOP_VREF && branch && o + 11 <= len) return l.vtest;
    if (!lit && b7 == VOP_PUSH && (b8 == VOP_NIL || b8 == VOP_T) && at(9) == VOP_VSET && o + 10 <= len)
      return l.vstore;
    if (lit && b7 == VOP_GETP && o + 8 <= len) return l.getp;
    if (b7 == VOP_PUSH && o + 8 <= len) return l.push2[lit];
    return nullptr;
  }
  if (b4 == VOP_ESET && o + 8 <= len) {
    bool loop = b8 == VOP_BR && o + 11 <= len && TestsLocal(b, len, bo_get_le16(b + o + 9), b + o + 5);
    if (b3 == VOP_INC && b7 == VOP_DEC) return loop ? l.incLoop : l.inc;
    if (b3 == VOP_DEC && b7 == VOP_INC) return loop ? l.decLoop : l.dec;
  }
  return nullptr;
}

/* The fused sequences that run faster than a unit of the register form
** would: compare-and-branch, loop steps and the vector tests. */
bool KeepsSequence(void *h, const Labels &l) {
  for (auto &row : l.cmpbr)
    for (void *c : row)
      if (h == c) return true;
  for (auto &row : l.aret)
    for (void *c : row)
      if (h == c) return true;
  return h == l.addLoop[0] || h == l.addLoop[1] || h == l.incLoop || h == l.decLoop || h == l.inc || h == l.dec ||
         h == l.vtest || h == l.vstore || h == l.callee;
}

/* Length of the instruction at o, or 0 for an invalid one or one cut off. */
size_t InstructionLength(const uint8_t *b, size_t len, size_t o) {
  const VelaOpInfo *info = VelaOpLookup(b[o]);
  if (!info) return 0;
  size_t n = info->format == 0 ? 1 : info->format == 1 ? 2 : 3;
  if (info->format == 5) n = o + 3 <= len ? 5 + 4 * (size_t)bo_get_le16(b + o + 1) : len + 1;
  return o + n <= len ? n : 0;
}

/* Offsets that a branch names: a unit may start there even inside the
** span of another. */
void MarkTargets(const uint8_t *b, size_t len, std::vector<bool> *targets) {
  for (size_t o = 0; o < len;) {
    size_t n = InstructionLength(b, len, o);
    if (!n) return;
    uint8_t op = b[o];
    if (op == VOP_BRT || op == VOP_BRF || op == VOP_BR) {
      size_t t = bo_get_le16(b + o + 1);
      if (t < len) (*targets)[t] = true;
    } else if (op == VOP_SWITCH) {
      size_t k = bo_get_le16(b + o + 1);
      for (size_t i = 0; i <= k; i++) {
        size_t t = bo_get_le16(b + o + 3 + 4 * i + (i < k ? 2 : 0));
        if (t < len) (*targets)[t] = true;
      }
    }
    o += n;
  }
}

/* Units start at instructions (as the byte code is read from offset 0)
** outside the span of the unit before, and at branch targets; inside a
** span, a unit that stepped back runs the instructions one at a time. */
void BuildUnits(const uint8_t *b, size_t len, size_t nlits, const Labels &l, Form *f) {
  size_t n = len + kPadEntries;
  std::vector<bool> targets(len + 1);
  MarkTargets(b, len, &targets);
  std::vector<long> at(len, -1);
  size_t covered = 0;
  for (size_t o = 0; o < len;) {
    size_t step = InstructionLength(b, len, o);
    if (!step) break;
    if ((o >= covered || targets[o]) && !KeepsSequence(f->table[o], l)) {
      long u = velareg::BuildUnit(b, len, o, nlits, l.reg, &f->units);
      if (u >= 0) {
        at[o] = u;
        f->table[o] = l.reg.enter;
        covered = std::max<size_t>(covered, f->units[u].end);
      }
    }
    o += step;
  }
  for (size_t o = 0; o < len; o++)
    if (at[o] >= 0) f->table[n + o] = &f->units[at[o]];
}

void Decode(const uint8_t *b, size_t len, size_t nlits, bool units, const Labels &l, Form *f) {
  std::vector<void *> &t = f->table;
  t.assign(2 * (len + kPadEntries), nullptr);
  std::fill(t.begin(), t.begin() + len + kPadEntries, l.plain[0]);
  for (size_t o = 0; o < len; o++) {
    void *h = SequenceAt(b, len, o, units, l);
    t[o] = h ? h : l.plain[b[o]];
  }
  if (units) BuildUnits(b, len, nlits, l, f);
}

inline FormEntry &FrontEntry(DecodedForms *f, const uint8_t *cb) {
  return f->front[((uintptr_t)cb >> 3) % kFrontEntries];
}

/* The table of the running code object (in->code, in->cbase), when the
** front cache does not have it. */
__attribute__((noinline)) const FormEntry &FindFormSlow(VelaInterpreter *in, const Labels &l) {
  auto *f = static_cast<DecodedForms *>(in->decodedForms);
  const uint8_t *cb = in->cbase;
  try {
    if (!f) in->decodedForms = f = new DecodedForms();
    if (f->epoch != in->collections) {
      /* The front cache goes too: after 2^32 collections an epoch would
      ** match again. */
      f->tables.clear();
      f->retired.clear();
      for (FormEntry &e : f->front) e = {};
      f->epoch = in->collections;
    }
    Form &form = f->tables[cb];
    if (form.table.empty()) {
      VelaValue bytecode = VelaCodeElement(in->code, 0);
      Decode(VelaStringBytes(bytecode), VelaStringLength(bytecode), VelaAsBasic(in->code)->count, f->registerForm, l,
             &form);
    }
    FormEntry &e = FrontEntry(f, cb);
    e = {cb, in->collections, form.table.data(), form.table.size() / 2 * sizeof(void *)};
    return e;
  } catch (const std::bad_alloc &) {
    VelaInsufficientMemory(in);
  }
}

/* Calls and returns between functions look here: the front cache,
** inline. */
__attribute__((always_inline)) inline const FormEntry &FindForm(VelaInterpreter *in, const Labels &l) {
  if (auto *f = static_cast<DecodedForms *>(in->decodedForms)) {
    const FormEntry &e = FrontEntry(f, in->cbase);
    if (e.cbase == in->cbase && e.epoch == in->collections) return e;
  }
  return FindFormSlow(in, l);
}

}  // namespace
}  // namespace velaexec

void VelaUseRegisterForm(VelaInterpreter *in, bool on) {
  auto *f = static_cast<velaexec::DecodedForms *>(in->decodedForms);
  if (!f) in->decodedForms = f = new velaexec::DecodedForms();
  if (f->registerForm == on) return;
  /* Forms made the other way are retired; a loop running now keeps the
  ** two forms it holds until it next looks one up (a call or a return to
  ** other code). */
  f->registerForm = on;
  f->retired.push_back(std::move(f->tables));
  f->tables.clear();
  for (velaexec::FormEntry &e : f->front) e = {};
}

void VelaFreeDecodedForms(VelaInterpreter *in) {
  delete static_cast<velaexec::DecodedForms *>(in->decodedForms);
  in->decodedForms = nullptr;
}

/*
** The registers live in locals while instructions run: pc, val and sp are
** the running copies; fp, env, cbase and the literals change only in the
** calls below, which take them from the record afterwards.
**
** SYNC stores pc, val and sp before anything that may allocate (a
** collection moves the code, updates in->pc, copies in->val and scans the
** stack from in->sp), raise, or enter or leave a frame; RELOAD takes every
** register back, since a collection may have moved the code and a heap
** environment.  Between the two nothing collects, so the record's copies
** stay valid roots even while the locals run ahead.
*/
#define SYNC() (in->pc = pc, in->val = val, in->sp = sp)
/* One more of a path taken (in->paths). */
#define COUNT(path) (in->paths.path++)
#define RELOAD()                                               \
  do {                                                         \
    pc = in->pc;                                               \
    val = in->val;                                             \
    sp = in->sp;                                               \
    fp = in->fp;                                               \
    cbase = in->cbase;                                         \
    lits = in->code ? VelaAsBasic(in->code)->values : nullptr; \
    if (cbase != formBase || in->collections != formEpoch)     \
      LOAD_FORM();                                             \
    LoadEnv(in->env, &envs, in->collections);                  \
  } while (0)
/* The decoded form of the running code, biased so that the entry of the
** instruction at pc is at dtb + pc * sizeof(void *).  Without code (no
** instruction runs), the next RELOAD looks again.  The form before, kept
** in altBase..altAux while no collection came between (formEpoch holds
** for both), is taken back without a look-up: a call and its return swap
** the two.  A look-up may allocate and raise, so the record gets the
** registers first. */
#define LOAD_FORM()                                                                         \
  do {                                                                                      \
    if (in->collections == formEpoch && cbase == altBase && in->code) {                     \
      std::swap(formBase, altBase);                                                         \
      std::swap(dtb, altDtb);                                                               \
      std::swap(auxOffset, altAux);                                                         \
      break;                                                                                \
    }                                                                                       \
    altBase = in->collections == formEpoch ? formBase : nullptr;                            \
    altDtb = dtb, altAux = auxOffset;                                                       \
    formEpoch = in->collections;                                                            \
    formBase = cbase;                                                                       \
    if (in->code) {                                                                         \
      SYNC();                                                                               \
      const velaexec::FormEntry &e_ = velaexec::FindForm(in, labels);                       \
      dtb = (uintptr_t)e_.table - (uintptr_t)cbase * sizeof(void *);                        \
      auxOffset = e_.auxOffset;                                                             \
    } else {                                                                                \
      dtb = 0;                                                                              \
      formEpoch--;                                                                          \
    }                                                                                       \
  } while (0)
#define OUTOFLINE(call) \
  do {                  \
    SYNC();             \
    call;               \
    RELOAD();           \
  } while (0)
/* Raising leaves the loop for good: the record gets the registers first. */
#define RAISE(call) \
  do {              \
    SYNC();         \
    call;           \
  } while (0)

void VelaExecute(VelaInterpreter *in) {
  /* Threaded dispatch: each instruction jumps straight to the next one's
  ** handler, which predicts far better than one shared switch jump. */
  static void *handlers[256];
  if (!handlers[0]) {
    for (void *&h : handlers) h = &&bad_op;
#define H(op) handlers[op] = &&op_##op
    H(VOP_BRT), H(VOP_BRF), H(VOP_BR), H(VOP_T), H(VOP_NIL), H(VOP_PUSH), H(VOP_NOT), H(VOP_ADD);
    H(VOP_SUB), H(VOP_MUL), H(VOP_DIV), H(VOP_REM), H(VOP_BAND), H(VOP_BOR), H(VOP_XOR), H(VOP_BNOT);
    H(VOP_SHL), H(VOP_SHR), H(VOP_LT), H(VOP_LE), H(VOP_EQ), H(VOP_NE), H(VOP_GE), H(VOP_GT);
    H(VOP_LIT), H(VOP_GREF), H(VOP_GSET), H(VOP_GETP), H(VOP_SETP), H(VOP_RETURN), H(VOP_CALL);
    H(VOP_SEND), H(VOP_EREF), H(VOP_ESET), H(VOP_FRAME), H(VOP_UNFRAME), H(VOP_VREF), H(VOP_VSET);
    H(VOP_NEG), H(VOP_INC), H(VOP_DEC), H(VOP_DUP2), H(VOP_DROP), H(VOP_DUP), H(VOP_OVER);
    H(VOP_NEWOBJECT), H(VOP_CFRAME), H(VOP_NEWVECTOR), H(VOP_CLOSE), H(VOP_SWITCH), H(VOP_ARGSGE);
    H(VOP_PUSHSCOPE), H(VOP_LINE), H(VOP_THROW);
#undef H
  }
  static velaexec::Labels labels;
  if (!labels.plain) {
    labels = {handlers,
              {{&&f_lt_e, &&f_le_e, &&f_eq_e, &&f_ne_e, &&f_ge_e, &&f_gt_e},
               {&&f_lt_l, &&f_le_l, &&f_eq_l, &&f_ne_l, &&f_ge_l, &&f_gt_l}},
              {{&&f_add_e, &&f_sub_e, &&f_band_e}, {&&f_add_l, &&f_sub_l, &&f_band_l}},
              &&f_vtest,
              &&f_vstore,
              &&f_inc,
              &&f_dec,
              {&&f_addloop_e, &&f_addloop_l},
              &&f_incloop,
              &&f_decloop,
              {&&f_push2_e, &&f_push2_l},
              &&f_getp,
              {{&&f_aret_add_e, &&f_aret_sub_e, &&f_aret_band_e}, {&&f_aret_add_l, &&f_aret_sub_l, &&f_aret_band_l}},
              &&f_callee,
              {}};
    velareg::Labels &r = labels.reg;
    r.enter = &&u_enter;
    void *ops[] = {&&u_add, &&u_sub, &&u_mul, &&u_div, &&u_rem, &&u_band, &&u_bor, &&u_xor, &&u_shl, &&u_shr,
                   &&u_lt, &&u_le, &&u_eq, &&u_ne, &&u_ge, &&u_gt, &&u_vref, &&u_neg, &&u_inc, &&u_dec, &&u_not, &&u_gref};
    void *stores[] = {&&us_add, &&us_sub, &&us_mul, &&us_div, &&us_rem, &&us_band, &&us_bor, &&us_xor, &&us_shl,
                      &&us_shr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &&us_vref, &&us_neg, &&us_inc,
                      &&us_dec, nullptr, nullptr};
    static_assert(sizeof(ops) / sizeof(ops[0]) == velareg::kKinds, "a handler per kind");
    static_assert(sizeof(stores) / sizeof(stores[0]) == velareg::kKinds, "a store handler per kind");
    std::copy(std::begin(ops), std::end(ops), r.op);
    std::copy(std::begin(stores), std::end(stores), r.store);
    void *branches[] = {&&ub_lt, &&ub_le, &&ub_eq, &&ub_ne, &&ub_ge, &&ub_gt};
    std::copy(std::begin(branches), std::end(branches), r.branch);
    r.end = &&u_end;
    r.ret = &&u_return;
    r.eset = &&u_eset;
    r.brt = &&u_brt;
    r.vset = &&u_vset;
    r.jump = &&u_jump;
    r.step = &&u_step;
    r.steptest = &&u_steptest;
    r.vslot = &&u_vslot;
    r.pslot = &&u_pslot;
  }
  uint8_t *pc, *cbase;
  const uint8_t *formBase = nullptr; /* the code dtb was made for */
  uint32_t formEpoch = in->collections + 1; /* and the count of collections then */
  uintptr_t dtb = 0;
  uintptr_t auxOffset = 0; /* from dtb's entries to their units' headers */
  const uint8_t *altBase = nullptr; /* the form used before this one */
  uintptr_t altDtb = 0, altAux = 0;
  /* The code object called last (0 for none), its byte code, its argument
  ** counts (required and total, from its AFRAME) and the count of
  ** collections then.  A call of the same code object takes them from
  ** here: the frame's place then depends on no byte of the callee, which
  ** a call would otherwise wait for. */
  VelaValue calleeCode = 0;
  const uint8_t *calleeBase = nullptr;
  uint32_t calleeReq = 0, calleeTotal = 0, calleeEpoch = in->collections - 1;
  int calleeLeaf = 0; /* LeafOperator of its byte code */
  /* A unit's operation, the bases its operands are addressed from, its
  ** temporaries, and the slot a closing VSET or SETP stores into. */
  const velareg::MOp *um = nullptr;
  EnvCache envs{};
  VelaValue **const rb = envs.top;
  VelaValue rt[velareg::kMaxTemps];
  VelaValue *elt = nullptr;
  rb[velareg::kTemps] = rt;
  VelaValue val, *sp, *fp, *lits;
  uint32_t n; /* argument words of a CALL or SEND */
  const uint8_t *q = nullptr; /* a fused expression's second operand */
  VelaValue pl = 0, pr = 0;   /* and its two operand values; pl: a loop's local */
  RELOAD();
  VelaValue *const stackBase = in->stackBase;
  /* Symbols live outside the heap: nil and true never move. */
  const VelaValue nil = in->nil, truth = in->trueValue;
#define TRUTH(b) ((b) ? truth : nil)
/* The fused paths are the common case; the fallbacks they leave to are
** laid out of the way. */
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#define NEXT()                                                          \
  do {                                                                  \
    void *h_ = *(void *const *)(dtb + (uintptr_t)pc * sizeof(void *)); \
    pc++;                                                               \
    goto *h_;                                                           \
  } while (0)
/* n temporaries lie above sp, inside the innermost frame. */
#define NEED(n)                                            \
  do {                                                     \
    if (UNLIKELY((size_t)(fp - sp) < (size_t)(n))) RAISE(StackEmpty(in)); \
  } while (0)
#define ROOM(n)                                                           \
  do {                                                                    \
    if (UNLIKELY((size_t)(sp - stackBase) < (size_t)(n))) RAISE(VelaStackOverflow(in)); \
  } while (0)
#define PUSH(v)   \
  do {            \
    ROOM(1);      \
    *--sp = (v);  \
  } while (0)
/* The environment slot an EREF or ESET at p addresses, when it lies in
** one of the two cached environments, else null. */
#define CACHED_SLOT(p) CachedSlot(&envs, p)
/* An EREF or ESET at p whose slot is not cached: level 1 is loaded if it
** was pending, and the checked walk (which raises for a bad address)
** takes what the cache still does not hold.  A statement expression, as
** RAISE must be able to leave the loop. */
#define MISSED_SLOT(p)                                              \
  ({                                                                \
    VelaValue *s_ = nullptr;                                        \
    if (envs.pending) {                                             \
      LoadUpLevel(&envs, in->collections);                          \
      s_ = CACHED_SLOT(p);                                          \
    }                                                               \
    if (!s_) RAISE(s_ = LocalSlot(in, (p)[0], (p)[1]));             \
    s_;                                                             \
  })
/* A test branches next: take the branch here, saving a dispatch (val is
** set all the same). */
#define BRANCH_ON(b)                                                        \
  do {                                                                      \
    if (*pc == VOP_BRT || *pc == VOP_BRF)                                   \
      pc = (*pc == VOP_BRT) == (b) ? cbase + bo_get_le16(pc + 1) : pc + 3; \
  } while (0)
  NEXT();

  op_VOP_BRT: pc = val != nil ? cbase + bo_get_le16(pc) : pc + 2; NEXT();
  op_VOP_BRF: pc = val == nil ? cbase + bo_get_le16(pc) : pc + 2; NEXT();
  op_VOP_BR: pc = cbase + bo_get_le16(pc); NEXT();
  /* A constant stored into a vector element: straight on to the VSET. */
  op_VOP_T:
    val = truth;
    if (*pc == VOP_VSET) {
      pc++;
      goto op_VOP_VSET;
    }
    NEXT();
  op_VOP_NIL:
    val = nil;
    if (*pc == VOP_VSET) {
      pc++;
      goto op_VOP_VSET;
    }
    NEXT();
  op_VOP_PUSH: PUSH(val); NEXT();
  op_VOP_NOT: val = TRUTH(val == nil); NEXT();

  /* Binary operators on two small integers run here; boxed results,
  ** Floats, Strings and errors go through the general code.  Small
  ** operands are 31-bit, so every result below fits in 64 bits. */
#define BINARY(OP, EXPR, SLOW)                                 \
  op_##OP : {                                                  \
    NEED(1);                                                   \
    VelaValue l = sp[0], r = val;                              \
    if (l & r & 1) {                                           \
      int64_t x = VelaSmallValue(l), y = VelaSmallValue(r);    \
      int64_t z = (EXPR);                                      \
      if (z >= VELA_SMALL_MIN && z <= VELA_SMALL_MAX) {        \
        sp++;                                                  \
        val = VelaSmall((int32_t)z);                           \
        goto arith_done;                                       \
      }                                                        \
    }                                                          \
    OUTOFLINE(SLOW);                                           \
    NEXT();                                                    \
  }
  /* Sums, differences and bitwise results on the tagged words. */
#define TAGGED_BINARY(OP, SLOW)                                \
  op_##OP : {                                                  \
    NEED(1);                                                   \
    VelaValue l = sp[0], r = val, z;                           \
    if ((l & r & 1) && TaggedArith<OP>(l, r, &z)) {            \
      sp++;                                                    \
      val = z;                                                 \
      goto arith_done;                                         \
    }                                                          \
    OUTOFLINE(SLOW);                                           \
    NEXT();                                                    \
  }
  TAGGED_BINARY(VOP_ADD, Add(in))
  TAGGED_BINARY(VOP_SUB, VelaBinaryOp(in, VOP_SUB))
  BINARY(VOP_MUL, x * y, VelaBinaryOp(in, VOP_MUL))
  BINARY(VOP_DIV, y == 0 ? 0 : x / y, VelaBinaryOp(in, VOP_DIV))
  BINARY(VOP_REM, y == 0 ? 0 : x % y, VelaBinaryOp(in, VOP_REM))
  TAGGED_BINARY(VOP_BAND, VelaBinaryOp(in, VOP_BAND))
  TAGGED_BINARY(VOP_BOR, VelaBinaryOp(in, VOP_BOR))
  TAGGED_BINARY(VOP_XOR, VelaBinaryOp(in, VOP_XOR))
  BINARY(VOP_SHL, w32_shl((int32_t)x, (int)y), VelaBinaryOp(in, VOP_SHL))
  BINARY(VOP_SHR, w32_sar((int32_t)x, (int)y), VelaBinaryOp(in, VOP_SHR))
#undef BINARY
#undef TAGGED_BINARY
  op_VOP_BNOT: OUTOFLINE(VelaUnaryOp(in, VOP_BNOT)); NEXT();
  /* Orderings of two small integers: the tagged words order as their
  ** values do. */
#define ORDER(OP, CMP)                                \
  op_##OP : {                                         \
    NEED(1);                                          \
    VelaValue l = sp[0], r = val;                     \
    if (l & r & 1) {                                  \
      bool b = (intptr_t)l CMP (intptr_t)r;           \
      sp++;                                           \
      val = TRUTH(b);                                 \
      BRANCH_ON(b);                                   \
      NEXT();                                         \
    }                                                 \
    OUTOFLINE(Compare(in, OP));                       \
    NEXT();                                           \
  }
  ORDER(VOP_LT, <)
  ORDER(VOP_LE, <=)
  ORDER(VOP_GE, >=)
  ORDER(VOP_GT, >)
#undef ORDER
#define EQUALITY(OP, SAME)                                  \
  op_##OP : {                                               \
    NEED(1);                                                \
    VelaValue l = *sp++;                                    \
    /* Equality never raises nor allocates. */              \
    bool b = (l == val || VelaValuesEqual(l, val)) == SAME; \
    val = TRUTH(b);                                         \
    BRANCH_ON(b);                                           \
    NEXT();                                                 \
  }
  EQUALITY(VOP_EQ, true)
  EQUALITY(VOP_NE, false)
#undef EQUALITY
  op_VOP_LIT:
    val = lits[bo_get_le16(pc)];
    pc += 2;
    goto loaded;
  op_VOP_GREF: {
    VelaValue sym = lits[bo_get_le16(pc)], v;
    pc += 2;
    if (!FindGlobal(in, sym, &v)) RAISE(VelaRaiseValue(in, VELA_ERR_UNBOUND, sym));
    val = v;
    if (*pc == VOP_PUSH) {
      pc++;
      PUSH(val);
      /* A function called as a function: its this and _next follow. */
      if (*pc == VOP_PUSHSCOPE) {
        pc++;
        goto op_VOP_PUSHSCOPE;
      }
    }
    NEXT();
  }
  op_VOP_GSET: {
    VelaValue sym = lits[bo_get_le16(pc)];
    pc += 2;
    OUTOFLINE(VelaSetVariable(in, sym, in->val));
    NEXT();
  }
  op_VOP_VREF:
    NEED(1);
    if (VelaValue *e = ElementSlot(sp[0], val)) {
      sp++;
      val = *e;
      if (*pc == VOP_BRT || *pc == VOP_BRF) {
        pc = (*pc == VOP_BRT) == (val != nil) ? cbase + bo_get_le16(pc + 1) : pc + 3;
      }
      NEXT();
    }
    OUTOFLINE(GetProperty(in));
    NEXT();
  op_VOP_VSET:
    NEED(2);
    if (VelaValue *e = ElementSlot(sp[1], sp[0])) {
      sp += 2;
      *e = val;
      /* The end of a loop body: take the jump back here. */
      if (*pc == VOP_BR) pc = cbase + bo_get_le16(pc + 1);
      NEXT();
    }
    OUTOFLINE(SetProperty(in, true));
    NEXT();
  op_VOP_GETP:
    NEED(1);
    if (IsSymbol(val) && IsPlainObject(sp[0])) {
      if (VelaValue p = FindSymbolProperty(sp[0], val, nil)) {
        sp++;
        val = VelaAsProperty(p)->value;
        if (*pc == VOP_PUSH) {
          pc++;
          PUSH(val);
        }
        NEXT();
      }
    }
    OUTOFLINE(GetProperty(in));
    NEXT();
  op_VOP_SETP:
    NEED(2);
    /* An own property is overwritten in place; adding one allocates. */
    if (IsSymbol(sp[0]) && IsPlainObject(sp[1])) {
      if (VelaValue p = OwnSymbolProperty(sp[1], sp[0], nil)) {
        sp += 2;
        VelaAsProperty(p)->value = val;
        NEXT();
      }
    }
    OUTOFLINE(SetProperty(in, false));
    NEXT();
  op_VOP_RETURN:
  op_VOP_UNFRAME: {
    /* Back into the calling function: the common case, inline (as the
    ** call frame's restore does it); other frames take their kind's. */
    if (fp < in->stackTop && (const VelaFrameKind *)fp[VELA_CF_KIND] == &VelaCallFrameKind && fp[VELA_CF_CODE]) {
      /* The record gets what the restore would store there but pc, sp
      ** and val, which live in the locals until the next SYNC. */
      VelaValue *f = fp, code = f[VELA_CF_CODE];
      VelaValue env = LoadRawEnvLevel(f[VELA_CF_ENV], &envs, 0, in->collections);
      envs.top[1] = nullptr;
      envs.max[1] = 0;
      envs.pending = envs.top[0] ? env : 0;
      in->fp = fp = (VelaValue *)f[VELA_CF_FP];
      in->object = f[VELA_CF_SCOPE];
      in->env = env;
      in->code = code;
      in->cbase = cbase = VelaCodeBytes(code);
      in->argc = (int32_t)(intptr_t)f[VELA_CF_ARGC];
      pc = cbase + (ptrdiff_t)f[VELA_CF_PC];
      sp = f + VELA_CF_SLOTS + f[VELA_CF_ENVSIZE] + 1;
      lits = VelaAsBasic(code)->values;
      if (cbase != formBase || in->collections != formEpoch) LOAD_FORM();
      /* The result is an operand of the caller's next operator, or the
      ** call was a statement at the end of a loop body. */
      if (*pc == VOP_PUSH) {
        pc++;
        PUSH(val);
      } else if (*pc == VOP_BR) {
        pc = cbase + bo_get_le16(pc + 1);
      }
      NEXT();
    }
    SYNC();
    if (LeaveFrame(in)) return;
    RELOAD();
    NEXT();
  }
  op_VOP_CALL: {
    n = *pc++;
    NEED((size_t)n + 1);
    goto call;
  }
  op_VOP_SEND: {
    n = *pc++;
    NEED((size_t)n + 1);
    /* The receiver, the selector below it and the object where the search
    ** starts.  A Symbol selector found along a chain of plain Objects is
    ** sent here, as VelaSendSetup sends it; anything else goes there. */
    VelaValue *slot = sp + n, receiver = slot[0], selector = slot[-1], search = slot[-2];
    if (IsSymbol(selector) && IsPlainObject(search)) {
      for (VelaValue o = search;;) {
        if (VelaValue p = OwnSymbolProperty(o, selector, nil)) {
          VelaValue k = VelaAsObject(o)->klass;
          slot[-1] = receiver;
          slot[-2] = k ? k : nil;
          slot[0] = VelaAsProperty(p)->value;
          goto call;
        }
        o = VelaAsObject(o)->klass;
        if (!o || !IsPlainObject(o)) break;
      }
    }
    OUTOFLINE(VelaSendSetup(in, &VelaCallFrameKind, (int32_t)n));
    NEXT();
  }
  call: {
    /* A compiled function with a fixed argument count, given between its
    ** required and total counts: the frame is built here, as
    ** VelaCallSetup builds it; anything else goes there. */
    VelaValue *slot = sp + n, f = *slot;
    if (!VelaIsSmall(f) && ((VelaHeader *)f)->type == &VelaMethodDispatch) {
      VelaMethod *m = VelaAsMethod(f);
      VelaValue code = m->code;
      if (code != calleeCode || in->collections != calleeEpoch) {
        VelaValue bytecode = VelaCodeElement(code, 0);
        const uint8_t *b = VelaStringBytes(bytecode);
        if (VelaStringLength(bytecode) < 3 || b[0] != VOP_AFRAME) goto call_setup;
        calleeCode = code;
        calleeBase = b;
        calleeReq = b[1];
        calleeTotal = (uint32_t)b[1] + b[2];
        calleeEpoch = in->collections;
        auto *forms = static_cast<velaexec::DecodedForms *>(in->decodedForms);
        calleeLeaf = forms && forms->registerForm
                         ? LeafOperator(b, VelaStringLength(bytecode), VelaAsBasic(code)->count)
                         : 0;
      }
      uint32_t t = calleeTotal;
      if (n >= calleeReq && n <= t && (size_t)(sp - stackBase) >= (size_t)(t - n) + 11) {
        /* A leaf callee, given all its arguments: its body runs here on
        ** the argument words where they lie, when every slot it names is
        ** found and the result fits; its frame is never seen, so nothing
        ** of it is built.  Then the state is the one after its RETURN.
        ** Its body pushes one word beyond the frame: without room for
        ** that word the ordinary call runs and overflows inside it. */
        if (calleeLeaf && n == t && in->code && (size_t)(sp - stackBase) > (size_t)11) {
          const uint8_t *b = calleeBase;
          VelaValue *s1 = LeafSlot(b + 4, sp, t, m->env, &envs, in->collections);
          VelaValue *s3 = LeafSlot(b + 12, sp, t, m->env, &envs, in->collections);
          VelaValue *s4 = LeafSlot(b + 15, sp, t, m->env, &envs, in->collections);
          VelaValue *s2 = b[7] == VOP_EREF ? LeafSlot(b + 8, sp, t, m->env, &envs, in->collections)
                                           : &VelaAsBasic(code)->values[bo_get_le16(b + 8)];
          VelaValue z;
          if (s1 && s2 && s3 && s4 && (*s1 & *s2 & 1) &&
              (calleeLeaf == 1   ? TaggedArith<VOP_ADD>(*s1, *s2, &z)
               : calleeLeaf == 2 ? TaggedArith<VOP_SUB>(*s1, *s2, &z)
                                 : TaggedArith<VOP_BAND>(*s1, *s2, &z))) {
            *s3 = z;
            val = *s4;
            COUNT(leafCalls);
            in->argv = slot;
            sp = slot + 1;
            if (*pc == VOP_BR) pc = cbase + bo_get_le16(pc + 1);
            NEXT();
          }
        }
        for (uint32_t i = n; i < t; i++) *--sp = nil;
        *--sp = nil;
        *--sp = m->env;
        VelaValue *frame = sp - VELA_CF_SLOTS;
        frame[VELA_CF_KIND] = (VelaValue)&VelaCallFrameKind;
        frame[VELA_CF_FP] = (VelaValue)fp;
        frame[VELA_CF_ENV] = in->env;
        frame[VELA_CF_SCOPE] = in->object;
        frame[VELA_CF_CODE] = in->code;
        frame[VELA_CF_PC] = (VelaValue)(pc - cbase);
        frame[VELA_CF_ARGC] = (VelaValue)(intptr_t)in->argc;
        frame[VELA_CF_ENVTYPE] = (VelaValue)&VelaStackEnvironmentDispatch;
        frame[VELA_CF_ENVSIZE] = (VelaValue)(t + 2);
        in->argv = slot;
        in->argc = (int32_t)n;
        in->fp = frame;
        in->env = (VelaValue)&frame[VELA_CF_ENVTYPE];
        in->object = m->scopeObject;
        in->code = code;
        in->cbase = cbase = (uint8_t *)calleeBase;
        /* RELOAD, from what is known here: the new environment is the
        ** frame's own, a plain one of t + 2 words.  pc, sp and val reach
        ** the record at the next SYNC. */
        pc = cbase + 3;
        sp = fp = frame;
        lits = VelaAsBasic(code)->values;
        if (cbase != formBase || in->collections != formEpoch) LOAD_FORM();
        LoadFrameEnv(in->env, t, &envs);
        NEXT();
      }
    }
  call_setup:
    OUTOFLINE(VelaCallSetup(in, &VelaCallFrameKind, (int32_t)n));
    NEXT();
  }
  op_VOP_EREF: {
    VelaValue *slot = CACHED_SLOT(pc);
    if (UNLIKELY(!slot)) slot = MISSED_SLOT(pc); /* returns unless the address is bad */
    val = *slot;
    pc += 2;
    goto loaded;
  }
  /*
  ** An operand is in val, pc after the instruction that loaded it.  When
  ** it is pushed, push it here, saving a dispatch, or, when an operator on
  ** it and a local or literal follows, run the whole expression here.
  */
  loaded:
    if (*pc == VOP_PUSH) {
      if (pc[1] == VOP_EREF || pc[1] == VOP_LIT) goto pair;
      pc++;
      PUSH(val);
    } else if (*pc == VOP_INC) {
      pc++;
      goto op_VOP_INC;
    }
    NEXT();
  /*
  ** val is the left operand of an operator, pc at the PUSH that would put
  ** it on the stack; the right operand is a local (EREF) or a literal
  ** (LIT), the operator after it.  For small integers (and a vector
  ** element) the four instructions run here without touching the stack,
  ** leaving every register as they would; anything else (including a PUSH
  ** that would overflow) runs them one by one from the PUSH.  The labels
  ** pair_vref and pair_push enter with pl, pr and q set, pc still at the
  ** PUSH.
  */
  pair: {
    q = pc + 1;
    pl = val;
    if (*q == VOP_EREF) {
      VelaValue *s2 = CACHED_SLOT(q + 1);
      if (UNLIKELY(!s2)) goto unpaired;
      pr = *s2;
    } else {
      pr = lits[bo_get_le16(q + 1)];
    }
    if (UNLIKELY(sp <= stackBase)) goto unpaired;
    uint8_t op = q[3];
    if ((unsigned)(op - VOP_LT) <= VOP_GT - VOP_LT) {
      if (UNLIKELY(!(pl & pr & 1))) goto unpaired;
      /* Tagged small integers order as their values do.  Bit c + 1 of
      ** an ordering's three (c the sign of l - r) is its result. */
      intptr_t lw = (intptr_t)pl, rw = (intptr_t)pr;
      int c = (lw > rw) - (lw < rw);
      bool b = (kOrderBits >> (3 * (op - VOP_LT) + c + 1)) & 1;
      val = TRUTH(b);
      pc = (uint8_t *)q + 4;
      BRANCH_ON(b);
      NEXT();
    }
    if (op == VOP_PUSH) goto pair_push;
    if (op == VOP_VREF) goto pair_vref;
    if (UNLIKELY(!(pl & pr & 1))) goto unpaired;
    int64_t x = VelaSmallValue(pl), y = VelaSmallValue(pr), z;
    if (op == VOP_ADD) z = x + y;
    else if (op == VOP_SUB) z = x - y;
    else if (op == VOP_BAND) z = x & y;
    else goto unpaired;
    if (UNLIKELY(z < VELA_SMALL_MIN || z > VELA_SMALL_MAX)) goto unpaired;
    val = VelaSmall((int32_t)z);
    pc = (uint8_t *)q + 4;
    goto arith_done;
  }
  pair_vref: {
    VelaValue *e = ElementSlot(pl, pr);
    if (UNLIKELY(!e)) goto unpaired;
    val = *e;
    pc = (uint8_t *)q + 4;
    if (*pc == VOP_BRT || *pc == VOP_BRF)
      pc = (*pc == VOP_BRT) == (val != nil) ? cbase + bo_get_le16(pc + 1) : pc + 3;
    NEXT();
  }
  /* The right operand is pushed in turn.  v[i] = nil or true: both
  ** pushes, the constant and the store.  Otherwise the left operand goes
  ** on the stack and the right one, loaded, may start an expression of
  ** its own. */
  pair_push:
    if ((q[4] == VOP_NIL || q[4] == VOP_T) && q[5] == VOP_VSET) {
      VelaValue *e = ElementSlot(pl, pr);
      if (UNLIKELY(!e || sp - stackBase < 2)) goto unpaired;
      val = q[4] == VOP_NIL ? nil : truth;
      *e = val;
      pc = (uint8_t *)q + 6;
      if (*pc == VOP_BR) pc = cbase + bo_get_le16(pc + 1);
      NEXT();
    }
    *--sp = pl;
    val = pr;
    pc = (uint8_t *)q + 3;
    goto loaded;
  unpaired:
    pc++;
    PUSH(val);
    NEXT();
  /*
  ** An arithmetic operator left a small integer in val, pc after it: the
  ** usual next steps (store it in a local and jump back, push it, or add
  ** it to what the stack holds) run here, saving their dispatches.
  */
  arith_done:
    if (*pc == VOP_ESET) {
      if (VelaValue *slot = CACHED_SLOT(pc + 1); LIKELY(slot)) {
        *slot = val;
        pc += 3;
        if (*pc == VOP_BR) pc = cbase + bo_get_le16(pc + 1);
      }
    } else if (*pc == VOP_ADD) {
      if (fp - sp >= 1 && (sp[0] & val & 1)) {
        int64_t z = (int64_t)VelaSmallValue(sp[0]) + VelaSmallValue(val);
        if (z >= VELA_SMALL_MIN && z <= VELA_SMALL_MAX) {
          sp++;
          val = VelaSmall((int32_t)z);
          pc++;
          goto arith_done;
        }
      }
    } else if (*pc == VOP_PUSH) {
      if (sp > stackBase) {
        pc++;
        *--sp = val;
        /* The last argument of a call: straight on to the CALL. */
        if (*pc == VOP_CALL) {
          pc++;
          goto op_VOP_CALL;
        }
      }
    }
    NEXT();
  op_VOP_ESET: {
    VelaValue *slot = CACHED_SLOT(pc);
    if (UNLIKELY(!slot)) slot = MISSED_SLOT(pc);
    *slot = val;
    pc += 2;
    /* The end of a loop body: take the jump back here. */
    if (*pc == VOP_BR) pc = cbase + bo_get_le16(pc + 1);
    NEXT();
  }
  op_VOP_FRAME: {
    uint32_t n = *pc++;
    NEED(n);
    OUTOFLINE(VelaMakeBlockFrame(in, (int32_t)n));
    NEXT();
  }
  op_VOP_CFRAME: {
    uint32_t n = *pc++;
    OUTOFLINE(ClearedFrame(in, n));
    NEXT();
  }
#define UNARY(OP, EXPR, FUSE, UNDO)                                            \
  op_##OP : {                                                             \
    if (VelaIsSmall(val)) {                                               \
      int32_t x = VelaSmallValue(val), z = EXPR;                          \
      if (VelaFitsSmall(z)) {                                             \
        val = VelaSmall(z);                                               \
        /* i++ as a statement: INC, ESET i, DEC (the old value, unused    \
        ** but left in val): stored and undone here. */                   \
        if (FUSE && pc[0] == VOP_ESET && pc[3] == UNDO) {                    \
          if (VelaValue *slot = CACHED_SLOT(pc + 1)) {                    \
            *slot = val;                                                  \
            val = VelaSmall(x);                                           \
            pc += 4;                                                      \
            if (*pc == VOP_BR) pc = cbase + bo_get_le16(pc + 1); \
          }                                                               \
        }                                                                 \
        NEXT();                                                           \
      }                                                                   \
    }                                                                     \
    OUTOFLINE(VelaUnaryOp(in, OP));                                       \
    NEXT();                                                               \
  }
  UNARY(VOP_NEG, -x, false, 0)
  UNARY(VOP_INC, x + 1, true, VOP_DEC)
  UNARY(VOP_DEC, x - 1, true, VOP_INC)
#undef UNARY
  op_VOP_DUP2: {
    NEED(1);
    ROOM(2);
    VelaValue a = sp[0];
    *--sp = val;
    *--sp = a;
    NEXT();
  }
  op_VOP_DROP:
    NEED(1);
    val = *sp++;
    NEXT();
  op_VOP_DUP: {
    NEED(1);
    VelaValue a = sp[0];
    PUSH(a);
    NEXT();
  }
  op_VOP_OVER: {
    NEED(2);
    VelaValue a = sp[1];
    PUSH(a);
    NEXT();
  }
  op_VOP_NEWOBJECT: OUTOFLINE(in->val = VelaTypeOf(in->val)->newInstance(in, in->val)); NEXT();
  op_VOP_NEWVECTOR: OUTOFLINE(NewVector(in)); NEXT();
  op_VOP_CLOSE: OUTOFLINE(Close(in)); NEXT();
  op_VOP_SWITCH: OUTOFLINE(Switch(in)); NEXT();
  op_VOP_ARGSGE:
    val = TRUTH(in->argc >= (int32_t)*pc++);
    NEXT();
  op_VOP_PUSHSCOPE:
    ROOM(2);
    *--sp = in->object;
    *--sp = in->object;
    NEXT();
  op_VOP_LINE: pc += 2; NEXT();
  op_VOP_THROW: NEXT();

  /*
  ** The sequences of the decoded forms (see SequenceAt).  Each enters with
  ** pc after its first opcode, the EREF, and leaves for op_VOP_EREF, with
  ** nothing changed, whenever an operand is not what it takes: a slot
  ** outside the cached environments, a value that is not a small integer
  ** (or a Vector and index inside it), a result that does not fit, or a
  ** push that would overflow the stack.  Offsets of the operands below
  ** are from that pc.
  */
/* A slot outside the cached levels loads level 1 if it was pending (a
** closure's first use of its upper environment) and looks again. */
#define SEQ_SLOT(s, p)                            \
  VelaValue *s = CACHED_SLOT(p);                  \
  if (UNLIKELY(!s)) {                             \
    if (envs.pending) {                           \
      LoadUpLevel(&envs, in->collections);        \
      s = CACHED_SLOT(p);                         \
    }                                             \
    if (!s) goto op_VOP_EREF;                     \
  }
#define SEQ_LEFT() SEQ_SLOT(s1, pc)
#define SEQ_RIGHT_E()                             \
  SEQ_SLOT(s2, pc + 4)                            \
  VelaValue r = *s2;
#define SEQ_RIGHT_L() VelaValue r = lits[bo_get_le16(pc + 4)];
  /* Tagged small integers order as their values do. */
#define SEQ_CMPBR(NAME, RIGHT, CMP)                                            \
  NAME : {                                                                     \
    SEQ_LEFT()                                                                 \
    RIGHT()                                                                    \
    VelaValue l = *s1;                                                         \
    if (UNLIKELY(!(l & r & 1) || sp <= stackBase)) goto op_VOP_EREF;           \
    bool b = (intptr_t)l CMP (intptr_t)r;                                      \
    val = TRUTH(b);                                                            \
    pc = (pc[7] == VOP_BRT) == b ? cbase + bo_get_le16(pc + 8) : pc + 10;      \
    NEXT();                                                                    \
  }
  SEQ_CMPBR(f_lt_e, SEQ_RIGHT_E, <)
  SEQ_CMPBR(f_le_e, SEQ_RIGHT_E, <=)
  SEQ_CMPBR(f_eq_e, SEQ_RIGHT_E, ==)
  SEQ_CMPBR(f_ne_e, SEQ_RIGHT_E, !=)
  SEQ_CMPBR(f_ge_e, SEQ_RIGHT_E, >=)
  SEQ_CMPBR(f_gt_e, SEQ_RIGHT_E, >)
  SEQ_CMPBR(f_lt_l, SEQ_RIGHT_L, <)
  SEQ_CMPBR(f_le_l, SEQ_RIGHT_L, <=)
  SEQ_CMPBR(f_eq_l, SEQ_RIGHT_L, ==)
  SEQ_CMPBR(f_ne_l, SEQ_RIGHT_L, !=)
  SEQ_CMPBR(f_ge_l, SEQ_RIGHT_L, >=)
  SEQ_CMPBR(f_gt_l, SEQ_RIGHT_L, >)
#undef SEQ_CMPBR
  /* Small operands are 31-bit: every result below fits in 64 bits.
  ** SEQ_ARITH_Z finds both operands and leaves their result in z, or goes
  ** back to the EREF with nothing changed. */
#define SEQ_ARITH_Z(RIGHT, OPC)                                                \
  SEQ_LEFT()                                                                   \
  RIGHT()                                                                      \
  VelaValue l = *s1, z;                                                        \
  if (UNLIKELY(!(l & r & 1) || sp <= stackBase)) goto op_VOP_EREF;             \
  if (UNLIKELY(!TaggedArith<OPC>(l, r, &z))) goto op_VOP_EREF;
#define SEQ_ARITH(NAME, RIGHT, OPC)                                            \
  NAME : {                                                                     \
    SEQ_ARITH_Z(RIGHT, OPC)                                                    \
    val = z;                                                                   \
    pc += 7;                                                                   \
    goto arith_done;                                                           \
  }
  SEQ_ARITH(f_add_e, SEQ_RIGHT_E, VOP_ADD)
  SEQ_ARITH(f_sub_e, SEQ_RIGHT_E, VOP_SUB)
  SEQ_ARITH(f_band_e, SEQ_RIGHT_E, VOP_BAND)
  SEQ_ARITH(f_add_l, SEQ_RIGHT_L, VOP_ADD)
  SEQ_ARITH(f_sub_l, SEQ_RIGHT_L, VOP_SUB)
  SEQ_ARITH(f_band_l, SEQ_RIGHT_L, VOP_BAND)
#undef SEQ_ARITH
  /* An arith whose result is stored in a local, then a local returned:
  ** every slot is found and the arith done before the store; RETURN runs
  ** with pc after it, as its own dispatch would. */
#define SEQ_ARET(NAME, RIGHT, OPC)                                             \
  NAME : {                                                                     \
    SEQ_ARITH_Z(RIGHT, OPC)                                                    \
    SEQ_SLOT(s3, pc + 8)                                                       \
    SEQ_SLOT(s4, pc + 11)                                                      \
    COUNT(fusedCalls);                                                         \
    *s3 = z;                                                                   \
    val = *s4;                                                                 \
    pc += 14;                                                                  \
    goto op_VOP_RETURN;                                                        \
  }
  SEQ_ARET(f_aret_add_e, SEQ_RIGHT_E, VOP_ADD)
  SEQ_ARET(f_aret_sub_e, SEQ_RIGHT_E, VOP_SUB)
  SEQ_ARET(f_aret_band_e, SEQ_RIGHT_E, VOP_BAND)
  SEQ_ARET(f_aret_add_l, SEQ_RIGHT_L, VOP_ADD)
  SEQ_ARET(f_aret_sub_l, SEQ_RIGHT_L, VOP_SUB)
  SEQ_ARET(f_aret_band_l, SEQ_RIGHT_L, VOP_BAND)
#undef SEQ_ARET
#undef SEQ_ARITH_Z
  /* A local function pushed, then this and _next: val stays the
  ** function, as PUSH leaves it. */
  f_callee: {
    SEQ_LEFT()
    if (UNLIKELY(sp - stackBase < 3)) goto op_VOP_EREF;
    COUNT(fusedCalls);
    val = sp[-1] = *s1;
    sp[-2] = sp[-3] = in->object;
    sp -= 3;
    pc += 4;
    NEXT();
  }
  f_vtest: {
    SEQ_LEFT()
    SEQ_RIGHT_E()
    VelaValue *e = ElementSlot(*s1, r);
    if (UNLIKELY(!e || sp <= stackBase)) goto op_VOP_EREF;
    val = *e;
    pc = (pc[7] == VOP_BRT) == (val != nil) ? cbase + bo_get_le16(pc + 8) : pc + 10;
    /* A test skipping a loop body lands on the jump back: taken here. */
    if (*pc == VOP_BR) pc = cbase + bo_get_le16(pc + 1);
    NEXT();
  }
  f_vstore: {
    SEQ_LEFT()
    SEQ_RIGHT_E()
    VelaValue *e = ElementSlot(*s1, r);
    if (UNLIKELY(!e || sp - stackBase < 2)) goto op_VOP_EREF;
    val = pc[7] == VOP_NIL ? nil : truth;
    *e = val;
    pc += 9;
    /* The end of a loop body: take the jump back here. */
    if (*pc == VOP_BR) pc = cbase + bo_get_le16(pc + 1);
    NEXT();
  }
  /* x++ or x-- as a statement: the new value stored, the old one left in
  ** val; then TAIL. */
#define SEQ_STEP(NAME, DELTA, TAIL)                                            \
  NAME : {                                                                     \
    SEQ_LEFT()                                                                 \
    VelaValue *s2 = CACHED_SLOT(pc + 4);                                       \
    VelaValue v = *s1;                                                         \
    if (UNLIKELY(!s2 || !(v & 1))) goto op_VOP_EREF;                           \
    int32_t z = VelaSmallValue(v) + (DELTA);                                   \
    if (UNLIKELY(!VelaFitsSmall(z))) goto op_VOP_EREF;                         \
    *s2 = VelaSmall(z);                                                        \
    val = v;                                                                   \
    TAIL()                                                                     \
  }
#define STEP_NEXT()                                        \
  pc += 7;                                                 \
  if (*pc == VOP_BR) pc = cbase + bo_get_le16(pc + 1);     \
  NEXT();
  SEQ_STEP(f_inc, 1, STEP_NEXT)
  SEQ_STEP(f_dec, -1, STEP_NEXT)
#undef STEP_NEXT
  /* The step of a loop: as the arith or step above, then ESET and BR; pl
  ** is the new value, pc at the test.  Nothing is left to undo: the test
  ** either runs here or is dispatched as it stands. */
#define SEQ_ADDLOOP(NAME, RIGHT)                                               \
  NAME : {                                                                     \
    SEQ_LEFT()                                                                 \
    RIGHT()                                                                    \
    VelaValue l = *s1;                                                         \
    if (UNLIKELY(!(l & r & 1) || sp <= stackBase)) goto op_VOP_EREF;           \
    int64_t z = (int64_t)VelaSmallValue(l) + VelaSmallValue(r);                \
    VelaValue *s3 = CACHED_SLOT(pc + 8);                                       \
    if (UNLIKELY(z < VELA_SMALL_MIN || z > VELA_SMALL_MAX || !s3)) goto op_VOP_EREF; \
    val = pl = *s3 = VelaSmall((int32_t)z);                                    \
    pc = cbase + bo_get_le16(pc + 11);                                         \
    goto loop_test;                                                            \
  }
  SEQ_ADDLOOP(f_addloop_e, SEQ_RIGHT_E)
  SEQ_ADDLOOP(f_addloop_l, SEQ_RIGHT_L)
#undef SEQ_ADDLOOP
  /* The step of a loop as a statement, then BR to the test. */
#define STEP_LOOP()                                       \
  pl = *s2;                                               \
  pc = cbase + bo_get_le16(pc + 8);                       \
  goto loop_test;
  SEQ_STEP(f_incloop, 1, STEP_LOOP)
  SEQ_STEP(f_decloop, -1, STEP_LOOP)
#undef STEP_LOOP
#undef SEQ_STEP
  /* Two operands pushed: val is the second, as PUSH leaves it. */
#define SEQ_PUSH2(NAME, RIGHT)                                                 \
  NAME : {                                                                     \
    SEQ_LEFT()                                                                 \
    RIGHT()                                                                    \
    if (UNLIKELY(sp - stackBase < 2)) goto op_VOP_EREF;                        \
    sp[-1] = *s1;                                                              \
    sp[-2] = val = r;                                                          \
    sp -= 2;                                                                   \
    pc += 7;                                                                   \
    NEXT();                                                                    \
  }
  SEQ_PUSH2(f_push2_e, SEQ_RIGHT_E)
  SEQ_PUSH2(f_push2_l, SEQ_RIGHT_L)
#undef SEQ_PUSH2
  /* As GETP finds it inline: a Symbol key along plain Objects. */
  f_getp: {
    SEQ_LEFT()
    VelaValue obj = *s1, key = lits[bo_get_le16(pc + 4)], p;
    if (UNLIKELY(sp <= stackBase || !IsSymbol(key) || !IsPlainObject(obj) ||
                 !(p = FindSymbolProperty(obj, key, nil))))
      goto op_VOP_EREF;
    val = VelaAsProperty(p)->value;
    pc += 7;
    if (*pc == VOP_PUSH) {
      pc++;
      PUSH(val);
    }
    NEXT();
  }
  /* pc at the EREF of a loop's test, pl the value of that local, a small
  ** integer.  Tagged small integers order as their values do. */
  loop_test: {
    VelaValue r;
    if (pc[4] == VOP_EREF) {
      VelaValue *s = CACHED_SLOT(pc + 5);
      if (UNLIKELY(!s)) NEXT();
      r = *s;
    } else {
      r = lits[bo_get_le16(pc + 5)];
    }
    if (UNLIKELY(!(r & 1) || sp <= stackBase)) NEXT();
    int c = ((intptr_t)pl > (intptr_t)r) - ((intptr_t)pl < (intptr_t)r);
    bool b = (kOrderBits >> (3 * (pc[7] - VOP_LT) + c + 1)) & 1;
    val = TRUTH(b);
    pc = (pc[8] == VOP_BRT) == b ? cbase + bo_get_le16(pc + 9) : pc + 11;
    NEXT();
  }
#undef SEQ_LEFT
#undef SEQ_SLOT
#undef SEQ_RIGHT_E
#undef SEQ_RIGHT_L

  /*
  ** Units of the register form (velaexecreg.h).  While a segment runs, pc
  ** is its byte offset, and it stays there until the segment's closing
  ** operation commits its effects; any check failing before that goes to
  ** u_back, which runs the instruction at pc as if there were no unit
  ** (nothing has changed).  Small operands are 31-bit: every result below
  ** fits in 64 bits.
  */
#define RV(base, off) (rb[base][off])
#define UNEXT()      \
  do {               \
    um++;            \
    goto *um->h;     \
  } while (0)
/* Closing: the words the segment took, then the values it pushes. */
#define UTAKE_PUSH()                                                        \
  do {                                                                      \
    sp += um->k;                                                            \
    for (int i_ = 1; i_ <= um->np; i_++) *--sp = RV(um[i_].ba, um[i_].a);   \
  } while (0)
/* After a commit, pc at the offset reached: on to the segment J
** operations away, or out of the unit. */
#define UGO(J)                 \
  do {                         \
    int j_ = (J);              \
    if (j_) {                  \
      rt[0] = val;             \
      um += j_;                \
      goto *um->h;             \
    }                          \
    NEXT();                    \
  } while (0)
#define USTORED()          \
  COUNT(segments);         \
  pc = cbase + um->end;    \
  UGO(um->fj);
#define UBRANCH(b)                 \
  COUNT(segments);                 \
  if (b) {                         \
    pc = cbase + um->target;       \
    UGO(um->tj);                   \
  }                                \
  pc = cbase + um->end;            \
  UGO(um->fj);
  u_enter:
    um = *(const velareg::MOp *const *)(dtb + (uintptr_t)(pc - 1) * sizeof(void *) + auxOffset);
    pc--;
    if (UNLIKELY((uint32_t)um->a > envs.max[0])) goto u_back;
    if (um->b && (uint32_t)um->b > envs.max[1]) {
      if (envs.pending) LoadUpLevel(&envs, in->collections);
      if ((uint32_t)um->b > envs.max[1]) goto u_back;
    }
    if (UNLIKELY(sp < stackBase + um->d || sp + um->k > fp)) goto u_back;
    rb[velareg::kLits] = lits;
    rb[velareg::kStack] = sp;
    rt[0] = val;
    UNEXT();
  u_back:
    goto *handlers[*pc++];
#define UBIN(NAME, EXPR)                                                      \
  u_##NAME : {                                                                \
    VelaValue l = RV(um->ba, um->a), r = RV(um->bb, um->b);                   \
    if (UNLIKELY(!(l & r & 1))) goto u_back;                                  \
    int64_t x = VelaSmallValue(l), y = VelaSmallValue(r), z = (EXPR);         \
    if (UNLIKELY(z < VELA_SMALL_MIN || z > VELA_SMALL_MAX)) goto u_back;      \
    rt[um->d] = VelaSmall((int32_t)z);                                        \
    UNEXT();                                                                  \
  }                                                                           \
  us_##NAME : {                                                               \
    VelaValue l = RV(um->ba, um->a), r = RV(um->bb, um->b);                   \
    if (UNLIKELY(!(l & r & 1))) goto u_back;                                  \
    int64_t x = VelaSmallValue(l), y = VelaSmallValue(r), z = (EXPR);         \
    if (UNLIKELY(z < VELA_SMALL_MIN || z > VELA_SMALL_MAX)) goto u_back;      \
    sp += um->k;                                                              \
    val = rb[um->db][um->d] = VelaSmall((int32_t)z);                          \
    USTORED()                                                                 \
  }
  UBIN(mul, x * y)
  UBIN(div, y == 0 ? 0 : x / y)
  UBIN(rem, y == 0 ? 0 : x % y)
  UBIN(shl, w32_shl((int32_t)x, (int)y))
  UBIN(shr, w32_sar((int32_t)x, (int)y))
#undef UBIN
  /* Sums, differences and bitwise results on the tagged words. */
#define UTAGGED(NAME, OPC)                                                    \
  u_##NAME : {                                                                \
    VelaValue l = RV(um->ba, um->a), r = RV(um->bb, um->b), z;                \
    if (UNLIKELY(!(l & r & 1) || !TaggedArith<OPC>(l, r, &z))) goto u_back;   \
    rt[um->d] = z;                                                            \
    UNEXT();                                                                  \
  }                                                                           \
  us_##NAME : {                                                               \
    VelaValue l = RV(um->ba, um->a), r = RV(um->bb, um->b), z;                \
    if (UNLIKELY(!(l & r & 1) || !TaggedArith<OPC>(l, r, &z))) goto u_back;   \
    sp += um->k;                                                              \
    val = rb[um->db][um->d] = z;                                              \
    USTORED()                                                                 \
  }
  UTAGGED(add, VOP_ADD)
  UTAGGED(sub, VOP_SUB)
  UTAGGED(band, VOP_BAND)
  UTAGGED(bor, VOP_BOR)
  UTAGGED(xor, VOP_XOR)
#undef UTAGGED
  /* Tagged small integers order as their values do. */
#define UTEST(NAME, TEST)                                                     \
  u_##NAME : {                                                                \
    VelaValue l = RV(um->ba, um->a), r = RV(um->bb, um->b);                   \
    TEST;                                                                     \
    rt[um->d] = TRUTH(b);                                                     \
    UNEXT();                                                                  \
  }                                                                           \
  ub_##NAME : {                                                               \
    VelaValue l = RV(um->ba, um->a), r = RV(um->bb, um->b);                   \
    TEST;                                                                     \
    sp += um->k;                                                              \
    val = TRUTH(b);                                                           \
    UBRANCH(b == (bool)um->br)                                                \
  }
#define UORDER(CMP)                            \
  if (UNLIKELY(!(l & r & 1))) goto u_back;     \
  bool b = (intptr_t)l CMP (intptr_t)r
  /* Equality never raises nor allocates. */
#define UEQUAL(SAME) bool b = (l == r || VelaValuesEqual(l, r)) == SAME
  UTEST(lt, UORDER(<))
  UTEST(le, UORDER(<=))
  UTEST(ge, UORDER(>=))
  UTEST(gt, UORDER(>))
  UTEST(eq, UEQUAL(true))
  UTEST(ne, UEQUAL(false))
#undef UTEST
#undef UORDER
#undef UEQUAL
  /* VREF and GETP: a Vector element inside it, or a Symbol key found
  ** along plain Objects (as the loop's own VREF and GETP find them). */
#define UELEMENT()                                                              \
  VelaValue obj = RV(um->ba, um->a), key = RV(um->bb, um->b), v;                \
  if (VelaValue *e = ElementSlot(obj, key)) {                                   \
    v = *e;                                                                     \
  } else {                                                                      \
    VelaValue p_;                                                               \
    if (!IsSymbol(key) || !IsPlainObject(obj) || !(p_ = FindSymbolProperty(obj, key, nil))) goto u_back; \
    v = VelaAsProperty(p_)->value;                                              \
  }
  u_vref: {
    UELEMENT()
    rt[um->d] = v;
    UNEXT();
  }
  us_vref: {
    UELEMENT()
    sp += um->k;
    val = rb[um->db][um->d] = v;
    USTORED()
  }
#undef UELEMENT
#define UUNARY(NAME, EXPR)                                                    \
  u_##NAME : {                                                                \
    VelaValue v = RV(um->ba, um->a);                                          \
    if (UNLIKELY(!(v & 1))) goto u_back;                                      \
    int32_t x = VelaSmallValue(v), z = (EXPR);                                \
    if (UNLIKELY(!VelaFitsSmall(z))) goto u_back;                             \
    rt[um->d] = VelaSmall(z);                                                 \
    UNEXT();                                                                  \
  }                                                                           \
  us_##NAME : {                                                               \
    VelaValue v = RV(um->ba, um->a);                                          \
    if (UNLIKELY(!(v & 1))) goto u_back;                                      \
    int32_t x = VelaSmallValue(v), z = (EXPR);                                \
    if (UNLIKELY(!VelaFitsSmall(z))) goto u_back;                             \
    sp += um->k;                                                              \
    val = rb[um->db][um->d] = VelaSmall(z);                                   \
    USTORED()                                                                 \
  }
  UUNARY(neg, -x)
  UUNARY(inc, x + 1)
  UUNARY(dec, x - 1)
#undef UUNARY
  u_not:
    rt[um->d] = TRUTH(RV(um->ba, um->a) == nil);
    UNEXT();
  u_gref: {
    VelaValue v;
    if (!FindPlainGlobal(in, lits[um->a], &v)) goto u_back;
    rt[um->d] = v;
    UNEXT();
  }
  u_vslot:
    elt = ElementSlot(RV(um->ba, um->a), RV(um->bb, um->b));
    if (UNLIKELY(!elt)) goto u_back;
    UNEXT();
  u_pslot: {
    /* An own property is overwritten in place; adding one allocates. */
    VelaValue obj = RV(um->ba, um->a), key = RV(um->bb, um->b), p;
    if (!IsSymbol(key) || !IsPlainObject(obj) || !(p = OwnSymbolProperty(obj, key, nil))) goto u_back;
    elt = &VelaAsProperty(p)->value;
    UNEXT();
  }
  /* x++ or x-- as a statement: the new value stored, the old one left in
  ** val. */
  u_step: {
    VelaValue v = RV(um->ba, um->a);
    if (UNLIKELY(!(v & 1))) goto u_back;
    int32_t z = VelaSmallValue(v) + (um->br ? 1 : -1);
    if (UNLIKELY(!VelaFitsSmall(z))) goto u_back;
    rb[um->db][um->d] = VelaSmall(z);
    val = v;
    USTORED()
  }
  /* The step of a loop, then its test of the local stepped: once the step
  ** is stored, pc is at the test, which a right operand other than a
  ** small integer leaves to the instruction path. */
  u_steptest: {
    VelaValue v = RV(um->ba, um->a);
    if (UNLIKELY(!(v & 1))) goto u_back;
    int32_t z = VelaSmallValue(v) + um->delta;
    if (UNLIKELY(!VelaFitsSmall(z))) goto u_back;
    VelaValue nv = VelaSmall(z);
    rb[um->db][um->d] = nv;
    val = v;
    pc = cbase + um->at;
    VelaValue r = RV(um->bb, um->b);
    if (UNLIKELY(!(r & 1))) goto u_back;
    int c = ((intptr_t)nv > (intptr_t)r) - ((intptr_t)nv < (intptr_t)r);
    bool b = (kOrderBits >> (3 * um->order + c + 1)) & 1;
    val = TRUTH(b);
    UBRANCH(b == (bool)um->br)
  }
  u_end: {
    VelaValue v = RV(um->ba, um->a);
    COUNT(segments);
    UTAKE_PUSH();
    val = v;
    pc = cbase + um->end;
    NEXT();
  }
  u_return: {
    VelaValue v = RV(um->ba, um->a);
    COUNT(segments);
    UTAKE_PUSH();
    val = v;
    pc = cbase + um->end + 1;
    goto op_VOP_RETURN;
  }
  u_jump: {
    VelaValue v = RV(um->ba, um->a);
    UTAKE_PUSH();
    val = v;
    USTORED()
  }
  u_eset: {
    VelaValue v = RV(um->ba, um->a);
    UTAKE_PUSH();
    val = rb[um->db][um->d] = v;
    USTORED()
  }
  u_vset: {
    VelaValue v = RV(um->ba, um->a);
    UTAKE_PUSH();
    val = *elt = v;
    USTORED()
  }
  u_brt: {
    VelaValue v = RV(um->ba, um->a);
    UTAKE_PUSH();
    val = v;
    UBRANCH((v != nil) == (bool)um->br)
  }
#undef RV
#undef UNEXT
#undef UTAKE_PUSH
#undef USTORED
#undef UGO
#undef UBRANCH

  bad_op: /* 0, AFRAME, AFRAMER and everything above THROW */
    RAISE(VelaBadOpcode(in, pc[-1]));
}

#undef SYNC
#undef COUNT
#undef RELOAD
#undef OUTOFLINE
#undef RAISE
#undef TRUTH
#undef LIKELY
#undef UNLIKELY
#undef NEXT
#undef NEED
#undef ROOM
#undef PUSH
#undef CACHED_SLOT
#undef MISSED_SLOT
#undef BRANCH_ON
#undef LOAD_FORM
