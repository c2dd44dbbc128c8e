/*
** The script classes' registration, the handle table, and the Widget and
** Frame classes.
**
** Widget and Frame objects, and TextStyle objects for a page's styles,
** hold a handle (slot and generation) instead of the record's address: a
** page unload destroys the records while scripts may still hold the
** objects.  WidgetDestroy and the release of a page's styles forget the
** record (ScriptForgetRecord), which bumps the slot's generation, so every
** handle made for it then names nothing and the object is inactive.
**
** Widget and Frame objects are made only by the runtime; `new Widget()`
** and `new Frame()` give nil.
*/
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "pageruntime/frame.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/scripthost.h"
#include "scriptlocal.h"
#include "winhost/hostfile.h"
#include "winhost/log.h"

// Filled by the ScriptInit*Class functions during ScriptRegisterClasses. Each stays null until its
// class has been entered.
VelaDispatch *scriptClassEventTarget = nullptr, *scriptClassEvent = nullptr, *scriptClassWidget = nullptr,
             *scriptClassFrame = nullptr, *scriptClassTextStyle = nullptr, *scriptClassTimer = nullptr,
             *scriptClassStringTable = nullptr;

/* ---- the handle table ---- */

namespace {
// One entry of the handle table. A handle still names the record only while its generation equals
// the slot's.
struct HandleSlot {
  void *record;        /* null while free */
  uint32_t generation; /* bumped whenever the slot's record is forgotten */
};
// Indexed by slot number. freeSlots holds forgotten slots, which are reused last-in first-out.
// slotOfRecord gives each live record exactly one slot, so repeated look-ups return the same
// handle.
std::vector<HandleSlot> handleSlots;
std::vector<uint32_t> freeSlots;
std::unordered_map<void *, uint32_t> slotOfRecord;
}  // namespace

/* Slot numbers use 31 bits of the low word, generations the high word. */
static uintptr_t HandleWord(uint32_t slot, uint32_t generation) {
  // With a 64-bit word, bit 0 marks a handle, bits 31-1 hold the slot and bits 63-32 the
  // generation. For example, slot 5 with generation 2 gives 0x20000000B.
  return ((uintptr_t)generation << 32) | ((uintptr_t)slot << 1) | 1;
}

// A record that already has a slot gets the same handle back. A reused free slot keeps its bumped
// generation, so handles made for its earlier record still fail to match. The limit of 0x7FFFFFFF
// slots keeps slot numbers within 31 bits; past it the result is 0.
uintptr_t ScriptHandleOf(void *record) {
  if (!record) return 0;
  auto found = slotOfRecord.find(record);
  if (found != slotOfRecord.end()) return HandleWord(found->second, handleSlots[found->second].generation);
  uint32_t slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    if (handleSlots.size() >= 0x7FFFFFFFu) return 0;
    slot = (uint32_t)handleSlots.size();
    handleSlots.push_back({nullptr, 0});
  }
  handleSlots[slot].record = record;
  slotOfRecord[record] = slot;
  return HandleWord(slot, handleSlots[slot].generation);
}

// A word with bit 0 clear is a record address and not a handle, so the result is null. For
// example, a handle made at generation 2 stops resolving once its record is forgotten and the slot
// moves to generation 3, even after the slot is reused.
void *ScriptHandleRecord(uintptr_t handle) {
  if (!(handle & 1)) return nullptr;
  uint32_t slot = (uint32_t)(handle & 0xFFFFFFFFu) >> 1;
  uint32_t generation = (uint32_t)((uint64_t)handle >> 32);
  if (slot >= handleSlots.size() || handleSlots[slot].generation != generation) return nullptr;
  return handleSlots[slot].record;
}

// A record with no slot is ignored, so forgetting a record twice, or one that never got a handle,
// does nothing. Bumping the generation turns every handle already given out for it into one that
// names nothing.
void ScriptForgetRecord(void *record) {
  auto found = slotOfRecord.find(record);
  if (found == slotOfRecord.end()) return;
  HandleSlot &s = handleSlots[found->second];
  s.record = nullptr;
  s.generation++;
  freeSlots.push_back(found->second);
  slotOfRecord.erase(found);
}

