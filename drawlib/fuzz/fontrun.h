// The body of the font fuzz targets: the input registered as a memory font
// of the given format, then a few characters measured and drawn into a
// 16-bit raster at two sizes, grey and 1-bit, through the glyph cache, as
// the page runtime draws text.  The library reports a font it cannot use
// by throwing; that is an answer, not a finding.  Afterwards the font is
// removed and the cache purged, so nothing of one input reaches the next.
#ifndef DRAWLIB_FUZZ_FONTRUN_H
#define DRAWLIB_FUZZ_FONTRUN_H

#include <cstdint>
#include <vector>

#include "vnfontregistry.h"
#include "vngattribute.h"
#include "vngbitmap.h"
#include "vngglyphcache.h"
#include "vnmatrix.h"
#include "vnrawdraw.h"
#include "vnregion.h"
#include "vntypes.h"

namespace fontrun {

inline void DrawAll(uint32_t fontID) {
  static const char kText[] = "Ag!\x16 (,)\xE9\xFF";
  const int32_t w = 96, h = 48;
  std::vector<uint8_t> pixels((size_t)w * h * 2);
  vnGBitmap bm(kConfig_16);
  bm.fWidth = w;
  bm.fHeight = h;
  bm.fRowBytes = w * 2;
  bm.fImage = pixels.data();
  vnMatrix matrix;
  matrix.Reset();
  vnRegion clip;
  clip.SetRectLTRB(0, 0, w, h);
  for (vnFixed size : {9 << 16, 40 << 16})
    for (uint32_t flags : {0u, (uint32_t)kAttrFlag_AntiAlias}) {
      vnGAttribute *attr = new vnGAttribute(1);
      try {
        attr->SetFlags(flags);
        attr->SetTextFont(fontID);
        attr->SetTextSize(size);
        vnPoint ascent, descent;
        attr->MeasureText((int32_t)sizeof kText - 1, kText, &ascent, &descent);
        vnRawDraw draw;
        draw.fBitmap = &bm;
        draw.fMatrix = &matrix;
        draw.fAttribute = attr;
        draw.fClip = &clip;
        draw.fBounder = nullptr;
        RawDrawText(&draw, (int32_t)sizeof kText - 1, kText, 2 << 16, 30 << 16);
      } catch (const vnException &) {
      } catch (const char *) {
      }
      attr->UnRef();
    }
}

inline void Run(const uint8_t *data, size_t size, uint32_t format) {
  std::vector<uint8_t> font(data, data + size);
  uint32_t id = 0;
  try {
    id = vnGFontList::AddMemoryFont((uint32_t)font.size(), font.data(), false, format);
  } catch (const vnException &) {
  } catch (const char *) {
  }
  if (id) {
    DrawAll(id);
    vnGFontList::RemoveFont(id);
  }
  PurgeGlyphCache();
}

}  // namespace fontrun

#endif
