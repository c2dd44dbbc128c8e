/*
** Vela compiler, runtime layer: streams as sources, code images as heap
** objects, compile faults as interpreter errors.
**
** A code object under construction is kept on the value stack while its
** literals are made, since each of them may allocate and so move it; a
** nested function adds one stack word per level.
*/
#include <cstring>

#include "velacompile.h"

VelaCompiler *VelaMakeCompiler(VelaInterpreter *in, size_t codeSize, size_t litLimit) {
  return VelaNewCompilerCore(in, codeSize, litLimit);
}

void VelaFreeCompiler(VelaCompiler *c) { VelaFreeCompilerCore(c); }

/* A read that fails is no end of the source: what came before it is not
** the whole file, so the compile is abandoned with the stream's reason. */
static int streamGetc(void *arg) {
  VelaStream *s = static_cast<VelaStream *>(arg);
  int c = VelaStreamGetc(s);
  if (c < 0 && VelaStreamReadError(s)) {
    char text[4096 + 256];
    VelaStreamReadErrorText(s, text, sizeof text);
    throw VelaCompileFault{VELA_ERR_READING_FILE, text};
  }
  return c;
}

void VelaInitScanner(VelaCompiler *c, VelaStream *stream) { VelaCompilerSource(c, streamGetc, stream); }

void VelaSyntaxError(VelaCompiler *c, const char *message) {
  VelaInterpreter *in = c->interpreter;
  snprintf(in->compilerMessage, sizeof in->compilerMessage, "%s", message);
  in->compilerLine = c->scan.lineNumber;
  VelaRaise(in, VELA_ERR_SYNTAX);
}

static VelaValue makeLiteral(VelaInterpreter *in, const VelaLiteral &l) {
  switch (l.kind) {
    case VelaLiteral::Nil: return in->nil;
    case VelaLiteral::Integer: return VelaMakeInteger(in, l.integer);
    case VelaLiteral::Float: return VelaMakeFloat(in, l.real);
    case VelaLiteral::String: return VelaMakeString(in, l.text.data(), l.text.size());
    case VelaLiteral::Symbol: return VelaInternBytes(in, l.text.data(), l.text.size());
    case VelaLiteral::Code: return VelaMakeCodeObject(in, *l.code);
  }
  return in->nil;
}

VelaValue VelaMakeCodeObject(VelaInterpreter *in, const VelaCodeImage &image) {
  VelaValue bytes = VelaMakeString(in, image.bytes.data(), image.bytes.size());
  VelaValue code = VelaMakeCompiledCode(in, (uint32_t)image.literals.size() + 1, bytes);
  VelaPush(in, code);
  for (size_t i = 0; i < image.literals.size(); i++) {
    VelaValue v = makeLiteral(in, image.literals[i]);
    VelaAsBasic(VelaTop(in))->values[i + 1] = v;
  }
  return VelaPop(in);
}

/* With readFailed, a source that cannot be read gives 0 and sets it,
** raising nothing; without, it raises "Reading file". */
static VelaValue CompileStatement(VelaScope *scope, bool *readFailed) {
  VelaInterpreter *in = scope->interp;
  auto *c = static_cast<VelaCompiler *>(in->compiler);
  if (!c) VelaRaise(in, VELA_ERR_IMPOSSIBLE);
  VelaCodeImage image;
  VelaCompileFault fault{0, ""};
  try {
    if (!VelaCompileImage(c, &image)) return 0;
  } catch (const VelaCompileFault &f) {
    fault = f;
  }
  switch (fault.code) {
    case 0: break;
    case VELA_ERR_SYNTAX: VelaSyntaxError(c, fault.message.c_str());
    case VELA_ERR_NO_MEMORY: VelaInsufficientMemory(in);
    case VELA_ERR_READING_FILE:
      if (readFailed) {
        *readFailed = true;
        return 0;
      }
      VelaRaiseText(in, fault.code, fault.message.c_str());
    default: VelaRaise(in, fault.code);
  }
  VelaValue code = VelaMakeCodeObject(in, image);
  /* the scope object is read after those allocations, which may move it */
  return VelaMakeMethod(in, code, in->nil, scope->object);
}

VelaValue VelaCompileExpression(VelaScope *scope) { return CompileStatement(scope, nullptr); }

VelaValue VelaCompileExpressionReading(VelaScope *scope, bool *readFailed) {
  *readFailed = false;
  return CompileStatement(scope, readFailed);
}
