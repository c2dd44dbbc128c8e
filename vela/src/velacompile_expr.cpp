/*
** Vela compiler: expressions and variables.
**
** The accumulator holds the current value; a binary operator finds its left
** operand pushed on the value stack and its right one in the accumulator.
** While an expression is compiled its place descriptor (VcPlace) says what
** it denotes, so that the same text can be loaded, stored or updated.
**
** A property or element place leaves the object on the stack and the key in
** the accumulator: an assignment pushes the key (PUSH) before computing the
** value; an update duplicates both (DUP2) so that the load finds them and
** the store finds them again.
*/
#include <cstring>

#include "velacompile_int.h"

/* ---- places ---------------------------------------------------------------- */

static void placeLoad(VelaCompiler *c, const VcPlace &p) {
  switch (p.kind) {
    case VcPlace::Local: vcEmit3(c, VOP_EREF, p.a, p.b); break;
    case VcPlace::Global: vcEmitWordOp(c, VOP_GREF, p.a); break;
    case VcPlace::Constant: vcEmit(c, p.a); break;
    case VcPlace::Property: vcEmit(c, VOP_GETP); break;
    case VcPlace::Indexed: vcEmit(c, VOP_VREF); break;
    case VcPlace::None: break;
  }
}

static void placeStore(VelaCompiler *c, const VcPlace &p) {
  switch (p.kind) {
    case VcPlace::Local: vcEmit3(c, VOP_ESET, p.a, p.b); break;
    case VcPlace::Global: vcEmitWordOp(c, VOP_GSET, p.a); break;
    case VcPlace::Constant: vcFault(VELA_ERR_CONSTANT, "Attempt to store into a constant");
    case VcPlace::Property: vcEmit(c, VOP_SETP); break;
    case VcPlace::Indexed: vcEmit(c, VOP_VSET); break;
    case VcPlace::None: break;
  }
}

static bool placeOnStack(const VcPlace &p) {
  return p.kind == VcPlace::Property || p.kind == VcPlace::Indexed;
}

static void requirePlace(VelaCompiler *c, const VcPlace &p) {
  if (p.kind == VcPlace::None) vcSyntaxError(c, "Expecting an lvalue");
}

void vcRvalue(VelaCompiler *c, VcPlace *p) {
  placeLoad(c, *p);
  p->kind = VcPlace::None;
}

/* ++ and -- on a place: the before-update action, load, INC or DEC, store.
** A postfix update then undoes the step on the accumulator so that the
** old value remains. */
static void placeStep(VelaCompiler *c, VcPlace *p, int op, bool postfix) {
  requirePlace(c, *p);
  if (placeOnStack(*p)) vcEmit(c, VOP_DUP2);
  placeLoad(c, *p);
  vcEmit(c, op);
  placeStore(c, *p);
  if (postfix) vcEmit(c, op == VOP_INC ? VOP_DEC : VOP_INC);
  p->kind = VcPlace::None;
}

/* Resolves a name: the constants true and false first, then the scopes,
** else a global variable named by the Symbol. */
static void placeName(VelaCompiler *c, const std::string &name, VcPlace *p) {
  int32_t depth, index;
  if (name == "true") {
    *p = {VcPlace::Constant, VOP_T, 0};
  } else if (name == "false") {
    *p = {VcPlace::Constant, VOP_NIL, 0};
  } else if (vcLookup(c, name, &depth, &index)) {
    *p = {VcPlace::Local, depth, index};
  } else {
    *p = {VcPlace::Global, vcLitSymbol(c, name), 0};
  }
}

void vcLoadVariable(VelaCompiler *c, const std::string &name) {
  VcPlace p;
  placeName(c, name, &p);
  vcRvalue(c, &p);
}

/* ---- calls and selectors -------------------------------------------------- */

/* The written arguments up to ")", each pushed; returns the CALL/SEND byte. */
static int arguments(VelaCompiler *c) {
  int n = 0;
  if (!vcAccept(c, ')')) {
    do {
      vcAssignmentValue(c);
      vcEmit(c, VOP_PUSH);
      if (++n > 253) vcSyntaxError(c, "too many arguments");
    } while (vcAccept(c, ','));
    vcRequire(c, ')');
  }
  return n + 2;
}