// Null and small values have no type. The walk follows parent links, so a Frame object also counts
// as a Widget and as an EventTarget.
bool ScriptIsA(VelaValue v, VelaDispatch *klass) {
  if (!v || VelaIsSmall(v) || !klass) return false;
  for (VelaDispatch *t = VelaTypeOf(v); t; t = t->parent)
    if (t == klass) return true;
  return false;
}

/* ---- registration ---- */

bool ScriptRegisterClasses(VelaInterpreter *in) {
  // The order matters. Widget is entered with scriptClassEventTarget as its parent and Frame with
  // scriptClassWidget, so each parent must already be set. && stops at the first failure.
  return ScriptInitEventTargetClass(in) && ScriptInitEventClass(in) && ScriptInitWidgetClass(in) &&
         ScriptInitFrameClass(in) && ScriptInitTextStyleClass(in) && ScriptInitTimerClass(in) &&
         ScriptInitStringTableClass(in);
}

/* Type name -> class of its script objects; new entries at the head. */
struct VelaWidgetType {
  // Duplicate names are not rejected. The lookup in ScriptMakeWidget takes the newest entry with
  // that name.
  VelaWidgetType *next;
  VelaDispatch *klass;
  char name[1]; /* NUL-terminated, in the same block */
};
static VelaWidgetType *widgetClasses = nullptr;

bool ScriptRegisterWidgetClass(const char *name, VelaDispatch *klass) {
  size_t n = std::strlen(name);
  // name[1] already provides the terminator's byte, so sizeof plus strlen holds the n + 1 bytes
  // that are copied.
  VelaWidgetType *e = (VelaWidgetType *)PekAlloc(sizeof(VelaWidgetType) + n);
  if (!e) return false;
  e->klass = klass;
  std::memcpy(e->name, name, n + 1);
  e->next = widgetClasses;
  widgetClasses = e;
  return true;
}

// The object's data pointer holds the handle word instead of the record's address. A handle of 0
// resolves to nothing, so every method and property of such an object reports it as inactive.
static VelaValue MakeHandleObject(VelaInterpreter *in, VelaDispatch *klass, void *record) {
  /* Without memory for a slot the object is inactive from the start. */
  return VelaMakeCObject(in, klass, (void *)ScriptHandleOf(record));
}

// Every call on the same live frame carries the same handle.
VelaValue ScriptMakeFrame(VelaInterpreter *in, Frame *frame) {
  return MakeHandleObject(in, scriptClassFrame, frame);
}

// The page object's "type" string picks a registered class by exact, case-sensitive match. For
// example, "frame" gives scriptClassFrame. An unregistered type falls back to Widget. A widget
// without a page object gets Frame only when it is a frame.
VelaValue ScriptMakeWidget(VelaInterpreter *in, Widget *widget) {
  VelaDispatch *klass = scriptClassWidget;
  const char *type = widget->object ? WidgetGetString(widget, "type") : nullptr;
  if (type) {
    for (VelaWidgetType *e = widgetClasses; e; e = e->next)
      if (std::strcmp(e->name, type) == 0) {
        klass = e->klass;
        break;
      }
  } else if (WidgetIsFrame(widget)) {
    klass = scriptClassFrame; /* the top frame has no page object */
  }
  return MakeHandleObject(in, klass, widget);
}

/* ---- receivers ---- */

static const char inactiveWidget[] = "Operation attempted on inactive widget";

/* The live widget a Widget object names, or null. */
static Widget *WidgetOfObject(VelaValue self) {
  // Null both when the handle no longer names a record and when the widget it names is dead.
  Widget *w = (Widget *)ScriptHandleRecord((uintptr_t)VelaCObjectPointer(self));
  return w && !WidgetIsDead(w) ? w : nullptr;
}

// Widget objects, Frame objects included, resolve through their handle. Objects of other classes
// hold the target's address directly. A handle word found there gives null instead of being used
// as an address.
EventTarget *ScriptTargetOf(VelaValue object) {
  if (ScriptIsA(object, scriptClassWidget)) {
    Widget *w = WidgetOfObject(object);
    return w ? &w->target : nullptr;
  }
  void *p = VelaCObjectPointer(object);
  return ScriptIsHandle(p) ? nullptr : (EventTarget *)p;
}

