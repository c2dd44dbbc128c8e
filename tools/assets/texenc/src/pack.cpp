/*
** 16-bit colour words of the texture encoder, 6-bit channel on top.  Both
** round half up from the byte: the 6-bit channel from bit 1, the 5-bit
** channels from bit 2, clamped so 255 does not wrap.  YCrCb uses the
** studio-range matrix with single-precision coefficients summed in double
** precision, the order the stored words depend on.
*/
#include <algorithm>

#include "platform/byteorder.h"
#include "texenc/texenc.h"

namespace {

inline uint16_t word655(int32_t c6, int32_t c5a, int32_t c5b) {
  int32_t a = std::min(((c6 >> 1) + 1) >> 1, 63);
  int32_t b = std::min(((c5a >> 2) + 1) >> 1, 31);
  int32_t c = std::min(((c5b >> 2) + 1) >> 1, 31);
  return (uint16_t)(a << 10 | b << 5 | c);
}

inline int32_t gained(int32_t v, int32_t gain) { return std::min(v * gain / 255, 255); }

inline int32_t studio(double v) { return (int32_t)std::min(std::max(v + 0.5, 0.0), 255.0); }

}  // namespace

void packGrb655(const uint8_t *pixels, int32_t count, uint8_t *out, int32_t gainRed,
                int32_t gainGreen, int32_t gainBlue) {
  for (int32_t i = 0; i < count; i++) {
    const uint8_t *p = pixels + 4 * (size_t)i;
    int32_t g = gained(p[1], gainGreen), r = gained(p[2], gainRed), b = gained(p[0], gainBlue);
    bo_put_be16(out + 2 * (size_t)i, word655(g, r, b));
  }
}

void packYCrCb655(const uint8_t *pixels, int32_t count, uint8_t *out, const TextureOptions &options,
                  bool keyToZero) {
  static const float ky[3] = {0.257f, 0.504f, 0.098f};
  static const float kcr[3] = {0.439f, -0.368f, -0.071f};
  static const float kcb[3] = {-0.148f, -0.291f, 0.439f};
  for (int32_t i = 0; i < count; i++) {
    const uint8_t *p = pixels + 4 * (size_t)i;
    int32_t b = p[0], g = p[1], r = p[2];
    int32_t y = 0, cr = 0, cb = 0;
    if (!(keyToZero && r == options.transparentRed && g == options.transparentGreen &&
          b == options.transparentBlue)) {
      y = studio((double)ky[0] * r + (double)ky[1] * g + (double)ky[2] * b + 16);
      cr = studio((double)kcr[0] * r + (double)kcr[1] * g + (double)kcr[2] * b + 128);
      cb = studio((double)kcb[0] * r + (double)kcb[1] * g + (double)kcb[2] * b + 128);
    }
    bo_put_be16(out + 2 * (size_t)i, word655(y, cr, cb));
  }
}
