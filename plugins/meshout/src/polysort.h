/*
** Polygon sorting and quadrangle merging of an exported object.
**
** Sorting puts the polygons without the textured flag first, then the
** textured ones grouped by material index 0, 1, 2 ..., each group in its
** present order (a stable counting sort).
**
** Merging pairs triangles greedily in array order: triangle i takes the
** first later triangle j that passes polyTryMerge, and a triangle that
** became a quadrangle or was merged away is no partner again.  The plain
** form compares every pair (polyMergePairwise).  polyMergeQuads gives the
** same result from an index of the triangles by their edges: with three
** distinct corners on both sides, two shared corners are a shared edge,
** so the partners of i are among the triangles on its three edges; the
** rare triangle with a repeated corner is tried by every triangle before
** it, and tries every triangle after it, as the pairwise scan would.
**
** The functions are templates over the polygon record, which has the
** fields flags, vertexCount, vertices[4], faceNormal, colours[4][4],
** u[4], v[4], material, alpha and friction.  Face normals are points
** with int32_t fields x, y, z (16.16); a polygon whose normal index lies
** outside the list merges with nothing.
*/
#ifndef MESHOUT_POLYSORT_H
#define MESHOUT_POLYSORT_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "zqd/zqdwriter.h"

namespace meshout {

/* Smallest dot product of two unit face normals that may still merge:
** cos 20 degrees, as the exporter has always computed it. */
double polyMergeMinDot();

enum PolySortStatus { POLYSORT_OK = 0, POLYSORT_UNDERRUN };

/* Reorders polys (removed ones included).  A textured polygon whose
** material index lies outside 0 to materialCount - 1 has no group: the
** result then holds fewer records than the input, which is reported as
** an underrun and leaves *polys unchanged. */
template <class Poly>
PolySortStatus polySort(std::vector<Poly> *polys, int32_t materialCount) {
  const std::vector<Poly> &in = *polys;
  size_t groups = materialCount > 0 ? (size_t)materialCount : 0;
  std::vector<size_t> start(groups + 2, 0);
  /* Group 0 is untextured, group m + 1 material m. */
  auto groupOf = [groups](const Poly &p) -> size_t {
    if (!(p.flags & ZQD_SHADE_TEXTURED)) return 0;
    if (p.material < 0 || (size_t)p.material >= groups) return SIZE_MAX;
    return (size_t)p.material + 1;
  };
  size_t placed = 0;
  for (const Poly &p : in) {
    size_t g = groupOf(p);
    if (g == SIZE_MAX) continue;
    start[g + 1]++;
    placed++;
  }
  if (placed < in.size()) return POLYSORT_UNDERRUN;
  for (size_t g = 1; g < start.size(); g++) start[g] += start[g - 1];
  std::vector<Poly> out(in.size());
  for (const Poly &p : in) out[start[groupOf(p)]++] = p;
  polys->swap(out);
  return POLYSORT_OK;
}

namespace polysort_detail {

template <class Poly>
bool polyCornerMatch(const Poly &a, int ca, const Poly &b, int cb) {
  bool colours = std::memcmp(a.colours[ca], b.colours[cb], 4) == 0;
  if (!(a.flags & ZQD_SHADE_TEXTURED)) return colours;
  if (a.material != b.material || a.u[ca] != b.u[cb] || a.v[ca] != b.v[cb]) return false;
  return !(a.flags & ZQD_SHADE_COLOURED) || colours;
}

template <class N>
bool polyNormalsClose(const N *normals, size_t count, int32_t ia, int32_t ib) {
  if (ia < 0 || ib < 0 || (size_t)ia >= count || (size_t)ib >= count) return false;
  const N &a = normals[ia], &b = normals[ib];
  double dot = (a.x / 65536.0) * (b.x / 65536.0) + (a.y / 65536.0) * (b.y / 65536.0) +
               (a.z / 65536.0) * (b.z / 65536.0);
  return dot >= polyMergeMinDot();
}

inline bool polyRepeatsCorner(const int32_t v[4]) { return v[0] == v[1] || v[1] == v[2] || v[0] == v[2]; }

}  // namespace polysort_detail

/* Merges triangle b into triangle a when they may form a quadrangle: equal
** shading flags, normals within 20 degrees, equal friction, exactly two
** shared corners whose attributes agree.  a becomes a four-vertex strip
** and b is marked removed.  Returns 1 when merged. */
template <class Poly, class N>
int polyTryMerge(Poly *a, Poly *b, const N *normals, size_t normalCount) {
  using namespace polysort_detail;
  if (a->flags != b->flags) return 0;
  if (!polyNormalsClose(normals, normalCount, a->faceNormal, b->faceNormal)) return 0;
  if (a->friction != b->friction) return 0;
  bool sharedA[3] = {false, false, false}, sharedB[3] = {false, false, false};
  int shared = 0, match = 0;
  for (int ca = 0; ca < 3; ca++)
    for (int cb = 0; cb < 3; cb++)
      if (a->vertices[ca] == b->vertices[cb]) {
        sharedA[ca] = sharedB[cb] = true;
        shared++;
        if (polyCornerMatch(*a, ca, *b, cb)) match++;
      }
  if (shared != 2 || match != 2) return 0;
  int ua = !sharedA[0] ? 0 : sharedA[1] ? 2 : 1;
  int ub = !sharedB[0] ? 0 : sharedB[1] ? 2 : 1;
  /* New corner k takes old corner from[k] of a; -1 stands for b's corner
  ** ub.  Corners (0, 1, 2) and (1, 2, 3) are the two triangles. */
  static const int kStrip[3][4] = {{0, 1, 2, -1}, {-1, 0, 2, 1}, {-1, 1, 0, 2}};
  const int *from = kStrip[ua];
  Poly old = *a;
  bool colours = (old.flags & ZQD_SHADE_COLOURED) || old.alpha != 0;
  bool uvs = (old.flags & ZQD_SHADE_TEXTURED) != 0;
  for (int k = 0; k < 4; k++) {
    const Poly &src = from[k] < 0 ? *b : old;
    int c = from[k] < 0 ? ub : from[k];
    a->vertices[k] = src.vertices[c];
    if (colours) std::memcpy(a->colours[k], src.colours[c], 4);
    if (uvs) {
      a->u[k] = src.u[c];
      a->v[k] = src.v[c];
    }
  }
  a->vertexCount = 4;
  b->vertexCount = 1;
  return 1;
}

/* The plain greedy pairing over every pair of triangles. */
template <class Poly, class N>
void polyMergePairwise(std::vector<Poly> *polys, const N *normals, size_t normalCount) {
  std::vector<Poly> &p = *polys;
  for (size_t i = 0; i + 1 < p.size(); i++) {
    if (p[i].vertexCount != 3) continue;
    for (size_t j = i + 1; j < p.size(); j++)
      if (p[j].vertexCount == 3 && polyTryMerge(&p[i], &p[j], normals, normalCount)) break;
  }
}

/* The same pairing through the edge index. */
template <class Poly, class N>
void polyMergeQuads(std::vector<Poly> *polys, const N *normals, size_t normalCount) {
  using namespace polysort_detail;
  std::vector<Poly> &p = *polys;
  /* (edge key, triangle) sorted by key then triangle; the key packs the
  ** smaller and the larger corner index. */
  std::vector<std::pair<uint64_t, uint32_t>> edges;
  std::vector<uint32_t> odd;  /* triangles with a repeated corner, ascending */
  edges.reserve(3 * p.size());
  auto key = [](int32_t a, int32_t b) {
    uint32_t lo = (uint32_t)std::min(a, b), hi = (uint32_t)std::max(a, b);
    return (uint64_t)lo << 32 | hi;
  };
  for (size_t i = 0; i < p.size(); i++) {
    if (p[i].vertexCount != 3) continue;
    const int32_t *v = p[i].vertices;
    if (polyRepeatsCorner(v)) {
      odd.push_back((uint32_t)i);
      continue;
    }
    edges.emplace_back(key(v[0], v[1]), (uint32_t)i);
    edges.emplace_back(key(v[1], v[2]), (uint32_t)i);
    edges.emplace_back(key(v[0], v[2]), (uint32_t)i);
  }
  std::sort(edges.begin(), edges.end());
  std::vector<uint32_t> cand;
  for (size_t i = 0; i + 1 < p.size(); i++) {
    if (p[i].vertexCount != 3) continue;
    const int32_t *v = p[i].vertices;
    cand.clear();
    if (polyRepeatsCorner(v)) {
      for (size_t j = i + 1; j < p.size(); j++) cand.push_back((uint32_t)j);
    } else {
      const uint64_t keys[3] = {key(v[0], v[1]), key(v[1], v[2]), key(v[0], v[2])};
      for (uint64_t k : keys) {
        auto it = std::upper_bound(edges.begin(), edges.end(), std::make_pair(k, (uint32_t)i));
        for (; it != edges.end() && it->first == k; ++it) cand.push_back(it->second);
      }
      for (auto it = std::upper_bound(odd.begin(), odd.end(), (uint32_t)i); it != odd.end(); ++it)
        cand.push_back(*it);
      std::sort(cand.begin(), cand.end());
      cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
    }
    for (uint32_t j : cand)
      if (p[j].vertexCount == 3 && polyTryMerge(&p[i], &p[j], normals, normalCount)) break;
  }
}

}  // namespace meshout

#endif