/* The receiver of a Widget method, or null after the inactive message. */
static Widget *Receiver(VelaValue self) {
  Widget *w = WidgetOfObject(self);
  if (!w) LogPrintf("%s\n", inactiveWidget);
  return w;
}


/* ---- Widget methods ---- */

static VelaValue NoInstance(VelaInterpreter *in) { return in->nil; }

// false when the widget is inactive, true once focus has been requested.
static VelaValue WidgetSetFocusMethod(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, scriptClassWidget);
  Widget *w = Receiver(self);
  if (!w) return in->falseValue;
  WidgetTakeFocus(w);
  return in->trueValue;
}

// A value that cannot be converted gives nil, not false, so a script can tell a bad argument from
// a refused element.
static VelaValue WidgetAddElementMethod(VelaInterpreter *in) {
  VelaValue self, value;
  VelaParseArguments(in, "V=*V", &self, scriptClassWidget, &value);
  Widget *w = Receiver(self);
  if (!w) return in->falseValue;
  PekValue v = {};
  if (!VelaToPekValue(in, value, &v)) {
    LogPrintf("Invalid value\n");
    return in->nil;
  }
  return ScriptBool(in, WidgetAddElement(w, &v));
}

/* Show and Hide: background true treats the background as the content,
** false does the opposite, absent leaves it alone. */
static VelaValue ShowOrHide(VelaInterpreter *in, bool show) {
  // -1 stands for an absent argument. With Hide(false), (0 == 1) equals show (false), so the
  // widget is hidden and its background shown. Hide(true) hides both.
  VelaValue self;
  int32_t background = -1;
  VelaParseArguments(in, "V=*|B", &self, scriptClassWidget, &background);
  Widget *w = Receiver(self);
  if (!w) return in->falseValue;
  if (show)
    WidgetShow(w);
  else
    WidgetHide(w);
  if (background >= 0) {
    if ((background == 1) == show)
      WidgetShowBackground(w);
    else
      WidgetHideBackground(w);
  }
  return in->trueValue;
}
static VelaValue WidgetShowMethod(VelaInterpreter *in) { return ShowOrHide(in, true); }
static VelaValue WidgetHideMethod(VelaInterpreter *in) { return ShowOrHide(in, false); }

// Changes only the background and leaves the widget's own visibility as it is.
static VelaValue BackgroundMethod(VelaInterpreter *in, bool show) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, scriptClassWidget);
  Widget *w = Receiver(self);
  if (!w) return in->falseValue;
  if (show)
    WidgetShowBackground(w);
  else
    WidgetHideBackground(w);
  return in->trueValue;
}
static VelaValue WidgetShowBackgroundMethod(VelaInterpreter *in) { return BackgroundMethod(in, true); }
static VelaValue WidgetHideBackgroundMethod(VelaInterpreter *in) { return BackgroundMethod(in, false); }

/* Ids whose param0 is the address of what the message reads or fills: a
** script number is never passed where an address is expected. */
static bool CarriesPointer(uint32_t id) {
  switch (id) {
    case EVENT_GET_VALUE:
    case EVENT_SET_VALUE:
    case EVENT_GET_MIN:
    case EVENT_GET_MAX:
    case EVENT_GET_STYLE:
    case EVENT_SET_STYLE:
    case EVENT_GET_HIGHLIGHT_STYLE:
    case EVENT_SET_HIGHLIGHT_STYLE:
    case EVENT_ADD_ELEMENT:
    case EVENT_GET_IMAGE:
    case EVENT_SET_IMAGE:
    case EVENT_GET_HIGHLIGHT_IMAGE:
    case EVENT_SET_HIGHLIGHT_IMAGE:
      return true;
    default:
      return false;
  }
}

/* The widget notifications (focus, draw, unload: class 0x403) belong to
** the runtime's own life cycle: an unload sent by a script would free a
** widget's buffers while the widget stays in use. */
static bool RuntimeOnly(uint32_t id) { return id >> 16 == EVENT_FOCUS >> 16; }

