/*
** Edge records of the path scan converter (private to vnscan_edgelist.cpp,
** vnscan_path.cpp and the hairlines, which step curves the same way).
**
** A straight piece from (x0, y0) to (x1, y1), y0 < y1, in 16.16 units,
** covers the rows r whose centre yc = r + 1/2 lies in (y0, y1].  At a row
** centre the piece's x is X = x0 + (yc - y0) dx / dy, and the first pixel
** column whose centre lies right of X is floor((X + 1/2) / 1).  With
** D = 65536 dy that column is floor(N / D) for
** N = (x0 + 32768) dy + (yc - y0) dx, and N grows by 65536 dx per row.
** fX holds floor(N / D) and fXRem the remainder in [0, D), so stepping a
** row is exact: no slope is ever rounded or saturated.
*/
#ifndef VNSCAN_EDGE_H
#define VNSCAN_EDGE_H

#include <cstdint>
#include <vector>

#include "vngblitter.h"
#include "vnpath.h"
#include "vnregion.h"
#include "vntypes.h"

struct VNScanEdge {
  int32_t fWinding;   /* +1 down, -1 up */
  int32_t fFirstY;    /* first row of the current piece */
  int32_t fRowCount;  /* rows of the current piece still to walk */
  int64_t fX;         /* column boundary at the current row centre */
  int64_t fXRem;      /* exact remainder, 0 <= fXRem < fD */
  int64_t fD;         /* 65536 * dy of the current piece */
  int64_t fStepQ;     /* floor(65536 dx / fD) */
  int64_t fStepR;     /* 65536 dx - fStepQ * fD */
  /* Curves, stepped by forward differences (64-bit: tall curves do not
  ** overflow). */
  int64_t fCurveX, fCurveY;
  int64_t fCurveDX, fCurveDY, fCurveDDX, fCurveDDY, fCurveDDDX, fCurveDDDY;
  int32_t fCurveShift;
  int32_t fCurveEndX, fCurveEndY;
  int32_t fCurveCount; /* 0 line; > 0 quadratic pieces left; < 0 cubic */
  int32_t fCurveWinding;

  /* Without a branch: the carry of the remainder is unpredictable. */
  void Step() {
    int64_t r = fXRem + fStepR - fD; /* in [-fD, fD) */
    int64_t below = r >> 63;         /* -1 when no carry */
    fXRem = r + (fD & below);
    fX += fStepQ + 1 + below;
  }

  /* One piece of the curve from (cx, cy): its end goes to *nx, *ny and the
  ** forward differences move on.  *count is the pieces left, counted down
  ** for a quadratic and up towards 0 for a cubic; the last piece ends on
  ** the curve's end point.  Sampling never runs past the end or back above
  ** the start: the pieces stay monotonic in y, as the walk needs. */
  void NextCurvePoint(int32_t *count, int64_t cx, int64_t cy, int64_t *nx, int64_t *ny) {
    const int32_t shift = fCurveShift;
    if (*count < 0) {
      ++*count;
      if (*count == 0) {
        *nx = fCurveEndX;
        *ny = fCurveEndY;
      } else {
        *nx = cx + (fCurveDX >> shift);
        *ny = cy + (fCurveDY >> shift);
        fCurveDX += fCurveDDX >> shift;
        fCurveDY += fCurveDDY >> shift;
        fCurveDDX += fCurveDDDX;
        fCurveDDY += fCurveDDDY;
      }
    } else {
      --*count;
      if (*count == 0) {
        *nx = fCurveEndX;
        *ny = fCurveEndY;
      } else {
        *nx = cx + (fCurveDX >> shift);
        *ny = cy + (fCurveDY >> shift);
        fCurveDX += fCurveDDX;
        fCurveDY += fCurveDDY;
      }
    }
    if (*ny > fCurveEndY) *ny = fCurveEndY;
    if (*ny < cy) *ny = cy;
  }
};

namespace VNScan {
/* Straight piece set-up; false when it crosses no row centre (inside the
** clip rows, when given). */
bool SetLineEdge(VNScanEdge *e, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t winding,
                 const vnIntRect *clip);
/* The same without rounding the end points to 1/256 pixel. */
bool SetExactLineEdge(VNScanEdge *e, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t winding,
                      const vnIntRect *clip);
void SetQuadEdge(VNScanEdge *e, const vnPoint pts[3]);
void SetCubicEdge(VNScanEdge *e, const vnPoint pts[4]);
bool NextCurveSegment(VNScanEdge *e, const vnIntRect *clip);
/* The edges of the path (every contour closed), culled against the clip. */
void BuildEdges(const vnPath *path, const vnIntRect *clip, std::vector<VNScanEdge> *edges);
/* Pointers to the edges, ascending by (fFirstY, fX). */
void SortEdges(std::vector<VNScanEdge> *edges, std::vector<VNScanEdge *> *sorted);
/* The row walk over sorted edges: mask -1 non-zero winding, 1 even-odd;
** clip nil, a rectangle region or a complex one. */
void WalkEdges(std::vector<VNScanEdge *> &sorted, int32_t mask, const vnRegion *clip, vnGBlitter *blitter);
}  // namespace VNScan

#endif
