// One fuzz input for the scanner and compiler: compiles every statement of
// the bytes with the core compiler and checks each finished image; used by
// the seeded random test and by the libFuzzer target in vela/fuzz.
#ifndef VELA_TESTS_VELAC_FUZZONE_H
#define VELA_TESTS_VELAC_FUZZONE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "velacompile.h"
#include "velaopcodes.h"

namespace velafuzz {

struct Bytes {
  const uint8_t *p;
  size_t n, pos;
  static int Getc(void *arg) {
    auto *b = static_cast<Bytes *>(arg);
    return b->pos < b->n ? b->p[b->pos++] : -1;
  }
};

// Why an image is malformed, or "" when every instruction decodes, every
// branch and case lands on an instruction, and every literal exists.
inline std::string CheckImage(const VelaCodeImage &img) {
  const auto *code = reinterpret_cast<const uint8_t *>(img.bytes.data());
  size_t n = img.bytes.size(), lits = img.literals.size();
  std::vector<bool> start(n + 1, false);
  std::vector<size_t> targets;
  if (lits < 1) return "no name literal";
  if (n < 4 || (code[0] != VOP_AFRAME && code[0] != VOP_AFRAMER)) return "no AFRAME";
  if (code[n - 1] != VOP_RETURN) return "no final RETURN";
  auto word = [&](size_t at) { return (size_t)(code[at] | code[at + 1] << 8); };
  for (size_t at = 0; at < n;) {
    start[at] = true;
    const VelaOpInfo *op = VelaOpLookup(code[at]);
    if (!op) return "invalid opcode at " + std::to_string(at);
    size_t len = op->format == 0 ? 1 : op->format == 1 ? 2 : 3;
    if (op->format == 5) {
      if (at + 3 > n) return "cut SWITCH";
      size_t k = word(at + 1);
      len = 4 * k + 5;
      if (at + len > n) return "cut SWITCH table";
      for (size_t i = 0; i < k; i++) {
        size_t lit = word(at + 3 + 4 * i);
        if (lit < 1 || lit > lits) return "bad case literal";
        targets.push_back(word(at + 5 + 4 * i));
      }
      targets.push_back(word(at + 3 + 4 * k));
    }
    if (at + len > n) return "cut instruction at " + std::to_string(at);
    if (op->format == 3 && code[at] != VOP_LINE) targets.push_back(word(at + 1));
    if (op->format == 4 && (word(at + 1) < 1 || word(at + 1) > lits)) return "bad literal at " + std::to_string(at);
    at += len;
  }
  for (size_t t : targets)
    if (t == 0 || t >= n || !start[t]) return "bad branch target " + std::to_string(t);
  for (const auto &l : img.literals)
    if (l.kind == VelaLiteral::Code) {
      std::string inner = CheckImage(*l.code);
      if (!inner.empty()) return "nested: " + inner;
    }
  return "";
}

// Compiles all statements of the bytes; aborts on a malformed image or a
// fault without a message.  Returns the number of statements compiled.
inline int CompileBytes(VelaCompiler *c, const uint8_t *data, size_t size) {
  Bytes b{data, size, 0};
  VelaCompilerSource(c, Bytes::Getc, &b);
  int count = 0;
  for (;;) {
    VelaCodeImage img;
    try {
      if (!VelaCompileImage(c, &img)) return count;
    } catch (const VelaCompileFault &f) {
      if (f.message.empty()) {
        fprintf(stderr, "fault %d without a message\n", f.code);
        abort();
      }
      return count;
    }
    std::string why = CheckImage(img);
    if (!why.empty()) {
      fprintf(stderr, "malformed code: %s\n", why.c_str());
      abort();
    }
    count++;
  }
}

}  // namespace velafuzz

#endif
