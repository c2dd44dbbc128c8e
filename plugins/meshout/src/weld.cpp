/*
** Vertex lists with exact matching or threshold welding, and the index
** that makes both independent of the list's length.
*/
#include "weld.h"

#include <algorithm>
#include <cmath>

namespace weld {
namespace {

/* Mixes three 32-bit words into a table position. */
inline uint32_t weldHashPoint(const ZqdPoint &p) {
  uint32_t h = (uint32_t)p.x * 0x9E3779B1u;
  h ^= (uint32_t)p.y * 0x85EBCA77u + (h << 6) + (h >> 2);
  h ^= (uint32_t)p.z * 0xC2B2AE3Du + (h << 6) + (h >> 2);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

inline bool weldSame(const ZqdPoint &a, const ZqdPoint &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

/* Floor division for cell coordinates; c > 0. */
inline int64_t weldFloorDiv(int64_t v, int64_t c) {
  int64_t q = v / c;
  return (v % c != 0 && v < 0) ? q - 1 : q;
}

/* Cells wider than this hold every 32-bit coordinate in two cells per
** axis, which is all a huge threshold needs. */
constexpr int64_t kWeldWidestCell = (int64_t)1 << 34;

/* The grid's cell width for threshold t.  A pair that passes weldTest has
** every per-axis distance d (in scene units) with d <= t*t (the sum test:
** d is one of the non-negative summands) and d*d <= t*t within one
** rounding (the square test), so d <= min(t*t, |t|) up to a relative
** 1e-15; the width adds a generous margin to that.  A NaN threshold welds
** nothing; any width is right then. */
int64_t weldCellSize(float threshold) {
  double tt = (double)threshold * (double)threshold;
  if (std::isnan(tt)) return 1;
  double reach = std::min(tt, std::sqrt(tt)) * 65536.0 * (1.0 + 1e-9);
  if (!(reach < (double)kWeldWidestCell)) return kWeldWidestCell;
  return (int64_t)reach + 2;
}

}  // namespace
}  // namespace weld

bool weldTest(const ZqdPoint &a, const ZqdPoint &b, float threshold) {
  double dx = std::fabs((double)((int64_t)a.x - b.x) / 65536.0);
  double dy = std::fabs((double)((int64_t)a.y - b.y) / 65536.0);
  double dz = std::fabs((double)((int64_t)a.z - b.z) / 65536.0);
  double tt = (double)threshold * (double)threshold;
  if (dx + dy + dz > tt) return false;
  return dx * dx + dy * dy + dz * dz <= tt;
}

int32_t weldAddLinear(std::vector<ZqdPoint> *list, const ZqdPoint &q, bool weld, float threshold) {
  std::vector<ZqdPoint> &l = *list;
  for (size_t i = 0; i < l.size(); i++) {
    if (!weld) {
      if (weld::weldSame(l[i], q)) return (int32_t)i;
    } else if (weldTest(q, l[i], threshold)) {
      l[i] = weldMidpoint(l[i], q);
      return (int32_t)i;
    }
  }
  l.push_back(q);
  return (int32_t)(l.size() - 1);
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

size_t VertexWelder::CellHash::operator()(const CellKey &k) const {
  uint64_t h = (uint64_t)k.x * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t)k.y * 0xC2B2AE3D27D4EB4Full + (h >> 29);
  h ^= (uint64_t)k.z * 0x165667B19E3779F9ull + (h >> 31);
  return (size_t)(h ^ (h >> 32));
}

void VertexWelder::reset(bool weld, float threshold) {
  weld_ = weld;
  threshold_ = threshold;
  table_.assign(64, -1);
  used_ = 0;
  cells_.clear();
  cell_ = weld ? weld::weldCellSize(threshold) : 0;
}

int32_t VertexWelder::add(std::vector<ZqdPoint> *list, const ZqdPoint &q) {
  return weld_ ? addWelded(list, q) : addExact(list, q);
}

void VertexWelder::growTable(const std::vector<ZqdPoint> &list) {
  std::vector<int32_t> old;
  old.swap(table_);
  table_.assign(old.size() * 2, -1);
  size_t mask = table_.size() - 1;
  for (int32_t idx : old) {
    if (idx < 0) continue;
    size_t at = weld::weldHashPoint(list[(size_t)idx]) & mask;
    while (table_[at] >= 0) at = (at + 1) & mask;
    table_[at] = idx;
  }
}

/* Without welding entries never move and never repeat, so the first equal
** entry is the only one, and the hash finds it. */
int32_t VertexWelder::addExact(std::vector<ZqdPoint> *list, const ZqdPoint &q) {
  std::vector<ZqdPoint> &l = *list;
  size_t mask = table_.size() - 1;
  size_t at = weld::weldHashPoint(q) & mask;
  for (; table_[at] >= 0; at = (at + 1) & mask)
    if (weld::weldSame(l[(size_t)table_[at]], q)) return table_[at];
  l.push_back(q);
  int32_t idx = (int32_t)(l.size() - 1);
  table_[at] = idx;
  if (++used_ * 2 > table_.size()) growTable(l);
  return idx;
}

VertexWelder::CellKey VertexWelder::cellOf(const ZqdPoint &p) const {
  return CellKey{weld::weldFloorDiv(p.x, cell_), weld::weldFloorDiv(p.y, cell_), weld::weldFloorDiv(p.z, cell_)};
}

void VertexWelder::cellInsert(const CellKey &k, int32_t index) { cells_[k].push_back(index); }

void VertexWelder::cellRemove(const CellKey &k, int32_t index) {
  auto it = cells_.find(k);
  if (it == cells_.end()) return;
  std::vector<int32_t> &v = it->second;
  auto pos = std::find(v.begin(), v.end(), index);
  if (pos != v.end()) {
    *pos = v.back();
    v.pop_back();
  }
  if (v.empty()) cells_.erase(it);
}

/* The linear scan takes the lowest index that passes; every entry that can
** pass lies in the 27 cells around q's cell, so the lowest passing index
** among them is the same entry. */
int32_t VertexWelder::addWelded(std::vector<ZqdPoint> *list, const ZqdPoint &q) {
  std::vector<ZqdPoint> &l = *list;
  CellKey c = cellOf(q);
  int32_t best = -1;
  for (int64_t dx = -1; dx <= 1; dx++)
    for (int64_t dy = -1; dy <= 1; dy++)
      for (int64_t dz = -1; dz <= 1; dz++) {
        auto it = cells_.find(CellKey{c.x + dx, c.y + dy, c.z + dz});
        if (it == cells_.end()) continue;
        for (int32_t idx : it->second)
          if ((best < 0 || idx < best) && weldTest(q, l[(size_t)idx], threshold_)) best = idx;
      }
  if (best >= 0) {
    ZqdPoint &e = l[(size_t)best];
    CellKey from = cellOf(e);
    e = weldMidpoint(e, q);
    CellKey to = cellOf(e);
    if (!(from == to)) {
      cellRemove(from, best);
      cellInsert(to, best);
    }
    return best;
  }
  l.push_back(q);
  int32_t idx = (int32_t)(l.size() - 1);
  cellInsert(c, idx);
  return idx;
}
