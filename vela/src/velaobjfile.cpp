/*
** Vela object files: "VELO", a big-endian version 4, then top-level items,
** each an encoded code object that loading runs in order.
**
** Encoded value: a tag byte and a body.  0 nil; 1 code object (u32 count,
** the elements); 2 Vector (u32 count, the elements); 3 Object (class, u32
** count, key/value pairs); 4 Symbol and 5 String (u32 length, bytes); 6
** Integer (i32); 7 Float (IEEE double, most significant byte first).
**
** The reader trusts nothing: counts are bounded before anything is made
** of them, nesting is bounded, and every code object is checked
** (VelaCheckCode) before it can run.  An item cut off or malformed inside
** its body fails the load with a message; input that ends cleanly between
** items, or a top-level tag other than 1, just ends it (object code inside
** a page may be padded).  A read that fails is never such an end: the load
** raises "Reading file" wherever it happens, as the header's checks raise.
*/
#include <cstring>
#include <string>
#include <vector>

#include <platform/byteorder.h>

#include "velaexec.h"
#include "velaint.h"
#include "velaopcodes.h"

static const uint8_t kMagic[4] = {'V', 'E', 'L', 'O'};

/* Elements of a code object: literal numbers are 16-bit, so more than
** 2 + 65536 elements can never be addressed. */
#define CODE_COUNT_MAX (0x10000u + 2)

/* ---- checking code ------------------------------------------------------- */

static size_t InstructionLength(const uint8_t *b, size_t pos, size_t len) {
  const VelaOpInfo *op = VelaOpLookup(b[pos]);
  if (!op) return 1; /* runs as "Bad opcode" */
  switch (op->format) {
    case 0: return 1;
    case 1: return 2;
    case 5: {
      if (pos + 3 > len) return 3;
      return 3 + 4 * (size_t)bo_get_le16(b + pos + 1) + 2;
    }
    default: return 3;
  }
}

const char *VelaCheckCode(VelaValue code) {
  uint32_t count = VelaCodeCount(code);
  if (count < 2) return "code object with fewer than 2 elements";
  VelaValue bytecode = VelaCodeElement(code, 0);
  if (VelaIsSmall(bytecode) || !VelaIsString(bytecode)) return "byte code is not a String";
  const uint8_t *b = VelaStringBytes(bytecode);
  size_t len = VelaStringLength(bytecode);
  if (len < 3 || (b[0] != VOP_AFRAME && b[0] != VOP_AFRAMER)) return "function without AFRAME";

  std::vector<bool> start(len, false);
  for (size_t pos = 0; pos < len;) {
    start[pos] = true;
    size_t n = InstructionLength(b, pos, len);
    if (pos + n > len) return "instruction cut off by the end of the byte code";
    pos += n;
  }
  auto target = [&](size_t at) { size_t t = bo_get_le16(b + at); return t < len && start[t]; };
  for (size_t pos = 0; pos < len; pos += InstructionLength(b, pos, len)) {
    const VelaOpInfo *op = VelaOpLookup(b[pos]);
    if (!op) continue;
    if (op->format == 3 && b[pos] != VOP_LINE && !target(pos + 1)) return "branch target outside the byte code";
    /* Element 0 is the byte code itself: handed to a script, it could be
    ** rewritten while it runs (the compiler never names it). */
    if (op->format == 4 && bo_get_le16(b + pos + 1) == 0) return "literal number names the byte code";
    if (op->format == 4 && bo_get_le16(b + pos + 1) >= count) return "literal number outside the code object";
    if ((b[pos] == VOP_CALL || b[pos] == VOP_SEND) && b[pos + 1] < 2) return "call without this and _next";
    if (op->format == 5) {
      size_t k = bo_get_le16(b + pos + 1);
      for (size_t i = 0; i < k; i++) {
        if (bo_get_le16(b + pos + 3 + 4 * i) == 0) return "case literal names the byte code";
        if (bo_get_le16(b + pos + 3 + 4 * i) >= count) return "case literal outside the code object";
        if (!target(pos + 5 + 4 * i)) return "case target outside the byte code";
      }
      if (!target(pos + 3 + 4 * k)) return "default target outside the byte code";
    }
  }
  return nullptr;
}

/* ---- reading ------------------------------------------------------------- */