// id is required; param0 and param1 default to 0. A negative id is cast, so -1 becomes 0xFFFFFFFF
// with high half 0xFFFF. The event is built with the id's high 16 bits beside the full id, and
// with the current host time.
static VelaValue WidgetHandleEventMethod(VelaInterpreter *in) {
  VelaValue self;
  int32_t id = 0, param0 = 0, param1 = 0;
  VelaParseArguments(in, "V=*i|ii", &self, scriptClassWidget, &id, &param0, &param1);
  Widget *w = Receiver(self);
  // A refused id gives false, the same answer as an event no one handled.
  if (!w || CarriesPointer((uint32_t)id) || RuntimeOnly((uint32_t)id)) return in->falseValue;
  Event e = {EVENT_POSTED_SIZE, HostTimeMs(), (uint32_t)id >> 16, (uint32_t)id, 0, param0, (uint32_t)param1};
  // The event goes straight to the widget's target and is handled before this call returns.
  return ScriptBool(in, EventTargetHandle(&w->target, &e));
}

static const VelaCMethod widgetMethods[] = {
    {&VelaCMethodDispatch, "initialize", NoInstance},
    {&VelaCMethodDispatch, "SetFocus", WidgetSetFocusMethod},
    {&VelaCMethodDispatch, "AddElement", WidgetAddElementMethod},
    {&VelaCMethodDispatch, "Show", WidgetShowMethod},
    {&VelaCMethodDispatch, "Hide", WidgetHideMethod},
    {&VelaCMethodDispatch, "ShowBackground", WidgetShowBackgroundMethod},
    {&VelaCMethodDispatch, "HideBackground", WidgetHideBackgroundMethod},
    {&VelaCMethodDispatch, "HandleEvent", WidgetHandleEventMethod},
    {nullptr, nullptr, nullptr},
};

/* ---- Widget properties ---- */

/* The live widget of a property access, or null after the inactive message
** (with or without its line end). */
static Widget *PropertyReceiver(VelaValue self, bool lineEnd = true) {
  // The bgColor and background getters pass lineEnd false, so their message has no line end.
  Widget *w = WidgetOfObject(self);
  if (!w) LogPrintf(lineEnd ? "%s\n" : "%s", inactiveWidget);
  return w;
}

// The message is logged here, so callers only need to return on false.
static bool IntegerArgument(VelaValue v, int32_t *out) {
  if (!VelaIsInteger(v)) {
    LogPrintf("Expecting integer value\n");
    return false;
  }
  *out = VelaIntegerValue(v);
  return true;
}

/* The page object's box; geometry getters report the page, not the screen. */
static VelaValue BoxGetter(VelaInterpreter *in, VelaValue self, int which) {
  // Reads the page object's box, not the widget's fields. After w.x = 10, reading w.x still gives
  // the page's x. The result is nil for an inactive widget or one without a frame, a page object
  // or a box.
  Widget *w = PropertyReceiver(self);
  PageObjectBox box;
  if (!w || !w->frame || !w->object || !PageObjectBounds(&w->frame->page, w->object, &box)) return in->nil;
  const uint16_t fields[4] = {box.x, box.y, box.w, box.h};
  return VelaMakeInteger(in, fields[which]);
}

/* Geometry setters move only the current rectangle: no redraw, no child. */
static void BoxSetter(VelaInterpreter *, VelaValue self, VelaValue value, int which) {
  // which picks x, y, width or height (0 to 3). A non-integer value logs a message and changes
  // nothing.
  Widget *w = PropertyReceiver(self);
  int32_t v;
  if (!w || !IntegerArgument(value, &v)) return;
  int32_t *fields[4] = {&w->x, &w->y, &w->width, &w->height};
  *fields[which] = v;
}

static VelaValue GetX(VelaInterpreter *in, VelaValue o) { return BoxGetter(in, o, 0); }
static VelaValue GetY(VelaInterpreter *in, VelaValue o) { return BoxGetter(in, o, 1); }
static VelaValue GetWidth(VelaInterpreter *in, VelaValue o) { return BoxGetter(in, o, 2); }
static VelaValue GetHeight(VelaInterpreter *in, VelaValue o) { return BoxGetter(in, o, 3); }
static void SetX(VelaInterpreter *in, VelaValue o, VelaValue v) { BoxSetter(in, o, v, 0); }
static void SetY(VelaInterpreter *in, VelaValue o, VelaValue v) { BoxSetter(in, o, v, 1); }
static void SetWidth(VelaInterpreter *in, VelaValue o, VelaValue v) { BoxSetter(in, o, v, 2); }
static void SetHeight(VelaInterpreter *in, VelaValue o, VelaValue v) { BoxSetter(in, o, v, 3); }

