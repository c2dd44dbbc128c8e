/*
** Shared between the glue's files: a filled box in 16.16 device
** coordinates painted with a colour word (no flush; the caller flushes once
** at the end of its drawing call).
*/
#ifndef PAGERUNTIME_GFXLOCAL_H
#define PAGERUNTIME_GFXLOCAL_H

#include <cstdint>

#include "vntypes.h"

/* A 64-bit sum of 16.16 values narrowed to the 16.16 range. */
vnFixed GfxClampFixed(int64_t v);

void GfxFillBox(vnFixed left, vnFixed top, vnFixed right, vnFixed bottom, uint32_t color);

#endif
