// One fuzz input for the object-file reader: reads every item of the bytes
// (each code object is checked as it is read), then loads and runs them
// when every item read surely ends (only forward branches and no calls or
// sends), so that a mutated loop cannot hang the run.  Used by the seeded
// random test and by the libFuzzer target in vela/fuzz.
#ifndef VELA_TESTS_VELAOBJ_FUZZONE_H
#define VELA_TESTS_VELAOBJ_FUZZONE_H

#include <platform/byteorder.h>

#include "vela.h"
#include "velaexec.h"
#include "velaopcodes.h"

namespace velaobjfuzz {

// Only forward branches and no CALL or SEND: the code runs to an end.
// With `calls` true, CALL and SEND are allowed, and every function among
// the code's literals must branch only forward too: a call then ends, or
// nests until the interpreter's stack bound stops it.
inline bool SurelyEnds(VelaValue code, bool calls = false) {
  const uint8_t *b = VelaCodeBytes(code);
  size_t len = VelaStringLength(VelaCodeElement(code, 0));
  for (size_t pos = 0; pos < len;) {
    const VelaOpInfo *op = VelaOpLookup(b[pos]);
    if (!op) {
      pos++;
      continue;
    }
    if (!calls && (b[pos] == VOP_CALL || b[pos] == VOP_SEND)) return false;
    size_t n = op->format == 0 ? 1 : op->format == 1 ? 2 : 3;
    if (op->format == 3 && b[pos] != VOP_LINE && bo_get_le16(b + pos + 1) <= pos) return false;
    if (op->format == 5) {
      size_t k = bo_get_le16(b + pos + 1);
      for (size_t i = 0; i <= k; i++) {
        size_t at = i < k ? pos + 5 + 4 * i : pos + 3 + 4 * k;
        if (bo_get_le16(b + at) <= pos) return false;
      }
      n = 3 + 4 * k + 2;
    }
    pos += n;
  }
  if (calls)
    for (uint32_t i = 2; i < VelaCodeCount(code); i++) {
      VelaValue e = VelaCodeElement(code, i);
      if (VelaIsExactly(e, &VelaCompiledCodeDispatch) && !SurelyEnds(e, true)) return false;
    }
  return true;
}

inline VelaInterpreter *MakeInterpreter() {
  VelaInterpreter *in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  if (!in) return nullptr;
  in->errorHook = VelaDefaultErrorHook;
  if (VelaTry(in, [&] { VelaEnterBuiltinFunctions(in); }) != 0) return nullptr;
  return in;
}

// Whether every code item the bytes hold surely ends, by SurelyEnds's rule
// (the items are read as the loader reads them; what it would refuse is
// harmless to run).
inline bool AllSurelyEnd(VelaInterpreter *in, const uint8_t *data, size_t size, bool calls = false) {
  VelaStringStream s;
  VelaInitStringStream(&s, data, (int32_t)size);
  for (;;) {
    VelaValue v = 0;
    bool ok = false;
    if (VelaTry(in, [&] { ok = VelaReadValue(in, &v, &s); }) != 0 || !ok) return true;
    if (!VelaIsExactly(v, &VelaCompiledCodeDispatch)) return true;
    if (!SurelyEnds(v, calls)) return false;
  }
}

// True when the bytes were run.
inline bool LoadBytes(VelaInterpreter *in, const uint8_t *data, size_t size) {
  if (!AllSurelyEnd(in, data, size)) return false;
  VelaStringStream s;
  VelaInitStringStream(&s, data, (int32_t)size);
  VelaTry(in, [&] { VelaLoadObjectStream(in, &s); });
  /* Nothing may be left on the stack or in the registers. */
  if (in->sp != in->stackTop || in->fp != in->stackTop || in->callState) abort();
  return true;
}

}  // namespace velaobjfuzz

#endif
