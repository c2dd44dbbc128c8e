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
*/
#ifndef MESHOUT_WELD_H
#define MESHOUT_WELD_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "zqd/zqdwriter.h"

/* True when a and b (16.16) weld at threshold t (scene units): the sum of
** the per-axis distances must not exceed t x t, and the squared distance
** must not exceed t x t either.  (The first test compares the sum with t
** squared, not with t; stored exports depend on it.)  Computed in double,
** where the differences of 16.16 values are exact. */
bool weldTest(const ZqdPoint &a, const ZqdPoint &b, float threshold);

/* The entry of *list the point maps to, by the plain scan. */
int32_t weldAddLinear(std::vector<ZqdPoint> *list, const ZqdPoint &q, bool weld, float threshold);

/* The midpoint an entry moves to when q welds with it. */
inline ZqdPoint weldMidpoint(const ZqdPoint &e, const ZqdPoint &q) {
  return ZqdPoint{(e.x >> 1) + (q.x >> 1), (e.y >> 1) + (q.y >> 1), (e.z >> 1) + (q.z >> 1)};
}

/* Index over one list.  The list must change only through add() while
** the welder is bound to it. */
class VertexWelder {
 public:
  VertexWelder() = default;
  VertexWelder(bool weld, float threshold) { reset(weld, threshold); }

  /* Forgets the index (for a new, empty list) and sets the mode. */
  void reset(bool weld, float threshold);

  /* Same result and same change of *list as weldAddLinear. */
  int32_t add(std::vector<ZqdPoint> *list, const ZqdPoint &q);

  /* The cell width in 16.16 units of the weld grid (0 without welding). */
  int64_t cellSize() const { return cell_; }

 private:
  struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey &o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct CellHash {
    size_t operator()(const CellKey &k) const;
  };

  int32_t addExact(std::vector<ZqdPoint> *list, const ZqdPoint &q);
  int32_t addWelded(std::vector<ZqdPoint> *list, const ZqdPoint &q);
  void growTable(const std::vector<ZqdPoint> &list);
  CellKey cellOf(const ZqdPoint &p) const;
  void cellInsert(const CellKey &k, int32_t index);
  void cellRemove(const CellKey &k, int32_t index);

  bool weld_ = false;
  float threshold_ = 0.0f;
  /* Exact mode: open addressing over list indices, -1 for a free slot;
  ** the size is a power of two, at most half full. */
  std::vector<int32_t> table_;
  size_t used_ = 0;
  /* Weld mode: list indices by grid cell. */
  int64_t cell_ = 0;
  std::unordered_map<CellKey, std::vector<int32_t>, CellHash> cells_;
};

/* A component in scene units (or a normal component) as 16.16, truncated
** toward zero.  Values the 32-bit field cannot hold saturate to its ends
** and NaN becomes 0; both set *clamped (when given). */
int32_t weldToFixed(double units, bool *clamped);

#endif
