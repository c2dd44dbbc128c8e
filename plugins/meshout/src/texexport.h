/*
** Texture export of the exporter: one host bitmap becomes "<name>.ztx" in
** the current folder through the shared texture encoder, with the same
** bytes bmp2ztx gives with -F for the same picture stored as a 24-bit
** BMP.  The working image starts with the bitmap's bottom row.
**
** Size problems are gathered into one message box; allocation failures
** have their own boxes; a quantizer failure and an output that cannot be
** created are not shown here (the caller shows the bitmap instead).
*/
#ifndef MESHOUT_TEXEXPORT_H
#define MESHOUT_TEXEXPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "exporthost/bitmap.h"
#include "exporthost/host.h"
#include "texenc/options.h"

/* The twelve texture parameters in the order the exporter keeps them. */
enum {
  TEXP_COLOUR_MODE = 0,
  TEXP_MIP_WIDTH,
  TEXP_MIP_HEIGHT,
  TEXP_DEPTH_MODE,
  TEXP_TRANSPARENT,
  TEXP_RED,
  TEXP_GREEN,
  TEXP_BLUE,
  TEXP_UNUSED,
  TEXP_GAIN_RED,
  TEXP_GAIN_GREEN,
  TEXP_GAIN_BLUE,
  TEXP_COUNT
};

extern const char *const kTexExportErrorTitle; /* "TRILOX Export PlugIn Error" */

/* The bitmap's pixels as 4-byte blue, green, red, 0, bottom row first.
** False when the buffer cannot be had. */
bool texReadBitmap(const exporthost::Bitmap &bitmap, std::vector<uint8_t> *image);

/* The encoder's options from the parameters (the ninth is not read). */
TextureOptions texOptionsFromParams(const int32_t params[TEXP_COUNT]);

/* Writes "<name>.ztx".  1 when the file was written, else 0. */
int32_t WriteZtxTexture(const std::string &name, const exporthost::Bitmap &bitmap, exporthost::Host *host,
                        const int32_t params[TEXP_COUNT]);

/* One texture of the material list, as the export walks it. */
struct TexExportSlot {
  std::string name;
  exporthost::Bitmap *bitmap = nullptr;
  int32_t frames = 1;
};

/* Every still texture in slot order: a missing bitmap is reported and
** passed over; a texture that cannot be written is shown in the host's
** bitmap window under "Error: File %s could not be saved".  Animated
** textures and their follow-up slots are passed over. */
void texExportSlots(const std::vector<TexExportSlot> &slots, exporthost::Host *host,
                    const int32_t params[TEXP_COUNT]);

#endif