namespace {

struct Reader {
  VelaScope *scope;
  VelaInterpreter *in;
  VelaStream *s;
  int depth;
  const char *why; /* why the last read failed */
};

bool Fail(Reader &r, const char *why) {
  if (!r.why) r.why = why;
  return false;
}

bool GetU32(Reader &r, uint32_t *v) {
  uint8_t b[4];
  for (int i = 0; i < 4; i++) {
    int c = VelaStreamGetc(r.s);
    if (c < 0) return Fail(r, "cut off inside an item");
    b[i] = (uint8_t)c;
  }
  *v = bo_get_be32(b);
  return true;
}

/* The bytes are collected as they come, so a huge length that the input
** does not back costs nothing. */
bool GetBytes(Reader &r, std::string *out) {
  uint32_t n;
  if (!GetU32(r, &n)) return false;
  for (uint32_t i = 0; i < n; i++) {
    int c = VelaStreamGetc(r.s);
    if (c < 0) return Fail(r, "cut off inside an item");
    out->push_back((char)c);
  }
  return true;
}

bool ReadAny(Reader &r, VelaValue *out);

bool ReadCode(Reader &r, VelaValue *out) {
  VelaInterpreter *in = r.in;
  uint32_t n;
  if (!GetU32(r, &n)) return false;
  if (n < 2) return Fail(r, "code object with fewer than 2 elements");
  if (n > CODE_COUNT_MAX) return Fail(r, "code object too long");
  VelaCheckStack(in, 1);
  VelaPushUnchecked(in, VelaMakeBasicVector(in, &VelaCompiledCodeDispatch, n));
  for (uint32_t i = 0; i < n; i++) {
    VelaValue v;
    if (!ReadAny(r, &v)) {
      VelaDrop(in, 1);
      return false;
    }
    VelaAsBasic(VelaTop(in))->values[i] = v;
  }
  if (const char *why = VelaCheckCode(VelaTop(in))) {
    VelaDrop(in, 1);
    return Fail(r, why);
  }
  *out = VelaPop(in);
  return true;
}

bool ReadVector(Reader &r, VelaValue *out) {
  VelaInterpreter *in = r.in;
  uint32_t n;
  if (!GetU32(r, &n)) return false;
  /* Each element takes at least one byte of heap word; a count beyond the
  ** heap can only be hostile. */
  if ((uint64_t)n * VELA_WORD > (uint64_t)(in->active->top - in->active->base)) return Fail(r, "vector too long");
  VelaCheckStack(in, 1);
  VelaPushUnchecked(in, VelaMakeVector(in, n));
  for (uint32_t i = 0; i < n; i++) {
    VelaValue v;
    if (!ReadAny(r, &v)) {
      VelaDrop(in, 1);
      return false;
    }
    VelaVectorSet(VelaTop(in), i, v);
  }
  *out = VelaPop(in);
  return true;
}

bool ReadObject(Reader &r, VelaValue *out) {
  VelaInterpreter *in = r.in;
  VelaValue klass;
  if (!ReadAny(r, &klass)) return false;
  if (!VelaIsSmall(klass) && VelaIsSymbol(klass)) {
    if (!VelaFindVariable(r.scope, klass, &klass)) return Fail(r, "object of an unbound class");
  } else {
    klass = in->nil;
  }
  uint32_t n;
  if (!GetU32(r, &n)) return false;
  VelaCheckStack(in, 2);
  VelaPushUnchecked(in, VelaNewObject(in, klass));
  for (uint32_t i = 0; i < n; i++) {
    VelaValue key, value;
    if (!ReadAny(r, &key)) {
      VelaDrop(in, 1);
      return false;
    }
    VelaPushUnchecked(in, key);
    if (!ReadAny(r, &value)) {
      VelaDrop(in, 2);
      return false;
    }
    key = VelaPop(in);
    VelaValue obj = VelaTop(in);
    VelaTypeOf(obj)->setProperty(in, obj, key, value);
  }
  *out = VelaPop(in);
  return true;
}

bool ReadBody(Reader &r, int tag, VelaValue *out) {
  VelaInterpreter *in = r.in;
  switch (tag) {
    case 0: *out = in->nil; return true;
    case 1: return ReadCode(r, out);
    case 2: return ReadVector(r, out);
    case 3: return ReadObject(r, out);
    case 4:
    case 5: {
      std::string bytes;
      if (!GetBytes(r, &bytes)) return false;
      *out = tag == 4 ? VelaInternBytes(in, bytes.data(), bytes.size()) : VelaMakeString(in, bytes.data(), bytes.size());
      return true;
    }
    case 6: {
      uint32_t v;
      if (!GetU32(r, &v)) return false;
      *out = VelaMakeInteger(in, (int32_t)v);
      return true;
    }
    case 7: {
      uint32_t hi, lo;
      if (!GetU32(r, &hi) || !GetU32(r, &lo)) return false;
      uint64_t bits = (uint64_t)hi << 32 | lo;
      double d;
      memcpy(&d, &bits, sizeof d);
      *out = VelaMakeFloat(in, d);
      return true;
    }
  }
  return Fail(r, "unknown tag");
}

bool ReadAny(Reader &r, VelaValue *out) {
  int tag = VelaStreamGetc(r.s);
  if (tag < 0) return Fail(r, "cut off inside an item");
  if (r.depth >= VELA_READ_DEPTH_MAX) return Fail(r, "values nested too deeply");
  r.depth++;
  bool ok = ReadBody(r, tag, out);
  r.depth--;
  return ok;
}

/* Runs every item; errors (a failed item is one) end the load, false.  A
** read that fails is neither an end nor damage: it leaves the loop with the
** failure kept on the stream, and the caller raises it past this catch
** point, so the load raises "Reading file" wherever the read failed. */
bool LoadItems(VelaScope *scope, VelaStream *s, const char *name) {
  VelaInterpreter *in = scope->interp;
  VelaCatchPoint cp(in);
  try {
    for (;;) {
      if (VelaStreamGetc(s) != 1) break;
      Reader r{scope, in, s, 1, nullptr};
      VelaValue code;
      if (!ReadCode(r, &code)) {
        if (VelaStreamReadError(s)) break;
        std::string m = std::string(name) + ": " + r.why;
        VelaRaiseText(in, VELA_ERR_NOT_OBJECT_FILE, m.c_str());
      }
      VelaValue f = VelaMakeMethod(in, code, in->nil, scope->object);
      VelaCallFunction(scope, f, 0);
    }
  } catch (const VelaUnwind &) {
    cp.Recover();
    return false;
  }
  return true;
}

}  // namespace

