/*
** Vela compiler core: the context, code emission, literals, scopes,
** functions, statements and blocks.  Expressions are in velacompile_expr.cpp.
**
** Invariants:
** - Offset 0 of every function holds its AFRAME, so no jump operand lives
**   there and 0 ends every chain of forward jumps.
** - The code of the functions being compiled lies nested in one buffer: the
**   current function's bytes start at codeStart and end before codePos.  A
**   finished function's bytes move into its image and the buffer shrinks
**   back, so "Too much code" counts only unfinished code.
** - The break, continue and switch stacks hold entries of every function
**   being compiled; the *Base fields mark where the current function's own
**   entries begin, so break and continue never leave a function.
*/
#include <cstdio>
#include <cstring>
#include <new>

#include "velacompile_int.h"

/* ---- errors and tokens ---------------------------------------------------- */

void vcSyntaxError(VelaCompiler *, const std::string &message) {
  // Both error paths throw VelaCompileFault without undoing anything. VelaCompileImage resets the
  // compiler when the fault passes through it.
  throw VelaCompileFault{VELA_ERR_SYNTAX, message};
}

void vcFault(int32_t code, const char *message) { throw VelaCompileFault{code, message}; }

// vcSave pushes a token back so the next vcNext returns it again. vcAccept and vcRequire are built
// on this pair.
int vcNext(VelaCompiler *c) { return VelaNextToken(&c->scan); }
void vcSave(VelaCompiler *c, int token) { VelaSaveToken(&c->scan, token); }

bool vcAccept(VelaCompiler *c, int token) {
  int t = vcNext(c);
  if (t == token) return true;
  vcSave(c, t);
  return false;
}

// The message names the expected and the found token, each through VelaTokenName.
void vcRequire(VelaCompiler *c, int token) {
  int t = vcNext(c);
  if (t != token)
    vcSyntaxError(c, "Expecting '" + VelaTokenName(token) + "', found '" + VelaTokenName(t) + "'");
}

// Each vcStatement takes a guard, so nesting deeper than VELA_DEPTH_MAX is a syntax error instead
// of unbounded recursion.
VcDepthGuard::VcDepthGuard(VelaCompiler *c) : c_(c) {
  if (++c->depth > VELA_DEPTH_MAX) vcSyntaxError(c, "Expression or statement nested too deeply");
}

/* ---- code emission ---------------------------------------------------------- */

int32_t vcHere(VelaCompiler *c) { return (int32_t)(c->codePos - c->codeStart); }

// Returns the offset, relative to codeStart, of the byte written. The full check counts every
// unfinished function, since nested functions share the buffer.
int32_t vcEmit(VelaCompiler *c, int byte) {
  if (c->codePos >= c->code.size()) vcFault(VELA_ERR_TOO_MUCH_CODE, "Too much code");
  int32_t at = vcHere(c);
  c->code[c->codePos++] = (uint8_t)byte;
  return at;
}

// Words are 16-bit little-endian. The returned offset is that of the low byte, which vcEmitJump
// threads into chains.
int32_t vcEmitWord(VelaCompiler *c, int32_t word) {
  int32_t at = vcEmit(c, word & 0xFF);
  vcEmit(c, (word >> 8) & 0xFF);
  return at;
}

void vcEmit2(VelaCompiler *c, int op, int operand) {
  vcEmit(c, op);
  vcEmit(c, operand);
}

void vcEmit3(VelaCompiler *c, int op, int a, int b) {
  vcEmit(c, op);
  vcEmit(c, a);
  vcEmit(c, b);
}

void vcEmitWordOp(VelaCompiler *c, int op, int32_t word) {
  vcEmit(c, op);
  vcEmitWord(c, word);
}

// The new operand stores the previous head of the chain, and the chain becomes this operand's
// offset. Example: breaks whose operands sit at 10 and then 20 leave 0 at 10, 10 at 20, and the
// chain at 20.
void vcEmitJump(VelaCompiler *c, int op, int32_t *chain) {
  vcEmit(c, op);
  *chain = vcEmitWord(c, *chain);
}

int vcCodeByte(VelaCompiler *c, int32_t offset) { return c->code[c->codeStart + (size_t)offset]; }

