/*
** Colour words of pixconv.  Y, Cr and Cb are clamped in the normalised
** domain before scaling, and the integer part is taken toward zero (the
** plain conversion), so Cr and Cb span 17..240.
*/
#include "pixconv/pccolour.h"

#include <algorithm>

PcYcc pcYcc(int32_t red, int32_t green, int32_t blue) {
  double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
  double y = std::min(std::max(0.299 * r + 0.587 * g + 0.114 * b, 0.0), 1.0);
  double cr = std::min(std::max(0.5 * r - 0.419 * g - 0.081 * b, -0.5), 0.5);
  double cb = std::min(std::max(-0.169 * r - 0.331 * g + 0.5 * b, -0.5), 0.5);
  PcYcc c;
  c.y = 16 + (int32_t)(y * 219 + 0.5);
  c.cr = 128 + (int32_t)(cr * 224 + 0.5);
  c.cb = 128 + (int32_t)(cb * 224 + 0.5);
  return c;
}

uint16_t pcE655(PcYcc c) {
  int32_t y6 = std::min((c.y + 2) >> 2, 63);
  int32_t cr5 = std::min((c.cr + 4) >> 3, 31);
  int32_t cb5 = std::min((c.cb + 4) >> 3, 31);
  return (uint16_t)(y6 << 10 | cr5 << 5 | cb5);
}

uint16_t pcGrb(int32_t red, int32_t green, int32_t blue) {
  return (uint16_t)((green >> 2) << 10 | (red >> 3) << 5 | (blue >> 3));
}

uint16_t pcRgbAlpha1555(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  return (uint16_t)((alpha != 0 ? 0x8000 : 0) | (blue >> 3) << 10 | (green >> 3) << 5 | (red >> 3));
}

uint16_t pcEgrb655(int32_t red, int32_t green, int32_t blue) {
  return (uint16_t)((blue >> 3) << 10 | (green >> 3) << 5 | (red >> 3));
}
