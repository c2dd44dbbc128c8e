/*
** Shared between the glue's files: a filled box in 16.16 device
** coordinates painted with a colour word (no flush; the caller flushes once
** at the end of its drawing call), and the silencing of library reports.
*/
#ifndef PAGERUNTIME_GFXLOCAL_H
#define PAGERUNTIME_GFXLOCAL_H

#include <cstdint>

#include "vntypes.h"

/* A 64-bit sum of 16.16 values narrowed to the 16.16 range (never to the
** library's not-a-number values). */
vnFixed GfxClampFixed(int64_t v);

void GfxFillBox(vnFixed left, vnFixed top, vnFixed right, vnFixed bottom, uint32_t color);

/* Silences the library's report lines while it lives.  The glue catches
** every failure of the text calls it makes for a page, and a page's own
** data (a text size of 0, bytes that are not UTF-8 in a UTF-8 style) must
** not print the library's lines at each draw. */
class GfxQuietReports {
 public:
  GfxQuietReports();
  ~GfxQuietReports();
  GfxQuietReports(const GfxQuietReports &) = delete;
  GfxQuietReports &operator=(const GfxQuietReports &) = delete;

 private:
  vnDebugSink saved_;
};

#endif
