/*
** The Vela interpreter: its record, memory and collector, errors and
** unwinding, native classes, the argument parser and the built-in value
** types.
**
** Any function that allocates in the heap may run a collection, which moves
** every heap object.  Native code keeps the values it still needs after an
** allocation on the value stack (VelaPush/VelaPop), in a variable registered
** with VelaProtectPointer, or in what its collection hook copies, and reads
** them back after each allocation.  Symbols, small integers and the static
** CMethod/VPMethod entries never move.
**
** Errors are raised through VelaCallErrorHandler and never return: the
** host's hook reports them, and the error then unwinds as a C++ exception
** (VelaUnwind) to the innermost VelaCatchPoint.  Exceptions must never cross
** a C callback; the interpreter calls only C++ code.
*/
#ifndef VELA_VELA_H
#define VELA_VELA_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "velaobj.h"
#include "velastream.h"

/* ---- error codes ------------------------------------------------------- */

enum {
  VELA_ERR_EXIT = 0,
  VELA_ERR_NO_MEMORY = 1,
  VELA_ERR_STACK_OVERFLOW = 2,
  VELA_ERR_TOO_MANY_ARGS = 3,
  VELA_ERR_TOO_FEW_ARGS = 4,
  VELA_ERR_WRONG_TYPE = 5,
  VELA_ERR_UNBOUND = 6,
  VELA_ERR_INDEX = 7,
  VELA_ERR_NO_METHOD = 8,
  VELA_ERR_BAD_OPCODE = 9,
  VELA_ERR_RESTART = 10,
  VELA_ERR_WRITING_FILE = 11,
  VELA_ERR_BAD_PARSE_CODE = 12,
  VELA_ERR_IMPOSSIBLE = 13,
  VELA_ERR_NOT_INDEX = 14,
  VELA_ERR_READ_ONLY = 15,
  VELA_ERR_WRITE_ONLY = 16,
  VELA_ERR_FILE_NOT_FOUND = 17,
  VELA_ERR_NO_INSTANCE = 18,
  VELA_ERR_NO_PROPERTY = 19,
  VELA_ERR_STACK_EMPTY = 20,
  VELA_ERR_NOT_OBJECT_FILE = 21,
  VELA_ERR_OBJECT_VERSION = 22,
  VELA_ERR_READING_FILE = 23,
  VELA_ERR_SYNTAX = 0x1000,
  VELA_ERR_CONSTANT = 0x1001,
  VELA_ERR_TOO_MUCH_CODE = 0x1002,
  VELA_ERR_TOO_MANY_LITERALS = 0x1003,
};

/* Codes delivered to a catch point. */
enum { VELA_UNWIND_RETURN = 1, VELA_UNWIND_ERROR = 2 };

/* The argument of an error, typed: the message's directive shows it ("%V"
** a value, "%s" a text, "%i" an integer); some errors carry one their
** message does not show. */
struct VelaErrorArg {
  enum Kind { None, Value, Text, Integer } kind;
  VelaValue value;
  const char *text;
  int32_t integer;
};

typedef void (*VelaErrorHook)(VelaInterpreter *in, int32_t code, const VelaErrorArg *arg);
typedef void (*VelaGcHook)(VelaInterpreter *in, void *data);

/* What unwinds: thrown by VelaAbort and VelaThrow, caught at catch points. */
struct VelaUnwind { int code; };

/* ---- records ----------------------------------------------------------- */

/* A scope: its object holds the variables; the object's class is the
** enclosing scope's object.  All scopes of an interpreter form one list. */
struct VelaScope {
  VelaInterpreter *interp;
  VelaValue object;
  VelaScope *next;
};

/* Saved registers of a call from native code; lives in the native frame. */
struct VelaCallState {
  VelaValue scopeObject;
  VelaValue *sp, *fp;
  VelaValue env;
  VelaValue code;             /* 0 when there was no current code */
  ptrdiff_t pcOffset;         /* pc - cbase, meaningful with code */
  VelaValue *argv;
  int32_t argc;
  VelaCallState *prev;
};

