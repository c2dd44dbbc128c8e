/*
** The Vela execution loop, calls and frames, arithmetic, the built-in
** functions, object files and the compiler drivers.
**
** Code runs only inside a call frame: VelaCallSetup builds one for a
** compiled function, and VelaExecute runs instructions until the
** native-call frame that its caller made is left, then returns (the
** function's result is in `val`).  Errors leave the loop as VelaUnwind
** exceptions (see vela.h).
**
** Code that did not come from the compiler is checked before it can run
** (VelaCheckCode, applied by the object-file reader), and the loop checks
** what a static check cannot: environment addressing and pops past the
** innermost frame.  So byte code from a hostile file gives an error, never
** a wild memory access.
*/
#ifndef VELA_VELAEXEC_H
#define VELA_VELAEXEC_H

#include <cstdint>
#include <string>

#include "vela.h"

/* ---- the loop and calls ------------------------------------------------ */

void VelaExecute(VelaInterpreter *in);
/* Releases the loop's decoded forms of code objects (made as code first
** runs, dropped after each collection; the byte code itself is never
** changed). */
void VelaFreeDecodedForms(VelaInterpreter *in);
/* Whether code runs through the register form (on unless turned off):
** off, every instruction the decoded forms do not fuse runs on its own.
** The two ways compute the same values, errors and traces; turning it off
** lets tests compare them. */
void VelaUseRegisterForm(VelaInterpreter *in, bool on);
/* Prepares the call of the function n words above sp (n counts this, _next
** and the arguments).  True when a native method has already run (its
** result in val, its words gone); false when a compiled function has been
** entered. */
bool VelaCallSetup(VelaInterpreter *in, const VelaFrameKind *kind, int32_t n);
/* The receiver n words above sp, the selector below it, then the object
** where the method search starts: finds the method and calls it. */
bool VelaSendSetup(VelaInterpreter *in, const VelaFrameKind *kind, int32_t n);
void VelaMakeBlockFrame(VelaInterpreter *in, int32_t n);
VelaValue VelaMoveEnvironments(VelaInterpreter *in, VelaValue env);

/* ---- arithmetic (opcodes of velaopcodes.h name the operators) ----------- */

void VelaUnaryOp(VelaInterpreter *in, int op);
/* The left operand is popped from the value stack; the right is val. */
void VelaBinaryOp(VelaInterpreter *in, int op);
int VelaCompareValues(VelaInterpreter *in, VelaValue a, VelaValue b);
VelaValue VelaConcatStrings(VelaInterpreter *in, VelaValue a, VelaValue b);

/* ---- built-in functions and the methods of Object and Method ------------ */

void VelaEnterBuiltinFunctions(VelaInterpreter *in);
VelaValue VelaObjectSend(VelaInterpreter *in);
VelaValue VelaMethodApply(VelaInterpreter *in);
VelaValue VelaMethodDecode(VelaInterpreter *in);
/* The program-wide seed of rand (1 at start); tests reset it. */
extern int32_t VelaRandSeed;

/* ---- object files ------------------------------------------------------- */

#define VELA_OBJECT_VERSION 4
/* Deepest nesting of encoded values the reader accepts. */
#define VELA_READ_DEPTH_MAX 64

bool VelaLoadObjectFile(VelaScope *scope, const char *name);
/* The same over a stream the caller opened on the file `name` (a host
** that opens it its own way): null is a file not found.  The stream is
** closed. */
bool VelaLoadObjectFileFrom(VelaScope *scope, VelaStream *s, const char *name);
bool VelaLoadObjectStream(VelaScope *scope, VelaStream *s);
/* Reads one encoded value; false at the end of input, on an unknown tag,
** on a cut-off body or on a code object that fails VelaCheckCode, and
** when the stream fails to read (VelaStreamReadError tells that apart).
** The loaders raise 23 "Reading file" for a read that failed. */
bool VelaReadValue(VelaScope *scope, VelaValue *value, VelaStream *s);
bool VelaWriteValue(VelaInterpreter *in, VelaValue v, VelaStream *s);
bool VelaWriteObjectHeader(VelaStream *s);
/* Null when the code object is well formed, else the reason: at least two
** elements, a String of byte code opening with AFRAME or AFRAMER, every
** instruction complete, literal numbers inside the code object, branch and
** case targets on instruction starts, CALL and SEND with this and _next. */
const char *VelaCheckCode(VelaValue code);

/* ---- compiler drivers --------------------------------------------------- */

/* Makes the compiler context and binds Load, Eval and CompileFile. */
void VelaEnterCompiler(VelaInterpreter *in);
/* Compiles one statement from the stream and runs it; 0 (nothing) at the
** end of the input. */
VelaValue VelaCompileAndRun(VelaScope *scope, VelaStream *s);
bool VelaLoadSource(VelaScope *scope, const char *name, VelaStream *out);
VelaValue VelaEvalString(VelaScope *scope, const char *text);
/* Compiles a source to an object file, running nothing.  The object is
** compiled into memory and written only when every statement compiled: a
** failure leaves no object file and an earlier one of that name as it
** was, and an object file written in place (a device, a pipe, standard
** output) receives nothing from it.
** An object file that is the source itself (by any name a write reaches
** it through, of_WritesInput) is refused.  The object file is opened by
** the output helper alone, before the compile and without waiting for a
** FIFO's reader (OF_NOWAIT).  When the object file cannot be opened,
** written or put in place, *sysErr (if given) gets the system's error
** number; else it is 0.  When the source
** fails to read (a read error is never its end), *readErr (if given) gets
** the system's error number, nothing is raised and nothing is written;
** else it is 0. */
bool VelaCompileFile(VelaScope *scope, const char *source, const char *object, int *sysErr = nullptr,
                     int *readErr = nullptr);

#endif
