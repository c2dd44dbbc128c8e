/*
** Conversion between the target's YCrCb words (Y in bits 31-24, Cr in
** 23-16, Cb in 15-8, bits 7-0 unused) and RGB words.  YcrcbToRgb answers
** 0x00RRGGBB; RgbToYcrcb takes 0xRRGGBB00 (red in the top byte).
*/
#ifndef WINHOST_COLOR_H
#define WINHOST_COLOR_H

#include <cstdint>

uint32_t YcrcbToRgb(uint32_t word);
uint32_t RgbToYcrcb(uint32_t word);
void RgbToYcrcbArray(const uint32_t *src, uint32_t *dst, int32_t count);

#endif