// nil when the widget is inactive, has no value, or holds a value with no script form.
static VelaValue GetValue(VelaInterpreter *in, VelaValue self) {
  Widget *w = PropertyReceiver(self);
  PekValue v = {};
  VelaValue out = in->nil;
  if (!w || !WidgetGetValue(w, &v) || !PekToVelaValue(in, &v, &out)) return in->nil;
  return out;
}

// A value that cannot be converted is dropped without a message, unlike AddElement.
static void SetValue(VelaInterpreter *in, VelaValue self, VelaValue value) {
  Widget *w = PropertyReceiver(self);
  PekValue v = {};
  if (w && VelaToPekValue(in, value, &v)) WidgetSetValue(w, &v);
}

// nil when the widget is inactive or reports no limit.
static VelaValue GetLimit(VelaInterpreter *in, VelaValue self, bool max) {
  Widget *w = PropertyReceiver(self);
  int32_t v = 0;
  if (!w || !(max ? WidgetGetMaxValue(w, &v) : WidgetGetMinValue(w, &v))) return in->nil;
  return VelaMakeInteger(in, v);
}

// A non-integer value logs a message and leaves the limit unchanged.
static void SetLimit(VelaValue self, VelaValue value, bool max) {
  Widget *w = PropertyReceiver(self);
  int32_t v;
  if (!w || !IntegerArgument(value, &v)) return;
  if (max)
    WidgetSetMaxValue(w, v);
  else
    WidgetSetMinValue(w, v);
}

static VelaValue GetMin(VelaInterpreter *in, VelaValue o) { return GetLimit(in, o, false); }
static VelaValue GetMax(VelaInterpreter *in, VelaValue o) { return GetLimit(in, o, true); }
static void SetMin(VelaInterpreter *, VelaValue o, VelaValue v) { SetLimit(o, v, false); }
static void SetMax(VelaInterpreter *, VelaValue o, VelaValue v) { SetLimit(o, v, true); }

/* A TextStyle object owning a private copy, so later changes of the
** widget's style do not reach it. */
static VelaValue GetStyleOf(VelaInterpreter *in, VelaValue self, bool highlight) {
  Widget *w = PropertyReceiver(self);
  if (!w) return in->nil;
  TextStyle *s = highlight ? WidgetGetHighlightStyle(w) : WidgetGetStyle(w);
  if (!s) return in->nil;
  // The copy is taken before the object is made, so the object never shares the widget's record.
  TextStyle *copy = (TextStyle *)PekAlloc(sizeof(TextStyle));
  if (!copy) return in->nil;
  *copy = *s;
  VelaValue out = in->nil;
  // Making the object may raise. When it fails or gives nil, nothing owns the copy, so it is freed
  // here.
  if (VelaTry(in, [&] { out = ScriptMakeTextStyle(in, copy); }) != 0 || out == in->nil) {
    PekFree(copy);
    return in->nil;
  }
  return out;
}

static void SetStyleOf(VelaValue self, VelaValue value, bool highlight) {
  Widget *w = PropertyReceiver(self);
  if (!w) return;
  // Only TextStyle objects with a live record are accepted. This includes a page's style whose
  // page is still loaded.
  TextStyle *s = ScriptIsA(value, scriptClassTextStyle) ? ScriptTextStyleOf(value) : nullptr;
  if (!s) {
    LogPrintf("Expecting a style value\n");
    return;
  }
  // The content is invalidated only when the widget's setter reports success.
  if (highlight ? WidgetSetHighlightStyle(w, s) : WidgetSetStyle(w, s)) WidgetInvalidateContent(w);
}

static VelaValue GetStyle(VelaInterpreter *in, VelaValue o) { return GetStyleOf(in, o, false); }
static VelaValue GetHighlightStyle(VelaInterpreter *in, VelaValue o) { return GetStyleOf(in, o, true); }
static void SetStyle(VelaInterpreter *, VelaValue o, VelaValue v) { SetStyleOf(o, v, false); }
static void SetHighlightStyle(VelaInterpreter *, VelaValue o, VelaValue v) { SetStyleOf(o, v, true); }

