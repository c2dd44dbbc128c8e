/*
** The vertex and face-normal lists of an exported object.
**
** A point entered into a list either reuses an entry or is appended.
** Without welding an entry is reused when it equals the point in all three
** components; with welding the first entry (lowest index) that passes
** weldTest is reused and moves to the midpoint of its old value and the
** point, so that later points compare with the moved value.
**
** The plain definition is a scan of the list from its start for every
** point (weldAddLinear).  VertexWelder gives exactly the same lists and
** indices with an index beside the list: a hash of the points for exact
** matches, and for welding a uniform grid whose cells are at least as wide
** as the largest per-axis distance weldTest can accept, so every entry
** that can weld with a point lies in the 27 cells around it.
**
** Lists are arrays of points with int32_t fields x, y, z (16.16) and a
** count; the caller gives room for one more entry on every call.
*/
#ifndef MESHOUT_WELD_H
#define MESHOUT_WELD_H

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace meshout {

/* True when a and b (16.16) weld at threshold t (scene units): the sum of
** the per-axis distances must not exceed t x t, and the squared distance
** must not exceed t x t either.  (The first test compares the sum with t
** squared, not with t; stored exports depend on it.)  Computed in double,
** where the differences of 16.16 values are exact. */
bool weldTestXyz(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz, float threshold);

template <class P>
bool weldTest(const P &a, const P &b, float threshold) {
  return weldTestXyz(a.x, a.y, a.z, b.x, b.y, b.z, threshold);
}

template <class P>
bool weldSame(const P &a, const P &b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

/* The midpoint an entry moves to when q welds with it. */
template <class P>
void weldMoveToMidpoint(P *e, const P &q) {
  e->x = (e->x >> 1) + (q.x >> 1);
  e->y = (e->y >> 1) + (q.y >> 1);
  e->z = (e->z >> 1) + (q.z >> 1);
}

/* The entry of list[0 .. *count - 1] the point maps to, by the plain
** scan; a new entry goes to list[*count]. */
template <class P>
int32_t weldAddLinear(P *list, int32_t *count, const P &q, bool weld, float threshold) {
  for (int32_t i = 0; i < *count; i++) {
    if (!weld) {
      if (weldSame(list[i], q)) return i;
    } else if (weldTest(q, list[i], threshold)) {
      weldMoveToMidpoint(&list[i], q);
      return i;
    }
  }
  list[*count] = q;
  return (*count)++;
}

/* Helpers of VertexWelder. */
uint32_t weldHashXyz(int32_t x, int32_t y, int32_t z);
/* Cell width of the weld grid for a threshold, in 16.16 units. */
int64_t weldCellSize(float threshold);

struct WeldCell {
  int64_t x, y, z;
  bool operator==(const WeldCell &o) const { return x == o.x && y == o.y && z == o.z; }
};
struct WeldCellHash {
  size_t operator()(const WeldCell &k) const;
};

/* Index over one list of points of type P.  The list must change only
** through add() while the welder is bound to it. */
template <class P>
class VertexWelder {
 public:
  VertexWelder() { reset(false, 0.0f); }
  VertexWelder(bool weld, float threshold) { reset(weld, threshold); }

  /* Forgets the index (for a new, empty list) and sets the mode. */
  void reset(bool weld, float threshold) {
    weld_ = weld;
    threshold_ = threshold;
    table_.assign(64, -1);
    used_ = 0;
    cells_.clear();
    cell_ = weld ? weldCellSize(threshold) : 0;
  }

  /* Same result and same change of the list as weldAddLinear. */
  int32_t add(P *list, int32_t *count, const P &q) { return weld_ ? addWelded(list, count, q) : addExact(list, count, q); }

  /* The cell width in 16.16 units of the weld grid (0 without welding). */
  int64_t cellSize() const { return cell_; }

 private:
  /* Without welding entries never move and never repeat, so the first
  ** equal entry is the only one, and the hash finds it. */
  int32_t addExact(P *list, int32_t *count, const P &q) {
    size_t mask = table_.size() - 1;
    size_t at = weldHashXyz(q.x, q.y, q.z) & mask;
    for (; table_[at] >= 0; at = (at + 1) & mask)
      if (weldSame(list[table_[at]], q)) return table_[at];
    list[*count] = q;
    int32_t idx = (*count)++;
    table_[at] = idx;
    if (++used_ * 2 > table_.size()) grow(list);
    return idx;
  }

  void grow(const P *list) {
    std::vector<int32_t> old;
    old.swap(table_);
    table_.assign(old.size() * 2, -1);
    size_t mask = table_.size() - 1;
    for (int32_t idx : old) {
      if (idx < 0) continue;
      size_t at = weldHashXyz(list[idx].x, list[idx].y, list[idx].z) & mask;
      while (table_[at] >= 0) at = (at + 1) & mask;
      table_[at] = idx;
    }
  }

  static int64_t floorDiv(int64_t v, int64_t c) {
    int64_t q = v / c;
    return (v % c != 0 && v < 0) ? q - 1 : q;
  }
  WeldCell cellOf(const P &p) const { return WeldCell{floorDiv(p.x, cell_), floorDiv(p.y, cell_), floorDiv(p.z, cell_)}; }

  void cellRemove(const WeldCell &k, int32_t index) {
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

  /* The linear scan takes the lowest index that passes; every entry that
  ** can pass lies in the 27 cells around q's cell, so the lowest passing
  ** index among them is the same entry. */
  int32_t addWelded(P *list, int32_t *count, const P &q) {
    WeldCell c = cellOf(q);
    int32_t best = -1;
    for (int64_t dx = -1; dx <= 1; dx++)
      for (int64_t dy = -1; dy <= 1; dy++)
        for (int64_t dz = -1; dz <= 1; dz++) {
          auto it = cells_.find(WeldCell{c.x + dx, c.y + dy, c.z + dz});
          if (it == cells_.end()) continue;
          for (int32_t idx : it->second)
            if ((best < 0 || idx < best) && weldTest(q, list[idx], threshold_)) best = idx;
        }
    if (best >= 0) {
      P &e = list[best];
      WeldCell from = cellOf(e);
      weldMoveToMidpoint(&e, q);
      WeldCell to = cellOf(e);
      if (!(from == to)) {
        cellRemove(from, best);
        cells_[to].push_back(best);
      }
      return best;
    }
    list[*count] = q;
    int32_t idx = (*count)++;
    cells_[c].push_back(idx);
    return idx;
  }

  bool weld_ = false;
  float threshold_ = 0.0f;
  /* Exact mode: open addressing over list indices, -1 for a free slot;
  ** the size is a power of two, at most half full. */
  std::vector<int32_t> table_;
  size_t used_ = 0;
  /* Weld mode: list indices by grid cell. */
  int64_t cell_ = 0;
  std::unordered_map<WeldCell, std::vector<int32_t>, WeldCellHash> cells_;
};

/* A component in scene units (or a normal component, or a texture
** coordinate) as 16.16, truncated toward zero.  Values the 32-bit field
** cannot hold saturate to its ends and NaN becomes 0; both set *clamped
** (when given). */
int32_t weldToFixed(double units, bool *clamped);

}  // namespace meshout

#endif
