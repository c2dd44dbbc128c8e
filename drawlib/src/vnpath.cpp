/*
** vnPath: building, queries, iteration, bounds, transforms and subdivision.
** Shape builders and the flat form live in vnpathutils.cpp.
*/
#include "vnpath.h"

#include <cstring>

#include "platform/wrap32.h"
#include "vncubic.h"
#include "vnmatrix.h"

static vnPoint path_pt(vnFixed x, vnFixed y) {
  vnPoint p;
  p.fX = x;
  p.fY = y;
  return p;
}

static vnPoint path_sub(const vnPoint &a, const vnPoint &b) {
  return path_pt(w32_sub(a.fX, b.fX), w32_sub(a.fY, b.fY));
}

// Reports the verb and then throws, so a switch default that calls it needs no return.
[[noreturn]] static void path_bad_verb(int verb) {
  vnDebugMessage("bad verb", verb);
  vnThrowError(1, 0);
}

void vnLineToCubic(const vnPoint &p0, const vnPoint &p1, vnPoint dst[4]) {
  // Control points sit at one third and two thirds along the line. Example (0,0) to (9,3) gives
  // (3,1) and (6,2). dx is truncated by the division, but dst[3] is exact.
  vnFixed dx = w32_div(w32_sub(p1.fX, p0.fX), 3);
  vnFixed dy = w32_div(w32_sub(p1.fY, p0.fY), 3);
  vnPoint a = p0, b = p1;
  dst[0] = a;
  dst[1] = path_pt(w32_add(a.fX, dx), w32_add(a.fY, dy));
  dst[2] = path_pt(w32_add(a.fX, w32_mul(2, dx)), w32_add(a.fY, w32_mul(2, dy)));
  dst[3] = b;
}

/* ---- construction and state ---- */

vnPath::vnPath() : fFillRule(0) { Reset(); }

vnPath::vnPath(int32_t fillRule) : fFillRule(fillRule) { Reset(); }

// Reset first puts the point and verb arrays in an empty state before the assignment copies into
// them.
vnPath::vnPath(const vnPath &src) : fFillRule(0) {
  Reset();
  *this = src;
}

vnPath::~vnPath() {
  fVerbs.Reset();
  fPoints.Reset();
}

// The fill rule is kept. fContourPts 0 means no contour is open, 1 means only a pending move, and
// more means the count of points in the open contour, the move included.
void vnPath::Reset() {
  fPoints.Reset();
  fVerbs.Reset();
  fMoveTo = path_pt(0, 0);
  fContourPts = 0;
}

vnPath &vnPath::operator=(const vnPath &src) {
  if (this == &src) return *this;
  fPoints = src.fPoints;
  fVerbs = src.fVerbs;
  fMoveTo = src.fMoveTo;
  fContourPts = src.fContourPts;
  fFillRule = src.fFillRule;
  return *this;
}

void vnPath::Reserve(int32_t n) {
  fPoints.SetReserve(n);
  fVerbs.SetReserve(n);
}

// Only the low bit is kept: 3 gives 1, 2 gives 0.
int32_t vnPath::SetFillRule(int32_t word) {
  fFillRule = word & 1;
  return fFillRule;
}

/* ---- building ---- */

/* Checked after the coordinates: a segment needs an open contour, and the
** first segment of a contour stores its pending move. */
void vnPath::StartSegment(const char *what) {
  vnASSERT(fContourPts != 0, what);
  if (fContourPts == 1) {
    fPoints.Append(fMoveTo);
    fVerbs.Append((uint8_t)kvnPathMove);
  }
}

void vnPath::MoveTo(vnFixed x, vnFixed y) {
  vnThrowIfNaN(x);
  vnThrowIfNaN(y);
  fMoveTo = path_pt(x, y);
  fContourPts = 1;
}

void vnPath::LineTo(vnFixed x, vnFixed y) {
  vnThrowIfNaN(x);
  vnThrowIfNaN(y);
  StartSegment("LineTo without a MoveTo");
  fPoints.Append(path_pt(x, y));
  fVerbs.Append((uint8_t)kvnPathLine);
  fContourPts += 1;
}

void vnPath::QuadTo(vnFixed cx, vnFixed cy, vnFixed x, vnFixed y) {
  vnThrowIfNaN(cx);
  vnThrowIfNaN(cy);
  vnThrowIfNaN(x);
  vnThrowIfNaN(y);
  StartSegment("QuadTo without a MoveTo");
  vnPoint *p = fPoints.AppendCount(2);
  p[0] = path_pt(cx, cy);
  p[1] = path_pt(x, y);
  fVerbs.Append((uint8_t)kvnPathQuad);
  fContourPts += 2;
}