/* An identifier gives its Symbol, "(" a computed selector. */
static void selector(VelaCompiler *c) {
  int t = vcNext(c);
  if (t == VT_IDENTIFIER) {
    vcEmitWordOp(c, VOP_LIT, vcLitSymbol(c, c->scan.text));
  } else if (t == '(') {
    vcExpression(c);
    vcRequire(c, ')');
  } else {
    vcSyntaxError(c, "Expecting a property selector");
  }
}

/* ---- primaries ------------------------------------------------------------ */

/* \{ [class] name: value, ... } -- the first identifier not followed by ":"
** names the class; pairs may be separated by commas. */
static void objectLiteral(VelaCompiler *c) {
  int t = vcNext(c);
  if (t == '}') {
    vcLoadVariable(c, "Object");
    vcEmit(c, VOP_NEWOBJECT);
    return;
  }
  if (t != VT_IDENTIFIER) vcSyntaxError(c, "Expecting '<identifier>', found '" + VelaTokenName(t) + "'");
  std::string first = c->scan.text;
  bool pending = vcAccept(c, ':'); /* the first name opens a pair */
  vcLoadVariable(c, pending ? "Object" : first);
  vcEmit(c, VOP_NEWOBJECT);
  for (;;) {
    std::string name;
    if (pending) {
      name = first;
      pending = false;
    } else {
      vcAccept(c, ',');
      if (vcAccept(c, '}')) return;
      vcRequire(c, VT_IDENTIFIER);
      name = c->scan.text;
      vcRequire(c, ':');
    }
    vcEmit(c, VOP_PUSH);
    vcEmit(c, VOP_PUSH);
    vcEmitWordOp(c, VOP_LIT, vcLitSymbol(c, name));
    vcEmit(c, VOP_PUSH);
    vcAssignmentValue(c);
    vcEmit(c, VOP_SETP);
    vcEmit(c, VOP_DROP);
  }
}

static void quotedLiteral(VelaCompiler *c) {
  int t = vcNext(c);
  if (t == VT_IDENTIFIER) {
    vcEmitWordOp(c, VOP_LIT, vcLitSymbol(c, c->scan.text));
  } else if (t == '[') {
    int32_t n = 0;
    if (!vcAccept(c, ']')) {
      do {
        vcAssignmentValue(c);
        vcEmit(c, VOP_PUSH);
        n++;
      } while (vcAccept(c, ','));
      vcRequire(c, ']');
    }
    vcEmitWordOp(c, VOP_LIT, vcLitInteger(c, n));
    vcEmit(c, VOP_NEWVECTOR);
  } else if (t == '{') {
    objectLiteral(c);
  } else {
    vcSyntaxError(c, "Expecting a symbol, vector or object literal");
  }
}

/* function ["name" | name] (params) {body} */
static void functionLiteral(VelaCompiler *c) {
  int t = vcNext(c);
  if (t == VT_STRING) {
    std::string name(c->scan.text);
    vcFunction(c, &name);
  } else if (t == VT_IDENTIFIER) {
    std::string name(c->scan.text);
    vcFunction(c, &name);
    vcEmitWordOp(c, VOP_GSET, vcLitSymbol(c, name));
  } else {
    vcSave(c, t);
    vcFunction(c, nullptr);
  }
}

static void superSend(VelaCompiler *c) {
  int32_t thisDepth, thisIndex, nextDepth, nextIndex;
  if (!vcLookup(c, "this", &thisDepth, &thisIndex) || !vcLookup(c, "_next", &nextDepth, &nextIndex))
    vcSyntaxError(c, "Use of super outside of a method");
  vcEmit3(c, VOP_EREF, thisDepth, thisIndex);
  vcEmit(c, VOP_PUSH);
  vcRequire(c, '.');
  selector(c);
  vcEmit(c, VOP_PUSH);
  vcRequire(c, '(');
  vcEmit3(c, VOP_EREF, nextDepth, nextIndex);
  vcEmit(c, VOP_PUSH);
  vcEmit2(c, VOP_SEND, arguments(c));
}

