/*
** Integers (small and boxed) and Floats.  Integer values are 32-bit on
** every build: values in [-2^30, 2^30) are small integers, the rest are
** boxed Integer objects, and both behave the same everywhere.
*/
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vela.h"
#include "velaint.h"

/* ---- Integer ----------------------------------------------------------- */

static size_t IntegerSize(VelaValue) { return VelaObjectBytes(2, 0); }
// The hash is the value's bits read as unsigned: -1 hashes to 0xFFFFFFFF.
static uint32_t IntegerHash(VelaValue v) { return (uint32_t)VelaIntegerValue(v); }
static void IntegerPrint(VelaInterpreter *, VelaValue v, VelaStream *s) {
  VelaStreamPrintf(s, "%ld", (long)VelaIntegerValue(v));
}
static bool IntegerGet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result) {
  return VelaClassGetProperty(in, obj, in->integerType, key, result);
}
static bool IntegerSet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value) {
  return VelaClassSetProperty(in, obj, in->integerType, key, value);
}

// The record gives Integer no way to make instances, and nothing to scan: a boxed Integer holds no
// references.
VELA_STATIC_RECORD(VelaIntegerDispatch, "Integer", &VelaIntegerDispatch, IntegerGet, IntegerSet, VelaNoNewInstance,
                   IntegerPrint, IntegerSize, VelaStandardCopy, VelaNoScan, IntegerHash);

VelaValue VelaMakeInteger(VelaInterpreter *in, int32_t i) {
  // Small means [-2^30, 2^30): 5 comes back as a small value, while 1073741824 (2^30) is boxed as
  // two words, a type and a value. Nothing needs protecting across the allocation, since only a C
  // integer is live.
  if (VelaFitsSmall(i)) return VelaSmall(i);
  VelaInteger *p = (VelaInteger *)VelaAllocate(in, VelaObjectBytes(2, 0));
  p->type = &VelaIntegerDispatch;
  p->value = i;
  return (VelaValue)p;
}

/* ---- Float ------------------------------------------------------------- */

static size_t FloatSize(VelaValue) { return VelaObjectBytes(1, sizeof(double)); }

/* "%g", with ".0" appended when the text has no point. */
static void FloatPrint(VelaInterpreter *, VelaValue v, VelaStream *s) {
  char buf[64];
  snprintf(buf, sizeof buf, "%g", VelaAsFloat(v)->value);
  // Only a missing '.' is tested: "%g" of 1.0 gives "1", printed "1.0"; 2.5 prints "2.5"; 1e20
  // gives "1e+20", printed "1e+20.0".
  if (!strchr(buf, '.')) strcat(buf, ".0");
  VelaStreamPutString(buf, s);
}
static bool FloatGet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result) {
  return VelaClassGetProperty(in, obj, in->floatType, key, result);
}
static bool FloatSet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value) {
  return VelaClassSetProperty(in, obj, in->floatType, key, value);
}

VELA_STATIC_RECORD(VelaFloatDispatch, "Float", &VelaFloatDispatch, FloatGet, FloatSet, VelaNoNewInstance,
                   FloatPrint, FloatSize, VelaStandardCopy, VelaNoScan, VelaNoHash);

VelaValue VelaMakeFloat(VelaInterpreter *in, double d) {
  // Every Float is boxed, including 0.0, so each call allocates.
  VelaFloat *p = (VelaFloat *)VelaAllocate(in, VelaObjectBytes(1, sizeof(double)));
  p->type = &VelaFloatDispatch;
  p->value = d;
  return (VelaValue)p;
}

/* ---- methods ----------------------------------------------------------- */

static VelaValue IntegerToFloat(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaIntegerDispatch);
  // Every int32_t is exact as a double, so the conversion never rounds.
  return VelaMakeFloat(in, (double)VelaIntegerValue(self));
}

static VelaValue IntegerToInteger(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaIntegerDispatch);
  return self;
}