void vnPath::CurveTo(vnFixed c1x, vnFixed c1y, vnFixed c2x, vnFixed c2y, vnFixed x, vnFixed y) {
  vnThrowIfNaN(c1x);
  vnThrowIfNaN(c1y);
  vnThrowIfNaN(c2x);
  vnThrowIfNaN(c2y);
  vnThrowIfNaN(x);
  vnThrowIfNaN(y);
  StartSegment("CurveTo without a MoveTo");
  vnPoint *p = fPoints.AppendCount(3);
  p[0] = path_pt(c1x, c1y);
  p[1] = path_pt(c2x, c2y);
  p[2] = path_pt(x, y);
  fVerbs.Append((uint8_t)kvnPathCubic);
  fContourPts += 3;
}

void vnPath::LinesTo(int32_t count, const vnPoint pts[]) {
  // NaN is checked before the open-contour assert; a null pts or a count below 1 then adds
  // nothing.
  bool some = count >= 1 && pts != nullptr;
  if (some) {
    for (int32_t i = 0; i < count; i++) {
      vnThrowIfNaN(pts[i].fX);
      vnThrowIfNaN(pts[i].fY);
    }
  }
  vnASSERT(fContourPts != 0, "LineTo without a MoveTo");
  if (!some) return;
  /* pts may point into this path's own storage, which the appends below
  ** can move: take a copy first. */
  vnTArray<vnPoint> copy;
  // copy is filled before StartSegment, because the move it appends can already move fPoints. One
  // line verb is written per point.
  std::memcpy(copy.AppendCount(count), pts, sizeof(vnPoint) * (size_t)count);
  StartSegment("LineTo without a MoveTo");
  std::memcpy(fPoints.AppendCount(count), copy.AcquireArray(), sizeof(vnPoint) * (size_t)count);
  std::memset(fVerbs.AppendCount(count), kvnPathLine, (size_t)count);
  fContourPts += (uint32_t)count;
}

void vnPath::RLineTo(vnFixed dx, vnFixed dy) {
  vnThrowIfNaN(dx);
  vnThrowIfNaN(dy);
  vnPoint last;
  // Relative to the pending move or the last stored point; with no open contour nothing is added.
  if (GetLastPoint(&last)) LineTo(w32_add(last.fX, dx), w32_add(last.fY, dy));
}

void vnPath::Close() {
  // A close verb is written only after a segment; a lone move is dropped. Any segment after this
  // needs a new MoveTo.
  if (fContourPts > 1) fVerbs.Append((uint8_t)kvnPathClose);
  fContourPts = 0;
}

/* ---- queries ---- */

bool vnPath::GetFirstPoint(vnPoint *pt) const {
  if (fContourPts == 0) return false;
  *pt = (fContourPts == 1) ? fMoveTo : fPoints[0];
  return true;
}

bool vnPath::GetLastPoint(vnPoint *pt) const {
  if (fContourPts == 0) return false;
  *pt = (fContourPts == 1) ? fMoveTo : fPoints[fPoints.Count() - 1];
  return true;
}

void vnPath::SetLastPoint(vnFixed x, vnFixed y) {
  // With no contour open this still sets the pending move, although fContourPts stays 0.
  vnThrowIfNaN(x);
  vnThrowIfNaN(y);
  if (fContourPts <= 1)
    fMoveTo = path_pt(x, y);
  else
    fPoints[fPoints.Count() - 1] = path_pt(x, y);
}

bool vnPath::GetPoint(int32_t index, vnPoint *pt) const {
  // Indices count stored points, move points included. pt may be null to test the range only.
  if (index < 0 || index >= fPoints.Count()) return false;
  if (pt != nullptr) *pt = fPoints[index];
  return true;
}

int32_t vnPath::CountSegments(bool forceClose) const {
  // Counts segments of the first contour only, stopping at the second move. With forceClose the
  // iterator's closing line counts too: a move followed by two lines that don't end at the start
  // gives 3.
  Iter it(this, forceClose);
  int32_t segments = 0, moves = 0;
  int v;
  while ((v = it.Next(nullptr)) != kvnPathDone) {
    if (v == kvnPathMove && ++moves == 2) break;
    if (v == kvnPathLine || v == kvnPathQuad || v == kvnPathCubic) segments++;
  }
  return segments;
}