/* A catch point: links itself as the innermost on construction and unlinks
** on destruction.  It records sp, fp and the innermost call state at link
** time; Recover() puts them back (so an error leaves no pushed words behind)
** and unlinks.  Use it around try/catch(const VelaUnwind &), or use VelaTry.
*/
class VelaCatchPoint {
 public:
  explicit VelaCatchPoint(VelaInterpreter *in);
  ~VelaCatchPoint();
  VelaCatchPoint(const VelaCatchPoint &) = delete;
  VelaCatchPoint &operator=(const VelaCatchPoint &) = delete;
  void Unlink();
  void Recover();

  VelaCatchPoint *next;
  VelaInterpreter *interp;
  VelaValue *sp, *fp;
  VelaCallState *callState;
  int32_t printDepth;
  bool linked;
};

/* One memory space: data bytes [base, top), bump pointer free, and the
** CObjects allocated in it (linked through their next words). */
struct VelaMemorySpace {
  VelaMemorySpace *next;
  uint8_t *base, *free, *top;
  VelaValue cobjects;
};

#define VELA_PROTECT_SLOTS 100
struct VelaProtectBlock {
  VelaProtectBlock *next;
  VelaValue *slots[VELA_PROTECT_SLOTS];
  int32_t count;
};

#define VELA_SYMBOL_BLOCK 8192
struct VelaSymbolBlock {
  VelaSymbolBlock *next;
  size_t free;
  uint8_t *pos;
};

/* Frame kinds: frame[0] points to one of these.  restore leaves the frame
** (RETURN, UNFRAME); scan copies the frame's values during a collection and
** returns the address just past the frame's environment slots. */
struct VelaFrameKind {
  const char *name;
  void (*restore)(VelaInterpreter *in);
  VelaValue *(*scan)(VelaInterpreter *in, VelaValue *frame);
};
extern const VelaFrameKind VelaCallFrameKind;
extern const VelaFrameKind VelaNativeCallFrameKind;
extern const VelaFrameKind VelaBlockFrameKind;

/* Call frame words from the frame's address upward. */
enum {
  VELA_CF_KIND, VELA_CF_FP, VELA_CF_ENV, VELA_CF_SCOPE, VELA_CF_CODE, VELA_CF_PC,
  VELA_CF_ARGC, VELA_CF_ENVTYPE, VELA_CF_ENVSIZE, VELA_CF_SLOTS, /* then s slots, then f */
};
/* Block frame words. */
enum {
  VELA_BF_KIND, VELA_BF_FP, VELA_BF_UNSET, VELA_BF_ENV, VELA_BF_ENVTYPE, VELA_BF_ENVSIZE,
  VELA_BF_SLOTS,
};

/* Paths the execution loop took, counted as it runs so that tests can
** see which way code ran: segments of the register form committed, leaf
** functions called without a frame, and the fused call and return
** sequences that go with the register form (a local function pushed for
** its call, an arith stored and a local returned).  One increment a path
** taken, cheap enough to keep in every build; they only grow. */
struct VelaPathCounts {
  uint64_t segments, leafCalls, fusedCalls;
};

/* The interpreter.  It begins with the current scope, so an interpreter
** converts to the VelaScope* of its current scope; that scope's object
** (in->object) is `scopeObject`, the scope object of the running code. */
struct VelaInterpreter : VelaScope {
  VelaScope global;
  VelaScope *scopes;                 /* head of the list of all scopes */

  void *compiler;                    /* compiler context, owned by the compiler */
  char compilerMessage[256];         /* last compiler message (shown by "%E") */
  int32_t compilerLine;              /* its line number (shown by "%E") */

  VelaCatchPoint *unwind;            /* innermost catch point */
  VelaCallState *callState;          /* innermost call from native code */

  VelaValue *argv;                   /* function slot of the current call */
  int32_t argc;                      /* its argument words, this and _next included */

  VelaValue *stackBase, *stackTop;   /* the value stack grows down from stackTop */
  VelaValue *sp, *fp;

  VelaValue code;                    /* running CompiledCode, or 0 for none */
  uint8_t *cbase, *pc;
  VelaValue val;                     /* accumulator */
  VelaValue env;                     /* current environment */

