/*
** What the TFN texture list's writer (the exporter plug-in) and its
** reader (tfn2ztx) agree on beyond the format itself.
*/
#ifndef ASSETCOMMON_TFNLIST_H
#define ASSETCOMMON_TFNLIST_H

#include <cstddef>

/* Longest list line tfn2ztx reads, line end not counted.  It refuses a
** longer line that is not a comment rather than cut it, and the exporter
** never writes one. */
constexpr size_t kTfnLineMax = 4095;

/* Most texture lines a list may have (TEXNUM): a ZTX container counts its
** materials in 16 bits. */
constexpr long kTfnTexturesMax = 0xFFFF;

/* The characters that end a name in a texture line ("%d,%s" reads up to
** the first of them), besides the end of the line. */
constexpr const char *kTfnNameEnders = " \t\n\v\f\r";

#endif