bool vnPath::IsRect(vnRect *rect, bool requireClosed) const {
  int32_t n = fPoints.Count();
  // A point count of 4 means a move and three lines; 5 adds a fourth line that must return to the
  // start. A close verb is not examined.
  if (n != 4 && n != 5) return false;
  Iter it(this, false);
  vnPoint pts[4], p[4];
  if (it.Next(pts) != kvnPathMove) return false;
  p[0] = pts[0];
  for (int i = 1; i < 4; i++) {
    if (it.Next(pts) != kvnPathLine) return false;
    p[i] = pts[1];
  }
  if (n == 5) {
    if (it.Next(pts) != kvnPathLine || pts[1] != p[0]) return false;
  } else if (requireClosed) {
    return false;
  }
  // The edges must alternate vertical and horizontal starting either way. Example (0,0), (0,5),
  // (3,5), (3,0) passes as vertical first.
  bool vertFirst = p[0].fX == p[1].fX && p[1].fY == p[2].fY && p[2].fX == p[3].fX && p[3].fY == p[0].fY;
  bool horzFirst = p[0].fY == p[1].fY && p[1].fX == p[2].fX && p[2].fY == p[3].fY && p[3].fX == p[0].fX;
  if (!vertFirst && !horzFirst) return false;
  if (rect != nullptr) rect->SetBounds(4, p);
  return true;
}

bool vnPath::operator==(const vnPath &o) const {
  int32_t np = fPoints.Count(), nv = fVerbs.Count();
  // Compares the pending move and open-contour count as well as the stored points and verbs,
  // bytewise.
  return fContourPts == o.fContourPts && fFillRule == o.fFillRule && fMoveTo == o.fMoveTo &&
         np == o.fPoints.Count() && nv == o.fVerbs.Count() &&
         (np == 0 || std::memcmp(fPoints.AcquireArray(), o.fPoints.AcquireArray(), sizeof(vnPoint) * (size_t)np) == 0) &&
         (nv == 0 || std::memcmp(fVerbs.AcquireArray(), o.fVerbs.AcquireArray(), (size_t)nv) == 0);
}

/* ---- transforms ---- */

/* The receiver takes src's points, verbs and state, ready to be mapped in
** place. */
void vnPath::TransformFrom(const vnPath *src) {
  // A null src, or the receiver itself, means the path is mapped in place.
  if (src != nullptr && src != this) *this = *src;
}

void vnPath::Transform(const vnMatrix *matrix, const vnPath *src) {
  vnThrowIfNilParam(matrix);
  TransformFrom(src);
  int32_t n = fPoints.Count();
  if (n > 0) matrix->MapPoints(n, fPoints.AcquireArray(), fPoints.AcquireArray(), 128);
  // The pending move is mapped too, so a later segment starts from the mapped point.
  matrix->MapPoints(1, &fMoveTo, &fMoveTo, 128);
}

void vnPath::MapThrough(vnPointMapper *mapper, const vnPath *src) {
  TransformFrom(src);
  int32_t n = fPoints.Count();
  if (n > 0) mapper->MapPoints(n, fPoints.AcquireArray(), fPoints.AcquireArray());
  mapper->MapPoints(1, &fMoveTo, &fMoveTo);
}

void vnPath::Offset(vnFixed dx, vnFixed dy, const vnPath *src) {
  vnThrowIfNaN(dx);
  vnThrowIfNaN(dy);
  // A zero offset still copies src into the receiver.
  if (dx == 0 && dy == 0) {
    TransformFrom(src);
    return;
  }
  vnMatrix m;
  m.SetTranslate(dx, dy);
  Transform(&m, src);
}

/* ---- subdivision ---- */

/* De Casteljau at one half, kept in exact midpoints. */
static void path_halve_quad(const vnPoint q[3], vnPoint a[3], vnPoint b[3]) {
  // Example: q = (0,0), (4,8), (8,0) splits at (4,4) into (0,0), (2,4), (4,4) and (4,4), (6,4),
  // (8,0).
  vnPoint m01 = vnMidPoint(q[0], q[1]), m12 = vnMidPoint(q[1], q[2]);
  vnPoint m = vnMidPoint(m01, m12);
  a[0] = q[0], a[1] = m01, a[2] = m;
  b[0] = m, b[1] = m12, b[2] = q[2];
}

