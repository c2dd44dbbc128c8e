/*
** Texture export through the shared encoder.  The exporter words its own
** messages from the encoder's findings: every size problem of a texture
** goes into one box instead of ending at the first.
*/
#include "texexport.h"

#include <new>

#include "texenc/texenc.h"
#include "ztx/ztx.h"

namespace meshout {
namespace texexport {
namespace {

void texShowError(exporthost::Host *host, const std::string &text) {
  exporthost::MessageBox(host ? host->GetMainWindow() : nullptr, text, kErrorTitle,
                         exporthost::kMbOk | exporthost::kMbIconInformation);
}

/* The one message for every size problem the encoder found. */
std::string texSizeMessage(const std::string &file, const TexResult &r) {
  uint32_t f = r.sizeFindings;
  int w = r.plan.width, h = r.plan.height;
  std::string text = exporthost::StrPrintf("File (%s) has the following error(s) :\n", file.c_str());
  if (f & TEX_FAULT_WIDTH_POW2) text += exporthost::StrPrintf(" -Width (%d) is not on a power of 2\n", w);
  if (f & TEX_FAULT_HEIGHT_POW2) text += exporthost::StrPrintf(" -Height (%d) is not on a power of 2\n", h);
  if (f & TEX_FAULT_TOO_BIG)
    text += exporthost::StrPrintf(" -Bitmapsize (%lld) > max size (%d) for any bit mode\n", (long long)r.pixelCount,
                                  (int)TEX_MAX_PIXELS);
  /* Sides the container cannot record (below 4 pixels, for one). */
  if (f & TEX_FAULT_WIDTH_STORE)
    text += exporthost::StrPrintf(" -Width (%d) cannot be stored: it %s\n", w,
                                  ztx_side_check_text(ztx_check_side(w)));
  if (f & TEX_FAULT_HEIGHT_STORE)
    text += exporthost::StrPrintf(" -Height (%d) cannot be stored: it %s\n", h,
                                  ztx_side_check_text(ztx_check_side(h)));
  return text;
}

/* Each working buffer of the encoder has its own message: the adaptive
** trial's two, and the palette's for any other. */
const char *texMemoryMessage(TexBuffer which) {
  switch (which) {
    case TEX_BUFFER_ADAPT_BITS: return "M_ADAPT: aBitmapBits buffer could not be allocated\n";
    case TEX_BUFFER_ADAPT_COLORS: return "M_ADAPT: Color buffer could not be allocated\n";
    default: return "TBuffer could not be allocated\n";
  }
}

}  // namespace
}  // namespace texexport

bool texReadBitmap(const exporthost::Bitmap &bitmap, std::vector<uint8_t> *image) {
  int32_t w = bitmap.Info().Width(), h = bitmap.Info().Height();
  if (w <= 0 || h <= 0) {
    image->clear();
    return true;
  }
  try {
    image->assign(4 * (size_t)w * (size_t)h, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  bool paletted = bitmap.PaletteSize() > 0;
  uint8_t *d = image->data();
  for (int32_t y = h - 1; y >= 0; y--)
    for (int32_t x = 0; x < w; x++, d += 4) {
      /* A palette entry and a pixel both hold 16-bit components; the
      ** image keeps their high bytes. */
      exporthost::Color48 c;
      if (paletted) {
        uint8_t index = 0;
        bitmap.GetIndexPixels(x, y, 1, &index);
        bitmap.GetPalette(index, 1, &c);
      } else {
        exporthost::Color64 p;
        bitmap.GetPixels(x, y, 1, &p);
        c.r = p.r, c.g = p.g, c.b = p.b;
      }
      d[0] = (uint8_t)(c.b >> 8);
      d[1] = (uint8_t)(c.g >> 8);
      d[2] = (uint8_t)(c.r >> 8);
    }
  return true;
}

TextureOptions texOptionsFromParams(const TextureParams &params) {
  TextureOptions o;
  o.colourMode = params.colourMode;
  o.mipWidth = params.mipWidth;
  o.mipHeight = params.mipHeight;
  o.depthMode = params.depthMode;
  o.transparent = params.transparent;
  o.transparentRed = params.transparentRed;
  o.transparentGreen = params.transparentGreen;
  o.transparentBlue = params.transparentBlue;
  return o;
}

int32_t WriteZtxTexture(const std::string &name, const exporthost::Bitmap &bitmap, exporthost::Host *host,
                        const TextureParams &params) {
  std::string file = name + ".ztx";
  int32_t w = bitmap.Info().Width(), h = bitmap.Info().Height();
  TextureOptions o = texOptionsFromParams(params);
  TexHooks hooks;
  hooks.gainRed = params.gainRed;
  hooks.gainGreen = params.gainGreen;
  hooks.gainBlue = params.gainBlue;
  /* Only the depth modes the exporter offers; the source counts as 24-bit. */
  if (o.depthMode != TEX_DEPTH_4BIT && o.depthMode != TEX_DEPTH_8BIT && o.depthMode != TEX_DEPTH_16BIT &&
      o.depthMode != TEX_DEPTH_ADAPTIVE)
    return 0;
  /* Size problems are found before the pixels are read: an oversized
  ** bitmap is never copied. */
  TexResult r;
  std::vector<uint8_t> image;
  if (w > 0 && h > 0 && (int64_t)w * h <= TEX_MAX_PIXELS) {
    if (!texReadBitmap(bitmap, &image)) {
      texexport::texShowError(host, "ZTX: aColors buffer could not be allocated\n");
      return 0;
    }
    r = encodeTexture(image.data(), w, h, o, file, 24, hooks);
  } else {
    uint8_t none[4] = {0, 0, 0, 0};
    r = encodeTexture(none, w, h, o, file, 24, hooks);
  }
  switch (r.status) {
    case TEX_OK: return 1;
    case TEX_ERR_SIZE: texexport::texShowError(host, texexport::texSizeMessage(file, r)); return 0;
    case TEX_ERR_MEMORY: texexport::texShowError(host, texexport::texMemoryMessage(r.buffer)); return 0;
    default: return 0;  /* quantizer, creation and write failures are not shown here */
  }
}

void ExportTextures(MeshExporter &ex) {
  for (int32_t i = 0; i < ex.materialCount && (size_t)i < ex.materials.size(); i++) {
    const MaterialEntry &s = ex.materials[(size_t)i];
    if (s.frames != 1) continue;
    if (!s.bitmap) {
      ShowExportError(ex, exporthost::StrPrintf("Bitmap %s not found !\n%s.ztx did NOT get saved !", s.name.c_str(),
                                                s.name.c_str()));
      continue;
    }
    if (!WriteZtxTexture(s.name, *s.bitmap, ex.host, ex.textureParams))
      s.bitmap->Display(exporthost::StrPrintf("Error: File %s could not be saved", s.name.c_str()), 5, false, true,
                        nullptr);
  }
}

}  // namespace meshout
