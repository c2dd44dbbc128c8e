/*
** The script host: the one Vela interpreter of the program, the registry of
** scripting languages through which the page runtime runs page scripts,
** each frame's script scope, the console that evaluates typed lines, and
** the conversion of widget values.
**
** Every host operation that runs script code links a catch point first and
** unlinks it on both paths; script errors are reported in the message
** window by the error hook and end the operation with false.
*/
#ifndef PAGERUNTIME_SCRIPTHOST_H
#define PAGERUNTIME_SCRIPTHOST_H

#include <cstdint>

#include "vela.h"

struct Frame;
struct PekValue;

/* A scripting language's four operations. */
struct ScriptLanguageOps {
  bool (*attach)(Frame *frame);
  void (*reset)(Frame *frame);
  bool (*loadFile)(Frame *frame, const char *name);
  bool (*runCode)(Frame *frame, const uint8_t *code, uint32_t length);
};

struct ScriptHandler {
  ScriptHandler *next;
  const ScriptLanguageOps *ops;
  char name[1]; /* NUL-terminated, in the same allocation */
};

bool ScriptLanguageRegister(const char *name, const ScriptLanguageOps *ops);
const ScriptLanguageOps *ScriptLanguageFind(const char *name);
/* Forgets every language but "script" (tests). */
void ScriptLanguagesResetForTests();

/* A check every page script's code passes before it runs, or null (the
** default): the page fuzz target runs only code that surely ends, since a
** page's script may loop for ever as any program may. */
typedef bool (*ScriptRunGuard)(const uint8_t *code, uint32_t length);
void ScriptSetRunGuard(ScriptRunGuard guard);

/* Made once; later calls answer true at once. */
bool ScriptHostInit();
void ScriptEnableCompiler();
/* The interpreter, or null before ScriptHostInit. */
VelaInterpreter *ScriptInterpreter();
/* The stream of the message window (stdin, stdout and stderr of scripts). */
VelaStream *ScriptConsoleStream();

bool FrameScriptAttach(Frame *frame);
bool ScriptAttachPage(Frame *frame);
void ScriptFrameReset(Frame *frame);
/* Empties a dying frame's scope, whose bindings (its frame object among
** them) must no longer lead to the frame, and detaches it. */
void ScriptFrameForget(Frame *frame);
/* Runs of script code started by the runtime (page scripts, script files,
** handlers, timers, console lines) nest when a script enters the runtime
** and the runtime runs a script again: a focus change whose onFocus moves
** the focus back, a click that clicks itself.  Each round costs native
** stack, so a run asked for past this depth is refused: the interpreter's
** "Stack overflow" error is reported (the error hook) and the run that
** asked goes on.  The depth is the interpreter's count of nested calls
** from native code, so a script's own Eval, Load or Send counts with the
** runtime's runs against this one bound. */
enum { SCRIPT_RUN_DEPTH_MAX = VELA_RUN_DEPTH_MAX };
bool ScriptLoadFile(Frame *frame, const char *name);
bool ScriptRunCode(Frame *frame, const uint8_t *code, uint32_t length);
void ScriptConsoleEval(Frame *frame, const char *bytes, uint32_t length);
[[noreturn]] void ScriptErrorHook(VelaInterpreter *in, int32_t code, const VelaErrorArg *arg);
void ScriptGcHook(VelaInterpreter *in, void *data);

/* ---- the script classes ---- */
/* Registers the classes, in order: EventTarget, Event, Widget, Frame,
** TextStyle, Timer, StringTable. */
bool ScriptRegisterClasses(VelaInterpreter *in);
/* Maps a widget type name to the class of its script objects. */
bool ScriptRegisterWidgetClass(const char *name, VelaDispatch *klass);
/* New script objects standing for runtime records.  Widget and Frame
** objects and page styles name their records through handles, which die
** with the record (ScriptForgetRecord). */
VelaValue ScriptMakeFrame(VelaInterpreter *in, Frame *frame);
VelaValue ScriptMakeWidget(VelaInterpreter *in, struct Widget *widget);
/* A TextStyle object owning the record (a private PekAlloc block). */
VelaValue ScriptMakeTextStyle(VelaInterpreter *in, struct TextStyle *style);
/* A TextStyle object for one of a page's styles, which the frame owns. */
VelaValue ScriptMakePageTextStyle(VelaInterpreter *in, struct TextStyle *style);
bool ScriptIsTextStyle(VelaValue v);
/* Called when a record that script objects may name is destroyed. */
void ScriptForgetRecord(void *record);
/* The runtime-side routines of script timers, handlers and targets. */
struct Timer;
struct Event;
struct EventHandler;
struct EventTarget;
void ScriptTimerFired(Timer *timer, int32_t reason);
bool ScriptEventHandlerCall(EventHandler *handler, const Event *event);
bool ScriptEventTargetHandler(EventTarget *target, const Event *event);
/* The values held by script-made records, relocated by the GC hook. */
void ScriptEventGcScan(VelaInterpreter *in);
/* The script event handlers alive (tests). */
uint32_t ScriptHandlerCount();
void ScriptTimerGcScan(VelaInterpreter *in);

/* ---- string-table files ---- */
/* A whole file in one block. */
struct WholeFile {
  uint32_t size;
  uint8_t bytes[1];
};
/* Null after "Can't open '%s'\n" or "Read failed\n" (or when memory is short). */
WholeFile *LoadWholeFile(const char *name);
bool FreeWholeFile(WholeFile *file);
/* String n (from 1) of a string-table file: its bytes inside the file and
** its length; false when n, the entry or the string lie outside the file,
** or the length is 0. */
bool StringTableGet(const uint8_t *bytes, uint32_t size, uint32_t n, const uint8_t **text, uint32_t *length);

/* ---- value conversion ---- */
bool VelaToPekValue(VelaInterpreter *in, VelaValue v, PekValue *out);
bool PekToVelaValue(VelaInterpreter *in, const PekValue *v, VelaValue *out);

#endif
