/*
** The screen's 16-bit conversion (rgb16.cpp): pixels of Y:6 Cr:5 Cb:5 to
** the window's RGB words, exactly as YcrcbToRgb converts the widened word.
*/
#ifndef WINHOST_SRC_RGB16_H
#define WINHOST_SRC_RGB16_H

#include <cstdint>

/* The ways of converting, slowest first. */
enum { RGB16_TABLE = 0, RGB16_GATHER = 1, RGB16_ARITHMETIC = 2 };

/* Y:6 Cr:5 Cb:5 moved to the top bits of their bytes of a YCrCb word. */
uint32_t Rgb16Widen(uint16_t p);
/* w pixels (host order, any alignment) to w words.  The first call picks
** the way (and checks it against YcrcbToRgb for every value). */
void Rgb16ConvertRow(const unsigned char *src, uint32_t *dst, int32_t w);
/* The way in use. */
int32_t Rgb16Method();
/* Tests: use method when the processor and the check allow it, else the
** best allowed; answers the way now in use. */
int32_t Rgb16UseMethod(int32_t method);

#endif
