/*
** vnPath: contours of lines, quadratic and cubic Bezier segments in vnFixed
** coordinates, stored as points plus one verb byte per element.
**
** Verbs and the points each consumes: 1 move (1), 2 line (1), 3 quad (2:
** control, end), 4 cubic (3: two controls, end), 5 close (0).  Verb 0 is
** never stored; the iterator returns it at the end.
**
** Invariants:
**  - MoveTo stores nothing: the first segment after it stores the move verb
**    and its point, so a stored path never ends with a move that has no
**    segment, and of two MoveTo calls in a row only the second remains.
**  - Every stored contour begins with a move; a close follows at least one
**    segment of its contour and ends it (fContourPts becomes 0).
**  - The point count is the sum of the per-verb counts above.
**  - Curves are kept by their control points; nothing is flattened.
** Every building operation checks each coordinate for not-a-number before
** anything changes, so a failed check leaves the path as it was.
*/
#ifndef VNPATH_H
#define VNPATH_H

#include <cstdint>

#include "vnfixed.h"
#include "vntarray.h"
#include "vntypes.h"

class vnMatrix;

enum {
  kvnPathDone = 0,
  kvnPathMove = 1,
  kvnPathLine = 2,
  kvnPathQuad = 3,
  kvnPathCubic = 4,
  kvnPathClose = 5
};

/* Maps count points from src into dst (dst may equal src). */
class vnPointMapper {
 public:
  virtual ~vnPointMapper() {}
  virtual void MapPoints(int32_t count, const vnPoint src[], vnPoint dst[]) = 0;
};

inline vnFixed vnFixedAverage(vnFixed a, vnFixed b) { return w32_sar(w32_add(a, b), 1); }
inline vnPoint vnMidPoint(const vnPoint &a, const vnPoint &b) {
  vnPoint m;
  m.fX = vnFixedAverage(a.fX, b.fX);
  m.fY = vnFixedAverage(a.fY, b.fY);
  return m;
}
/* The cubic p0, p0 + d, p0 + 2d, p1 with d = (p1 - p0) / 3 (truncating). */
void vnLineToCubic(const vnPoint &p0, const vnPoint &p1, vnPoint dst[4]);

/* A temporary heap array of n uninitialised points. */
class vnPointBuffer {
 public:
  explicit vnPointBuffer(int32_t n);
  ~vnPointBuffer();
  vnPointBuffer(const vnPointBuffer &) = delete;
  vnPointBuffer &operator=(const vnPointBuffer &) = delete;
  vnPoint *Points() { return fPoints; }
  int32_t Count() const { return fCount; }

 private:
  vnPoint *fPoints;
  int32_t fCount;
};

class vnPath {
 public:
  vnPath();
  explicit vnPath(int32_t fillRule); /* vnPathWithFillRule */
  vnPath(const vnPath &src);         /* vnPathCopy */
  ~vnPath();

  void Reset();
  vnPath &operator=(const vnPath &src);
  bool IsEmpty() const { return fPoints.Count() == 0; }
  int32_t CountPoints() const { return fPoints.Count(); }
  int32_t CountVerbs() const { return fVerbs.Count(); }
  void Reserve(int32_t n);
  int32_t GetFillRule() const { return fFillRule; }
  int32_t SetFillRule(int32_t word);
  bool IsWinding() const { return (fFillRule & 1) == 0; }

  /* ---- building ---- */
  void MoveTo(vnFixed x, vnFixed y);
  void LineTo(vnFixed x, vnFixed y);
  void QuadTo(vnFixed cx, vnFixed cy, vnFixed x, vnFixed y);
  void CurveTo(vnFixed c1x, vnFixed c1y, vnFixed c2x, vnFixed c2y, vnFixed x, vnFixed y);
  void MoveToPoint(const vnPoint &p) { MoveTo(p.fX, p.fY); }
  void LineToPoint(const vnPoint &p) { LineTo(p.fX, p.fY); }
  void QuadToPoint(const vnPoint &c, const vnPoint &p) { QuadTo(c.fX, c.fY, p.fX, p.fY); }
  void CurveToPoint(const vnPoint &c1, const vnPoint &c2, const vnPoint &p) {
    CurveTo(c1.fX, c1.fY, c2.fX, c2.fY, p.fX, p.fY);
  }
  /* count lines in one step; count < 1 or nil points appends nothing. */
  void LinesTo(int32_t count, const vnPoint pts[]);
  void RLineTo(vnFixed dx, vnFixed dy);
  void Close();

