/*
** Core objects of the graphics library: the reference-counted base, the
** thrown error and its check-and-throw routines, the assertion and debug
** reports, and the small value types vnPoint, vnRect and vnIntRect.
**
** Where reports go: every report line (failed checks, assertions, "Math
** overflow" ..., and the glyph cache's own lines) passes through
** vnReportLine, which hands the finished line (without its line end) to
** one sink; vnDebugMessage formats its line and passes it there.  The
** default sink prints it to the standard output followed by "\n" and
** flushes.  vnSetDebugSink replaces the sink (tests count or collect lines
** that way, and a program whose standard output carries its own lines
** sends them elsewhere or drops them); passing nil restores the default.
** Nothing in the library prints a report line except through the sink.
**
** Assertions: vnASSERT(cond, "reason") reports a failed condition through
** vnAssertFunc ("Assert Failed reason :: Line:N  File:path: 0") and then
** abandons the operation by throwing vnException {1, 0}, so nothing after
** the failed condition runs.  vnASSERT_REPORT only reports; it is for
** destructors, which must never throw.
*/
#ifndef VNTYPES_H
#define VNTYPES_H

#include <cstddef>
#include <cstdint>

#include "platform/wrap32.h"

typedef int32_t vnFixed; /* 16.16 */
typedef int32_t vnFract; /* 2.30 */

/* ---- Thrown error ---------------------------------------------------- */

/* Codes: 1 failed check, 3 nil parameter, 4 bad parameter, 8 OS/file error. */
struct vnException {
  int32_t fCode;
  int32_t fParam;
};

enum {
  kvnErrFailedCheck = 1,
  kvnErrNilParam = 3,
  kvnErrBadParam = 4,
  kvnErrOS = 8
};

/* ---- Reports ---------------------------------------------------------- */

typedef void (*vnDebugSink)(const char *line);

/* Installs the sink that receives every report line; returns the old one.
** nil restores the default (stdout, "\n", flush). */
vnDebugSink vnSetDebugSink(vnDebugSink sink);

/* Hands one finished report line (no line end) to the sink. */
void vnReportLine(const char *line);

/* Reports "%s: %ld" of text and value (at most 254 characters). */
void vnDebugMessage(const char *text, int32_t value);

/* Reports "Assert Failed <message> :: Line:<line>  File:<file>" with 0. */
void vnAssertFunc(int32_t line, const char *file, const char *message);

/* vnAssertFunc, then throw vnException {1, 0}. */
[[noreturn]] void vnAssertFail(int32_t line, const char *file, const char *message);

#define vnASSERT(cond, message)                                   \
  do {                                                            \
    if (!(cond)) vnAssertFail(__LINE__, __FILE__, (message));     \
  } while (0)

#define vnASSERT_REPORT(cond, message)                            \
  do {                                                            \
    if (!(cond)) vnAssertFunc(__LINE__, __FILE__, (message));     \
  } while (0)

/* ---- Check and throw -------------------------------------------------- */
/* Each reports one line through vnDebugMessage, then throws. */

void vnThrowIfNilParam(const void *p);                  /* "nil param" {3,0} */
void vnThrowIfFalse(bool cond);                         /* "throw if false" {1,0} */
void vnThrowIfTrue(bool cond);                          /* "throw if true" {1,0} */
void vnThrowIfTrueCode(bool cond, int32_t code);        /* "throw if true", code */
void vnThrowIfBadParam(bool cond);                      /* "bad param" {4,0} */
void vnThrowIfOSErr(int32_t err);                       /* "oserr", err {8,err} */
[[noreturn]] void vnThrowError(int32_t code, int32_t param); /* "throw error", code */
void vnThrowIfNaN(vnFixed v);                           /* "NAN" then vnThrowError(1,0) */
[[noreturn]] void vnThrowMessage(const char *text);     /* text, 0; throws the text */

/* ---- Reference counting ----------------------------------------------- */

class vnRefCnt {
 public:
  vnRefCnt() : fRefCnt(1) {}
  /* Reports "fRefCnt != 1" when deleted while shared; never throws. */
  virtual ~vnRefCnt();

  vnRefCnt(const vnRefCnt &) = delete;
  vnRefCnt &operator=(const vnRefCnt &) = delete;

  int32_t GetRefCnt() const { return fRefCnt; }
  void Ref() { fRefCnt = w32_add(fRefCnt, 1); }
  /* Throws {1,0} ("throw if false") when the count is already below 1.
  ** The last reference deletes the object with the count still 1. */
  void UnRef();

  int32_t fRefCnt;
};

