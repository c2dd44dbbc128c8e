/*
** Widget values between scripts and widgets.  A string PekValue made from
** a script String points into the collected heap: it is valid only until
** the next allocation, so widgets copy what they keep at once.
*/
#include "pageruntime/scripthost.h"
#include "pageruntime/widget.h"
#include "winhost/log.h"

bool VelaToPekValue(VelaInterpreter *in, VelaValue v, PekValue *out) {
  if (v == in->nil || v == in->falseValue) {
    out->kind = PEK_VALUE_NONE;
    out->data = 0;
    out->length = 0;
    return true;
  }
  if (VelaIsInteger(v)) {
    PekValueSetInteger(out, VelaIntegerValue(v));
    return true;
  }
  if (VelaIsString(v)) {
    PekValueSetString(out, (const char *)VelaStringBytes(v), VelaStringLength(v));
    return true;
  }
  LogPrintf("VelaToPekValue - unknown type\n");
  return false;
}

bool PekToVelaValue(VelaInterpreter *in, const PekValue *v, VelaValue *out) {
  switch (v->kind) {
    case PEK_VALUE_NONE:
      *out = in->nil;
      return true;
    case PEK_VALUE_STRING:
      *out = VelaMakeString(in, PekValueString(v), v->length);
      return true;
    case PEK_VALUE_INTEGER:
      *out = VelaMakeInteger(in, PekValueInteger(v));
      return true;
    default:
      LogPrintf("PekToVelaValue - unknown type %d\n", (int)v->kind);
      return false;
  }
}