void vcPatchByte(VelaCompiler *c, int32_t offset, int byte) {
  c->code[c->codeStart + (size_t)offset] = (uint8_t)byte;
}

// Follows the links stored in the operands, overwriting each with target. Continuing the example,
// patching chain 20 reads link 10 and writes target at 20, then at 10 reads link 0, writes target
// and stops.
void vcPatch(VelaCompiler *c, int32_t chain, int32_t target) {
  while (chain != 0) {
    int32_t link = vcCodeByte(c, chain) | vcCodeByte(c, chain + 1) << 8;
    vcPatchByte(c, chain, target & 0xFF);
    vcPatchByte(c, chain + 1, (target >> 8) & 0xFF);
    chain = link;
  }
}

/* ---- literals ----------------------------------------------------------- */

static bool litShared(const VelaLiteral &a, const VelaLiteral &b) {
  // Only nil, small integers and symbols share an entry. Strings, floats and code always get an
  // entry of their own.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case VelaLiteral::Nil: return true;
    case VelaLiteral::Integer: /* only small integers are one word per value */
      return a.integer == b.integer && a.integer >= -0x40000000 && a.integer <= 0x3FFFFFFF;
    case VelaLiteral::Symbol: return a.text == b.text;
    default: return false;
  }
}

// Indexes are 1-based and relative to litBase, and only the current function's literals are
// searched. litLimit bounds the whole vector, including the entries of enclosing unfinished
// functions.
static int32_t litAdd(VelaCompiler *c, VelaLiteral lit) {
  for (size_t i = c->litBase; i < c->literals.size(); i++)
    if (litShared(c->literals[i], lit)) return (int32_t)(i - c->litBase + 1);
  if (c->literals.size() >= c->litLimit) vcSyntaxError(c, "too many literals");
  c->literals.push_back(std::move(lit));
  return (int32_t)(c->literals.size() - c->litBase);
}

int32_t vcLitNil(VelaCompiler *c) { return litAdd(c, VelaLiteral{}); }

int32_t vcLitInteger(VelaCompiler *c, int32_t v) {
  VelaLiteral l;
  l.kind = VelaLiteral::Integer;
  l.integer = v;
  return litAdd(c, std::move(l));
}

int32_t vcLitFloat(VelaCompiler *c, double v) {
  VelaLiteral l;
  l.kind = VelaLiteral::Float;
  l.real = v;
  return litAdd(c, std::move(l));
}

int32_t vcLitString(VelaCompiler *c, const std::string &bytes) {
  VelaLiteral l;
  l.kind = VelaLiteral::String;
  l.text = bytes;
  return litAdd(c, std::move(l));
}

int32_t vcLitSymbol(VelaCompiler *c, const std::string &name) {
  VelaLiteral l;
  l.kind = VelaLiteral::Symbol;
  l.text = name;
  return litAdd(c, std::move(l));
}

int32_t vcLitCode(VelaCompiler *c, std::unique_ptr<VelaCodeImage> code) {
  VelaLiteral l;
  l.kind = VelaLiteral::Code;
  l.code = std::move(code);
  return litAdd(c, std::move(l));
}

/* ---- scopes --------------------------------------------------------------- */

/* EREF, ESET and AFRAME hold indexes and counts in one byte. */
static void scopeAdd(VelaCompiler *c, const std::string &name) {
  if (c->scopes.back().size() >= 255) vcSyntaxError(c, "too many variables");
  c->scopes.back().push_back(name);
}

// depth counts scopes outward from the innermost, function scopes included, and index is 1-based.
// The innermost match wins, so a local hides a parameter of the same name. Example: in a function
// (a) whose body declares local x, a is found at depth 1, index 3, after this and _next.
bool vcLookup(VelaCompiler *c, const std::string &name, int32_t *depth, int32_t *index) {
  int32_t d = 0;
  for (auto s = c->scopes.rbegin(); s != c->scopes.rend(); ++s, ++d) {
    for (size_t i = 0; i < s->size(); i++) {
      if ((*s)[i] == name) {
        *depth = d;
        *index = (int32_t)i + 1;
        return true;
      }
    }
  }
  return false;
}

