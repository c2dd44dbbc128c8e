/*
** The script classes as the script host needs them: the classes are
** entered in their order and frames, widgets and text styles get script
** objects that stand for them.  These objects carry only their record's
** address; the classes' methods and properties come with the script
** bindings.
*/
#include "pageruntime/frame.h"
#include "pageruntime/scripthost.h"

static VelaDispatch *classFrame = nullptr, *classWidget = nullptr, *classTextStyle = nullptr;

bool ScriptRegisterClasses(VelaInterpreter *in) {
  VelaDispatch *target = VelaEnterCObjectType(in, nullptr, "EventTarget", nullptr, nullptr);
  VelaDispatch *event = VelaEnterCObjectType(in, nullptr, "Event", nullptr, nullptr);
  classWidget = VelaEnterCObjectType(in, target, "Widget", nullptr, nullptr);
  classFrame = VelaEnterCObjectType(in, classWidget, "Frame", nullptr, nullptr);
  classTextStyle = VelaEnterCObjectType(in, nullptr, "TextStyle", nullptr, nullptr);
  VelaDispatch *timer = VelaEnterCObjectType(in, nullptr, "Timer", nullptr, nullptr);
  VelaDispatch *strings = VelaEnterCObjectType(in, nullptr, "StringTable", nullptr, nullptr);
  return target && event && classWidget && classFrame && classTextStyle && timer && strings;
}

VelaValue ScriptMakeFrame(VelaInterpreter *in, Frame *frame) { return VelaMakeCObject(in, classFrame, frame); }

VelaValue ScriptMakeWidget(VelaInterpreter *in, Widget *widget) {
  return VelaMakeCObject(in, WidgetIsFrame(widget) ? classFrame : classWidget, widget);
}

VelaValue ScriptMakeTextStyle(VelaInterpreter *in, TextStyle *style) {
  return VelaMakeCObject(in, classTextStyle, style);
}

void ScriptRelocateHandlers(VelaInterpreter *) {}
void ScriptRelocateTimers(VelaInterpreter *) {}