static VelaValue GetBgColor(VelaInterpreter *in, VelaValue self) {
  Widget *w = PropertyReceiver(self, false);
  // The color is read as signed, so 0xFFFFFFFF appears as -1.
  return w ? VelaMakeInteger(in, (int32_t)w->bgColor) : in->nil;
}

static void SetBgColor(VelaInterpreter *, VelaValue self, VelaValue value) {
  Widget *w = PropertyReceiver(self);
  if (!w) return;
  if (!VelaIsInteger(value)) {
    LogPrintf("Expecting an integer color value\n");
    return;
  }
  // The integer is cast back, so -1 sets 0xFFFFFFFF.
  WidgetSetBgColor(w, (uint32_t)VelaIntegerValue(value));
}

static VelaValue GetBackground(VelaInterpreter *in, VelaValue self) {
  Widget *w = PropertyReceiver(self, false);
  // nil both for an inactive widget and for one with no background.
  return w && w->background ? VelaMakeCString(in, w->background) : in->nil;
}

/* A String's bytes as a C string (a String may hold no terminator). */
static std::string StringBytes(VelaValue v) {
  // The copy is bounded by the String's length and adds a terminator. A zero byte inside the
  // String still ends the name early for anything that reads it as a C string.
  return std::string((const char *)VelaStringBytes(v), VelaStringLength(v));
}

static void SetBackground(VelaInterpreter *in, VelaValue self, VelaValue value) {
  Widget *w = PropertyReceiver(self);
  if (!w) return;
  // nil clears the background. The temporary string lives only until the end of the call, so the
  // widget gets a pointer that is valid just during WidgetSetBackground.
  if (value == in->nil)
    WidgetSetBackground(w, nullptr);
  else if (VelaIsString(value))
    WidgetSetBackground(w, StringBytes(value).c_str());
  else
    LogPrintf("Expecting a string value or nil\n");
}

static VelaValue GetHighlighted(VelaInterpreter *in, VelaValue self) {
  Widget *w = PropertyReceiver(self);
  if (!w) return in->nil;
  return ScriptBool(in, (w->flags & WIDGET_HIGHLIGHTED) != 0);
}

// Any value other than nil and false highlights the widget, so 0 and "" turn highlighting on.
static void SetHighlighted(VelaInterpreter *in, VelaValue self, VelaValue value) {
  Widget *w = PropertyReceiver(self);
  if (w) WidgetSetHighlighted(w, value != in->nil && value != in->falseValue);
}

static VelaValue GetSource(VelaInterpreter *in, VelaValue self, bool highlight) {
  Widget *w = PropertyReceiver(self);
  const char *name = nullptr;
  // nil when the widget is inactive, reports no source, or reports a null name.
  if (!w || !(highlight ? WidgetGetHighlightSrc(w, &name) : WidgetGetSrc(w, &name)) || !name) return in->nil;
  return VelaMakeCString(in, name);
}

static void SetSource(VelaValue self, VelaValue value, bool highlight) {
  Widget *w = PropertyReceiver(self);
  if (!w) return;
  if (!VelaIsString(value)) {
    LogPrintf("Expecting string value\n");
    return;
  }
  // Copied so the setter receives terminated bytes that do not live in the script heap.
  std::string name = StringBytes(value);
  if (highlight)
    WidgetSetHighlightSrc(w, name.c_str());
  else
    WidgetSetSrc(w, name.c_str());
}

static VelaValue GetSrc(VelaInterpreter *in, VelaValue o) { return GetSource(in, o, false); }
static VelaValue GetHighlightSrc(VelaInterpreter *in, VelaValue o) { return GetSource(in, o, true); }
static void SetSrc(VelaInterpreter *, VelaValue o, VelaValue v) { SetSource(o, v, false); }
static void SetHighlightSrc(VelaInterpreter *, VelaValue o, VelaValue v) { SetSource(o, v, true); }

