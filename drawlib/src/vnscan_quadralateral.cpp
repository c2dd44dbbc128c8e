/*
** Quadrilateral scan conversion: a convex four-point polygon (a rectangle
** under a rotating or skewing matrix) filled without building a path.  Its
** sides become exact edges (64-bit, no saturated slope) walked by the
** path fill's row walk, so a quadrilateral and the same polygon as a path
** give the same pixels.
*/
#include <vector>

#include "vnscan.h"
#include "vnscan_edge.h"

void VNScan::FillQuadralateral(const vnPoint pts[4], const vnRegion *clip, vnGBlitter *blitter) {
  vnASSERT(pts != nullptr && blitter != nullptr, "bad params");
  if (clip && clip->IsEmpty()) return;
  vnIntRect bounds;
  if (clip) clip->GetBounds(&bounds);
  std::vector<VNScanEdge> edges(4);
  size_t n = 0;
  for (int i = 0; i < 4; i++) {
    const vnPoint &a = pts[i], &b = pts[(i + 1) & 3];
    if (SetExactLineEdge(&edges[n], a.fX, a.fY, b.fX, b.fY, 1, clip ? &bounds : nullptr)) n++;
  }
  if (n < 2) return;
  edges.resize(n);
  std::vector<VNScanEdge *> sorted;
  SortEdges(&edges, &sorted);
  WalkEdges(sorted, -1, clip, blitter);
}
