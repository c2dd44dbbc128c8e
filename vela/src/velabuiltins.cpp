/*
** The built-in global functions (Type, Hash, toString, rand, gc,
** LoadObjectFile, Quit) and the methods of Object and Method that call
** back into the execution loop (Send, Apply) or the disassembler (Decode).
*/
#include <cstdlib>
#include <string>

#include <platform/wrap32.h>

#include "veladisasm.h"
#include "velaexec.h"
#include "velaint.h"

// The state of rand. Each call replaces it with the next value of the sequence, so all callers
// share one sequence.
int32_t VelaRandSeed = 1;

// Counts include this and _next, so lo and hi are two more than the number of arguments the script
// wrote: rand(x) passes 3 and gc() passes 2.
static void ArgCount(VelaInterpreter *in, int32_t lo, int32_t hi) {
  if (in->argc < lo) VelaTooFewArguments(in);
  if (in->argc > hi) VelaTooManyArguments(in);
}

// argv points at the called function's word, with argv[-1] holding this and argv[-2] holding
// _next. So Arg(in, 1) is argv[-3], the first argument the script wrote.
static VelaValue Arg(VelaInterpreter *in, int32_t i) { return in->argv[-2 - i]; } /* i from 1 */

static VelaValue BuiltinType(VelaInterpreter *in) {
  ArgCount(in, 3, 3);
  return VelaInternCString(in, VelaTypeName(Arg(in, 1)));
}

static VelaValue BuiltinHash(VelaInterpreter *in) {
  ArgCount(in, 3, 3);
  return VelaMakeInteger(in, (int32_t)VelaHashValue(Arg(in, 1)));
}

/* Width > 0 right-aligns in at most 512 bytes; width <= 0 left-aligns in
** at most 1024 (its absolute value); the displayed text is cut to fit. */
static VelaValue BuiltinToString(VelaInterpreter *in) {
  // Accepts toString(v), toString(v, width) or toString(v, width, fill). Example: toString(42, 5,
  // 48) gives w = 5, displays "42" (n = 2) and prepends three copies of fill byte 48. With width
  // -5 and the default fill, three spaces are appended instead.
  ArgCount(in, 3, 5);
  int64_t width = 0;
  int fill = ' ';
  if (in->argc >= 4) {
    if (!VelaIsInteger(Arg(in, 2))) VelaTypeError(in, Arg(in, 2));
    width = VelaIntegerValue(Arg(in, 2));
  }
  if (in->argc >= 5) {
    if (!VelaIsInteger(Arg(in, 3))) VelaTypeError(in, Arg(in, 3));
    // Only the low byte of the fill integer counts, so 288 fills the same way as 32.
    fill = VelaIntegerValue(Arg(in, 3)) & 0xFF;
  }
  bool right = width > 0;
  size_t field = right ? 512 : 1024;
  size_t w = (size_t)(width < 0 ? -width : width);
  // Clamping to field keeps the result within field bytes: a width of 2000 pads only to 512, and
  // text at least w long is left unpadded.
  if (w > field) w = field;
  char text[1024];
  VelaBufferStream bs;
  VelaInitBufferStream(&bs, text, (int32_t)field);
  VelaDisplay(in, Arg(in, 1), &bs);
  size_t n = (size_t)bs.count;
  std::string out;
  if (n < w && right) out.assign(w - n, (char)fill);
  out.append(text, n);
  if (n < w && !right) out.append(w - n, (char)fill);
  return VelaMakeString(in, out.data(), out.size());
}

/* The minimal standard generator: seed = 16807 * seed mod (2^31 - 1),
** by Schrage's method so no product overflows. */
static VelaValue BuiltinRand(VelaInterpreter *in) {
  ArgCount(in, 3, 3);
  VelaValue nv = Arg(in, 1);
  if (!VelaIsInteger(nv)) VelaTypeError(in, nv);
  int32_t n = VelaIntegerValue(nv);
  // A zero seed would map to zero forever, so it is replaced by 1 before stepping.
  if (VelaRandSeed == 0) VelaRandSeed = 1;
  // Example from seed 1: hi = 0 and lo = 1, so seed becomes 16807. Adding 2147483647 to a negative
  // result keeps the seed in 1..2147483646.
  int32_t hi = VelaRandSeed / 127773, lo = VelaRandSeed - hi * 127773;
  int32_t seed = 16807 * lo - 2836 * hi;
  if (seed < 0) seed += 2147483647;
  VelaRandSeed = seed;
  /* rand(0) has no remainder to give; it answers 0 rather than trap. */
  return VelaMakeInteger(in, n == 0 ? 0 : w32_rem(seed, n));
}

// Takes no arguments and answers nil once the collection has run.
static VelaValue BuiltinGc(VelaInterpreter *in) {
  ArgCount(in, 2, 2);
  VelaCollectGarbage(in);
  return in->nil;
}

static VelaValue BuiltinLoadObjectFile(VelaInterpreter *in) {
  ArgCount(in, 3, 3);
  VelaValue name = Arg(in, 1);
  if (!VelaIsString(name)) VelaTypeError(in, name);
  // The file name is copied into a std::string so it is NUL-terminated, which the string's own
  // bytes need not be.
  std::string file((const char *)VelaStringBytes(name), VelaStringLength(name));
  return VelaLoadObjectFile(in, file.c_str()) ? in->trueValue : in->nil;
}

