/*
** Vela disassembler core.  The line formats are fixed: tools and people
** compare listings, so every field keeps its width.
*/
#include "veladisasm.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "velaopcodes.h"

static void put(const VelaDisasmSink *sink, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

static void put(const VelaDisasmSink *sink, const char *fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  sink->text(sink->arg, buf);
}

/* Length of the instruction at code[offset] by its format, or 0 when the
** bytes it needs run past the end. */
static size_t instructionLength(const uint8_t *code, size_t length, size_t offset, int format) {
  size_t left = length - offset, n;
  switch (format) {
    case 0: n = 1; break;
    case 1: n = 2; break;
    case 5:
      if (left < 3) return 0;
      n = 4 * (size_t)(code[offset + 1] | code[offset + 2] << 8) + 5;
      break;
    default: n = 3; break;
  }
  return n <= left ? n : 0;
}

size_t VelaDecodeBytes(const uint8_t *code, size_t length, size_t offset, const char *name,
                       size_t nameLength, uintptr_t address, const VelaDisasmSink *sink) {
  if (offset >= length) return 0;
  unsigned op = code[offset];
  if (name) {
    size_t n = 0;
    while (n < nameLength && n < 32 && name[n]) n++;
    put(sink, "%.*s:%04zx %02x ", (int)n, name, offset, op);
  } else {
    put(sink, "%08" PRIxPTR ":%04zx %02x ", address, offset, op);
  }
  const VelaOpInfo *info = VelaOpLookup(op);
  if (!info) {
    put(sink, "      <UNKNOWN>\n");
    return 1;
  }
  size_t n = instructionLength(code, length, offset, info->format);
  if (n == 0) {
    put(sink, "      <TRUNCATED>\n");
    return length - offset;
  }
  const uint8_t *p = code + offset + 1;
  unsigned b1 = n > 1 ? p[0] : 0, b2 = n > 2 ? p[1] : 0;
  switch (info->format) {
    case 0: put(sink, "      %s\n", info->name); break;
    case 1: put(sink, "%02x    %s %02x\n", b1, info->name, b1); break;
    case 2: put(sink, "%02x %02x %s %02x %02x\n", b1, b2, info->name, b1, b2); break;
    case 3: put(sink, "%02x %02x %s %02x%02x\n", b1, b2, info->name, b2, b1); break;
    case 4:
      put(sink, "%02x %02x %s %02x%02x ; ", b1, b2, info->name, b2, b1);
      sink->literal(sink->arg, b1 | b2 << 8);
      put(sink, "\n");
      break;
    case 5: {
      put(sink, "%02x %02x %s %02x%02x\n", b1, b2, info->name, b2, b1);
      size_t count = b1 | b2 << 8;
      const uint8_t *k = p + 2;
      for (size_t i = 0; i < count; i++, k += 4) {
        put(sink, "                 %02x%02x %02x%02x ; ", k[1], k[0], k[3], k[2]);
        sink->literal(sink->arg, (uint32_t)(k[0] | k[1] << 8));
        put(sink, "\n");
      }
      put(sink, "                 %02x%02x\n", k[1], k[0]);
      break;
    }
  }
  return n;
}

/* ---- runtime layer --------------------------------------------------------- */

/* The code object stays on the value stack while literals are printed: a
** print operation may allocate.  The bytes and the name are copied first. */
struct DecodeState {
  VelaInterpreter *in;
  VelaStream *stream;
  size_t codeSlot; /* distance of the code object's stack word from the top */
};

static void decodeText(void *arg, const char *s) {
  auto *d = static_cast<DecodeState *>(arg);
  VelaStreamPutString(s, d->stream);
}

static void decodeLiteral(void *arg, uint32_t element) {
  auto *d = static_cast<DecodeState *>(arg);
  VelaValue code = VelaTop(d->in, d->codeSlot);
  if (element < VelaCodeCount(code))
    VelaPrint(d->in, VelaCodeElement(code, element), d->stream);
  else
    VelaStreamPutString("<no literal>", d->stream);
}

/* Decodes [from, to) of the code object on top of the stack, or just the
** one instruction at `from` when `one` is set; returns the bytes decoded. */
static size_t decodeRange(VelaInterpreter *in, size_t from, bool one, VelaStream *s) {
  VelaValue code = VelaTop(in);
  if (VelaCodeCount(code) < 1 || !VelaIsString(VelaCodeElement(code, 0))) return 0;
  VelaValue bc = VelaCodeElement(code, 0);
  std::string bytes((const char *)VelaStringBytes(bc), VelaStringLength(bc));
  std::string name;
  bool named = VelaCodeCount(code) > 1 && VelaIsString(VelaCodeElement(code, 1));
  if (named) {
    VelaValue n = VelaCodeElement(code, 1);
    name.assign((const char *)VelaStringBytes(n), VelaStringLength(n));
  }
  DecodeState state{in, s, 0};
  VelaDisasmSink sink{decodeText, decodeLiteral, &state};
  size_t at = from;
  while (at < bytes.size()) {
    at += VelaDecodeBytes((const uint8_t *)bytes.data(), bytes.size(), at, named ? name.data() : nullptr,
                          name.size(), (uintptr_t)VelaTop(in), &sink);
    if (one) break;
  }
  return at - from;
}

size_t VelaDecodeInstruction(VelaInterpreter *in, VelaValue code, size_t offset, VelaStream *s) {
  VelaPush(in, code);
  size_t n = decodeRange(in, offset, true, s);
  VelaDrop(in, 1);
  return n;
}

void VelaDecodeCode(VelaInterpreter *in, VelaValue function, VelaStream *s) {
  VelaValue code = VelaIsExactly(function, &VelaMethodDispatch)
                       ? VelaAsMethod(function)->code
                       : function;
  if (!VelaIsExactly(code, &VelaCompiledCodeDispatch)) return;
  VelaPush(in, code);
  decodeRange(in, 0, false, s);
  VelaDrop(in, 1);
}