static const VelaVPMethod widgetProperties[] = {
    {&VelaVPMethodDispatch, "x", GetX, SetX},
    {&VelaVPMethodDispatch, "y", GetY, SetY},
    {&VelaVPMethodDispatch, "width", GetWidth, SetWidth},
    {&VelaVPMethodDispatch, "height", GetHeight, SetHeight},
    {&VelaVPMethodDispatch, "value", GetValue, SetValue},
    {&VelaVPMethodDispatch, "minValue", GetMin, SetMin},
    {&VelaVPMethodDispatch, "maxValue", GetMax, SetMax},
    {&VelaVPMethodDispatch, "style", GetStyle, SetStyle},
    {&VelaVPMethodDispatch, "highlightStyle", GetHighlightStyle, SetHighlightStyle},
    {&VelaVPMethodDispatch, "bgColor", GetBgColor, SetBgColor},
    {&VelaVPMethodDispatch, "background", GetBackground, SetBackground},
    {&VelaVPMethodDispatch, "highlighted", GetHighlighted, SetHighlighted},
    {&VelaVPMethodDispatch, "src", GetSrc, SetSrc},
    {&VelaVPMethodDispatch, "highlightSrc", GetHighlightSrc, SetHighlightSrc},
    {nullptr, nullptr, nullptr, nullptr},
};

// Widget derives from EventTarget, so OnEvent, ObserveEvent, Push and Remove work on widgets
// through ScriptTargetOf.
bool ScriptInitWidgetClass(VelaInterpreter *in) {
  scriptClassWidget =
      VelaEnterCObjectType(in, scriptClassEventTarget, "Widget", widgetMethods, widgetProperties);
  return scriptClassWidget != nullptr;
}

/* ---- Frame ---- */

/* The receiver of a Frame method, or null after the inactive message. */
static Frame *FrameReceiver(VelaValue self) {
  Widget *w = WidgetOfObject(self);
  // A live widget that is not a frame gets the same inactive-frame message.
  if (!w || !WidgetIsFrame(w)) {
    LogPrintf("Operation attempted on inactive frame\n");
    return nullptr;
  }
  return (Frame *)w;
}

static VelaValue FrameLoadPageMethod(VelaInterpreter *in) {
  VelaValue self;
  const char *name = nullptr;
  VelaParseArguments(in, "V=*S", &self, scriptClassFrame, &name);
  // The name is copied before anything else runs, so the load works from bytes outside the script
  // heap.
  std::string copy(name ? name : "");
  Frame *f = FrameReceiver(self);
  if (!f) return in->falseValue;
  return ScriptBool(in, PekLoadPage(f, copy.c_str()));
}

static VelaValue FrameUnloadPageMethod(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, scriptClassFrame);
  // Once the page's records are destroyed, objects made for its widgets resolve to nothing.
  Frame *f = FrameReceiver(self);
  if (!f) return in->falseValue;
  return ScriptBool(in, PekUnloadPage(f));
}

static VelaValue FrameFocusMethod(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, scriptClassFrame);
  Frame *f = FrameReceiver(self);
  if (!f) return in->falseValue;
  Widget *w = FrameGetFocus(f);
  // Makes a new object for the focused widget each time; nil when no widget has focus.
  return w ? ScriptMakeWidget(in, w) : in->nil;
}

static const VelaCMethod frameMethods[] = {
    {&VelaCMethodDispatch, "initialize", NoInstance},
    {&VelaCMethodDispatch, "LoadPage", FrameLoadPageMethod},
    {&VelaCMethodDispatch, "UnloadPage", FrameUnloadPageMethod},
    {&VelaCMethodDispatch, "Focus", FrameFocusMethod},
    {nullptr, nullptr, nullptr},
};
// Frame adds no properties of its own beyond those it inherits from Widget.
static const VelaVPMethod frameProperties[] = {{nullptr, nullptr, nullptr, nullptr}};

bool ScriptInitFrameClass(VelaInterpreter *in) {
  scriptClassFrame = VelaEnterCObjectType(in, scriptClassWidget, "Frame", frameMethods, frameProperties);
  // Registering "frame" makes ScriptMakeWidget give Frame objects for page objects of that type.
  return scriptClassFrame && ScriptRegisterWidgetClass("frame", scriptClassFrame);
}
