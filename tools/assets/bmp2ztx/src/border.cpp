/*
** The colour under the transparent texels of an indexed texture.  The
** target filters bilinearly, so transparent edges blend toward palette
** entry 0; giving it a colour close to the picture avoids dark fringes.
*/
#include "bmp2ztx/bmp2ztx.h"

#include <cstddef>
#include <vector>

void b2zBorder(const B2zSettings &s, uint8_t *palette, int32_t count, const uint16_t *indexes,
               int32_t width, int32_t height) {
  if (count < 2) return;
  switch (s.borderMode) {
    case BORDER_FIXED:
      palette[0] = (uint8_t)s.borderBlue;
      palette[1] = (uint8_t)s.borderGreen;
      palette[2] = (uint8_t)s.borderRed;
      break;
    case BORDER_AVERAGE: {
      int32_t sum[3] = {0, 0, 0};
      for (int32_t k = 1; k < count; k++)
        for (int c = 0; c < 3; c++) sum[c] += palette[4 * k + c];
      for (int c = 0; c < 3; c++) palette[c] = (uint8_t)(sum[c] / (count - 1));
      break;
    }
    case BORDER_MOST_USED: {
      /* Only the level's first width + height texels are sampled. */
      std::vector<int32_t> uses((size_t)count, 0);
      int64_t sample = (int64_t)width + height, n = (int64_t)width * height;
      if (sample > n) sample = n;
      for (int64_t i = 0; i < sample; i++)
        if (indexes[i] >= 1 && indexes[i] < count) uses[indexes[i]]++;
      int32_t best = count - 1, most = 0;
      for (int32_t k = 1; k < count; k++) {
        if (uses[k] > 0 && uses[k] >= most) {
          most = uses[k];
          best = k;
        }
      }
      for (int c = 0; c < 3; c++) palette[c] = palette[4 * best + c];
      break;
    }
    default:
      break;
  }
}
