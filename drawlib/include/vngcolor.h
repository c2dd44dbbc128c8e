/*
** Colour values of the raster pipeline.
**
** vnGColor32: one 32-bit colour 0xAARRGGBB.  Source colours handed to the
** blitters and transfer modes have red, green and blue premultiplied by
** alpha; colour-table entries are plain (opaque) colours.
**
** vnGColor: the attribute's paint colour, four 16-bit components in the
** order a, r, g, b (0..0xFFFF).  Blitters use the top byte of each
** component.  A component converts to a 16.16 fraction as itself plus its
** top bit (0xFFFF gives 0x10000), and a fraction back by clamping to
** 0..0x10000 and taking 1 off values of 0x8000 and above.
*/
#ifndef VNGCOLOR_H
#define VNGCOLOR_H

#include <cstdint>

#include "vntypes.h"

struct vnGColor32 {
  uint32_t fValue;

  vnGColor32() : fValue(0) {}
  vnGColor32(uint32_t v) : fValue(v) {}
  operator uint32_t() const { return fValue; }

  void SetARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    fValue = ((uint32_t)a << 24) | ((uint32_t)r << 16) | ((uint32_t)g << 8) | b;
  }
  uint32_t Alpha() const { return fValue >> 24; }
  uint32_t Red() const { return (fValue >> 16) & 0xFF; }
  uint32_t Green() const { return (fValue >> 8) & 0xFF; }
  uint32_t Blue() const { return fValue & 0xFF; }
};

struct vnGColor {
  uint16_t fA, fR, fG, fB;

  void Set(uint16_t a, uint16_t r, uint16_t g, uint16_t b) {
    fA = a;
    fR = r;
    fG = g;
    fB = b;
  }
  /* Each byte b of the 32-bit colour becomes b << 8 | b. */
  vnGColor &SetColor32(vnGColor32 c) {
    fA = (uint16_t)(c.Alpha() * 0x101);
    fR = (uint16_t)(c.Red() * 0x101);
    fG = (uint16_t)(c.Green() * 0x101);
    fB = (uint16_t)(c.Blue() * 0x101);
    return *this;
  }
  bool operator==(const vnGColor &o) const { return fA == o.fA && fR == o.fR && fG == o.fG && fB == o.fB; }
  bool operator!=(const vnGColor &o) const { return !(*this == o); }

  static vnFixed ComponentToFixed(uint16_t c) { return (vnFixed)c + (c >> 15); }
  static uint16_t FixedToComponent(vnFixed f) {
    if (f < 0) f = 0;
    if (f > 0x10000) f = 0x10000;
    return (uint16_t)(f >= 0x8000 ? f - 1 : f);
  }
  /* Red, green and blue from three fractions; alpha unchanged. */
  void SetRGBFractions(vnFixed r, vnFixed g, vnFixed b) {
    fR = FixedToComponent(r);
    fG = FixedToComponent(g);
    fB = FixedToComponent(b);
  }
  void GetRGBFractions(vnFixed *r, vnFixed *g, vnFixed *b) const {
    *r = ComponentToFixed(fR);
    *g = ComponentToFixed(fG);
    *b = ComponentToFixed(fB);
  }
};

#endif