/* Rebuilds *path from a copy of itself: moves and closes stay as they
** were; quads, cubics and lines go through the given emitters, which
** append to *path. */
template <typename Quad, typename Cubic, typename Line>
static void path_rewrite(vnPath *path, Quad quad, Cubic cubic, Line line) {
  // The iterator reads the copy because the path itself is reset and rebuilt. No force-close is
  // used, so no lines are added.
  vnPath copy(*path);
  path->Reset();
  vnPath::Iter it(&copy, false);
  vnPoint pts[4];
  int v;
  while ((v = it.Next(pts)) != kvnPathDone) {
    switch (v) {
      case kvnPathMove: path->MoveToPoint(pts[0]); break;
      case kvnPathClose: path->Close(); break;
      case kvnPathQuad: quad(pts); break;
      case kvnPathCubic: cubic(pts); break;
      case kvnPathLine: line(pts); break;
      default: path_bad_verb(v);
    }
  }
}

static void path_quad_halves(vnPath *dst, const vnPoint q[3], int levels) {
  // A quad is split into 2^levels quads; only the end of each piece is appended, because its start
  // is the current point.
  if (levels == 0) {
    dst->QuadToPoint(q[1], q[2]);
    return;
  }
  vnPoint a[3], b[3];
  path_halve_quad(q, a, b);
  path_quad_halves(dst, a, levels - 1);
  path_quad_halves(dst, b, levels - 1);
}

static void path_cubic_halves(vnPath *dst, const vnPoint c[4], int levels) {
  if (levels == 0) {
    dst->CurveToPoint(c[1], c[2], c[3]);
    return;
  }
  vnPoint ab = vnMidPoint(c[0], c[1]), bc = vnMidPoint(c[1], c[2]), cd = vnMidPoint(c[2], c[3]);
  vnPoint abc = vnMidPoint(ab, bc), bcd = vnMidPoint(bc, cd), abcd = vnMidPoint(abc, bcd);
  vnPoint a[4] = {c[0], ab, abc, abcd}, b[4] = {abcd, bcd, cd, c[3]};
  path_cubic_halves(dst, a, levels - 1);
  path_cubic_halves(dst, b, levels - 1);
}

void vnPath::Subdivide(int32_t levels) {
  if (levels <= 0) return;
  // Capped at 4, so each curve becomes at most 16 pieces. A line becomes 2^(levels-1) cubics:
  // levels 2 turns a line into 2 cubics and a quad or cubic into 4.
  if (levels > 4) levels = 4;
  path_rewrite(
      this, [&](const vnPoint *q) { path_quad_halves(this, q, levels); },
      [&](const vnPoint *c) { path_cubic_halves(this, c, levels); },
      [&](const vnPoint *l) {
        vnPoint cubic[4];
        vnLineToCubic(l[0], l[1], cubic);
        path_cubic_halves(this, cubic, levels - 1);
      });
}

static bool path_exceeds(const vnPoint &a, const vnPoint &b, vnFixed tol) {
  return path_sub(b, a).Length() > tol;
}

static void path_cubic_tol(vnPath *dst, const vnPoint c[4], vnFixed tol, int32_t depth) {
  // A cubic is split while depth remains and any of the distances c0–c1, c0–c2 or c1–c2 exceeds
  // tol, so depth caps it at 2^depth pieces. The two halves share halves[3].
  if (depth - 1 >= 0 &&
      (path_exceeds(c[0], c[1], tol) || path_exceeds(c[0], c[2], tol) || path_exceeds(c[1], c[2], tol))) {
    vnPoint halves[7];
    vnChopCubicAt(c, halves, 0x8000);
    path_cubic_tol(dst, halves, tol, depth - 1);
    path_cubic_tol(dst, halves + 3, tol, depth - 1);
    return;
  }
  dst->CurveToPoint(c[1], c[2], c[3]);
}

static void path_quad_tol(vnPath *dst, const vnPoint q[3], vnFixed tol, int32_t depth) {
  // A quad is split only on the distance q0–q1.
  if (depth - 1 >= 0 && path_exceeds(q[0], q[1], tol)) {
    vnPoint a[3], b[3];
    path_halve_quad(q, a, b);
    path_quad_tol(dst, a, tol, depth - 1);
    path_quad_tol(dst, b, tol, depth - 1);
    return;
  }
  dst->QuadToPoint(q[1], q[2]);
}