/* ---- loops and switches ------------------------------------------------------ */

static void pushLoop(VelaCompiler *c, int32_t exitChain, int32_t continueTarget) {
  // Each entry records blockDepth so that break and continue can emit one UNFRAME for each block
  // opened since the loop began. exitChain starts the break chain, so the loop's own exit jump is
  // patched together with its breaks.
  if (c->breaks.size() >= VELA_NEST_MAX || c->continues.size() >= VELA_NEST_MAX)
    vcSyntaxError(c, "Too many nested loops");
  c->breaks.push_back({c->blockDepth, exitChain});
  c->continues.push_back({c->blockDepth, continueTarget});
}

/* Pops the loop's entries and returns its break chain. */
static int32_t popLoop(VelaCompiler *c) {
  int32_t chain = c->breaks.back().chain;
  c->breaks.pop_back();
  c->continues.pop_back();
  return chain;
}

static void emitUnframes(VelaCompiler *c, int32_t n) {
  for (int32_t i = 0; i < n; i++) vcEmit(c, VOP_UNFRAME);
}

static void parenExpression(VelaCompiler *c) {
  vcRequire(c, '(');
  vcExpression(c);
  vcRequire(c, ')');
}

// BRF skips the then-branch. With an else, the then-branch ends in a BR over the else-branch.
static void stmtIf(VelaCompiler *c) {
  int32_t l1 = 0;
  parenExpression(c);
  vcEmitJump(c, VOP_BRF, &l1);
  vcStatement(c);
  if (vcAccept(c, VT_ELSE)) {
    int32_t l2 = 0;
    vcEmitJump(c, VOP_BR, &l2);
    vcPatch(c, l1, vcHere(c));
    vcStatement(c);
    vcPatch(c, l2, vcHere(c));
  } else {
    vcPatch(c, l1, vcHere(c));
  }
}

static void stmtWhile(VelaCompiler *c) {
  // The layout is test, BRF exit, body, BR top. A continue jumps back to the test.
  int32_t top = vcHere(c), exitChain = 0;
  parenExpression(c);
  vcEmitJump(c, VOP_BRF, &exitChain);
  pushLoop(c, exitChain, top);
  vcStatement(c);
  exitChain = popLoop(c);
  vcEmitWordOp(c, VOP_BR, top);
  vcPatch(c, exitChain, vcHere(c));
}

/* A continue in the body goes to the start of the body, not to the test. */
static void stmtDo(VelaCompiler *c) {
  int32_t top = vcHere(c);
  pushLoop(c, 0, top);
  vcStatement(c);
  int32_t exitChain = popLoop(c);
  vcRequire(c, VT_WHILE);
  parenExpression(c);
  vcRequire(c, ';');
  vcEmitWordOp(c, VOP_BRT, top);
  vcPatch(c, exitChain, vcHere(c));
}

// The layout is init; test: condition, BRT body, BR exit; update: expression, BR test; body:
// statement, BR update; exit. The update is written before the body but runs after it, so it is
// emitted first and reached by jumps, and continue targets it. An empty test emits T, so only
// break, return or throw leave the loop.
static void stmtFor(VelaCompiler *c) {
  vcRequire(c, '(');
  if (!vcAccept(c, ';')) {
    do vcAssignmentValue(c);
    while (vcAccept(c, ','));
    vcRequire(c, ';');
  }
  int32_t test = vcHere(c), body = 0, exitChain = 0;
  if (vcAccept(c, ';')) {
    vcEmit(c, VOP_T);
  } else {
    vcExpression(c);
    vcRequire(c, ';');
  }
  vcEmitJump(c, VOP_BRT, &body);
  vcEmitJump(c, VOP_BR, &exitChain);
  int32_t update = vcHere(c);
  if (!vcAccept(c, ')')) {
    vcExpression(c);
    vcRequire(c, ')');
  }
  vcEmitWordOp(c, VOP_BR, test);
  vcPatch(c, body, vcHere(c));
  pushLoop(c, exitChain, update);
  vcStatement(c);
  exitChain = popLoop(c);
  vcEmitWordOp(c, VOP_BR, update);
  vcPatch(c, exitChain, vcHere(c));
}

