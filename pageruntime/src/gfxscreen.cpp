/*
** The emulated screen: the raster device over the target-format pixel
** buffer, its dirty-rectangle notifier, and the glue's filled rectangles
** and image drawing.
**
** Invariant: at depth 8 the device draws into fPixels as config 5 indexes
** (with the default table, or the table a Clut selected since); at depth 16
** into fPixels as config 4 Y6:Cr5:Cb5 words.  fPixels is always owned here,
** never by the base device, so switching depth frees exactly one buffer.
*/
#include <cstring>

#include "gfxlocal.h"
#include "pageruntime/gfx.h"
#include "pageruntime/pekalloc.h"
#include "vngattribute.h"
#include "vngcolortable.h"
#include "vnpath.h"
#include "winhost/log.h"
#include "winhost/screen.h"

static TavoRaster *gfxScreen = nullptr;
static int32_t gfxDepth = 8;

/* The screen when it has pixels to draw into: a screen whose first depth
** could not be set (memory was short) has depth 0 and no buffer, and
** takes no drawing or flush until a depth switch succeeds. */
static TavoRaster *GfxDrawTarget() { return gfxScreen && gfxScreen->GetDepth() != 0 ? gfxScreen : nullptr; }

/* ---- the notifier ---- */

TavoBounder::TavoBounder() : fLeft(0), fTop(0), fRight(0), fBottom(0), fEmpty(1) {}

TavoBounder::~TavoBounder() {}

bool TavoBounder::HandleRect(const vnIntRect *r, const vnRegion *) {
  if (!r || r->IsEmpty()) return false;
  if (fEmpty) {
    fLeft = r->fLeft;
    fTop = r->fTop;
    fRight = r->fRight;
    fBottom = r->fBottom;
    fEmpty = 0;
    return false;
  }
  if (r->fLeft < fLeft) fLeft = r->fLeft;
  if (r->fTop < fTop) fTop = r->fTop;
  if (r->fRight > fRight) fRight = r->fRight;
  if (r->fBottom > fBottom) fBottom = r->fBottom;
  return false;
}

bool TavoBounder::GetBounds(vnIntRect *out) const {
  if (fEmpty) return false;
  out->Set(fLeft, fTop, fRight, fBottom);
  return true;
}

/* ---- the device ---- */

TavoRasterBase::~TavoRasterBase() {}

TavoRaster::TavoRaster(int32_t width, int32_t height, int32_t depth)
    : fWidth(width), fHeight(height), fDepth(0), fPixels(nullptr), fColorTable(nullptr), fBounder(nullptr) {
  fColorTable = new vnGColorTable();
  fColorTable->SetDefault();
  fBitmap.fWidth = width;
  fBitmap.fHeight = height;
  fBounder = new TavoBounder();
  SetBounder(fBounder);
  fBounder->Reset();
  ScreenInit(width, height, depth);
  SetDepth(depth);
}

TavoRaster::~TavoRaster() {
  /* The base device still holds a copy of fBitmap; it does not own the
  ** pixels, so detach it before they go. */
  vnGRasterDevice::SetBitmap(nullptr);
  vnSafeUnRef(fColorTable);
  vnSafeUnRef(fBounder);
  PekFree(fPixels);
  fPixels = nullptr;
}

bool TavoRaster::SetDepth(int32_t depth) {
  if (depth == fDepth) return true;
  int32_t bytes;
  uint8_t config;
  if (depth == 8) {
    bytes = 1;
    config = kConfig_Index8;
  } else if (depth == 16) {
    bytes = 2;
    config = kConfig_16;
  } else {
    return false;
  }
  int64_t size = (int64_t)fWidth * fHeight * bytes;
  /* Zeroed: a page shows index 0 / black until it draws, never leftovers. */
  uint8_t *pixels = size > 0 && size <= INT32_MAX ? (uint8_t *)PekAllocZero((size_t)size) : nullptr;
  if (!pixels) {
    LogPrintf("Out of memory\n");
    return false;
  }
  vnGRasterDevice::SetBitmap(nullptr);
  PekFree(fPixels);
  fPixels = pixels;
  ScreenSetDepth(depth);
  fBitmap.SetConfig(config);
  fBitmap.SetColorTable(depth == 8 ? fColorTable : nullptr);
  fBitmap.fImage = pixels;
  fBitmap.fWidth = fWidth;
  fBitmap.fHeight = fHeight;
  fBitmap.fRowBytes = fWidth * bytes;
  vnGRasterDevice::SetBitmap(&fBitmap);
  fDepth = depth;
  return true;
}

