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
#include "meshout/meshout.h"
#include "texenc/options.h"

namespace meshout {

/* The bitmap's pixels as 4-byte blue, green, red, 0, bottom row first.
** False when the buffer cannot be had. */
bool texReadBitmap(const exporthost::Bitmap &bitmap, std::vector<uint8_t> *image);

/* The encoder's options from the parameters (the ninth is not read). */
TextureOptions texOptionsFromParams(const TextureParams &params);

/* Writes "<name>.ztx".  1 when the file was written, else 0.  Messages go
** to the host's main window (none without a host). */
int32_t WriteZtxTexture(const std::string &name, const exporthost::Bitmap &bitmap, exporthost::Host *host,
                        const TextureParams &params);

/* Every still texture of the material list in slot order: a missing
** bitmap is reported and passed over; a texture that cannot be written is
** shown in the host's bitmap window under "Error: File %s could not be
** saved".  Animated textures and their follow-up slots are passed over. */
void ExportTextures(MeshExporter &ex);

}  // namespace meshout

#endif
