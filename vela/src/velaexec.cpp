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

void VelaExecute(VelaInterpreter *in) {
  for (;;) {
    int op = *in->pc++;
    switch (op) {
      case VOP_BRT: {
        uint32_t t = Operand16(in);
        if (in->val != in->nil) in->pc = in->cbase + t;
        break;
      }
      case VOP_BRF: {
        uint32_t t = Operand16(in);
        if (in->val == in->nil) in->pc = in->cbase + t;
        break;
      }
      case VOP_BR: in->pc = in->cbase + Operand16(in); break;
      case VOP_T: in->val = in->trueValue; break;
      case VOP_NIL: in->val = in->nil; break;
      case VOP_PUSH: VelaPush(in, in->val); break;
      case VOP_NOT: in->val = Truth(in, in->val == in->nil); break;
      case VOP_ADD: Add(in); break;
      case VOP_SUB: IntegerBinary(in, op); break;
      case VOP_MUL:
      case VOP_DIV:
      case VOP_REM:
      case VOP_BAND:
      case VOP_BOR:
      case VOP_XOR:
      case VOP_SHL:
      case VOP_SHR:
        Need(in, 1);
        VelaBinaryOp(in, op);
        break;
      case VOP_BNOT: VelaUnaryOp(in, op); break;
      case VOP_LT:
      case VOP_LE:
      case VOP_GE:
      case VOP_GT: Compare(in, op); break;
      case VOP_EQ: {
        VelaValue l = PopChecked(in);
        in->val = Truth(in, VelaValuesEqual(l, in->val));
        break;
      }
      case VOP_NE: {
        VelaValue l = PopChecked(in);
        in->val = Truth(in, !VelaValuesEqual(l, in->val));
        break;
      }
      case VOP_LIT: in->val = VelaCodeElement(in->code, Operand16(in)); break;
      case VOP_GREF: {
        VelaValue sym = VelaCodeElement(in->code, Operand16(in)), v;
        if (!VelaFindVariable(in, sym, &v)) VelaRaiseValue(in, VELA_ERR_UNBOUND, sym);
        in->val = v;
        break;
      }
      case VOP_GSET: VelaSetVariable(in, VelaCodeElement(in->code, Operand16(in)), in->val); break;
      case VOP_GETP:
      case VOP_VREF: GetProperty(in); break;
      case VOP_SETP: SetProperty(in, false); break;
      case VOP_VSET: SetProperty(in, true); break;
      case VOP_RETURN:
      case VOP_UNFRAME:
        if (LeaveFrame(in)) return;
        break;
      case VOP_CALL:
      case VOP_SEND: {
        uint32_t n = *in->pc++;
        Need(in, (size_t)n + 1);
        if (op == VOP_CALL)
          VelaCallSetup(in, &VelaCallFrameKind, (int32_t)n);
        else
          VelaSendSetup(in, &VelaCallFrameKind, (int32_t)n);
        break;
      }
      case VOP_EREF: {
        uint32_t a = in->pc[0], b = in->pc[1];
        in->pc += 2;
        in->val = *EnvSlot(in, a, b);
        break;
      }
      case VOP_ESET: {
        uint32_t a = in->pc[0], b = in->pc[1];
        in->pc += 2;
        *EnvSlot(in, a, b) = in->val;
        break;
      }
      case VOP_FRAME: {
        uint32_t n = *in->pc++;
        Need(in, n);
        VelaMakeBlockFrame(in, (int32_t)n);
        break;
      }
      case VOP_CFRAME: {
        uint32_t n = *in->pc++;
        VelaCheckStack(in, n);
        for (uint32_t i = 0; i < n; i++) VelaPushUnchecked(in, in->nil);
        VelaMakeBlockFrame(in, (int32_t)n);
        break;
      }
      case VOP_NEG:
      case VOP_INC:
      case VOP_DEC: {
        VelaValue v = in->val;
        if (VelaIsSmall(v)) {
          int32_t x = VelaSmallValue(v);
          int32_t z = op == VOP_NEG ? -x : op == VOP_INC ? x + 1 : x - 1;
          if (VelaFitsSmall(z)) {
            in->val = VelaSmall(z);
            break;
          }
        }
        VelaUnaryOp(in, op);
        break;
      }
      case VOP_DUP2: {
        Need(in, 1);
        VelaCheckStack(in, 2);
        VelaValue a = in->sp[0];
        VelaPushUnchecked(in, in->val);
        VelaPushUnchecked(in, a);
        break;
      }
      case VOP_DROP: in->val = PopChecked(in); break;
      case VOP_DUP:
        Need(in, 1);
        VelaPush(in, in->sp[0]);
        break;
      case VOP_OVER:
        Need(in, 2);
        VelaPush(in, in->sp[1]);
        break;
      case VOP_NEWOBJECT: in->val = VelaTypeOf(in->val)->newInstance(in, in->val); break;
      case VOP_NEWVECTOR: NewVector(in); break;
      case VOP_CLOSE: Close(in); break;
      case VOP_SWITCH: Switch(in); break;
      case VOP_ARGSGE: {
        int32_t n = *in->pc++;
        in->val = Truth(in, in->argc >= n);
        break;
      }
      case VOP_PUSHSCOPE:
        VelaCheckStack(in, 2);
        VelaPushUnchecked(in, in->object);
        VelaPushUnchecked(in, in->object);
        break;
      case VOP_LINE: in->pc += 2; break;
      case VOP_THROW: break;
      default: /* 0, AFRAME, AFRAMER and everything above THROW */
        VelaBadOpcode(in, op);
    }
  }
}