bool TavoRaster::SetColorTable(vnGColorTable *table) {
  if (fDepth != 8) return false;
  vnGBitmap current;
  GetBitmap(&current, false);
  if (current.GetColorTable() == table) return false;
  current.SetColorTable(table);
  vnGRasterDevice::SetBitmap(&current);
  return true;
}

/* Only the pixels drawn since the last flush are shown: a call that
** touched none (nothing reported, or only rectangles outside the screen)
** shows nothing, so drawing off the screen costs no conversion. */
void TavoRaster::Flush() {
  if (!fPixels) return;
  vnIntRect r;
  if (!fBounder->GetBounds(&r)) return;
  fBounder->Reset();
  if (r.fLeft < 0) r.fLeft = 0;
  if (r.fTop < 0) r.fTop = 0;
  if (r.fRight > fWidth) r.fRight = fWidth;
  if (r.fBottom > fHeight) r.fBottom = fHeight;
  if (r.fRight > r.fLeft && r.fBottom > r.fTop)
    ScreenUpdateRect(fPixels, r.fLeft, r.fTop, r.fRight - r.fLeft, r.fBottom - r.fTop);
}

/* ---- screen functions ---- */

void GfxOpenScreen(int32_t width, int32_t height, int32_t depth) {
  if (gfxScreen) return;
  gfxScreen = new TavoRaster(width, height, depth);
  gfxDepth = gfxScreen->GetDepth() ? gfxScreen->GetDepth() : depth;
}

void GfxCloseScreen() {
  if (gfxScreen) gfxScreen->UnRef();
  gfxScreen = nullptr;
  gfxDepth = 8;
  GfxResetText();
  ScreenShutdown();
}

TavoRaster *GfxScreen() { return gfxScreen; }

int32_t GfxScreenDepth() { return gfxDepth; }

bool GfxSetScreenDepth(int32_t depth) {
  if (!gfxScreen || !gfxScreen->SetDepth(depth)) return false;
  gfxDepth = depth;
  return true;
}

void GfxFlushScreen() {
  if (GfxDrawTarget()) gfxScreen->Flush();
}

bool GfxScreenRect(PekRect *out) {
  if (!gfxScreen) return false;
  *out = {0, 0, gfxScreen->fWidth, gfxScreen->fHeight};
  return true;
}

uint32_t GfxStandardColor(int32_t code) {
  static const uint32_t depth8[] = {0, 235, 236, 237};
  static const uint32_t depth16[] = {0, 0x10808000, 0xEB808000, 0};
  if (code < 1 || code > 3) return 0;
  return gfxDepth == 8 ? depth8[code] : depth16[code];
}

/* Whole pixels to 16.16, kept inside the range 16.16 can hold; -32768
** would make the library's NaN (0x80000000), which it refuses. */
static vnFixed GfxIntToFixed(int64_t v) {
  if (v > 32767) v = 32767;
  if (v < -32767) v = -32767;
  return (vnFixed)(v * 65536);
}

/* 0x7FFFFFFF and 0x80000000 are the library's not-a-number: the range
** stops one short of each. */
vnFixed GfxClampFixed(int64_t v) {
  if (v > INT32_MAX - 1) return INT32_MAX - 1;
  if (v < -INT32_MAX) return -INT32_MAX;
  return (vnFixed)v;
}