/* The setter convention: reference the new object before releasing the
** old, so that storing the object already held is harmless. */
template <class T>
inline T *vnRefCnt_SafeAssign(T *&slot, T *obj) {
  if (obj) obj->Ref();
  if (slot) slot->UnRef();
  slot = obj;
  return obj;
}
inline void vnSafeRef(vnRefCnt *obj) { if (obj) obj->Ref(); }
inline void vnSafeUnRef(vnRefCnt *obj) { if (obj) obj->UnRef(); }

class vnMetaDesc;
class vnMeta;
class vnMetaAble;
/* Rebuilds an object from a meta record; the result holds one reference. */
typedef vnMetaAble *(*vnMetaCreateProc)(const vnMeta *meta);

/* Describable base of transfer modes, filters and flattenables. */
class vnMetaAble : public vnRefCnt {
 public:
  vnMetaAble() {}
  /* Default: writes nothing and returns nil. */
  virtual vnMetaCreateProc WriteMeta(vnMetaDesc *desc, vnMeta *meta);
};

/* ---- Points and rectangles -------------------------------------------- */

struct vnIntRect;

struct vnPoint {
  vnFixed fX, fY;

  void Set(vnFixed x, vnFixed y) { fX = x; fY = y; }
  bool operator==(const vnPoint &o) const { return fX == o.fX && fY == o.fY; }
  bool operator!=(const vnPoint &o) const { return !(*this == o); }
  /* Truncated length (vnMagnitude). */
  vnFixed Length() const;
};

struct vnRect {
  vnFixed fLeft, fTop, fRight, fBottom;

  void Set(vnFixed l, vnFixed t, vnFixed r, vnFixed b) { fLeft = l; fTop = t; fRight = r; fBottom = b; }
  vnFixed Width() const { return w32_sub(fRight, fLeft); }
  vnFixed Height() const { return w32_sub(fBottom, fTop); }
  vnFixed CenterX() const { return w32_sar(w32_add(fLeft, fRight), 1); }
  vnFixed CenterY() const { return w32_sar(w32_add(fTop, fBottom), 1); }
  void SetFromIntRect(const vnIntRect &r);
  /* count 0 leaves the rectangle unchanged. */
  void SetBounds(int32_t count, const vnPoint pts[]);
  void GrowToInclude(int32_t count, const vnPoint pts[]);
  void UnionPoint(const vnPoint &p) { GrowToInclude(1, &p); }
  void ToQuad(vnPoint out[4]) const;
  /* Floor of left/top, ceiling of right/bottom. */
  void RoundOut(vnIntRect *out) const;
  /* (v + 0x8000) >> 16 on each side. */
  void Round(vnIntRect *out) const;
};

/* Half-open pixel rectangle. */
struct vnIntRect {
  int32_t fLeft, fTop, fRight, fBottom;

  void Set(int32_t l, int32_t t, int32_t r, int32_t b) { fLeft = l; fTop = t; fRight = r; fBottom = b; }
  int32_t Width() const { return w32_sub(fRight, fLeft); }
  int32_t Height() const { return w32_sub(fBottom, fTop); }
  bool IsEmpty() const { return fLeft >= fRight || fTop >= fBottom; }
  /* No emptiness test: touching edges do not intersect. */
  static bool Intersects(const vnIntRect &a, const vnIntRect &b) {
    return a.fLeft < b.fRight && a.fRight > b.fLeft && a.fTop < b.fBottom && a.fBottom > b.fTop;
  }
  /* Becomes the intersection and answers true when it is not empty;
  ** otherwise unchanged and false. */
  bool IntersectLTRB(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (l < fRight && t < fBottom && fLeft < r && fTop < b) {
      if (fLeft < l) fLeft = l;
      if (fTop < t) fTop = t;
      if (fRight > r) fRight = r;
      if (fBottom > b) fBottom = b;
      return true;
    }
    return false;
  }
  bool Intersect(const vnIntRect &o) { return IntersectLTRB(o.fLeft, o.fTop, o.fRight, o.fBottom); }
  bool ContainsLTRB(int32_t l, int32_t t, int32_t r, int32_t b) const {
    return fLeft <= l && fTop <= t && fRight >= r && fBottom >= b;
  }
  bool Contains(const vnIntRect &o) const { return ContainsLTRB(o.fLeft, o.fTop, o.fRight, o.fBottom); }
  /* An empty argument still widens the rectangle. */
  void Union(const vnIntRect &o) {
    if (o.fLeft < fLeft) fLeft = o.fLeft;
    if (o.fTop < fTop) fTop = o.fTop;
    if (o.fRight > fRight) fRight = o.fRight;
    if (o.fBottom > fBottom) fBottom = o.fBottom;
  }
  bool operator==(const vnIntRect &o) const {
    return fLeft == o.fLeft && fTop == o.fTop && fRight == o.fRight && fBottom == o.fBottom;
  }
  bool operator!=(const vnIntRect &o) const { return !(*this == o); }
};

#endif
