/*
** Hairlines: outlines one pixel wide for shapes framed with a stroke
** width of zero.  Lines go to the blitter as one-pixel spans and
** one-pixel-wide rectangles; an unclipped diagonal into a blitter that
** writes one opaque value into an 8- or 16-bit bitmap is stored straight
** into the pixels, checked against the bitmap's bounds.
**
** Rounding: floor(v) = v >> 16, ceil(v) = (v + 0xFFFF) >> 16,
** round(v) = (v + 0x8000) >> 16, all shifts arithmetic.
*/
#ifndef VNSCAN_HAIRLINE_H
#define VNSCAN_HAIRLINE_H

#include <cstdint>

#include "vngblitter.h"
#include "vnregion.h"
#include "vntypes.h"

class vnPath;
struct VNScanEdge;

namespace VNScan {

void HairLine(const vnPoint *p0, const vnPoint *p1, const vnRegion *clip, vnGBlitter *blitter);
void HairRect(const vnRect *rect, const vnRegion *clip, vnGBlitter *blitter);
void HairPath(const vnPath *path, const vnRegion *clip, vnGBlitter *blitter);

/* ---- pieces, open for tests ---- */
void HairDot(vnFixed x, vnFixed y, const vnRegion *clip, vnGBlitter *blitter);
void HairVertical(vnFixed x, vnFixed y0, vnFixed y1, const vnRegion *clip, vnGBlitter *blitter);
void HairHorizontal(vnFixed x0, vnFixed x1, vnFixed y, const vnRegion *clip, vnGBlitter *blitter);
/* The stepping family through BlitH. */
void HairLineX(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, vnGBlitter *blitter);
void HairLineY(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, vnGBlitter *blitter);
/* Direct stores of value into bitmap; pixels outside the bitmap are
** skipped. */
void HairLineX16(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, const vnGBitmap *bitmap, uint16_t value);
void HairLineY16(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, const vnGBitmap *bitmap, uint16_t value);
void HairLineX8(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, const vnGBitmap *bitmap, uint8_t value);
void HairLineY8(vnFixed x0, vnFixed y0, vnFixed x1, vnFixed y1, const vnGBitmap *bitmap, uint8_t value);
void HairQuad(VNScanEdge *edge, const vnRegion *clip, vnGBlitter *blitter);
void HairCubic(VNScanEdge *edge, const vnRegion *clip, vnGBlitter *blitter);

}  // namespace VNScan

#endif