// The layout is value, BR table, body, BR exit, then the table: SWITCH, the case count, a literal
// and target pair per case, and the default target. Only breaks get an entry, so a continue inside
// a switch belongs to the enclosing loop. Without a default, the default word joins the exit chain
// and is patched to just past the table.
static void stmtSwitch(VelaCompiler *c) {
  int32_t table = 0;
  parenExpression(c);
  vcEmitJump(c, VOP_BR, &table);
  if (c->switches.size() >= VELA_NEST_MAX) vcSyntaxError(c, "Too many nested switch statements");
  if (c->breaks.size() >= VELA_NEST_MAX) vcSyntaxError(c, "Too many nested loops");
  c->switches.push_back({{}, 0, c->blockDepth});
  c->breaks.push_back({c->blockDepth, 0});
  vcStatement(c);
  int32_t exitChain = c->breaks.back().chain;
  c->breaks.pop_back();
  vcEmitJump(c, VOP_BR, &exitChain);
  vcPatch(c, table, vcHere(c));
  VelaCompiler::Switch sw = std::move(c->switches.back());
  c->switches.pop_back();
  vcEmit(c, VOP_SWITCH);
  vcEmitWord(c, (int32_t)sw.cases.size());
  for (const auto &k : sw.cases) {
    vcEmitWord(c, k.literal);
    vcEmitWord(c, k.target);
  }
  if (sw.defaultTarget)
    vcEmitWord(c, sw.defaultTarget);
  else
    exitChain = vcEmitWord(c, exitChain);
  vcPatch(c, exitChain, vcHere(c));
}

/* A label inside a block that declares locals would be reached by a jump
** past the block's CFRAME, leaving its frame unmade and its UNFRAME to undo
** the wrong frame. */
static void labelDepth(VelaCompiler *c) {
  if (c->blockDepth != c->switches.back().blockDepth)
    vcSyntaxError(c, "Case or default label inside a block with locals");
}

/* case literal ":" -- the literal is \symbol, a string, a number or nil. */
static void stmtCase(VelaCompiler *c) {
  // Cases are kept in ascending literal index order, and a case whose literal index is already
  // present is refused.
  if (c->switches.size() <= c->switchBase) vcSyntaxError(c, "Case outside of switch");
  labelDepth(c);
  int32_t lit;
  switch (vcNext(c)) {
    case '\\':
      if (vcNext(c) != VT_IDENTIFIER) vcSyntaxError(c, "Expecting a literal symbol");
      lit = vcLitSymbol(c, c->scan.text);
      break;
    case VT_STRING: lit = vcLitString(c, c->scan.text); break;
    case VT_INTEGER: lit = vcLitInteger(c, c->scan.intValue); break;
    case VT_FLOAT: lit = vcLitFloat(c, c->scan.floatValue); break;
    case VT_NIL: lit = vcLitNil(c); break;
    default: vcSyntaxError(c, "Expecting a literal value");
  }
  vcRequire(c, ':');
  auto &cases = c->switches.back().cases;
  auto at = cases.begin();
  while (at != cases.end() && at->literal < lit) ++at;
  if (at != cases.end() && at->literal == lit) vcSyntaxError(c, "Duplicate case");
  cases.insert(at, {lit, vcHere(c)});
}

static void stmtDefault(VelaCompiler *c) {
  if (c->switches.size() <= c->switchBase) vcSyntaxError(c, "Default outside of switch");
  labelDepth(c);
  vcRequire(c, ':');
  c->switches.back().defaultTarget = vcHere(c);
}

// Example: a break inside two local blocks of a loop body emits two UNFRAMEs, then its jump joins
// the break chain of the innermost loop or switch.
static void stmtBreak(VelaCompiler *c) {
  if (c->breaks.size() <= c->breakBase) vcSyntaxError(c, "Break outside of loop or switch");
  vcRequire(c, ';');
  auto &b = c->breaks.back();
  emitUnframes(c, c->blockDepth - b.blockDepth);
  vcEmitJump(c, VOP_BR, &b.chain);
}