  VelaValue nil, trueValue, falseValue;

  VelaValue objectClass, methodType, vectorType, symbolType, stringType, integerType,
      floatType;

  VelaValue symbolTable;
  VelaSymbolBlock *symbolBlocks;

  VelaErrorHook errorHook;
  VelaProtectBlock *protectBlocks;

  VelaMemorySpace *idle, *active;
  size_t expansion;

  uint32_t totalMemory;              /* bytes obtained through VelaAlloc */
  uint32_t allocations;              /* live VelaAlloc blocks */

  VelaStream *stdinStream, *stdoutStream, *stderrStream;

  VelaDispatch *typeRecord;          /* the run-time Type record */
  VelaDispatch *runtimeTypes;        /* list of run-time records, newest first */

  VelaGcHook gcHook;
  void *gcHookData;

  /* Beyond the classic record. */
  VelaDispatch *fileRecord;          /* the File class record */
  bool gcStress;                     /* collect before every allocation */
  int32_t printDepth;                /* nesting of VelaPrint, bounded */
  int32_t runDepth;                  /* nesting of calls from native code, bounded */
  uint32_t collections;              /* count of collections run */
  void *decodedForms;                /* the execution loop's own (velaexec.cpp) */
  VelaPathCounts paths;              /* what the execution loop took */
  /* The names of the symbol table's Symbols, indexed outside the heap
  ** (velasymindex.cpp); null until the first name, and for good once
  ** memory for it was short. */
  struct VelaSymbolIndex *symbolIndex;
  bool symbolIndexOff;
  uint64_t internProbes;             /* index slots and chain links read by interning; only grows */
};

/* ---- interpreter and scopes -------------------------------------------- */

/* Semispace bytes, expansion bytes (kept, unused), value-stack words.
** The page runtime passes VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS. */
#define VELA_SEMISPACE_BYTES 204800
#define VELA_STACK_WORDS 0x10000
/* Calls from native code into scripts (VelaCallFunction, VelaSend,
** VelaApply) that may be open at once.  Each runs the execution loop again
** on the native stack, and a native a script calls may call back in: Eval
** of a text that calls Eval, Load of a file that loads itself, Send of
** Send.  The call past the bound raises "Stack overflow" instead of
** exhausting the native stack. */
#define VELA_RUN_DEPTH_MAX 64
VelaInterpreter *VelaMakeInterpreter(size_t semispace, size_t expansion, size_t stackWords);
/* Releases an interpreter and everything it holds; its CObjects are
** finalised first.  (The page runtime keeps its interpreter for good.) */
void VelaFreeInterpreter(VelaInterpreter *in);
VelaScope *VelaMakeScope(VelaInterpreter *in, VelaScope *parent);
void VelaFreeScope(VelaScope *scope);
void VelaClearScope(VelaScope *scope);
void VelaResetStack(VelaInterpreter *in);

/* ---- memory and collector ---------------------------------------------- */

void *VelaAlloc(VelaInterpreter *in, size_t bytes);
void VelaFree(VelaInterpreter *in, void *p);
VelaMemorySpace *VelaMakeMemorySpace(VelaInterpreter *in, size_t bytes);
/* Address of a new heap object of that many bytes (rounded up to a word);
** the caller fills in the type and the fields before the next allocation. */
void *VelaAllocate(VelaInterpreter *in, size_t bytes);
void VelaCollectGarbage(VelaInterpreter *in);
void VelaScanValueStack(VelaInterpreter *in);
bool VelaProtectPointer(VelaInterpreter *in, VelaValue *variable);
/* The standard heap copy: move the object to to-space, leave a forwarding record. */
VelaValue VelaStandardCopy(VelaInterpreter *in, VelaValue v);
/* The value's address after the collection in progress. */
inline VelaValue VelaCopyValue(VelaInterpreter *in, VelaValue v) {
  return (v == 0 || VelaIsSmall(v)) ? v : ((VelaHeader *)v)->type->copy(in, v);
}
inline void VelaCopyInPlace(VelaInterpreter *in, VelaValue *p) { *p = VelaCopyValue(in, *p); }
/* Free bytes of the active space. */
size_t VelaFreeBytes(VelaInterpreter *in);
void VelaSetGcHook(VelaInterpreter *in, VelaGcHook hook, void *data);