  /* ---- queries ---- */
  /* The pending move point while only a MoveTo is pending, otherwise the
  ** first stored point of the whole path; false when no contour is open. */
  bool GetFirstPoint(vnPoint *pt) const;
  bool GetLastPoint(vnPoint *pt) const;
  void SetLastPoint(vnFixed x, vnFixed y);
  bool GetPoint(int32_t index, vnPoint *pt) const;
  int32_t CountSegments(bool forceClose) const;
  /* exact: the bounds of the curves themselves (chopped at their extrema);
  ** otherwise the box of all stored points, control points included.  The
  ** pending move point is never part of the bounds. */
  void ComputeBounds(vnRect *rect, bool exact) const;
  bool IsRect(vnRect *rect, bool requireClosed) const;
  bool operator==(const vnPath &other) const;
  bool operator!=(const vnPath &other) const { return !(*this == other); }

  /* ---- transforms: the receiver is the destination; a nil src (or the
  ** receiver itself) transforms in place ---- */
  void Transform(const vnMatrix *matrix, const vnPath *src = nullptr);
  void MapThrough(vnPointMapper *mapper, const vnPath *src = nullptr);
  void Offset(vnFixed dx, vnFixed dy, const vnPath *src = nullptr);

  /* ---- subdivision and contour copies ---- */
  void Subdivide(int32_t levels);
  void SubdivideToTolerance(vnFixed tolerance, int32_t depth);
  void ExtendWith(const vnPath &src);
  void ExtendWithReversed(const vnPath &src);

  /* ---- builders ---- */
  void AddRect(const vnRect *rect, bool reverse = false);
  void AddPoly(int32_t count, const vnPoint pts[], bool close);
  void AddPath(const vnPath &src);
  void AddOval(const vnRect *rect, bool reverse = false);
  void AddCircle(vnFixed cx, vnFixed cy, vnFixed radius);
  void AddRoundRect(const vnRect *rect, vnFixed rx, vnFixed ry);
  void AddArc(const vnRect *rect, vnFixed startAngle, vnFixed sweepAngle, bool wedge);
  void AddQuadContour(int32_t count, const vnPoint pts[], const uint8_t onCurve[], bool close);
  /* 1: a line, 2: a quad, 4: a cubic is present. */
  uint32_t GetSegmentMasks() const;

  /* Flat form (native little-endian byte order, packed, 8N + V + 24 bytes):
  ** N, V, the points, the verbs, fMoveTo, fContourPts, fFillRule.  Flatten
  ** writes it when buffer is given and returns its size either way.
  **
  ** Unflatten trusts its buffer: it reads the counts and copies that many
  ** points and verbs without a length.  That is acceptable only because
  ** flat forms are made by Flatten in the same run and never come from a
  ** file; do not hand it bytes read from outside. */
  uint32_t Flatten(void *buffer) const;
  void Unflatten(const uint8_t **cursor);

  /* ---- iteration ---- */
  class Iter {
   public:
    Iter();
    Iter(const vnPath *path, bool forceClose);
    void SetPath(const vnPath *path, bool forceClose);
    /* The next verb; pts (room for 4, or nil) receives the segment with its
    ** start point first.  A closed contour whose last point differs from its
    ** start yields the closing line before the close; with forceClose so
    ** does every open contour, before the next move and at the end. */
    int Next(vnPoint pts[4]);
    /* Copies the next contour into dst (when given); false when none. */
    bool NextContour(vnPath *dst);
    bool IsClosedContour() const;
    bool IsDone() const { return fPath == nullptr || fLastVerb == 0; }

   private:
    bool AutoClose(bool force, vnPoint pts[4]);
    void TakeSegment(int n, vnPoint pts[4]);

    const vnPath *fPath;
    const vnPoint *fPts;
    const uint8_t *fVerbs;
    const uint8_t *fVerbStop;
    vnPoint fMoveTo;
    vnPoint fLastPt;
    uint8_t fForceClose;
    int32_t fLastVerb;
  };

  /* Raw access for scan converters and tests. */
  const vnPoint *Points() const { return fPoints.AcquireArray(); }
  const uint8_t *Verbs() const { return fVerbs.AcquireArray(); }
  uint32_t ContourPts() const { return fContourPts; }
  const vnPoint &PendingMoveTo() const { return fMoveTo; }

 private:
  void StartSegment(const char *what);
  void TransformFrom(const vnPath *src);

  vnTArray<vnPoint> fPoints;
  vnTArray<uint8_t> fVerbs;
  vnPoint fMoveTo;
  uint32_t fContourPts;
  int32_t fFillRule;
};

#endif