// A continue's target is already known, so it jumps there directly after the same UNFRAMEs, with
// no chain needed.
static void stmtContinue(VelaCompiler *c) {
  if (c->continues.size() <= c->continueBase) vcSyntaxError(c, "Continue outside of loop");
  vcRequire(c, ';');
  const auto &k = c->continues.back();
  emitUnframes(c, c->blockDepth - k.blockDepth);
  vcEmitWordOp(c, VOP_BR, k.target);
}

// A bare return yields nil. Every block frame of the function is unframed, however deep the loops
// and switches.
static void stmtReturn(VelaCompiler *c) {
  if (vcAccept(c, ';')) {
    vcEmit(c, VOP_NIL);
  } else {
    vcExpression(c);
    vcRequire(c, ';');
  }
  emitUnframes(c, c->blockDepth);
  vcEmit(c, VOP_RETURN);
}

/* define f(params) {body}   or   define a.b.m(params) {body} */
static void stmtDefine(VelaCompiler *c) {
  // A plain define compiles the function and stores it with GSET. Example: define a.b.m() loads a
  // and pushes it, reaches a.b with \b GETP and pushes it, pushes \m, compiles m, and stores it
  // with SETP. The last name of the path also becomes the function's name literal.
  if (vcNext(c) != VT_IDENTIFIER) vcSyntaxError(c, "Expecting a function or a method definition");
  std::string name = c->scan.text;
  if (!vcAccept(c, '.')) {
    vcFunction(c, &name);
    vcEmitWordOp(c, VOP_GSET, vcLitSymbol(c, name));
    return;
  }
  vcLoadVariable(c, name);
  vcEmit(c, VOP_PUSH);
  std::vector<std::string> path;
  do {
    vcRequire(c, VT_IDENTIFIER);
    path.push_back(c->scan.text);
  } while (vcAccept(c, '.'));
  for (size_t i = 0; i + 1 < path.size(); i++) {
    vcEmitWordOp(c, VOP_LIT, vcLitSymbol(c, path[i]));
    vcEmit(c, VOP_GETP);
    vcEmit(c, VOP_PUSH);
  }
  vcEmitWordOp(c, VOP_LIT, vcLitSymbol(c, path.back()));
  vcEmit(c, VOP_PUSH);
  vcFunction(c, &path.back());
  vcEmit(c, VOP_SETP);
}

/* The catch block is compiled but always jumped over; its name is unbound. */
static void stmtTry(VelaCompiler *c) {
  int32_t after = 0;
  vcRequire(c, '{');
  vcBlock(c);
  vcEmitJump(c, VOP_BR, &after);
  if (vcAccept(c, VT_CATCH)) {
    vcRequire(c, '(');
    vcRequire(c, VT_IDENTIFIER);
    vcRequire(c, ')');
    vcRequire(c, '{');
    vcBlock(c);
  }
  // The try block's exit is patched before the finally block, so the finally code runs after the
  // try block finishes.
  vcPatch(c, after, vcHere(c));
  if (vcAccept(c, VT_FINALLY)) {
    vcRequire(c, '{');
    vcBlock(c);
  }
}

// Each statement form is chosen by its first token. Any other token is saved back and starts an
// expression statement ended by ';'.
void vcStatement(VelaCompiler *c) {
  VcDepthGuard guard(c);
  int t = vcNext(c);
  switch (t) {
    case ';': return;
    case '{': vcBlock(c); return;
    case VT_IF: stmtIf(c); return;
    case VT_WHILE: stmtWhile(c); return;
    case VT_DO: stmtDo(c); return;
    case VT_FOR: stmtFor(c); return;
    case VT_SWITCH: stmtSwitch(c); return;
    case VT_CASE: stmtCase(c); return;
    case VT_DEFAULT: stmtDefault(c); return;
    case VT_BREAK: stmtBreak(c); return;
    case VT_CONTINUE: stmtContinue(c); return;
    case VT_RETURN: stmtReturn(c); return;
    case VT_DEFINE: stmtDefine(c); return;
    case VT_TRY: stmtTry(c); return;
    case VT_THROW:
      vcExpression(c);
      vcRequire(c, ';');
      vcEmit(c, VOP_THROW);
      return;
    default:
      vcSave(c, t);
      vcExpression(c);
      vcRequire(c, ';');
      return;
  }
}