// Takes no arguments and leaves by raising VELA_ERR_EXIT.
static VelaValue BuiltinQuit(VelaInterpreter *in) {
  ArgCount(in, 2, 2);
  VelaRaise(in, VELA_ERR_EXIT);
}

// Each entry pairs a global name with its handler under the CMethod type. The all-null entry ends
// the table for VelaEnterFunctions.
static const VelaCMethod builtins[] = {
    {&VelaCMethodDispatch, "Type", BuiltinType},
    {&VelaCMethodDispatch, "Hash", BuiltinHash},
    {&VelaCMethodDispatch, "toString", BuiltinToString},
    {&VelaCMethodDispatch, "rand", BuiltinRand},
    {&VelaCMethodDispatch, "gc", BuiltinGc},
    {&VelaCMethodDispatch, "LoadObjectFile", BuiltinLoadObjectFile},
    {&VelaCMethodDispatch, "Quit", BuiltinQuit},
    {nullptr, nullptr, nullptr},
};

void VelaEnterBuiltinFunctions(VelaInterpreter *in) { VelaEnterFunctions(&in->global, builtins); }

/* ---- Send, Apply, Decode ----------------------------------------------- */

/* The Vector that ends the arguments of Send and Apply. */
static VelaValue TrailingVector(VelaInterpreter *in) {
  // The last argument lies furthest below argv, at argv[-argc].
  VelaValue v = in->argv[-in->argc];
  if (!VelaIsA(v, &VelaVectorDispatch)) VelaTypeError(in, v);
  return v;
}

static void PushElements(VelaInterpreter *in, VelaValue v) {
  uint32_t k = VelaVectorSize(v);
  VelaValue *e = VelaVectorElements(v);
  for (uint32_t i = 0; i < k; i++) VelaPushUnchecked(in, e[i]);
}

// Example: obj.Send(\foo, 1, [2, 3]) has argc 5 and k 2, so six words are pushed: self, \foo, self
// as the search start, 1, 2, 3, with n = 5. VelaSendSetup then turns the selector word into this
// and the search word into _next before calling.
VelaValue VelaObjectSend(VelaInterpreter *in) {
  if (in->argc < 4) VelaTooFewArguments(in);
  VelaValue self = in->argv[-1];
  if (!VelaIsA(self, &VelaObjectDispatch)) VelaTypeError(in, self);
  VelaValue v = TrailingVector(in);
  int32_t k = (int32_t)VelaVectorSize(v);
  int32_t argc = in->argc;
  VelaCheckStack(in, (size_t)(argc - 1 + k));
  VelaValue *argv = in->argv;
  VelaPushUnchecked(in, self);
  VelaPushUnchecked(in, argv[-3]);
  VelaPushUnchecked(in, self);
  for (int32_t i = 4; i < argc; i++) VelaPushUnchecked(in, argv[-i]);
  PushElements(in, v);
  return VelaSend(in, argc + k - 2);
}

// Example: m.Apply(r, nil, 7, []) has argc 6 and k 0, so m is pushed, then r, nil and 7, with n =
// 3. The first two pushed words become the callee's own this and _next.
VelaValue VelaMethodApply(VelaInterpreter *in) {
  if (in->argc < 3) VelaTooFewArguments(in);
  VelaValue self = in->argv[-1];
  if (!VelaIsA(self, &VelaMethodDispatch)) VelaTypeError(in, self);
  VelaValue v = TrailingVector(in);
  int32_t k = (int32_t)VelaVectorSize(v);
  int32_t argc = in->argc;
  /* The callee needs its this and _next among the words given. */
  if (argc + k - 3 < 2) VelaTooFewArguments(in);
  VelaCheckStack(in, (size_t)(argc - 2 + k));
  VelaValue *argv = in->argv;
  VelaPushUnchecked(in, self);
  for (int32_t i = 3; i < argc; i++) VelaPushUnchecked(in, argv[-i]);
  PushElements(in, v);
  return VelaApply(in, argc + k - 3);
}

// With a File argument the listing goes to that file. A File with no stream prints nothing and
// still answers true. A native method has no bytecode, so it is printed by name instead of
// decoded.
VelaValue VelaMethodDecode(VelaInterpreter *in) {
  ArgCount(in, 2, 3);
  VelaValue self = in->argv[-1];
  if (!VelaIsA(self, &VelaMethodDispatch)) VelaTypeError(in, self);
  VelaStream *s = in->stdoutStream;
  if (in->argc == 3) {
    VelaValue file = in->argv[-3];
    if (VelaIsSmall(file) || VelaTypeOf(file) != in->fileRecord) VelaTypeError(in, file);
    s = (VelaStream *)VelaCObjectPointer(file);
    if (!s) return in->trueValue;
  }
  if (VelaIsExactly(self, &VelaCMethodDispatch)) {
    VelaPrint(in, self, s);
    VelaStreamPutString("\n", s);
  } else {
    VelaDecodeCode(in, self, s);
  }
  return in->trueValue;
}
