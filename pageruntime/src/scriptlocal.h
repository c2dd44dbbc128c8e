/*
** What the script classes' files share: the class records, the handle
** table through which script objects name runtime records that a page
** unload may destroy, and the set-up of each class.
*/
#ifndef PAGERUNTIME_SCRIPTLOCAL_H
#define PAGERUNTIME_SCRIPTLOCAL_H

#include <cstdint>

#include "vela.h"

struct EventTarget;
struct TextStyle;

extern VelaDispatch *scriptClassEventTarget, *scriptClassEvent, *scriptClassWidget, *scriptClassFrame,
    *scriptClassTextStyle, *scriptClassTimer, *scriptClassStringTable;

/* A handle word has its low bit set, a record address never does. */
inline bool ScriptIsHandle(const void *word) { return ((uintptr_t)word & 1) != 0; }
/* The handle of a record (made on first use); 0 when memory is short. */
uintptr_t ScriptHandleOf(void *record);
/* The record a handle names, or null once the record was forgotten. */
void *ScriptHandleRecord(uintptr_t handle);

/* One run of script code started by the runtime; Refused() when it would
** nest past SCRIPT_RUN_DEPTH_MAX, after the report: the caller then runs
** nothing.  The run itself is counted by the interpreter while it lasts. */
class ScriptRun {
 public:
  explicit ScriptRun(VelaInterpreter *in);
  ScriptRun(const ScriptRun &) = delete;
  ScriptRun &operator=(const ScriptRun &) = delete;
  bool Refused() const { return refused_; }

 private:
  bool refused_;
};

inline VelaValue ScriptBool(VelaInterpreter *in, bool b) { return b ? in->trueValue : in->falseValue; }

/* The object derives from the class (or is of it). */
bool ScriptIsA(VelaValue v, VelaDispatch *klass);

bool ScriptInitEventTargetClass(VelaInterpreter *in);
bool ScriptInitEventClass(VelaInterpreter *in);
bool ScriptInitWidgetClass(VelaInterpreter *in);
bool ScriptInitFrameClass(VelaInterpreter *in);
bool ScriptInitTextStyleClass(VelaInterpreter *in);
bool ScriptInitTimerClass(VelaInterpreter *in);
bool ScriptInitStringTableClass(VelaInterpreter *in);

/* The event target an EventTarget or Widget object stands for, or null. */
EventTarget *ScriptTargetOf(VelaValue object);
/* The record of a TextStyle object, or null (no record, or a page's style
** whose page is gone). */
TextStyle *ScriptTextStyleOf(VelaValue object);

#endif
