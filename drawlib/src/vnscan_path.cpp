/*
** Path scan conversion: the row walk over the sorted edges, under the
** non-zero winding or the even-odd rule, unclipped, clipped to a
** rectangle or to a region; and the scan-handler bounds.
*/
#include <algorithm>

#include "vnpath.h"
#include "vnscan.h"
#include "vnscan_edge.h"

namespace {

enum ClipKind { kNoClip, kRectClip, kRegionClip };

struct PathWalker {
  vnGBlitter *blitter;
  int32_t mask; /* -1 non-zero winding, 1 even-odd */
  ClipKind kind;
  vnIntRect clip;
  const vnRegion *region;

  static int32_t Clamp(int64_t v) { return v < INT32_MIN / 2 ? INT32_MIN / 2 : v > INT32_MAX / 2 ? INT32_MAX / 2 : (int32_t)v; }

  void Span(int32_t y, int64_t left64, int64_t right64) {
    int32_t left = Clamp(left64), right = Clamp(right64);
    switch (kind) {
      case kNoClip:
        if (left < right) blitter->BlitH(y, left, right - left);
        break;
      case kRectClip:
        if (right < clip.fLeft || left > clip.fRight) break;
        if (left < clip.fLeft) left = clip.fLeft;
        if (right > clip.fRight) right = clip.fRight;
        if (left < right) blitter->BlitH(y, left, right - left);
        break;
      case kRegionClip: {
        int32_t l = left, r = right;
        while (l < right) {
          if (!region->ClipSpanForRow(y, &l, &r)) break;
          blitter->BlitH(y, l, r - l);
          l = r + 1; /* a region's pieces on a row are at least a pixel apart */
          r = right;
        }
        break;
      }
    }
  }

  void Walk(std::vector<VNScanEdge *> &pending) {
    const vnIntRect *bounds = kind == kNoClip ? nullptr : &clip;
    std::vector<VNScanEdge *> active;
    size_t next = 0;
    int32_t y = pending.empty() ? 0 : pending[0]->fFirstY;
    while (next < pending.size() || !active.empty()) {
      if (active.empty() && pending[next]->fFirstY > y) y = pending[next]->fFirstY;
      if (bounds && y >= bounds->fBottom) break;
      while (next < pending.size() && pending[next]->fFirstY <= y) active.push_back(pending[next++]);
      /* Edges cross between rows: restore x order (nearly sorted). */
      for (size_t i = 1; i < active.size(); i++) {
        VNScanEdge *e = active[i];
        size_t j = i;
        while (j > 0 && active[j - 1]->fX > e->fX) {
          active[j] = active[j - 1];
          j--;
        }
        active[j] = e;
      }
      /* One pass: each edge's span end is taken at this row, then the
      ** edge steps to the next row (or its next curve piece, or leaves). */
      int32_t w = 0;
      int64_t left = 0;
      size_t kept = 0;
      const size_t count = active.size();
      VNScanEdge **list = active.data();
      for (size_t i = 0; i < count; i++) {
        VNScanEdge *e = list[i];
        if (e->fFirstY > y) { /* a curve piece that starts further down */
          list[kept++] = e;
          continue;
        }
        if ((w & mask) == 0) {
          left = e->fX;
          w += e->fWinding;
        } else {
          w += e->fWinding;
          if ((w & mask) == 0) Span(y, left, e->fX);
        }
        e->Step();
        if (--e->fRowCount == 0 && !(e->fCurveCount != 0 && VNScan::NextCurveSegment(e, bounds))) continue;
        list[kept++] = e;
      }
      active.resize(kept);
      y++;
    }
  }
};

}  // namespace

void VNScan::FillPath(const vnPath *path, const vnRegion *clip, vnGBlitter *blitter) {
  vnThrowIfNilParam(path);
  vnThrowIfNilParam(blitter);
  if (path->IsEmpty()) return;
  if (clip && clip->IsEmpty()) return;
  vnIntRect bounds;
  if (clip) clip->GetBounds(&bounds);
  std::vector<VNScanEdge> edges;
  BuildEdges(path, clip ? &bounds : nullptr, &edges);
  if (edges.empty()) return;
  std::vector<VNScanEdge *> sorted;
  SortEdges(&edges, &sorted);
  WalkEdges(sorted, path->IsWinding() ? -1 : 1, clip, blitter);
}

void VNScan::WalkEdges(std::vector<VNScanEdge *> &sorted, int32_t mask, const vnRegion *clip, vnGBlitter *blitter) {
  if (clip && clip->IsEmpty()) return;
  PathWalker w;
  w.blitter = blitter;
  w.mask = mask;
  w.kind = kNoClip;
  w.region = clip;
  if (clip) w.kind = clip->GetBounds(&w.clip) ? kRectClip : kRegionClip;
  w.Walk(sorted);
}

/* ---- Scan handlers ----------------------------------------------------------- */

bool VNScanHandler::HandleRect(const vnIntRect *, const vnRegion *) { return false; }

bool VNScanHandler::HandleFixedRect(const vnRect *bounds, const vnMatrix *matrix, const vnRegion *clip,
                                    vnGMaskFilter *filter, bool widen) {
  vnIntRect r;
  bounds->RoundOut(&r);
  if (filter) vnGMaskFilterAdjustBounds(filter, matrix, &r);
  if (widen) {
    r.fRight++;
    r.fBottom++;
  }
  return HandleRect(&r, clip);
}

bool VNScanHandler::HandlePath(const vnPath *path, const vnMatrix *matrix, const vnRegion *clip,
                               vnGMaskFilter *filter, bool widen) {
  vnRect bounds;
  path->ComputeBounds(&bounds, true);
  return HandleFixedRect(&bounds, matrix, clip, filter, widen);
}
