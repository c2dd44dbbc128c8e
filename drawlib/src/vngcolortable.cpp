/*
** Colour tables: entries, the built-in table and the inverse table.
*/
#include "vngcolortable.h"

#include <cstring>

#include "vnmemory.h"

vnGColorTable::~vnGColorTable() {
  vnMemory::Delete(fColors);
  vnMemory::Delete(fInverse);
}

// The inverse table is derived from the colour entries, so every change to the entries or the
// count must drop it. GetInverse then rebuilds it on its next call.
void vnGColorTable::DropInverse() {
  vnMemory::Delete(fInverse);
  fInverse = nullptr;
}

// A count above kMaxCount is reported and clamped. An unchanged count returns early and keeps both
// the entries and the inverse. Otherwise a fresh array replaces the old one without copying the
// old entries, and a count of 0 leaves fColors null.
void vnGColorTable::SetCount(uint32_t n) {
  if (n > kMaxCount) {
    vnDebugMessage("bad count for ColorTable", (int32_t)n);
    n = kMaxCount;
  }
  if (n == fCount) return;
  vnGColor32 *colors = n > 0 ? (vnGColor32 *)vnMemory::New((int32_t)(n * sizeof(vnGColor32))) : nullptr;
  vnMemory::Delete(fColors);
  fColors = colors;
  fCount = n;
  DropInverse();
}

void vnGColorTable::SetColors(uint32_t index, uint32_t count, const vnGColor32 colors[]) {
  /* index + count could wrap in 32 bits: compare without adding. */
  vnASSERT(index <= fCount && count <= fCount - index, "bad params in ColorTable::SetColors");
  if (index >= fCount) return; /* count is 0 here: nothing changes */
  for (uint32_t i = 0; i < count; i++) fColors[index + i] = colors[i];
  DropInverse();
}

// Fills all kMaxCount entries in three parts. First comes the 6x6x6 cube (216 entries). Next, for
// each of the 5 gaps between cube levels, six colours at the midpoint level (30 entries; e.g. k =
// 0 gives (0x00 + 0x33) >> 1 = 0x19). Last come 10 greys. That makes 256, which the assertion
// checks.
void vnGColorTable::SetDefault() {
  static const uint8_t kLevels[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
  SetCount(kMaxCount);
  uint32_t n = 0;
  for (int r = 0; r < 6; r++)
    for (int g = 0; g < 6; g++)
      for (int b = 0; b < 6; b++) fColors[n++].SetARGB(0xFF, kLevels[r], kLevels[g], kLevels[b]);
  for (int k = 0; k < 5; k++) {
    uint8_t m = (uint8_t)((kLevels[k] + kLevels[k + 1]) >> 1);
    fColors[n++].SetARGB(0xFF, m, 0, 0);
    fColors[n++].SetARGB(0xFF, 0, m, 0);
    fColors[n++].SetARGB(0xFF, 0, 0, m);
    fColors[n++].SetARGB(0xFF, m, m, 0);
    fColors[n++].SetARGB(0xFF, m, 0, m);
    fColors[n++].SetARGB(0xFF, 0, m, m);
  }
  // v walks 0x11, 0x22, 0x33, ..., 0xFF. Two of every three steps are stored, giving 0x11, 0x22,
  // 0x44, 0x55, ..., 0xEE. Every third step is skipped because that grey is already a cube corner.
  uint32_t v = 0;
  for (int round = 0; round < 5; round++) {
    v += 0x11;
    fColors[n++].SetARGB(0xFF, (uint8_t)v, (uint8_t)v, (uint8_t)v);
    v += 0x11;
    fColors[n++].SetARGB(0xFF, (uint8_t)v, (uint8_t)v, (uint8_t)v);
    v += 0x11; /* a cube level: already in the table */
  }
  vnASSERT(n == kMaxCount, "bad table");
  DropInverse();
}

// The pointer aims into fColors, so it is no longer valid once SetCount replaces the array.
const vnGColor32 *vnGColorTable::IndexToColor(uint32_t i) const {
  vnASSERT(i < fCount, "bad IndexToColor param");
  return &fColors[i];
}

// Each index i packs 4-bit red, green and blue, and each is scaled by 0x11 onto 0..255. For
// example, i = 0x3A5 gives r 0x33, g 0xAA, b 0x55. The slot stores the entry nearest in squared
// RGB distance, ignoring alpha. With fCount 0 every slot holds 0.
void vnGColorTable::BuildInverse() {
  uint8_t *inverse = (uint8_t *)vnMemory::New(kInverseSize);
  for (int32_t i = 0; i < kInverseSize; i++) {
    int32_t r = (i >> 8) * 0x11, g = ((i >> 4) & 15) * 0x11, b = (i & 15) * 0x11;
    int32_t best = 0x7FFFFFFF;
    uint32_t bestIndex = 0;
    for (uint32_t j = 0; j < fCount; j++) {
      uint32_t c = fColors[j];
      int32_t dr = (int32_t)((c >> 16) & 0xFF) - r, dg = (int32_t)((c >> 8) & 0xFF) - g,
              db = (int32_t)(c & 0xFF) - b;
      int32_t d = dr * dr + dg * dg + db * db;
      if (d < best) { /* strictly smaller: the lowest index wins ties */
        best = d;
        bestIndex = j;
      }
    }
    inverse[i] = (uint8_t)bestIndex;
  }
  fInverse = inverse;
}

const uint8_t *vnGColorTable::GetInverse() {
  if (fInverse == nullptr) BuildInverse();
  return fInverse;
}

// Only the high byte of each channel is passed to the lookup.
uint8_t vnGColorTable::ColorToIndex(const vnGColor &color) {
  return LookupInverse(GetInverse(), color.fR >> 8, color.fG >> 8, color.fB >> 8);
}

// Tables are equal when they hold the same count and the same raw entry values. Whether an inverse
// has been built does not affect the result.
bool operator==(const vnGColorTable &a, const vnGColorTable &b) {
  if (&a == &b) return true;
  if (a.fCount != b.fCount) return false;
  for (uint32_t i = 0; i < a.fCount; i++)
    if (a.fColors[i].fValue != b.fColors[i].fValue) return false;
  return true;
}
