// Shared helpers of the compiler tests: compiling source text with the core
// compiler, hex dumps and listings of code images.
#ifndef VELA_TESTS_VELAC_TESTUTIL_H
#define VELA_TESTS_VELAC_TESTUTIL_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vela.h"
#include "velacompile.h"
#include "veladisasm.h"

namespace velatest {

struct Source {
  std::string bytes;
  size_t pos = 0;
  static int Getc(void *arg) {
    auto *s = static_cast<Source *>(arg);
    return s->pos < s->bytes.size() ? (unsigned char)s->bytes[s->pos++] : -1;
  }
};

struct Compiled {
  bool ok = false;     // a statement was compiled
  bool fault = false;  // the compilation failed
  int32_t code = 0;
  std::string message;
  int32_t line = 0;
  VelaCodeImage image;
};

// Compiles every statement of text; returns the results in order, the last
// one being the fault or the end of input.
inline std::vector<Compiled> CompileAll(const std::string &text) {
  std::vector<Compiled> out;
  Source src{text};
  std::unique_ptr<VelaCompiler, void (*)(VelaCompiler *)> c(VelaNewCompilerCore(nullptr, 4096, 256),
                                                            VelaFreeCompilerCore);
  VelaCompilerSource(c.get(), Source::Getc, &src);
  for (;;) {
    Compiled r;
    try {
      r.ok = VelaCompileImage(c.get(), &r.image);
    } catch (const VelaCompileFault &f) {
      r.fault = true;
      r.code = f.code;
      r.message = f.message;
    }
    r.line = c->scan.lineNumber;
    bool more = r.ok;
    out.push_back(std::move(r));
    if (!more) return out;
  }
}

inline Compiled CompileOne(const std::string &text) { return std::move(CompileAll(text).front()); }

inline std::string Hex(const std::string &bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    snprintf(buf, sizeof buf, "%02X", b);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

inline std::string LiteralText(const VelaLiteral &l) {
  switch (l.kind) {
    case VelaLiteral::Nil: return "nil";
    case VelaLiteral::Integer: return std::to_string(l.integer);
    case VelaLiteral::Float: {
      char buf[64];
      snprintf(buf, sizeof buf, "%g", l.real);
      return buf;
    }
    case VelaLiteral::String: return "\"" + l.text + "\"";
    case VelaLiteral::Symbol: return l.text;
    case VelaLiteral::Code: return "<code>";
  }
  return "?";
}

struct ListingSink {
  std::string out;
  const VelaCodeImage *image;
  static void Text(void *arg, const char *s) { static_cast<ListingSink *>(arg)->out += s; }
  static void Literal(void *arg, uint32_t element) {
    auto *self = static_cast<ListingSink *>(arg);
    self->out += element >= 1 && element <= self->image->literals.size()
                     ? LiteralText(self->image->literals[element - 1])
                     : "<no literal>";
  }
};

// The disassembly of an image, named by its literal 1 when that is a String.
inline std::string Listing(const VelaCodeImage &img) {
  ListingSink ls{"", &img};
  VelaDisasmSink sink{ListingSink::Text, ListingSink::Literal, &ls};
  const VelaLiteral &name = img.literals.at(0);
  const char *n = name.kind == VelaLiteral::String ? name.text.c_str() : nullptr;
  const auto *code = reinterpret_cast<const uint8_t *>(img.bytes.data());
  for (size_t at = 0; at < img.bytes.size();)
    at += VelaDecodeBytes(code, img.bytes.size(), at, n, n ? name.text.size() : 0, 0x1234, &sink);
  return ls.out;
}

// The code image of the first nested function of img.
inline const VelaCodeImage &Inner(const VelaCodeImage &img) {
  for (const auto &l : img.literals)
    if (l.kind == VelaLiteral::Code) return *l.code;
  static VelaCodeImage none;
  return none;
}

// A stream that collects what is written to it.
struct CaptureStream : VelaStream {
  std::string text;
  CaptureStream() { ops = &kOps; }
  static int Close(VelaStream *) { return 0; }
  static int Getc(VelaStream *) { return -1; }
  static int Putc(int c, VelaStream *s) {
    static_cast<CaptureStream *>(s)->text.push_back((char)c);
    return c;
  }
  static constexpr VelaStreamOps kOps = {Close, Getc, Putc};
};

// An interpreter with the page runtime's sizes, a compiler, the default
// error hook, and its output and error streams captured.
struct Vm {
  VelaInterpreter *in;
  VelaCompiler *compiler;
  CaptureStream out, err;
  VelaStringStream source;
  std::string text;

  Vm() {
    in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
    compiler = VelaMakeCompiler(in, 4096, 256);
    in->compiler = compiler;
    in->errorHook = VelaDefaultErrorHook;
    in->stdoutStream = &out;
    in->stderrStream = &err;
  }
  ~Vm() {
    in->compiler = nullptr;
    VelaFreeCompiler(compiler);
  }
  // Starts the scanner on text.
  void Start(const std::string &t) {
    text = t;
    VelaInitStringStream(&source, text.data(), (int32_t)text.size());
    VelaInitScanner(compiler, &source);
  }
  // Compiles the next statement: the unwind code (0 when none) and the
  // Method, or 0 at the end of the input.
  int Next(VelaValue *method) {
    *method = 0;
    return VelaTry(in, [&] { *method = VelaCompileExpression(in); });
  }
  // The error stream without the collector's "[GC ...]" lines (the suite
  // also runs with a collection before every allocation).
  std::string Errors() const {
    std::string out;
    size_t at = 0;
    while (at < err.text.size()) {
      size_t end = err.text.find('\n', at);
      end = end == std::string::npos ? err.text.size() : end + 1;
      if (err.text.compare(at, 3, "[GC") != 0) out.append(err.text, at, end - at);
      at = end;
    }
    return out;
  }
  // The disassembly of a function.
  std::string Decode(VelaValue f) {
    CaptureStream s;
    VelaDecodeCode(in, f, &s);
    return s.text;
  }
};

}  // namespace velatest

#endif