/* ---- value stack ------------------------------------------------------- */

/* Raises "Stack overflow" unless n more words fit. */
void VelaCheckStack(VelaInterpreter *in, size_t n);
inline void VelaPush(VelaInterpreter *in, VelaValue v) { VelaCheckStack(in, 1); *--in->sp = v; }
/* Push after VelaCheckStack has made room. */
inline void VelaPushUnchecked(VelaInterpreter *in, VelaValue v) { *--in->sp = v; }
inline VelaValue VelaPop(VelaInterpreter *in) { return *in->sp++; }
inline void VelaDrop(VelaInterpreter *in, size_t n) { in->sp += n; }
/* The word i places below the top (0 = top). */
inline VelaValue &VelaTop(VelaInterpreter *in, size_t i = 0) { return in->sp[i]; }

/* ---- errors ------------------------------------------------------------ */

const char *VelaErrorMessage(int32_t code);
/* Calls the hook; when the hook returns (or there is none) the error
** unwinds to the innermost catch point; with no catch point linked the
** report goes to the C stderr and the program aborts. */
[[noreturn]] void VelaCallErrorHandler(VelaInterpreter *in, int32_t code, const VelaErrorArg &arg);
[[noreturn]] void VelaRaise(VelaInterpreter *in, int32_t code);
[[noreturn]] void VelaRaiseValue(VelaInterpreter *in, int32_t code, VelaValue v);
[[noreturn]] void VelaRaiseText(VelaInterpreter *in, int32_t code, const char *text);
[[noreturn]] void VelaRaiseInteger(VelaInterpreter *in, int32_t code, int32_t i);
/* "Reading file - NAME: REASON" for a stream whose read failed. */
[[noreturn]] void VelaRaiseReadError(VelaInterpreter *in, VelaStream *s);
[[noreturn]] void VelaInsufficientMemory(VelaInterpreter *in);
[[noreturn]] void VelaStackOverflow(VelaInterpreter *in);
[[noreturn]] void VelaTooManyArguments(VelaInterpreter *in);
[[noreturn]] void VelaTooFewArguments(VelaInterpreter *in);
[[noreturn]] void VelaTypeError(VelaInterpreter *in, VelaValue v);
[[noreturn]] void VelaBadOpcode(VelaInterpreter *in, int byte);
/* Jump with code 2 to the innermost catch point, which stays linked. */
[[noreturn]] void VelaAbort(VelaInterpreter *in);
/* Unlink the innermost catch point and jump with the code to the next. */
[[noreturn]] void VelaThrow(VelaInterpreter *in, int code);
/* The default report on the standard error stream. */
void VelaShowError(VelaInterpreter *in, int32_t code, const VelaErrorArg *arg);
/* The trace of running functions on the standard output stream. */
void VelaStackTrace(VelaInterpreter *in);
/* A hook like the host's: report and trace (not for Restart), then unwind. */
void VelaDefaultErrorHook(VelaInterpreter *in, int32_t code, const VelaErrorArg *arg);

/* Runs f under a catch point: 0 when it finished, else the unwind code
** (sp, fp and the call state are back as they were). */
template <class F>
int VelaTry(VelaInterpreter *in, F &&f) {
  VelaCatchPoint cp(in);
  try {
    f();
  } catch (const VelaUnwind &u) {
    cp.Recover();
    return u.code;
  }
  return 0;
}

/* Calls from native code into scripts (completed with the execution loop). */
VelaValue VelaCallFunction(VelaScope *scope, VelaValue f, int n, ...);
VelaValue VelaCallFunctionV(VelaScope *scope, VelaValue f, int n, const VelaValue *args);
VelaValue VelaSend(VelaInterpreter *in, int n);
VelaValue VelaApply(VelaInterpreter *in, int n);
void VelaSaveCallState(VelaInterpreter *in, VelaCallState *state);
void VelaRestoreCallState(VelaInterpreter *in);

/* ---- printing ---------------------------------------------------------- */

