/*
** Internals shared by the compiler's statement and expression halves.
*/
#ifndef VELA_VELACOMPILE_INT_H
#define VELA_VELACOMPILE_INT_H

#include <cstdint>
#include <memory>
#include <string>

#include "velacompile.h"
#include "velaopcodes.h"

/* ---- errors and tokens ---------------------------------------------------- */

[[noreturn]] void vcSyntaxError(VelaCompiler *c, const std::string &message);
[[noreturn]] void vcFault(int32_t code, const char *message);
int vcNext(VelaCompiler *c);
void vcSave(VelaCompiler *c, int token);
bool vcAccept(VelaCompiler *c, int token);   /* consumes the token when it is next */
void vcRequire(VelaCompiler *c, int token);  /* "Expecting '%s', found '%s'" */

/* Counts one level of statement or expression recursion for the lifetime of
** the guard; past VELA_DEPTH_MAX levels it is a syntax error, so hostile or
** generated source cannot exhaust the native stack. */
class VcDepthGuard {
 public:
  explicit VcDepthGuard(VelaCompiler *c);
  ~VcDepthGuard() { c_->depth--; }
  VcDepthGuard(const VcDepthGuard &) = delete;
  VcDepthGuard &operator=(const VcDepthGuard &) = delete;

 private:
  VelaCompiler *c_;
};

/* ---- code emission ---------------------------------------------------------- */

int32_t vcHere(VelaCompiler *c);              /* offset of the next byte */
int32_t vcEmit(VelaCompiler *c, int byte);    /* returns the offset written at */
int32_t vcEmitWord(VelaCompiler *c, int32_t word);
void vcEmit2(VelaCompiler *c, int op, int operand);
void vcEmit3(VelaCompiler *c, int op, int a, int b);
void vcEmitWordOp(VelaCompiler *c, int op, int32_t word);
/* A forward jump chained onto *chain (0 = empty); *chain becomes its operand. */
void vcEmitJump(VelaCompiler *c, int op, int32_t *chain);
/* Stores target into every operand of the chain. */
void vcPatch(VelaCompiler *c, int32_t chain, int32_t target);
void vcPatchByte(VelaCompiler *c, int32_t offset, int byte);
int vcCodeByte(VelaCompiler *c, int32_t offset);

/* ---- literals ----------------------------------------------------------- */

int32_t vcLitNil(VelaCompiler *c);
int32_t vcLitInteger(VelaCompiler *c, int32_t v);
int32_t vcLitFloat(VelaCompiler *c, double v);
int32_t vcLitString(VelaCompiler *c, const std::string &bytes);
int32_t vcLitSymbol(VelaCompiler *c, const std::string &name);
int32_t vcLitCode(VelaCompiler *c, std::unique_ptr<VelaCodeImage> code);

/* ---- scopes and functions --------------------------------------------------- */

/* Finds a name from the innermost scope outward: depth counts the scopes
** between, index the name's place (from 1). */
bool vcLookup(VelaCompiler *c, const std::string &name, int32_t *depth, int32_t *index);
/* Compiles "(" parameters ")" "{" body "}" and emits LIT code, CLOSE.  The
** name literal is a String (named) or nil (anonymous). */
void vcFunction(VelaCompiler *c, const std::string *name);
void vcStatement(VelaCompiler *c);
void vcBlock(VelaCompiler *c); /* "{" already read */

/* ---- expressions -------------------------------------------------------- */

/* What an expression denotes while it is compiled; None means a value
** already in the accumulator. */
struct VcPlace {
  enum Kind { None, Local, Global, Constant, Property, Indexed };
  Kind kind = None;
  int32_t a = 0; /* depth, literal number or constant opcode */
  int32_t b = 0; /* index */
};

void vcRvalue(VelaCompiler *c, VcPlace *p);
void vcComma(VelaCompiler *c, VcPlace *p);
void vcAssignment(VelaCompiler *c, VcPlace *p);
void vcExpression(VelaCompiler *c);      /* comma expression, then rvalue */
void vcAssignmentValue(VelaCompiler *c); /* assignment, then rvalue */
void vcLoadVariable(VelaCompiler *c, const std::string &name);

#endif
