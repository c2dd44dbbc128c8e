/*
** The execution loop: one opcode byte at a time, dispatched by a switch
** the compiler turns into a table.
**
** Registers stay in the interpreter record, because any allocation may
** run a collection, which moves the running code and recomputes cbase and
** pc there.  Operands are read before anything that can allocate.
**
** Temporaries lie between sp and the innermost frame fp.  Every pop and
** every instruction that takes words from the stack checks that they lie
** there, so that no byte code, however it was made, can consume a frame's
** words ("Stack empty").  Environment addressing is checked as it runs.
*/
#include <platform/byteorder.h>
#include <platform/wrap32.h>

#include "velaexec.h"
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

/* Pushes without a call: the check the value stack needs, inline. */
static inline void Push(VelaInterpreter *in, VelaValue v) {
  if (in->sp <= in->stackBase) VelaStackOverflow(in);
  *--in->sp = v;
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
    /* A Vector made by `new Vector(n)` has grown once: one link, followed
    ** here; a longer chain is walked (and shortened) by VelaVectorTarget. */
    obj = ((VelaMovedVector *)obj)->target;
    t = ((VelaHeader *)obj)->type;
    if (t == &VelaMovedVectorDispatch) obj = (VelaValue)VelaVectorTarget(obj), t = &VelaVectorDispatch;
  }
  if (t != &VelaVectorDispatch) return nullptr;
  VelaVector *v = (VelaVector *)obj;
  intptr_t i = VelaSmallValue(key);
  return i >= 0 && (uintptr_t)i < v->size ? &v->elements[i] : nullptr;
}

