/*
** Arithmetic and ordering of values.  Integers compute in 32-bit two's
** complement with wrap-around (through the wrap32 helpers, since signed
** overflow is undefined in C++); division and remainder by zero give 0,
** and so do the remainder of INT_MIN by -1 and, as INT_MIN, its quotient:
** the one 32-bit division whose quotient does not fit must not trap.
*/
#include <cstring>

#include <platform/wrap32.h>

#include "velaexec.h"
#include "velaint.h"
#include "velaopcodes.h"

// Gives false for anything but an Integer or a Float, and leaves *d unwritten then.
static bool ToDouble(VelaValue v, double *d) {
  if (VelaIsInteger(v)) {
    *d = (double)VelaIntegerValue(v);
    return true;
  }
  if (VelaIsFloat(v)) {
    *d = VelaAsFloat(v)->value;
    return true;
  }
  return false;
}

// Works on the accumulator in->val and replaces it with a fresh number. Integer results wrap, so
// NEG of INT_MIN stays INT_MIN. An integer op outside the four cases gives 0.
void VelaUnaryOp(VelaInterpreter *in, int op) {
  VelaValue v = in->val;
  if (VelaIsInteger(v)) {
    int32_t x = VelaIntegerValue(v), r = 0;
    switch (op) {
      case VOP_NEG: r = w32_neg(x); break;
      case VOP_INC: r = w32_add(x, 1); break;
      case VOP_DEC: r = w32_sub(x, 1); break;
      case VOP_BNOT: r = ~x; break;
    }
    in->val = VelaMakeInteger(in, r);
    return;
  }
  // Only numbers get this far.
  if (!VelaIsFloat(v)) VelaTypeError(in, v);
  double d = VelaAsFloat(v)->value;
  switch (op) {
    case VOP_NEG: d = -d; break;
    case VOP_INC: d += 1.0; break;
    case VOP_DEC: d -= 1.0; break;
    // BNOT has no Float form, so it and any other op are type errors here.
    default: VelaTypeError(in, v);
  }
  in->val = VelaMakeFloat(in, d);
}

static int32_t IntegerOp(int op, int32_t x, int32_t y) {
  switch (op) {
    case VOP_ADD: return w32_add(x, y);
    case VOP_SUB: return w32_sub(x, y);
    case VOP_MUL: return w32_mul(x, y);
    case VOP_DIV: return y == 0 ? 0 : w32_div(x, y);
    case VOP_REM: return y == 0 ? 0 : w32_rem(x, y);
    case VOP_BAND: return x & y;
    case VOP_BOR: return x | y;
    case VOP_XOR: return x ^ y;
    case VOP_SHL: return w32_shl(x, y);
    case VOP_SHR: return w32_sar(x, y);
  }
  return 0;
}

// The left operand is popped from the stack and the right one is the accumulator. If either one is
// a Float, both become doubles.
void VelaBinaryOp(VelaInterpreter *in, int op) {
  VelaValue left = VelaPop(in), right = in->val;
  if (VelaIsInteger(left) && VelaIsInteger(right)) {
    in->val = VelaMakeInteger(in, IntegerOp(op, VelaIntegerValue(left), VelaIntegerValue(right)));
    return;
  }
  double x, y;
  if (!ToDouble(left, &x)) VelaTypeError(in, left);
  if (!ToDouble(right, &y)) VelaTypeError(in, right);
  double r = 0.0;
  // Only ADD, SUB, MUL and DIV exist for doubles. REM, the bit ops and the shifts with a Float
  // operand raise a type error that names the left operand.
  switch (op) {
    case VOP_ADD: r = x + y; break;
    case VOP_SUB: r = x - y; break;
    case VOP_MUL: r = x * y; break;
    // The test is false for a zero divisor and for NaN, so 1.0/0.0 gives 0.0 and not infinity.
    case VOP_DIV: r = (y < 0.0 || y > 0.0) ? x / y : 0.0; break;
    default: VelaTypeError(in, left);
  }
  in->val = VelaMakeFloat(in, r);
}

static int Sign(double d) {
  // -0.0 also gives 0, so 0.0 and -0.0 compare equal.
  if (d == 0.0) return 0;
  return d > 0.0 ? 1 : -1; /* unordered counts as below */
}

// Returns -1, 0 or 1. An Integer against a Float is converted exactly to double and compared
// through the sign of the difference.
int VelaCompareValues(VelaInterpreter *in, VelaValue a, VelaValue b) {
  if (VelaIsInteger(a) && VelaIsInteger(b)) {
    int32_t x = VelaIntegerValue(a), y = VelaIntegerValue(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  double x, y;
  if (VelaIsFloat(a)) {
    if (!ToDouble(b, &y)) VelaTypeError(in, b);
    return Sign(VelaAsFloat(a)->value - y);
  }
  if (VelaIsFloat(b)) {
    if (!VelaIsInteger(a)) VelaTypeError(in, a);
    x = (double)VelaIntegerValue(a);
    return Sign(x - VelaAsFloat(b)->value);
  }
  if (VelaIsString(a) && VelaIsString(b)) return VelaCompareStrings(a, b);
  // Every other pairing raises a type error naming a, even when only b is the bad one.
  VelaTypeError(in, a);
}

VelaValue VelaConcatStrings(VelaInterpreter *in, VelaValue a, VelaValue b) {
  size_t n = (size_t)VelaStringLength(a) + VelaStringLength(b);
  // Both strings sit on the stack across VelaMakeString, so a collection that moves them updates
  // those slots. They are read back from the slots after the allocation.
  VelaCheckStack(in, 2);
  VelaPushUnchecked(in, a);
  VelaPushUnchecked(in, b);
  VelaValue s = VelaMakeString(in, nullptr, n);
  a = VelaTop(in, 1);
  b = VelaTop(in, 0);
  uint8_t *p = VelaAsString(s)->bytes;
  memcpy(p, VelaStringBytes(a), VelaStringLength(a));
  memcpy(p + VelaStringLength(a), VelaStringBytes(b), VelaStringLength(b));
  VelaDrop(in, 2);
  return s;
}