void VelaPrint(VelaInterpreter *in, VelaValue v, VelaStream *s);
void VelaDisplay(VelaInterpreter *in, VelaValue v, VelaStream *s);
/* "<Type-address>" */
void VelaDefaultPrint(VelaInterpreter *in, VelaValue v, VelaStream *s);
/* The type name scripts see (a MovedVector is a Vector). */
const char *VelaTypeName(VelaValue v);

/* ---- native classes ---------------------------------------------------- */

void VelaEnterVariable(VelaScope *scope, const char *name, VelaValue value);
void VelaEnterFunction(VelaScope *scope, const VelaCMethod *entry);
void VelaEnterFunctions(VelaScope *scope, const VelaCMethod *table);
VelaValue VelaEnterClass(VelaInterpreter *in, const char *name, VelaValue parent, const VelaCMethod *table);
void VelaEnterMethods(VelaInterpreter *in, VelaValue object, const VelaCMethod *table);
void VelaEnterProperties(VelaInterpreter *in, VelaValue object, const VelaVPMethod *table);
VelaDispatch *VelaEnterCObjectTypeWithSize(VelaInterpreter *in, VelaDispatch *parent, const char *name,
                                           const VelaCMethod *methods, const VelaVPMethod *props,
                                           size_t dataSize);
VelaDispatch *VelaEnterCObjectType(VelaInterpreter *in, VelaDispatch *parent, const char *name,
                                   const VelaCMethod *methods, const VelaVPMethod *props);
void VelaSetObjectProperty(VelaInterpreter *in, VelaValue object, const char *name, VelaValue value);
VelaDispatch *VelaMakeRuntimeType(VelaInterpreter *in, const char *name, const VelaDispatch *templ);

/* Converts the current native call's arguments by a format (see velaargs.cpp):
** letters * c s i l f d S V P B, modifiers | ? # =.  Raises on mismatch. */
void VelaParseArguments(VelaInterpreter *in, const char *format, ...);

/* ---- objects, properties, functions ------------------------------------ */

VelaValue VelaNewObject(VelaInterpreter *in, VelaValue klass);
VelaValue VelaCloneObject(VelaInterpreter *in, VelaValue object);
/* hash and bucket may be null; bucket is -1 for a chain store. */
VelaValue VelaFindProperty(VelaInterpreter *in, VelaValue object, VelaValue key, uint32_t *hash,
                           int32_t *bucket);
void VelaAddProperty(VelaInterpreter *in, VelaValue object, VelaValue key, VelaValue value, uint32_t hash,
                     int32_t bucket);
VelaValue VelaMakeProperty(VelaInterpreter *in, VelaValue key, VelaValue value);
VelaValue VelaMakeMethod(VelaInterpreter *in, VelaValue code, VelaValue env, VelaValue scopeObject);
VelaValue VelaMakeCompiledCode(VelaInterpreter *in, uint32_t count, VelaValue bytecode);
uint32_t VelaHashValue(VelaValue v);
void VelaInitObjectClass(VelaInterpreter *in);
void VelaInitMethodType(VelaInterpreter *in);
/* Object get/set property operations (also used by scopes). */
bool VelaObjectGetProperty(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result);
bool VelaObjectSetProperty(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value);
/* Scan of an Object's class and properties (also used by CObjects). */
void VelaObjectScan(VelaInterpreter *in, VelaValue obj);

/* ---- built-in value types ---------------------------------------------- */