void vnPath::SubdivideToTolerance(vnFixed tolerance, int32_t depth) {
  // Every line becomes at least one cubic, even when it is already within tolerance.
  path_rewrite(
      this, [&](const vnPoint *q) { path_quad_tol(this, q, tolerance, depth); },
      [&](const vnPoint *c) { path_cubic_tol(this, c, tolerance, depth); },
      [&](const vnPoint *l) {
        vnPoint cubic[4];
        vnLineToCubic(l[0], l[1], cubic);
        path_cubic_tol(this, cubic, tolerance, depth);
      });
}

/* ---- contour copies ---- */

void vnPath::ExtendWith(const vnPath &srcRef) {
  // Appends the segments of src's first contour, without its move, to the open contour. Copying
  // stops at the first close or move. Nothing is done when no contour is open or src's fContourPts
  // is below 2.
  if (fContourPts == 0 || srcRef.fContourPts < 2) return;
  /* Appending to ourselves would move the storage being read. */
  vnPath self;
  // A self-append reads from a copy, because appending moves fPoints.
  const vnPath &src = (&srcRef == this) ? (self = srcRef) : srcRef;
  vnASSERT(src.fVerbs.Count() > 0 && src.fVerbs[0] == kvnPathMove, "expected moveto");
  const vnPoint *p = src.fPoints.AcquireArray() + 1;
  for (int32_t i = 1; i < src.fVerbs.Count(); i++) {
    switch (src.fVerbs[i]) {
      case kvnPathLine: LineToPoint(p[0]); p += 1; break;
      case kvnPathQuad: QuadToPoint(p[0], p[1]); p += 2; break;
      case kvnPathCubic: CurveToPoint(p[0], p[1], p[2]); p += 3; break;
      default: return;
    }
  }
}

void vnPath::ExtendWithReversed(const vnPath &srcRef) {
  if (fContourPts == 0 || srcRef.fVerbs.Count() == 0) return;
  vnPath self;
  const vnPath &src = (&srcRef == this) ? (self = srcRef) : srcRef;
  vnASSERT(src.fVerbs[0] == kvnPathMove, "expected moveto");
  const uint8_t *verbs = src.fVerbs.AcquireArray();
  const vnPoint *pts = src.fPoints.AcquireArray();
  // The first loop finds where the first contour ends; the second appends its segments backwards,
  // assuming the current point is already at that end. Example: move P0, line P1, quad P2 P3 gives
  // a quad with control P2 to P1, then a line to P0.
  int32_t nv = 1, last = 0;
  for (; nv < src.fVerbs.Count(); nv++) {
    uint8_t v = verbs[nv];
    if (v == kvnPathLine) last += 1;
    else if (v == kvnPathQuad) last += 2;
    else if (v == kvnPathCubic) last += 3;
    else break;
  }
  /* last is the index of the contour's last point; walk back to 0. */
  for (int32_t i = nv - 1; i >= 1; i--) {
    switch (verbs[i]) {
      case kvnPathLine:
        LineToPoint(pts[last - 1]);
        last -= 1;
        break;
      case kvnPathQuad:
        QuadToPoint(pts[last - 1], pts[last - 2]);
        last -= 2;
        break;
      case kvnPathCubic:
        CurveToPoint(pts[last - 1], pts[last - 2], pts[last - 3]);
        last -= 3;
        break;
      default: vnDebugMessage("how'd I get here", verbs[i]); break;
    }
  }
  vnASSERT(last == 0, "oops");
}

/* ---- iteration ---- */

vnPath::Iter::Iter()
    : fPath(nullptr), fPts(nullptr), fVerbs(nullptr), fVerbStop(nullptr), fForceClose(0), fLastVerb(0) {
  fMoveTo = fLastPt = path_pt(0, 0);
}

vnPath::Iter::Iter(const vnPath *path, bool forceClose) : Iter() { SetPath(path, forceClose); }

void vnPath::Iter::SetPath(const vnPath *path, bool forceClose) {
  // Raw pointers into the path are cached, so the path must not change while it is iterated.
  fPath = path;
  fPts = path ? path->fPoints.AcquireArray() : nullptr;
  fVerbs = path ? path->fVerbs.AcquireArray() : nullptr;
  fVerbStop = path ? fVerbs + path->fVerbs.Count() : nullptr;
  fMoveTo = fLastPt = path_pt(0, 0);
  fForceClose = forceClose ? 1 : 0;
  fLastVerb = 0;
}

bool vnPath::Iter::AutoClose(bool force, vnPoint pts[4]) {
  // A closing line is made only after some verb, when the last point differs from the contour's
  // start, and when a close verb was seen or forceClose is set. Moving fLastPt to the start stops
  // a second one.
  if (fLastVerb == 0 || fLastPt == fMoveTo || !(force || fForceClose)) return false;
  if (pts != nullptr) {
    pts[0] = fLastPt;
    pts[1] = fMoveTo;
  }
  fLastPt = fMoveTo;
  return true;
}