/* Locals are declared only at the start of a block; each initialiser sees
** the names declared before it, and an outer variable of its own name. */
void vcBlock(VelaCompiler *c) {
  // CFRAME's count byte is emitted as 0 and patched once all locals are known. Each initialised
  // local is stored with ESET at depth 0 and index count + 1. Several local lines may follow one
  // another. A block with no statements emits NIL. UNFRAME is emitted only when a frame was
  // opened.
  bool framed = false;
  int32_t countAt = 0, count = 0;
  if (vcAccept(c, VT_LOCAL)) {
    framed = true;
    c->scopes.emplace_back();
    vcEmit(c, VOP_CFRAME);
    countAt = vcEmit(c, 0);
    c->blockDepth++;
    do {
      do {
        vcRequire(c, VT_IDENTIFIER);
        std::string name = c->scan.text;
        if (vcAccept(c, '=')) {
          vcAssignmentValue(c);
          vcEmit3(c, VOP_ESET, 0, count + 1);
        }
        scopeAdd(c, name);
        count++;
      } while (vcAccept(c, ','));
      vcRequire(c, ';');
    } while (vcAccept(c, VT_LOCAL));
    vcPatchByte(c, countAt, count);
  }
  bool any = false;
  while (!vcAccept(c, '}')) {
    vcStatement(c);
    any = true;
  }
  if (!any) vcEmit(c, VOP_NIL);
  if (framed) {
    vcEmit(c, VOP_UNFRAME);
    c->scopes.pop_back();
    c->blockDepth--;
  }
}

/* ---- functions ------------------------------------------------------------ */

/* Parameters: names, "name = default" (optional from then on) and a final
** "name.." (rest).  Counts include the implicit this and _next. */
static void functionParameters(VelaCompiler *c, int32_t aframeAt) {
  // required starts at 2 for this and _next. A default runs in the prologue, where ARGSGE k with
  // BRT skips it when at least k words were passed. Example: (a, b = 1, c..) gives a index 3, b k
  // = 4, and c the rest through AFRAMER, patching required 3 and optional 1. A plain name after an
  // optional one counts as optional and is left nil.
  int32_t required = 2, optional = 0;
  vcRequire(c, '(');
  for (;;) {
    int t = vcNext(c);
    if (t != VT_IDENTIFIER) {
      vcSave(c, t);
      break;
    }
    std::string name = c->scan.text;
    t = vcNext(c);
    if (t == '=') {
      optional++;
      int32_t k = required + optional, skip = 0;
      vcEmit2(c, VOP_ARGSGE, k);
      vcEmitJump(c, VOP_BRT, &skip);
      vcAssignmentValue(c);
      scopeAdd(c, name);
      vcEmit3(c, VOP_ESET, 0, k);
      vcPatch(c, skip, vcHere(c));
    } else if (t == VT_DOTDOT) {
      scopeAdd(c, name);
      vcPatchByte(c, aframeAt, VOP_AFRAMER);
      break;
    } else {
      vcSave(c, t);
      scopeAdd(c, name);
      if (optional > 0)
        optional++;
      else
        required++;
    }
    if (!vcAccept(c, ',')) break;
  }
  vcRequire(c, ')');
  vcPatchByte(c, aframeAt + 1, required);
  vcPatchByte(c, aframeAt + 2, optional);
}