VelaValue VelaMakeString(VelaInterpreter *in, const void *bytes, size_t length);
VelaValue VelaMakeCString(VelaInterpreter *in, const char *text);
VelaValue VelaMakeInteger(VelaInterpreter *in, int32_t i);
VelaValue VelaMakeFloat(VelaInterpreter *in, double d);
VelaValue VelaMakeSymbol(VelaInterpreter *in, const void *bytes, size_t length);
VelaValue VelaInternBytes(VelaInterpreter *in, const void *bytes, size_t length);
VelaValue VelaInternString(VelaInterpreter *in, VelaValue string);
VelaValue VelaInternCString(VelaInterpreter *in, const char *text);
/* Bytes the index of Symbol names holds outside the heap (0 when off). */
size_t VelaSymbolIndexBytes(VelaInterpreter *in);
/* Test hook: the key the index gives a name, which picks its first slot
** (0 when there is no index). */
uint64_t VelaSymbolIndexKey(VelaInterpreter *in, const void *bytes, size_t length);
/* Test hook: the index of every interpreter obtains n more blocks, then
** finds memory short until the limit is lifted with a negative n. */
void VelaSymbolIndexFailAfter(int32_t n);
/* Test hook: indexes made from now on keep only the bits of mask in their
** keys (~0, all of them, is the default), so that names share keys. */
void VelaSymbolIndexKeyMask(uint64_t mask);
uint32_t VelaHashBytes(const void *bytes, size_t length);

VelaValue VelaMakeVector(VelaInterpreter *in, uint32_t n);
VelaValue VelaCloneVector(VelaInterpreter *in, VelaValue vector);
VelaValue VelaResizeVector(VelaInterpreter *in, VelaValue vector, uint32_t n);
/* The Vector at the end of a MovedVector chain. */
VelaVector *VelaVectorTarget(VelaValue vector);
uint32_t VelaVectorSize(VelaValue vector);
VelaValue *VelaVectorElements(VelaValue vector);
VelaValue VelaVectorRef(VelaValue vector, uint32_t i);
void VelaVectorSet(VelaValue vector, uint32_t i, VelaValue v);

VelaValue VelaMakeBasicVector(VelaInterpreter *in, VelaDispatch *type, uint32_t n);
VelaValue VelaMakeSlots(VelaInterpreter *in, VelaDispatch *type, uint32_t n);
VelaValue VelaMakeEnvironment(VelaInterpreter *in, uint32_t n);
VelaValue VelaMakeHashTable(VelaInterpreter *in, uint32_t n);

bool VelaClassGetProperty(VelaInterpreter *in, VelaValue obj, VelaValue typeObject, VelaValue key,
                          VelaValue *result);
bool VelaClassSetProperty(VelaInterpreter *in, VelaValue obj, VelaValue typeObject, VelaValue key,
                          VelaValue value);
bool VelaFindVariable(VelaScope *scope, VelaValue symbol, VelaValue *result);
void VelaSetVariable(VelaScope *scope, VelaValue symbol, VelaValue value);
VelaValue VelaEnterTypeObject(VelaScope *scope, const char *name, VelaDispatch *record);

void VelaInitVectorType(VelaInterpreter *in);
void VelaInitSymbolType(VelaInterpreter *in);
void VelaInitStringType(VelaInterpreter *in);
void VelaInitIntegerType(VelaInterpreter *in);
void VelaInitFloatType(VelaInterpreter *in);
void VelaEnterTypeObjects(VelaInterpreter *in);

/* Equality and ordering of values (never raises / raises error 5). */
bool VelaValuesEqual(VelaValue a, VelaValue b);
int VelaCompareStrings(VelaValue a, VelaValue b);

/* ---- CObject, Type, File ----------------------------------------------- */

VelaValue VelaMakeCObject(VelaInterpreter *in, VelaDispatch *type, void *pointer);
VelaValue VelaMakeCObjectWithData(VelaInterpreter *in, VelaDispatch *type);
VelaDispatch *VelaMakeCObjectType(VelaInterpreter *in, VelaDispatch *parent, const char *name, size_t dataSize);
void VelaFinalizeCObjects(VelaInterpreter *in);
void VelaInitTypeType(VelaInterpreter *in);
void VelaInitFileType(VelaInterpreter *in);
VelaValue VelaMakeFile(VelaInterpreter *in, VelaStream *stream);
/* The type record a type object holds. */
inline VelaDispatch *VelaTypeObjectRecord(VelaValue typeObject) {
  return (VelaDispatch *)VelaAsCObject(typeObject)->data.pointer;
}
inline void *VelaCObjectPointer(VelaValue cobject) { return VelaAsCObject(cobject)->data.pointer; }
inline void *VelaCObjectData(VelaValue cobject) { return VelaAsCObject(cobject)->data.bytes; }

#endif
