/*
** The weld test, the 16.16 conversion and the numbers behind the index of
** VertexWelder (weld.h).
*/
#include "weld.h"

#include <cmath>

namespace meshout {

namespace weld {
namespace {

/* Cells wider than this hold every 32-bit coordinate in two cells per
** axis, which is all a huge threshold needs. */
constexpr int64_t kWeldWidestCell = (int64_t)1 << 34;

}  // namespace
}  // namespace weld

bool weldTestXyz(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, float threshold) {
  double dx = std::fabs((double)((int64_t)ax - bx) / 65536.0);
  double dy = std::fabs((double)((int64_t)ay - by) / 65536.0);
  double dz = std::fabs((double)((int64_t)az - bz) / 65536.0);
  double tt = (double)threshold * (double)threshold;
  if (dx + dy + dz > tt) return false;
  return dx * dx + dy * dy + dz * dz <= tt;
}

uint32_t weldHashXyz(int32_t x, int32_t y, int32_t z) {
  /* Grid coordinates in 16.16 often have 16 low zero bits: every input
  ** bit must reach the low bits the table uses. */
  uint64_t k = (uint64_t)(uint32_t)x * 0x9E3779B97F4A7C15ull;
  k ^= (uint64_t)(uint32_t)y * 0xC2B2AE3D27D4EB4Full;
  k ^= (uint64_t)(uint32_t)z * 0x165667B19E3779F9ull;
  k ^= k >> 32;
  k *= 0xD6E8FEB86659FD93ull;
  k ^= k >> 32;
  return (uint32_t)k;
}

/* A pair that passes weldTest has every per-axis distance d (in scene
** units) with d <= t*t (the sum test: d is one of the non-negative
** summands, and rounding a sum of non-negative terms never makes it
** smaller than one of them) and d*d <= t*t within one rounding (the
** square test), so d <= min(t*t, |t|) up to a relative 1e-15; the width
** adds a generous margin to that.  A NaN threshold welds nothing; any
** width is right then. */
int64_t weldCellSize(float threshold) {
  double tt = (double)threshold * (double)threshold;
  if (std::isnan(tt)) return 1;
  double reach = std::min(tt, std::sqrt(tt)) * 65536.0 * (1.0 + 1e-9);
  if (!(reach < (double)weld::kWeldWidestCell)) return weld::kWeldWidestCell;
  return (int64_t)reach + 2;
}

size_t WeldCellHash::operator()(const WeldCell &k) const {
  uint64_t h = (uint64_t)k.x * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t)k.y * 0xC2B2AE3D27D4EB4Full + (h >> 29);
  h ^= (uint64_t)k.z * 0x165667B19E3779F9ull + (h >> 31);
  return (size_t)(h ^ (h >> 32));
}

int32_t weldToFixed(double units, bool *clamped) {
  double v = units * 65536.0;
  if (std::isnan(v)) {
    if (clamped) *clamped = true;
    return 0;
  }
  /* Truncation keeps every value above -2^31 - 1 and below 2^31. */
  if (v >= 2147483648.0) {
    if (clamped) *clamped = true;
    return INT32_MAX;
  }
  if (v <= -2147483649.0) {
    if (clamped) *clamped = true;
    return INT32_MIN;
  }
  return (int32_t)v;
}

}  // namespace meshout