// The function's code starts at the current codePos, nested inside the enclosing function's
// unfinished code, and its literals start at the end of the vector. Literal 1 is the name or nil,
// and AFRAME is its byte 0. Its bytes and literals then move into a VelaCodeImage, all state
// returns to the enclosing function's, and the enclosing function emits LIT of the image followed
// by CLOSE.
void vcFunction(VelaCompiler *c, const std::string *name) {
  int32_t savedBlockDepth = c->blockDepth;
  size_t savedCodeStart = c->codeStart, savedLitBase = c->litBase;
  size_t savedBreakBase = c->breakBase, savedContinueBase = c->continueBase;
  size_t savedSwitchBase = c->switchBase;

  c->scopes.emplace_back();
  c->blockDepth = 0;
  c->codeStart = c->codePos;
  c->litBase = c->literals.size();
  c->breakBase = c->breaks.size();
  c->continueBase = c->continues.size();
  c->switchBase = c->switches.size();

  if (name)
    vcLitString(c, *name);
  else
    vcLitNil(c);
  scopeAdd(c, "this");
  scopeAdd(c, "_next");
  int32_t aframeAt = vcEmit(c, VOP_AFRAME);
  vcEmit(c, 0);
  vcEmit(c, 0);
  functionParameters(c, aframeAt);
  vcRequire(c, '{');
  vcBlock(c);
  vcEmit(c, VOP_RETURN);

  auto image = std::make_unique<VelaCodeImage>();
  image->bytes.assign((const char *)c->code.data() + c->codeStart, c->codePos - c->codeStart);
  for (size_t i = c->litBase; i < c->literals.size(); i++) image->literals.push_back(std::move(c->literals[i]));

  c->scopes.pop_back();
  c->codePos = c->codeStart;
  c->literals.resize(c->litBase);
  c->blockDepth = savedBlockDepth;
  c->codeStart = savedCodeStart;
  c->litBase = savedLitBase;
  c->breakBase = savedBreakBase;
  c->continueBase = savedContinueBase;
  c->switchBase = savedSwitchBase;

  vcEmitWordOp(c, VOP_LIT, vcLitCode(c, std::move(image)));
  vcEmit(c, VOP_CLOSE);
}

/* ---- top level -------------------------------------------------------------- */

VelaCompiler *VelaNewCompilerCore(VelaInterpreter *in, size_t codeSize, size_t litLimit) {
  // Returns null when the compiler or its code buffer cannot be allocated.
  VelaCompiler *c = new (std::nothrow) VelaCompiler();
  if (!c) return nullptr;
  if (codeSize > 0xFFFF) codeSize = 0xFFFF; /* jump targets are 16-bit offsets */
  try {
    c->code.resize(codeSize);
  } catch (const std::bad_alloc &) {
    delete c;
    return nullptr;
  }
  c->interpreter = in;
  c->litLimit = litLimit;
  VelaInitScanner(&c->scan, nullptr, nullptr);
  c->scan.ended = true; /* no source yet: the end of input */
  return c;
}

void VelaFreeCompilerCore(VelaCompiler *c) { delete c; }

void VelaCompilerSource(VelaCompiler *c, VelaSourceGetc getc, void *arg) {
  VelaInitScanner(&c->scan, getc, arg);
}

// Clears all state, so each VelaCompileImage starts at offset 0 whether the previous call finished
// or failed.
static void compilerReset(VelaCompiler *c) {
  c->codeStart = c->codePos = 0;
  c->literals.clear();
  c->litBase = 0;
  c->breaks.clear();
  c->continues.clear();
  c->switches.clear();
  c->breakBase = c->continueBase = c->switchBase = 0;
  c->scopes.clear();
  c->blockDepth = 0;
  c->depth = 0;
}

// Compiles one top-level statement per call into an image whose literal 1 is nil and whose AFRAME
// takes only this and _next. Returns false at the end of input, leaving out untouched. Every path
// out resets the compiler. Syntax faults and bad_alloc leave as VelaCompileFault with their error
// codes.
bool VelaCompileImage(VelaCompiler *c, VelaCodeImage *out) {
  compilerReset(c);
  try {
    int t = vcNext(c);
    if (t == VT_EOF) return false;
    vcSave(c, t);
    vcLitNil(c);
    vcEmit3(c, VOP_AFRAME, 2, 0);
    vcStatement(c);
    vcEmit(c, VOP_RETURN);
    out->bytes.assign((const char *)c->code.data(), c->codePos);
    out->literals = std::move(c->literals);
  } catch (const VelaSyntaxFault &f) {
    compilerReset(c);
    throw VelaCompileFault{VELA_ERR_SYNTAX, f.message};
  } catch (const std::bad_alloc &) {
    compilerReset(c);
    throw VelaCompileFault{VELA_ERR_NO_MEMORY, "Insufficient memory"};
  } catch (...) {
    compilerReset(c);
    throw;
  }
  compilerReset(c);
  return true;
}
