/*
** Core objects: reports, check-and-throw routines, reference counting
** and the point and rectangle members that are not inline.
*/
#include "vntypes.h"

#include <cstdio>
#include <cstring>

#include "vnfixed.h"

static void vn_default_sink(const char *line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

static vnDebugSink gvnDebugSink = vn_default_sink;

// A null sink restores the default printer, so gvnDebugSink is never null. The previous sink is
// returned for callers to put back, as the tests do.
vnDebugSink vnSetDebugSink(vnDebugSink sink) {
  vnDebugSink old = gvnDebugSink;
  gvnDebugSink = sink ? sink : vn_default_sink;
  return old;
}

void vnReportLine(const char *line) { gvnDebugSink(line ? line : ""); }

/* The formatted text lives in a 256-byte buffer whose first byte holds
** its length (low 8 bits) and whose other bytes hold at most 254
** characters plus the terminator. */
void vnDebugMessage(const char *text, int32_t value) {
  // buf[0] is the length byte and the text starts at buf + 1, so snprintf gets 255 bytes: at most
  // 254 characters plus the terminator.
  char buf[256];
  // Example: text "nil param" with value 0 gives "nil param: 0", so n = 12.
  int n = std::snprintf(buf + 1, 255, "%s: %ld", text ? text : "", (long)value);
  // snprintf returns the untruncated length, so n is clamped to what fit; a negative return counts
  // as empty.
  if (n < 0) n = 0;
  if (n > 254) n = 254;
  buf[0] = (char)(uint8_t)n;
  // Only the text reaches the sink; the length byte stays in buf.
  vnReportLine(buf + 1);
}

void vnAssertFunc(int32_t line, const char *file, const char *message) {
  char buf[256];
  // This text then goes through vnDebugMessage, so the sink sees it followed by ": 0" and cut to
  // 254 characters.
  std::snprintf(buf, sizeof buf, "Assert Failed %s :: Line:%d  File:%s", message ? message : "",
                (int)line, file ? file : "");
  vnDebugMessage(buf, 0);
}

void vnAssertFail(int32_t line, const char *file, const char *message) {
  vnAssertFunc(line, file, message);
  throw vnException{kvnErrFailedCheck, 0};
}

// Each vnThrowIf helper reports one line naming its check before throwing.
void vnThrowIfNilParam(const void *p) {
  if (p == nullptr) {
    vnDebugMessage("nil param", 0);
    throw vnException{kvnErrNilParam, 0};
  }
}

void vnThrowIfFalse(bool cond) {
  if (!cond) {
    vnDebugMessage("throw if false", 0);
    throw vnException{kvnErrFailedCheck, 0};
  }
}

void vnThrowIfTrue(bool cond) {
  if (cond) {
    vnDebugMessage("throw if true", 0);
    throw vnException{kvnErrFailedCheck, 0};
  }
}

void vnThrowIfTrueCode(bool cond, int32_t code) {
  if (cond) {
    vnDebugMessage("throw if true", code);
    throw vnException{code, 0};
  }
}

void vnThrowIfBadParam(bool cond) {
  if (cond) {
    vnDebugMessage("bad param", 0);
    throw vnException{kvnErrBadParam, 0};
  }
}

void vnThrowIfOSErr(int32_t err) {
  if (err != 0) {
    vnDebugMessage("oserr", err);
    throw vnException{kvnErrOS, err};
  }
}

void vnThrowError(int32_t code, int32_t param) {
  vnDebugMessage("throw error", code);
  throw vnException{code, param};
}

// The two extreme 32-bit patterns count as not-a-number. The throw goes through vnThrowError, so a
// "throw error" line follows the "NAN" line.
void vnThrowIfNaN(vnFixed v) {
  if (v == (vnFixed)0x7FFFFFFF || v == (vnFixed)0x80000000) {
    vnDebugMessage("NAN", 0);
    vnThrowError(kvnErrFailedCheck, 0);
  }
}

void vnThrowMessage(const char *text) {
  vnDebugMessage(text, 0);
  // This throws the bare pointer, not a vnException, so handlers that catch only vnException miss
  // it.
  throw text;
}

/* ---- vnRefCnt ---------------------------------------------------------- */

vnRefCnt::~vnRefCnt() {
  // UnRef deletes while the count is still 1, so any other count seen here is reported.
  vnASSERT_REPORT(fRefCnt == 1, "fRefCnt != 1");
  fRefCnt = 0;
}

void vnRefCnt::UnRef() {
  // A count below 1 throws before anything is freed; the last reference deletes without
  // decrementing, which matches the destructor's check.
  vnThrowIfFalse(fRefCnt >= 1);
  if (fRefCnt == 1)
    delete this;
  else
    fRefCnt--;
}

vnMetaCreateProc vnMetaAble::WriteMeta(vnMetaDesc *, vnMeta *) { return nullptr; }

/* ---- vnPoint and vnRect ------------------------------------------------ */

vnFixed vnPoint::Length() const { return vnMagnitude(fX, fY); }

void vnRect::SetFromIntRect(const vnIntRect &r) {
  Set(w32_shl(r.fLeft, 16), w32_shl(r.fTop, 16), w32_shl(r.fRight, 16), w32_shl(r.fBottom, 16));
}

void vnRect::SetBounds(int32_t count, const vnPoint pts[]) {
  if (count <= 0) return;
  // Seeding from the first point gives fLeft <= fRight and fTop <= fBottom, which lets
  // GrowToInclude test the far edge only when the near edge did not move.
  fLeft = fRight = pts[0].fX;
  fTop = fBottom = pts[0].fY;
  GrowToInclude(count - 1, pts + 1);
}

void vnRect::GrowToInclude(int32_t count, const vnPoint pts[]) {
  for (int32_t i = 0; i < count; i++) {
    vnFixed x = pts[i].fX, y = pts[i].fY;
    if (x < fLeft)
      fLeft = x;
    else if (x > fRight)
      fRight = x;
    if (y < fTop)
      fTop = y;
    else if (y > fBottom)
      fBottom = y;
  }
}

void vnRect::ToQuad(vnPoint out[4]) const {
  out[0].Set(fLeft, fTop);
  out[1].Set(fRight, fTop);
  out[2].Set(fRight, fBottom);
  out[3].Set(fLeft, fBottom);
}

void vnRect::RoundOut(vnIntRect *out) const {
  // Near edges are floored and far edges ceiled so the integer rectangle covers the fixed one: a
  // left of -1.5 becomes -2 and a right of 1.5 becomes 2.
  out->Set(vnFixedFloor(fLeft), vnFixedFloor(fTop), vnFixedCeil(fRight), vnFixedCeil(fBottom));
}

// Adding 0x8000 before the shift rounds halves toward +infinity: 1.5 becomes 2 and -1.5 becomes
// -1. The 64-bit sum keeps 0x7FFFFFFF from overflowing.
static int32_t vn_round16(vnFixed v) { return (int32_t)(((int64_t)v + 0x8000) >> 16); }

void vnRect::Round(vnIntRect *out) const {
  out->Set(vn_round16(fLeft), vn_round16(fTop), vn_round16(fRight), vn_round16(fBottom));
}
