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

static int streamGetc(void *arg) { return VelaStreamGetc(static_cast<VelaStream *>(arg)); }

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

VelaValue VelaCompileExpression(VelaScope *scope) {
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
    default: VelaRaise(in, fault.code);
  }
  VelaValue code = VelaMakeCodeObject(in, image);
  /* the scope object is read after those allocations, which may move it */
  return VelaMakeMethod(in, code, in->nil, scope->object);
}
