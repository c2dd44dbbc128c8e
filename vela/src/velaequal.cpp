/*
** Equality of values and the byte order of Strings.  Equality never raises:
** property tables and SWITCH rely on it for any pair of values.
*/
#include "vela.h"
#include "velaint.h"

static bool AsDouble(VelaValue v, double *d) {
  if (VelaIsInteger(v)) {
    *d = VelaIntegerValue(v);
    return true;
  }
  if (VelaIsFloat(v)) {
    *d = VelaAsFloat(v)->value;
    return true;
  }
  return false;
}

/* Neither number is less than the other (so NaN equals everything, as the
** comparisons are written). */
static bool SameNumber(double a, double b) { return !(a < b) && !(b < a); }

bool VelaValuesEqual(VelaValue a, VelaValue b) {
  if (a == b) return true;
  if (a == 0 || b == 0) return false;
  double x, y;
  if (VelaIsInteger(a)) {
    if (VelaIsInteger(b)) return VelaIntegerValue(a) == VelaIntegerValue(b);
    if (VelaIsFloat(b)) return AsDouble(a, &x) && AsDouble(b, &y) && SameNumber(x, y);
    return false;
  }
  if (VelaIsFloat(a)) {
    if (!AsDouble(b, &y)) return false;
    return SameNumber(VelaAsFloat(a)->value, y);
  }
  if (VelaIsString(a)) return VelaIsString(b) && VelaCompareStrings(a, b) == 0;
  return false;
}

int VelaCompareStrings(VelaValue a, VelaValue b) {
  const uint8_t *p = VelaStringBytes(a), *q = VelaStringBytes(b);
  uint32_t n = VelaStringLength(a), m = VelaStringLength(b);
  uint32_t i = 0;
  while (i < n && i < m && p[i] == q[i]) i++;
  if (i == n) return i == m ? 0 : -1;
  if (i == m) return 1;
  return p[i] < q[i] ? -1 : 1;
}