/* The paint of a colour word at the current depth.  At depth 8 the word's
** low byte is the index, whatever the other bytes hold: the library keeps
** one byte of an index anyway, and would refuse a word with bit 31 set and
** paint in whatever colour the attribute had instead. */
static void GfxPaintColor(vnGAttribute *attr, uint32_t color) {
  if (gfxDepth == 8) {
    attr->SetColorIndex((int32_t)(color & 0xFF));
  } else {
    vnGColor c;
    c.SetColor32(GfxColorFromWord(color));
    attr->SetColor(&c);
    attr->SetColorIndex(-1);
  }
}

void GfxFillBox(vnFixed left, vnFixed top, vnFixed right, vnFixed bottom, uint32_t color) {
  if (!GfxDrawTarget()) return;
  vnGAttribute attr(0);
  vnPath path;
  GfxPaintColor(&attr, color);
  vnRect box;
  box.Set(left, top, right, bottom);
  try {
    path.AddRect(&box);
    gfxScreen->DrawPath(&path, &attr);
  } catch (const vnException &) {
    /* The library has reported it; the screen keeps what was drawn. */
  }
}

void GfxFillRect(const PekRect *r, uint32_t color) {
  if (!GfxDrawTarget() || !r) return;
  GfxFillBox(GfxIntToFixed(r->x), GfxIntToFixed(r->y), GfxIntToFixed((int64_t)r->x + r->w),
             GfxIntToFixed((int64_t)r->y + r->h), color);
  GfxFlushScreen();
}

void GfxDrawImage(const uint8_t *pixels, int32_t width, int32_t height, int32_t stride, const Clut *clut,
                  const PekRect *src, int32_t x, int32_t y) {
  GfxBlitImage(pixels, width, height, stride, clut, src, x, y);
  GfxFlushScreen();
}

void GfxBlitImage(const uint8_t *pixels, int32_t width, int32_t height, int32_t stride, const Clut *clut,
                  const PekRect *src, int32_t x, int32_t y) {
  if (!GfxDrawTarget() || !pixels || !src || width <= 0 || height <= 0 || stride < width) return;
  /* Clip the source to the image, moving the destination with it. */
  int64_t sx = src->x, sy = src->y, sr = (int64_t)src->x + src->w, sb = (int64_t)src->y + src->h;
  int64_t dx = x, dy = y;
  if (sx < 0) dx -= sx, sx = 0;
  if (sy < 0) dy -= sy, sy = 0;
  if (sr > width) sr = width;
  if (sb > height) sb = height;
  /* Then to the screen, moving the source with it: the library takes
  ** positions in 16.16, a far smaller range than a widget's. */
  if (dx < 0) sx -= dx, dx = 0;
  if (dy < 0) sy -= dy, dy = 0;
  if (dx + (sr - sx) > gfxScreen->fWidth) sr = sx + (gfxScreen->fWidth - dx);
  if (dy + (sb - sy) > gfxScreen->fHeight) sb = sy + (gfxScreen->fHeight - dy);
  if (sr <= sx || sb <= sy) return;
  vnGColorTable *table = clut ? clut->colorTable : (gfxDepth == 8 ? gfxScreen->GetColorTable() : nullptr);
  if (!table) return;
  vnGBitmap bm(kConfig_Index8);
  bm.fImage = const_cast<uint8_t *>(pixels) + sy * stride + sx;
  bm.fWidth = (int32_t)(sr - sx);
  bm.fHeight = (int32_t)(sb - sy);
  bm.fRowBytes = stride;
  bm.SetColorTable(table);
  vnGAttribute attr(0);
  /* Quietly: at depth 16 each pixel is looked up in the table, and an
  ** index past a short table's end (a CLUT file of few entries) makes the
  ** library report and give up the rest of the image there. */
  try {
    GfxQuietReports quiet;
    gfxScreen->DrawBitmap(&bm, GfxIntToFixed(dx), GfxIntToFixed(dy), &attr);
  } catch (const vnException &) {
  }
}
