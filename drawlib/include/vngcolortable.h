/*
** vnGColorTable: the colours of 8-bit indexed pixels (up to 256 entries
** 0xAARRGGBB) and the reverse question, which index comes nearest to a
** colour, answered through a 4096-cell inverse table.
**
** Inverse table: cell i stands for the colour whose red, green and blue
** are the nibbles i >> 8, (i >> 4) & 15 and i & 15, each times 0x11; it
** holds the index of the nearest entry by squared distance (alpha plays no
** part), the lowest index winning ties.  It is built on first use and
** dropped whenever the entries change, so a reader never sees a stale one.
*/
#ifndef VNGCOLORTABLE_H
#define VNGCOLORTABLE_H

#include <cstdint>

#include "vngcolor.h"
#include "vntypes.h"

class vnGColorTable : public vnRefCnt {
 public:
  enum { kMaxCount = 256, kInverseSize = 4096 };

  vnGColorTable() : fCount(0), fColors(nullptr), fInverse(nullptr) {}
  ~vnGColorTable() override;

  uint32_t Count() const { return fCount; }
  /* Above 256 reports "bad count for ColorTable" and uses 256.  The same
  ** count changes nothing; another one drops entries and inverse table. */
  void SetCount(uint32_t n);
  /* "bad params in ColorTable::SetColors" when index + count passes the
  ** end (checked without wrapping); nothing is copied then. */
  void SetColors(uint32_t index, uint32_t count, const vnGColor32 colors[]);
  /* The built-in 256 colours: a 6x6x6 cube, 30 mixed tones, 10 greys. */
  void SetDefault();

  /* "bad IndexToColor param" when i >= the count. */
  const vnGColor32 *IndexToColor(uint32_t i) const;
  const uint8_t *GetInverse();
  uint8_t ColorToIndex(const vnGColor &color);
  static uint8_t LookupInverse(const uint8_t *inverse, uint32_t r, uint32_t g, uint32_t b) {
    return inverse[((r & 0xF0) << 4) | (g & 0xF0) | ((b & 0xFF) >> 4)];
  }

  friend bool operator==(const vnGColorTable &a, const vnGColorTable &b);
  friend bool operator!=(const vnGColorTable &a, const vnGColorTable &b) { return !(a == b); }

  uint32_t fCount;
  vnGColor32 *fColors;
  uint8_t *fInverse;

 private:
  void DropInverse();
  void BuildInverse();
};

#endif