/* A segment starts at the last point and consumes n stored points. */
void vnPath::Iter::TakeSegment(int n, vnPoint pts[4]) {
  if (pts != nullptr) {
    pts[0] = fLastPt;
    for (int i = 0; i < n; i++) pts[i + 1] = fPts[i];
  }
  fLastPt = fPts[n - 1];
  fPts += n;
}

// When a closing line is returned, the move or close verb is stepped back over and read again on
// the next call. Example: move (0,0), lines to (4,0) and (4,4), close: the close yields a line to
// (0,0), then the close itself, then done.
int vnPath::Iter::Next(vnPoint pts[4]) {
  if (fPath == nullptr) return kvnPathDone;
  if (fVerbs == fVerbStop) {
    int v = AutoClose(false, pts) ? kvnPathLine : kvnPathDone;
    fLastVerb = 0;
    return v;
  }
  // Verbs are stored as bytes and read as signed values.
  int verb = (int8_t)*fVerbs++;
  switch (verb) {
    case kvnPathMove:
      if (AutoClose(false, pts)) {
        fVerbs--;
        verb = kvnPathLine;
        break;
      }
      fLastPt = fMoveTo = fPts[0];
      if (pts != nullptr) pts[0] = fPts[0];
      fPts += 1;
      break;
    case kvnPathLine: TakeSegment(1, pts); break;
    case kvnPathQuad: TakeSegment(2, pts); break;
    case kvnPathCubic: TakeSegment(3, pts); break;
    case kvnPathClose:
      if (AutoClose(true, pts)) {
        fVerbs--;
        verb = kvnPathLine;
      }
      break;
    default:
      path_bad_verb(verb);
  }
  fLastVerb = verb;
  return verb;
}

/* Points consumed by a verb other than move; throws on an unknown verb. */
static int path_verb_points(int verb) {
  switch (verb) {
    case kvnPathLine: return 1;
    case kvnPathQuad: return 2;
    case kvnPathCubic: return 3;
    case kvnPathClose: return 0;
    default: path_bad_verb(verb);
  }
}

bool vnPath::Iter::NextContour(vnPath *dst) {
  if (fPath == nullptr || fVerbs == fVerbStop) return false;
  // Copies the next contour into dst, or just skips it when dst is null. Copying stops after a
  // close verb, so points stay in step with verbs for the next call.
  vnASSERT(dst != fPath, "bad dst"); /* Reset would free what is being read */
  const uint8_t *verbs = fVerbs;
  const vnPoint *pts = fPts;
  int last = 0;
  /* Skip the rest of a contour the caller left part-way: the point cursor
  ** follows the skipped verbs so that points stay in step with verbs. */
  while (verbs < fVerbStop && *verbs != kvnPathMove) {
    last = (int8_t)*verbs++;
    pts += path_verb_points(last);
  }
  bool found = verbs < fVerbStop;
  if (found) {
    verbs++;
    last = kvnPathMove;
    if (dst != nullptr) {
      dst->Reset();
      dst->MoveToPoint(pts[0]);
    }
    pts += 1;
    while (verbs < fVerbStop && *verbs != kvnPathMove) {
      last = (int8_t)*verbs++;
      int n = path_verb_points(last);
      if (dst != nullptr) {
        if (last == kvnPathLine) dst->LineToPoint(pts[0]);
        else if (last == kvnPathQuad) dst->QuadToPoint(pts[0], pts[1]);
        else if (last == kvnPathCubic) dst->CurveToPoint(pts[0], pts[1], pts[2]);
        else dst->Close();
      }
      pts += n;
      if (last == kvnPathClose) break;
    }
  }
  fVerbs = verbs;
  fPts = pts;
  // fLastVerb is cleared at the end so that a following Next does not add a closing line.
  fLastVerb = (verbs == fVerbStop) ? 0 : last;
  return found;
}

bool vnPath::Iter::IsClosedContour() const {
  if (fPath == nullptr || fVerbs == fVerbStop) return false;
  const uint8_t *v = fVerbs;
  // Looks ahead without moving: true if a close verb comes before the next contour's move.
  if (*v == kvnPathMove) v++;
  for (; v < fVerbStop && *v != kvnPathMove; v++)
    if (*v == kvnPathClose) return true;
  return false;
}
