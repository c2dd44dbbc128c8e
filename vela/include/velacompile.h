/*
** Vela compiler: one top-level statement at a time, in one pass, from the
** scanner's tokens to byte code.
**
** The compiler works in two layers.  The core (velacompile.cpp for the
** context, statements and functions, velacompile_expr.cpp for expressions)
** touches no heap value: it emits byte code into the code buffer and keeps
** every literal as a plain description.  A finished statement is a
** VelaCodeImage, a tree of code and literal descriptions.  The runtime layer
** (velacompile_vm.cpp) turns an image into a CompiledCode and a Method, and
** turns compile faults into the interpreter's errors.  So no heap object is
** held across an allocation while compiling (no literal vector has to be a
** collector root), and the byte code can be checked without an interpreter.
**
** Entry point for the drivers (Load, Eval, CompileFile, the console):
**   VelaCompiler *c = VelaMakeCompiler(in, 4096, 256); in->compiler = c;
**   VelaInitScanner(c, stream);
**   while ((f = VelaCompileExpression(scope)) != 0) ... run f, or write its code ...
** A driver that may be re-entered (a statement it runs calls Load) saves
** c->scan by copy before starting the scanner on its own stream and puts it
** back afterwards: between statements the scanner is the only state.
*/
#ifndef VELA_VELACOMPILE_H
#define VELA_VELACOMPILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vela.h"
#include "velascan.h"

struct VelaCodeImage;

/* A literal as the core knows it.  Identity follows the value words the
** runtime makes: nil, small integers and Symbols are shared within a
** function; every String, Float, boxed Integer and code object is new. */
struct VelaLiteral {
  enum Kind : uint8_t { Nil, Integer, Float, String, Symbol, Code };
  Kind kind = Nil;
  int32_t integer = 0;
  double real = 0;
  std::string text;                    /* String bytes or Symbol name */
  std::unique_ptr<VelaCodeImage> code; /* nested function */
};

/* A compiled function: its byte code and its literals; literals[k - 1] is
** literal k, the element k of the CompiledCode made from it.  Literal 1 is
** the function's name (a String) or nil. */
struct VelaCodeImage {
  std::string bytes;
  std::vector<VelaLiteral> literals;
};

/* Why a compilation was abandoned: the error code (VELA_ERR_SYNTAX with
** the message, VELA_ERR_CONSTANT, VELA_ERR_TOO_MUCH_CODE, VELA_ERR_NO_MEMORY)
** and the message text. */
struct VelaCompileFault {
  int32_t code;
  std::string message;
};

#define VELA_NEST_MAX 20     /* break, continue and switch entries */
#define VELA_DEPTH_MAX 200   /* nested statements and expressions */

struct VelaCompiler {
  VelaInterpreter *interpreter;
  VelaScanner scan;

  /* Scopes, innermost last: one per function (its arguments) and one per
  ** block that declares locals.  A name's index counts from 1. */
  std::vector<std::vector<std::string>> scopes;
  int32_t blockDepth; /* CFRAMEs open in the current function */
  int32_t depth;      /* recursion of statements and expressions */

  struct Break { int32_t blockDepth; int32_t chain; };
  struct Continue { int32_t blockDepth; int32_t target; };
  struct Case { int32_t literal; int32_t target; };
  struct Switch { std::vector<Case> cases; int32_t defaultTarget; int32_t blockDepth; };
  std::vector<Break> breaks;
  std::vector<Continue> continues;
  std::vector<Switch> switches;
  size_t breakBase, continueBase, switchBase; /* first entries of the current function */

  /* Code buffer: the functions being compiled, the innermost at the end;
  ** offsets in the byte code are relative to codeStart. */
  std::vector<uint8_t> code;
  size_t codeStart, codePos;

  /* Literals of the functions being compiled; the current one's begin at
  ** litBase.  The limit counts them all. */
  std::vector<VelaLiteral> literals;
  size_t litBase;
  size_t litLimit;
};

/* ---- core (no heap values) ------------------------------------------------ */

/* A context with a code buffer of codeSize bytes and room for litLimit
** literals; the system passes 4096 and 256. */
VelaCompiler *VelaNewCompilerCore(VelaInterpreter *in, size_t codeSize, size_t litLimit);
void VelaFreeCompilerCore(VelaCompiler *c);

/* Starts the scanner on a source. */
void VelaCompilerSource(VelaCompiler *c, VelaSourceGetc getc, void *arg);

/* Compiles one top-level statement into *out.  Returns false when the
** source has ended.  Throws VelaCompileFault; the context is reset by the
** next call either way. */
bool VelaCompileImage(VelaCompiler *c, VelaCodeImage *out);

/* ---- runtime layer ------------------------------------------------------------ */

/* A compiler for the interpreter (the system passes 4096 and 256), or null
** when memory runs out.  The caller stores it in in->compiler. */
VelaCompiler *VelaMakeCompiler(VelaInterpreter *in, size_t codeSize, size_t litLimit);
void VelaFreeCompiler(VelaCompiler *c);

/* Starts the scanner of the compiler on a stream (which stays the caller's). */
void VelaInitScanner(VelaCompiler *c, VelaStream *stream);

/* Compiles one top-level statement from in->compiler's scanner into a
** Method (no environment, the scope's object for its globals), or returns 0
** when the input has ended.  Errors are raised through the interpreter:
** 0x1000 "Syntax error - %E" with the message and line for "%E", 0x1001,
** 0x1002 or 1, and 23 "Reading file - NAME: REASON" when the source's
** stream fails to read (a read error is never taken for its end). */
VelaValue VelaCompileExpression(VelaScope *scope);
/* The same, except that a source that fails to read raises nothing: 0
** with *readFailed set (VelaStreamReadError gives the reason); for a
** driver that names such a file itself. */
VelaValue VelaCompileExpressionReading(VelaScope *scope, bool *readFailed);

/* Stores the message and line for "%E" and raises 0x1000; for native code
** that reports a syntax error of its own. */
[[noreturn]] void VelaSyntaxError(VelaCompiler *c, const char *message);

/* The CompiledCode of an image: element 0 the byte code String, then its
** literals, nested functions made recursively. */
VelaValue VelaMakeCodeObject(VelaInterpreter *in, const VelaCodeImage &image);

#endif
