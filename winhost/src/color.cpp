/*
** YCrCb <-> RGB in double precision.  Y spans 16..235 over 219 steps; Cr
** and Cb are centred on 128 over 224 steps.  Channels are clamped before
** and after the matrix, so any 32-bit word converts to a valid colour.
*/
#include "winhost/color.h"

static double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

/* trunc(255 v + 0.5) of a v in [0, 1]. */
static uint32_t to_byte(double v) { return (uint32_t)(255.0 * clamp(v, 0.0, 1.0) + 0.5); }

uint32_t YcrcbToRgb(uint32_t word) {
  double y = clamp(((double)(word >> 24) - 16.0) / 219.0, 0.0, 1.0);
  double cr = clamp(((double)((word >> 16) & 0xFF) - 128.0) / 224.0, -0.5, 0.5);
  double cb = clamp(((double)((word >> 8) & 0xFF) - 128.0) / 224.0, -0.5, 0.5);
  double r = y + 1.4 * cr;
  double g = y - 0.714 * cr - 0.344 * cb;
  double b = y + 1.772 * cb;
  return (to_byte(r) << 16) | (to_byte(g) << 8) | to_byte(b);
}

/* The cast truncates toward zero, so a negative chroma plus 0.5 rounds
** toward zero as well; the & 255 keeps the 8-bit field. */
uint32_t RgbToYcrcb(uint32_t word) {
  double r = (double)(word >> 24) / 255.0;
  double g = (double)((word >> 16) & 0xFF) / 255.0;
  double b = (double)((word >> 8) & 0xFF) / 255.0;
  double y = clamp(0.299 * r + 0.587 * g + 0.114 * b, 0.0, 1.0);
  double cr = clamp(0.5 * r - 0.419 * g - 0.081 * b, -0.5, 0.5);
  double cb = clamp(-0.169 * r - 0.331 * g + 0.5 * b, -0.5, 0.5);
  uint32_t Y = (uint32_t)(int32_t)(219.0 * y + 0.5) + 16;
  uint32_t Cr = (uint32_t)((int32_t)(224.0 * cr + 0.5) + 128) & 255;
  uint32_t Cb = (uint32_t)((int32_t)(224.0 * cb + 0.5) + 128) & 255;
  return (Y << 24) | (Cr << 16) | (Cb << 8);
}

void RgbToYcrcbArray(const uint32_t *src, uint32_t *dst, int32_t count) {
  for (int32_t i = 0; i < count; i++) dst[i] = RgbToYcrcb(src[i]);
}