/* new Class [(args)] -- with arguments the value is what initialize returns. */
static void newObject(VelaCompiler *c) {
  int t = vcNext(c);
  if (t == VT_IDENTIFIER) {
    vcLoadVariable(c, c->scan.text);
  } else if (t == '(') {
    vcExpression(c);
    vcRequire(c, ')');
  } else {
    vcSyntaxError(c, "Expecting an object expression");
  }
  vcEmit(c, VOP_NEWOBJECT);
  if (vcAccept(c, '(')) {
    vcEmit(c, VOP_PUSH);
    vcEmitWordOp(c, VOP_LIT, vcLitSymbol(c, "initialize"));
    vcEmit(c, VOP_PUSH);
    vcEmit(c, VOP_OVER);
    vcEmit2(c, VOP_SEND, arguments(c));
  }
}

static void primary(VelaCompiler *c, VcPlace *p) {
  p->kind = VcPlace::None;
  int t = vcNext(c);
  switch (t) {
    case VT_INTEGER: vcEmitWordOp(c, VOP_LIT, vcLitInteger(c, c->scan.intValue)); return;
    case VT_FLOAT: vcEmitWordOp(c, VOP_LIT, vcLitFloat(c, c->scan.floatValue)); return;
    case VT_STRING: vcEmitWordOp(c, VOP_LIT, vcLitString(c, c->scan.text)); return;
    case VT_NIL: vcEmit(c, VOP_NIL); return;
    case VT_IDENTIFIER: placeName(c, c->scan.text, p); return;
    case '(':
      vcComma(c, p);
      vcRequire(c, ')');
      return;
    case '{': vcBlock(c); return;
    case VT_FUNCTION: functionLiteral(c); return;
    case VT_SUPER: superSend(c); return;
    case VT_NEW: newObject(c); return;
    case '\\': quotedLiteral(c); return;
    default: vcSyntaxError(c, "Expecting a primary expression");
  }
}

static void postfix(VelaCompiler *c, VcPlace *p) {
  primary(c, p);
  for (;;) {
    int t = vcNext(c);
    switch (t) {
      case '(':
        vcRvalue(c, p);
        vcEmit(c, VOP_PUSH);
        vcEmit(c, VOP_PUSHSCOPE);
        vcEmit2(c, VOP_CALL, arguments(c));
        break;
      case '[':
        vcRvalue(c, p);
        vcEmit(c, VOP_PUSH);
        vcExpression(c);
        vcRequire(c, ']');
        p->kind = VcPlace::Indexed;
        break;
      case '.':
        vcRvalue(c, p);
        vcEmit(c, VOP_PUSH);
        selector(c);
        if (vcAccept(c, '(')) {
          vcEmit(c, VOP_PUSH);
          vcEmit(c, VOP_OVER);
          vcEmit2(c, VOP_SEND, arguments(c));
        } else {
          p->kind = VcPlace::Property;
        }
        break;
      case VT_INC: placeStep(c, p, VOP_INC, true); break;
      case VT_DEC: placeStep(c, p, VOP_DEC, true); break;
      default: vcSave(c, t); return;
    }
  }
}

/* A prefix operator takes a postfix expression only: "- -x" is an error. */
static void prefix(VelaCompiler *c, VcPlace *p) {
  int t = vcNext(c);
  switch (t) {
    case '!':
    case '-':
    case '~':
      postfix(c, p);
      vcRvalue(c, p);
      vcEmit(c, t == '!' ? VOP_NOT : t == '-' ? VOP_NEG : VOP_BNOT);
      return;
    case VT_INC:
    case VT_DEC:
      postfix(c, p);
      placeStep(c, p, t == VT_INC ? VOP_INC : VOP_DEC, false);
      return;
    default:
      vcSave(c, t);
      postfix(c, p);
  }
}

/* ---- binary levels ------------------------------------------------------- */

/* Binding levels from bitwise or (loosest, 0) to multiplicative
** (tightest, 7); -1 for a token that is no binary operator. */
static int binaryLevel(int token, int *op) {
  switch (token) {
    case '|': *op = VOP_BOR; return 0;
    case '^': *op = VOP_XOR; return 1;
    case '&': *op = VOP_BAND; return 2;
    case VT_EQ: *op = VOP_EQ; return 3;
    case VT_NE: *op = VOP_NE; return 3;
    case '<': *op = VOP_LT; return 4;
    case VT_LE: *op = VOP_LE; return 4;
    case VT_GE: *op = VOP_GE; return 4;
    case '>': *op = VOP_GT; return 4;
    case VT_SHL: *op = VOP_SHL; return 5;
    case VT_SHR: *op = VOP_SHR; return 5;
    case '+': *op = VOP_ADD; return 6;
    case '-': *op = VOP_SUB; return 6;
    case '*': *op = VOP_MUL; return 7;
    case '/': *op = VOP_DIV; return 7;
    case '%': *op = VOP_REM; return 7;
    default: return -1;
  }
}