/* A format is accepted when it holds exactly one integer conversion
** (flags, width and precision allowed, an h or l length ignored) among
** ordinary text and "%%".  On success *spec gets the format rebuilt
** without a length modifier and *isSigned tells how to pass the value. */
static bool CheckIntegerFormat(const std::string &f, std::string *spec, bool *isSigned) {
  // Traces: "%05ld" yields spec "%05d" with isSigned true; "%x%%" yields "%x%%" with isSigned
  // false; "%d%d" and plain "abc" fail the final count; "%123d" fails the width test; a trailing
  // lone "%" fails at the conversion check; an embedded NUL fails at once.
  int conversions = 0;
  spec->clear();
  for (size_t i = 0; i < f.size(); i++) {
    char c = f[i];
    if (c == 0) return false;
    if (c != '%') {
      spec->push_back(c);
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      spec->append("%%");
      i++;
      continue;
    }
    std::string conv = "%";
    i++;
    while (i < f.size() && strchr("-+ #0", f[i])) conv.push_back(f[i++]);
    /* A width or precision of three digits is over the 99-character limit
    ** anyway; refusing it here keeps printf from padding out gigabytes. */
    size_t digits = i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') conv.push_back(f[i++]);
    // i - digits is how many digits were read, so a width of up to two digits passes.
    if (i - digits > 2) return false;
    if (i < f.size() && f[i] == '.') {
      conv.push_back(f[i++]);
      digits = i;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') conv.push_back(f[i++]);
      if (i - digits > 2) return false;
    }
    // The length letter is skipped and left out of spec, because the value is always passed as int
    // or unsigned, to match the conversion rebuilt without it.
    if (i < f.size() && (f[i] == 'l' || f[i] == 'h')) i++;
    if (i >= f.size() || !strchr("diouxXc", f[i])) return false;
    conv.push_back(f[i]);
    *isSigned = strchr("dic", f[i]) != nullptr;
    spec->append(conv);
    conversions++;
  }
  return conversions == 1;
}

static VelaValue IntegerToString(VelaInterpreter *in) {
  VelaValue self;
  const char *fmt = nullptr;
  int32_t fmtLength = 0;
  VelaParseArguments(in, "V=*|S#", &self, &VelaIntegerDispatch, &fmt, &fmtLength);
  int32_t value = VelaIntegerValue(self);
  char buf[128];
  int n;
  if (!fmt) {
    n = snprintf(buf, sizeof buf, "%d", (int)value);
  } else {
    std::string spec;
    bool isSigned = true;
    // The format is argument 1 and sits at argv[-3], with self at argv[-2]. It is kept for the
    // type error raised on a bad format.
    VelaValue fmtValue = in->argv[-3];
    if (!CheckIntegerFormat(std::string(fmt, (size_t)fmtLength), &spec, &isSigned)) VelaTypeError(in, fmtValue);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // snprintf returns the length the full text would have. Any result over 99 raises below, so a
    // returned string never exceeds 99 characters and never reaches the 128-byte buffer's limit.
    n = isSigned ? snprintf(buf, sizeof buf, spec.c_str(), (int)value)
                 : snprintf(buf, sizeof buf, spec.c_str(), (unsigned)value);
#pragma GCC diagnostic pop
    if (n < 0 || n > 99) VelaTypeError(in, fmtValue);
  }
  return VelaMakeString(in, buf, (size_t)n);
}

static VelaValue FloatToFloat(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaFloatDispatch);
  return self;
}

/* Truncation toward zero, saturating outside the 32-bit range; NaN is 0. */
static VelaValue FloatToInteger(VelaInterpreter *in) {
  VelaValue self;
  // Examples: -3.7 becomes -3, 1e10 becomes INT32_MAX, and -1e10 becomes INT32_MIN. Only values
  // strictly inside the int32_t range reach the cast, where the conversion is defined.
  VelaParseArguments(in, "V=*", &self, &VelaFloatDispatch);
  double d = VelaAsFloat(self)->value;
  int32_t i;
  if (std::isnan(d))
    i = 0;
  else if (d >= 2147483647.0)
    i = INT32_MAX;
  else if (d <= -2147483648.0)
    i = INT32_MIN;
  else
    i = (int32_t)d;
  // A saturated result such as INT32_MAX lies outside the small range and comes back boxed.
  return VelaMakeInteger(in, i);
}

static const VelaCMethod integerMethods[] = {
    {&VelaCMethodDispatch, "toFloat", IntegerToFloat},
    {&VelaCMethodDispatch, "toInteger", IntegerToInteger},
    {&VelaCMethodDispatch, "toString", IntegerToString},
    {nullptr, nullptr, nullptr},
};
static const VelaCMethod floatMethods[] = {
    {&VelaCMethodDispatch, "toFloat", FloatToFloat},
    {&VelaCMethodDispatch, "toInteger", FloatToInteger},
    {nullptr, nullptr, nullptr},
};
// A table with only its null terminator, so no properties are entered.
static const VelaVPMethod noProperties[] = {{nullptr, nullptr, nullptr, nullptr}};

void VelaInitIntegerType(VelaInterpreter *in) {
  // Uses the global scope's binding, and must follow VelaInitTypeType as SetUp orders it.
  // IntegerGet and IntegerSet read in->integerType, so property access on Integers depends on this
  // call.
  in->integerType = VelaEnterTypeObject(&in->global, "Integer", &VelaIntegerDispatch);
  VelaEnterMethods(in, in->integerType, integerMethods);
  VelaEnterProperties(in, in->integerType, noProperties);
}

void VelaInitFloatType(VelaInterpreter *in) {
  in->floatType = VelaEnterTypeObject(&in->global, "Float", &VelaFloatDispatch);
  VelaEnterMethods(in, in->floatType, floatMethods);
  VelaEnterProperties(in, in->floatType, noProperties);
}