bool VelaReadValue(VelaScope *scope, VelaValue *value, VelaStream *s) {
  Reader r{scope, scope->interp, s, 0, nullptr};
  return ReadAny(r, value);
}

/* The stream stays the caller's, failed or not. */
bool VelaLoadObjectStream(VelaScope *scope, VelaStream *s) {
  bool ok = LoadItems(scope, s, "object code");
  if (VelaStreamReadError(s)) VelaRaiseReadError(scope->interp, s);
  return ok;
}

bool VelaLoadObjectFile(VelaScope *scope, const char *name) {
  return VelaLoadObjectFileFrom(scope, VelaOpenRegularFileStream(name), name);
}

/* Closes the stream and raises "Reading file" when its read failed. */
static void RaiseIfReadFailed(VelaInterpreter *in, VelaStream *s) {
  if (!VelaStreamReadError(s)) return;
  char text[4096 + 256];
  VelaStreamReadErrorText(s, text, sizeof text);
  VelaStreamClose(s);
  VelaRaiseText(in, VELA_ERR_READING_FILE, text);
}

bool VelaLoadObjectFileFrom(VelaScope *scope, VelaStream *s, const char *name) {
  VelaInterpreter *in = scope->interp;
  if (!s) VelaRaiseText(in, VELA_ERR_FILE_NOT_FOUND, name);
  for (int i = 0; i < 4; i++) {
    if (VelaStreamGetc(s) != kMagic[i]) {
      RaiseIfReadFailed(in, s);
      VelaStreamClose(s);
      VelaRaiseText(in, VELA_ERR_NOT_OBJECT_FILE, name);
    }
  }
  uint8_t v[4];
  int got = 0;
  for (; got < 4; got++) {
    int c = VelaStreamGetc(s);
    if (c < 0) break;
    v[got] = (uint8_t)c;
  }
  if (got < 4 || bo_get_be32(v) != VELA_OBJECT_VERSION) {
    RaiseIfReadFailed(in, s);
    VelaStreamClose(s);
    /* A version cut off by the end of the file shows as -1. */
    VelaRaiseInteger(in, VELA_ERR_OBJECT_VERSION, got < 4 ? -1 : (int32_t)bo_get_be32(v));
  }
  bool ok = LoadItems(scope, s, name);
  RaiseIfReadFailed(in, s);
  VelaStreamClose(s);
  return ok;
}

/* ---- writing ------------------------------------------------------------- */

static bool PutBytes(VelaStream *s, const void *p, size_t n) { return VelaStreamPutBytes(p, n, s) == 0; }

static bool PutTagU32(VelaStream *s, int tag, uint32_t v) {
  uint8_t b[5];
  b[0] = (uint8_t)tag;
  bo_put_be32(b + 1, v);
  return PutBytes(s, b, 5);
}

bool VelaWriteObjectHeader(VelaStream *s) {
  uint8_t b[8];
  memcpy(b, kMagic, 4);
  bo_put_be32(b + 4, VELA_OBJECT_VERSION);
  return PutBytes(s, b, 8);
}

bool VelaWriteValue(VelaInterpreter *in, VelaValue v, VelaStream *s) {
  if (v == in->nil) return VelaStreamPutc(0, s) != -1;
  if (VelaIsInteger(v)) return PutTagU32(s, 6, (uint32_t)VelaIntegerValue(v));
  VelaDispatch *t = VelaTypeOf(v);
  if (t == &VelaCompiledCodeDispatch) {
    uint32_t n = VelaCodeCount(v);
    if (!PutTagU32(s, 1, n)) return false;
    for (uint32_t i = 0; i < n; i++)
      if (!VelaWriteValue(in, VelaCodeElement(v, i), s)) return false;
    return true;
  }
  if (t == &VelaSymbolDispatch)
    return PutTagU32(s, 4, VelaAsSymbol(v)->length) && PutBytes(s, VelaAsSymbol(v)->name, VelaAsSymbol(v)->length);
  if (t == &VelaStringDispatch)
    return PutTagU32(s, 5, VelaStringLength(v)) && PutBytes(s, VelaStringBytes(v), VelaStringLength(v));
  if (t == &VelaFloatDispatch) {
    uint64_t bits;
    memcpy(&bits, &VelaAsFloat(v)->value, sizeof bits);
    uint8_t b[9];
    b[0] = 7;
    bo_put_be32(b + 1, (uint32_t)(bits >> 32));
    bo_put_be32(b + 5, (uint32_t)bits);
    return PutBytes(s, b, 9);
  }
  return false;
}