/* Operators of binding level `level` or tighter, all left-associative,
** by precedence climbing: the right operand of an operator takes only
** tighter ones.  The code is what one parsing function per level would
** emit (operand, PUSH, right operand, operator), without descending
** through every level for each operand. */
static void binary(VelaCompiler *c, int level, VcPlace *p) {
  prefix(c, p);
  for (;;) {
    int t = vcNext(c), op = 0;
    int l = binaryLevel(t, &op);
    if (l < level) {
      vcSave(c, t);
      return;
    }
    vcRvalue(c, p);
    vcEmit(c, VOP_PUSH);
    binary(c, l + 1, p);
    vcRvalue(c, p);
    vcEmit(c, op);
  }
}

/* "&&" (BRF) and "||" (BRT): the value is the operand that decided. */
static void logical(VelaCompiler *c, int token, VcPlace *p) {
  if (token == VT_OROR)
    logical(c, VT_ANDAND, p);
  else
    binary(c, 0, p);
  int32_t chain = 0;
  while (vcAccept(c, token)) {
    vcRvalue(c, p);
    vcEmitJump(c, token == VT_OROR ? VOP_BRT : VOP_BRF, &chain);
    if (token == VT_OROR)
      logical(c, VT_ANDAND, p);
    else
      binary(c, 0, p);
    vcRvalue(c, p);
  }
  vcPatch(c, chain, vcHere(c));
}

static void conditional(VelaCompiler *c, VcPlace *p) {
  logical(c, VT_OROR, p);
  while (vcAccept(c, '?')) {
    int32_t l1 = 0, l2 = 0;
    vcRvalue(c, p);
    vcEmitJump(c, VOP_BRF, &l1);
    vcExpression(c);
    vcRequire(c, ':');
    vcEmitJump(c, VOP_BR, &l2);
    vcPatch(c, l1, vcHere(c));
    vcExpression(c);
    vcPatch(c, l2, vcHere(c));
  }
}

/* ---- assignment and comma ---------------------------------------------- */

static int updateOpcode(int token) {
  switch (token) {
    case VT_ADDSET: return VOP_ADD;
    case VT_SUBSET: return VOP_SUB;
    case VT_MULSET: return VOP_MUL;
    case VT_DIVSET: return VOP_DIV;
    case VT_REMSET: return VOP_REM;
    case VT_ANDSET: return VOP_BAND;
    case VT_ORSET: return VOP_BOR;
    case VT_XORSET: return VOP_XOR;
    case VT_SHLSET: return VOP_SHL;
    case VT_SHRSET: return VOP_SHR;
    default: return 0;
  }
}

void vcAssignment(VelaCompiler *c, VcPlace *p) {
  VcDepthGuard guard(c);
  conditional(c, p);
  for (;;) {
    int t = vcNext(c);
    int op = updateOpcode(t);
    if (t != '=' && !op) {
      vcSave(c, t);
      return;
    }
    requirePlace(c, *p);
    if (t == '=') {
      if (placeOnStack(*p)) vcEmit(c, VOP_PUSH);
    } else {
      if (placeOnStack(*p)) vcEmit(c, VOP_DUP2);
      placeLoad(c, *p);
      vcEmit(c, VOP_PUSH);
    }
    vcAssignmentValue(c);
    if (op) vcEmit(c, op);
    placeStore(c, *p);
    p->kind = VcPlace::None;
  }
}

/* The last operand's place passes through, so "(a, b) = 1" assigns b. */
void vcComma(VelaCompiler *c, VcPlace *p) {
  vcAssignment(c, p);
  while (vcAccept(c, ',')) {
    vcRvalue(c, p);
    vcAssignment(c, p);
  }
}

void vcExpression(VelaCompiler *c) {
  VcPlace p;
  vcComma(c, &p);
  vcRvalue(c, &p);
}

void vcAssignmentValue(VelaCompiler *c) {
  VcPlace p;
  vcAssignment(c, &p);
  vcRvalue(c, &p);
}
