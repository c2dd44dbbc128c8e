/*
** The native argument parser.  A native method's arguments lie below argv:
** argv[-1] is `this`, argv[-2] `_next`, argv[-3] the first written argument;
** argc counts them all.  A format has one letter per argument:
**
**   *  skip          c  int8_t       s  int16_t     i, l  int32_t
**   f  float (Float only)            d  double (Float only)
**   S  const char * (String bytes; "S?" also takes nil as null; "#" after
**      it stores the length in an int32_t)
**   V  VelaValue     P  void * (a CObject's pointer word)
**   B  int32_t: 0 for nil, 1 otherwise
**
** "|" makes the letters after it optional (their places keep their preset
** values); "=" after V or P takes a VelaDispatch * that the argument's type
** must be or derive from.  Pointers stored for "S" are valid only until the
** next allocation in the heap.
*/
#include <cstdarg>

#include "vela.h"
#include "velaint.h"

/* The argument's record, or one of its parents, has the given identity. */
static void CheckType(VelaInterpreter *in, VelaValue arg, VelaDispatch *want) {
  for (VelaDispatch *t = VelaTypeOf(arg); t; t = t->parent)
    if (t->identity == want) return;
  VelaTypeError(in, arg);
}

/* A CObject whose class keeps at least one native pointer. */
static bool HasPointerWord(VelaValue a) {
  if (VelaIsSmall(a)) return false;
  VelaDispatch *t = VelaTypeOf(a);
  return t->getProperty == VelaCObjectDispatch.getProperty && t->dataSize >= sizeof(void *);
}

void VelaParseArguments(VelaInterpreter *in, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t left = in->argc;
  VelaValue *arg = in->argv - 1;
  bool optional = false;
  const char *f = format;
  for (; *f; f++) {
    char c = *f;
    if (c == '|') {
      optional = true;
      continue;
    }
    if (--left < 0) break;
    VelaValue a = *arg--;
    switch (c) {
      case 'c':
      case 's':
      case 'i':
      case 'l': {
        if (!VelaIsInteger(a)) {
          va_end(ap);
          VelaTypeError(in, a);
        }
        int32_t v = VelaIntegerValue(a);
        if (c == 'c')
          *va_arg(ap, int8_t *) = (int8_t)(v & 0xFF);
        else if (c == 's')
          *va_arg(ap, int16_t *) = (int16_t)(v & 0xFFFF);
        else
          *va_arg(ap, int32_t *) = v;
        break;
      }
      case 'f':
      case 'd':
        if (!VelaIsFloat(a)) {
          va_end(ap);
          VelaTypeError(in, a);
        }
        if (c == 'f')
          *va_arg(ap, float *) = (float)VelaAsFloat(a)->value;
        else
          *va_arg(ap, double *) = VelaAsFloat(a)->value;
        break;
      case 'S': {
        bool orNil = f[1] == '?';
        if (orNil) f++;
        const char **out = va_arg(ap, const char **);
        bool isNil = orNil && a == in->nil;
        if (isNil) {
          *out = nullptr;
        } else {
          if (!VelaIsString(a)) {
            va_end(ap);
            VelaTypeError(in, a);
          }
          *out = (const char *)VelaStringBytes(a);
        }
        if (f[1] == '#') {
          f++;
          /* A nil let through by "?" has length 0. */
          *va_arg(ap, int32_t *) = isNil ? 0 : (int32_t)VelaStringLength(a);
        }
        break;
      }
      case 'V':
      case 'P': {
        void *out = va_arg(ap, void *);
        if (f[1] == '=') {
          f++;
          VelaDispatch *want = va_arg(ap, VelaDispatch *);
          CheckType(in, a, want);
        }
        if (c == 'P' && !HasPointerWord(a)) {
          va_end(ap);
          VelaTypeError(in, a);
        }
        if (c == 'V')
          *(VelaValue *)out = a;
        else
          *(void **)out = VelaAsCObject(a)->data.pointer;
        break;
      }
      case 'B':
        *va_arg(ap, int32_t *) = a != in->falseValue;
        break;
      case '*':
        break;
      default:
        va_end(ap);
        VelaRaiseInteger(in, VELA_ERR_BAD_PARSE_CODE, (unsigned char)c);
    }
  }
  va_end(ap);
  if (left > 0) VelaTooManyArguments(in);
  if (left < 0 && !optional) VelaTooFewArguments(in);
}