/* GREF: the own properties of each scope object up the class chain,
** walked inline.  Symbols are interned, so a Symbol key equals only itself
** and the walk compares words; a chain through anything but plain Objects
** takes the general lookup. */
static inline bool FindGlobal(VelaInterpreter *in, VelaValue sym, VelaValue *out) {
  if (VelaIsSmall(sym) || ((VelaHeader *)sym)->type != &VelaSymbolDispatch) return VelaFindVariable(in, sym, out);
  uint32_t h = VelaAsSymbol(sym)->hash;
  for (VelaValue o = in->object; o && !VelaIsSmall(o); o = VelaAsObject(o)->klass) {
    VelaDispatch *t = ((VelaHeader *)o)->type;
    if (t != &VelaObjectDispatch) return t->identity == &VelaObjectDispatch && VelaFindVariable(in, sym, out);
    VelaValue p = VelaAsObject(o)->properties;
    if (!VelaIsSmall(p) && ((VelaHeader *)p)->type == &VelaHashTableDispatch)
      p = VelaAsBasic(p)->values[h & (uint32_t)(VelaAsBasic(p)->count - 1)];
    for (; p && p != in->nil; p = VelaAsProperty(p)->next) {
      if (VelaAsProperty(p)->key == sym) {
        *out = VelaAsProperty(p)->value;
        return true;
      }
    }
  }
  return false;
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

/* The innermost environment's slots, for EREF and ESET at depth 0: top is
** one past its last value and max the largest offset inside it.  Anything
** but a plain environment gets max 0, so every access takes the checked
** walk. */
static inline void LoadEnv(VelaValue env, VelaValue **top, uint32_t *max) {
  if (IsEnv(env) && VelaAsBasic(env)->count >= 2) {
    VelaBasicVector *b = VelaAsBasic(env);
    *top = &b->values[b->count];
    /* Offsets are bytes: no more than 255 of them is ever asked for. */
    *max = b->count - 2 > 255 ? 255 : (uint32_t)(b->count - 2);
  } else {
    *top = nullptr;
    *max = 0;
  }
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
#define RELOAD()                                               \
  do {                                                         \
    pc = in->pc;                                               \
    val = in->val;                                             \
    sp = in->sp;                                               \
    fp = in->fp;                                               \
    cbase = in->cbase;                                         \
    lits = in->code ? VelaAsBasic(in->code)->values : nullptr; \
    LoadEnv(in->env, &etop, &emax);                            \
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
  uint8_t *pc, *cbase;
  VelaValue val, *sp, *fp, *lits, *etop;
  uint32_t emax;
  RELOAD();
  VelaValue *const stackBase = in->stackBase;
  int op;
  /* Symbols live outside the heap: nil and true never move. */
  const VelaValue nil = in->nil, truth = in->trueValue;
#define TRUTH(b) ((b) ? truth : nil)
#define NEXT()          \
  do {                  \
    op = *pc++;         \
    goto *handlers[op]; \
  } while (0)
/* n temporaries lie above sp, inside the innermost frame. */
#define NEED(n)                                            \
  do {                                                     \
    if ((size_t)(fp - sp) < (size_t)(n)) RAISE(StackEmpty(in)); \
  } while (0)
#define ROOM(n)                                                           \
  do {                                                                    \
    if ((size_t)(sp - stackBase) < (size_t)(n)) RAISE(VelaStackOverflow(in)); \
  } while (0)
#define PUSH(v)   \
  do {            \
    ROOM(1);      \
    *--sp = (v);  \
  } while (0)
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
  op_VOP_T: val = truth; NEXT();
  op_VOP_NIL: val = nil; NEXT();
  op_VOP_PUSH: PUSH(val); NEXT();
  op_VOP_NOT: val = TRUTH(val == nil); NEXT();

  /* Binary operators on two small integers run here; boxed results,
  ** Floats, Strings and errors go through the general code. */
  op_VOP_ADD:
  op_VOP_SUB:
  op_VOP_MUL:
  op_VOP_DIV:
  op_VOP_REM:
  op_VOP_BAND:
  op_VOP_BOR:
  op_VOP_XOR:
  op_VOP_SHL:
  op_VOP_SHR: {
    NEED(1);
    VelaValue l = sp[0], r = val;
    if (l & r & 1) {
      /* Small operands are 31-bit: every result below fits in 64 bits. */
      int64_t x = VelaSmallValue(l), y = VelaSmallValue(r), z;
      switch (op) {
        case VOP_ADD: z = x + y; break;
        case VOP_SUB: z = x - y; break;
        case VOP_MUL: z = x * y; break;
        case VOP_DIV: z = y == 0 ? 0 : x / y; break;
        case VOP_REM: z = y == 0 ? 0 : x % y; break;
        case VOP_BAND: z = x & y; break;
        case VOP_BOR: z = x | y; break;
        case VOP_XOR: z = x ^ y; break;
        case VOP_SHL: z = w32_shl((int32_t)x, (int)y); break;
        default: z = w32_sar((int32_t)x, (int)y); break;
      }
      if (z >= VELA_SMALL_MIN && z <= VELA_SMALL_MAX) {
        sp++;
        val = VelaSmall((int32_t)z);
        NEXT();
      }
    }
    OUTOFLINE(op == VOP_ADD ? Add(in) : VelaBinaryOp(in, op));
    NEXT();
  }
  op_VOP_BNOT: OUTOFLINE(VelaUnaryOp(in, op)); NEXT();
  op_VOP_LT:
  op_VOP_LE:
  op_VOP_GE:
  op_VOP_GT: {
    NEED(1);
    VelaValue l = sp[0], r = val;
    if (l & r & 1) {
      /* The tagged words order as their values do. */
      intptr_t x = (intptr_t)l, y = (intptr_t)r;
      bool b = op == VOP_LT ? x < y : op == VOP_LE ? x <= y : op == VOP_GE ? x >= y : x > y;
      sp++;
      val = TRUTH(b);
      BRANCH_ON(b);
      NEXT();
    }
    OUTOFLINE(Compare(in, op));
    NEXT();
  }
  op_VOP_EQ:
  op_VOP_NE: {
    NEED(1);
    VelaValue l = *sp++;
    /* Equality never raises nor allocates. */
    bool eq = l == val || VelaValuesEqual(l, val);
    bool b = op == VOP_EQ ? eq : !eq;
    val = TRUTH(b);
    BRANCH_ON(b);
    NEXT();
  }
  op_VOP_LIT:
    val = lits[bo_get_le16(pc)];
    pc += 2;
    /* A literal operand is pushed next: push it here, saving a dispatch. */
    if (*pc == VOP_PUSH) {
      pc++;
      PUSH(val);
    }
    NEXT();
  op_VOP_GREF: {
    VelaValue sym = lits[bo_get_le16(pc)], v;
    pc += 2;
    if (!FindGlobal(in, sym, &v)) RAISE(VelaRaiseValue(in, VELA_ERR_UNBOUND, sym));
    val = v;
    if (*pc == VOP_PUSH) {
      pc++;
      PUSH(val);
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
    SYNC();
    if (LeaveFrame(in)) return;
    RELOAD();
    NEXT();
  }
  op_VOP_CALL:
  op_VOP_SEND: {
    uint32_t n = *pc++;
    NEED((size_t)n + 1);
    if (op == VOP_CALL)
      OUTOFLINE(VelaCallSetup(in, &VelaCallFrameKind, (int32_t)n));
    else
      OUTOFLINE(VelaSendSetup(in, &VelaCallFrameKind, (int32_t)n));
    NEXT();
  }
  op_VOP_EREF: {
    uint32_t o = pc[1];
    VelaValue *slot;
    if (pc[0] == 0 && o - 1 < emax)
      slot = etop - o;
    else
      RAISE(slot = LocalSlot(in, pc[0], o)); /* returns unless the address is bad */
    val = *slot;
    pc += 2;
    /* An operand is loaded and pushed: push it here, saving a dispatch. */
    if (*pc == VOP_PUSH) {
      pc++;
      PUSH(val);
    }
    NEXT();
  }
  op_VOP_ESET: {
    uint32_t o = pc[1];
    VelaValue *slot;
    if (pc[0] == 0 && o - 1 < emax)
      slot = etop - o;
    else
      RAISE(slot = LocalSlot(in, pc[0], o));
    *slot = val;
    pc += 2;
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
  op_VOP_NEG:
  op_VOP_INC:
  op_VOP_DEC: {
    VelaValue v = val;
    if (VelaIsSmall(v)) {
      int32_t x = VelaSmallValue(v);
      int32_t z = op == VOP_NEG ? -x : op == VOP_INC ? x + 1 : x - 1;
      if (VelaFitsSmall(z)) {
        val = VelaSmall(z);
        NEXT();
      }
    }
    OUTOFLINE(VelaUnaryOp(in, op));
    NEXT();
  }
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
  bad_op: /* 0, AFRAME, AFRAMER and everything above THROW */
    RAISE(VelaBadOpcode(in, op));
}
