/*
** Alpha composite transfer modes: the rule table and the alpha row.
*/
#include "vngalphacompositexfermodes.h"

#include <cstring>

#include "vngbitmap.h"
#include "vnmeta.h"

namespace vngalphacompositexfermodes {
namespace {

// Each rule takes source alpha s and destination alpha d (0..255) and returns the new destination
// alpha; 256 - x and x + 1 turn an 8-bit value into a 1..256 scale for the shift by 8. For example
// DstOver with d = 0 and s = 255 gives (255 * 256) >> 8 = 255.
uint8_t DstOver(uint32_t s, uint32_t d) { return (uint8_t)(d + ((s * (256 - d)) >> 8)); }
uint8_t Src(uint32_t s, uint32_t) { return (uint8_t)s; }
uint8_t SrcIn(uint32_t s, uint32_t d) { return (uint8_t)((s * (d + 1)) >> 8); }
uint8_t DstIn(uint32_t s, uint32_t d) { return (uint8_t)((d * (s + 1)) >> 8); }
uint8_t SrcOut(uint32_t s, uint32_t d) { return (uint8_t)((s * (256 - d)) >> 8); }
uint8_t DstOut(uint32_t s, uint32_t d) { return (uint8_t)((d * (256 - s)) >> 8); }

/* Indexed by rule number; rules 0 and 2 have no function. */
const char *const kNames[kAlphaComposite_Count] = {"clear",   "src",   "srcOver", "dstOver",
                                                   "srcIn",   "dstIn", "srcOut",  "dstOut"};
// Slots 0 and 2 are null because NewAlphaCompositeMode serves those two rules with their own
// classes.
const vnAlphaCompositeProc kProcs[kAlphaComposite_Count] = {nullptr, Src,   nullptr, DstOver,
                                                            SrcIn,   DstIn, SrcOut,  DstOut};

void DescribeNothing(vnMetaDesc *) {}

}  // namespace
}  // namespace vngalphacompositexfermodes

const char *vnAlphaCompositeName(int32_t mode) {
  if (mode < 0 || mode >= kAlphaComposite_Count) return nullptr;
  return vngalphacompositexfermodes::kNames[mode];
}

// Out-of-range modes and rules 0 and 2 leave fProc null, which XferA8 asserts against.
vnGAlphaCompositeMode::vnGAlphaCompositeMode(int32_t mode) : fProc(nullptr), fMode(mode) {
  if (mode >= 0 && mode < kAlphaComposite_Count) fProc = vngalphacompositexfermodes::kProcs[mode];
}

// Stores the rule name under "mode" and returns ReadAlphaCompositeMode as the proc that rebuilds
// the mode from this record.
vnMetaCreateProc vnGAlphaCompositeMode::WriteMeta(vnMetaDesc *desc, vnMeta *meta) {
  if (desc) vngalphacompositexfermodes::DescribeNothing(desc);
  if (meta) {
    meta->SetName("alphaMode");
    const char *name = vnAlphaCompositeName(fMode);
    meta->AddStringField("mode", name ? name : "");
  }
  return ReadAlphaCompositeMode;
}

// These modes combine only alpha, so colour rows are reported and left unchanged.
void vnGAlphaCompositeMode::Xfer32(int32_t, const vnGColor32 *, uint32_t *, const uint8_t *) {
  vnDebugMessage("bad device for alpha mode", 0);
}
void vnGAlphaCompositeMode::Xfer16(int32_t, const vnGColor32 *, uint16_t *, const uint8_t *) {
  vnDebugMessage("bad device for alpha mode", 0);
}
void vnGAlphaCompositeMode::XferIndex8(int32_t, const vnGColor32 *, uint8_t *, vnGColorTable *,
                                       const uint8_t *) {
  vnDebugMessage("bad device for alpha mode", 0);
}

// With coverage, zero-coverage pixels are skipped and the rest pass coverage to vnLerp8 as a
// 1..256 weight, so coverage 255 becomes 256.
void vnGAlphaCompositeMode::XferA8(int32_t count, const uint8_t *srcAlpha, uint8_t *dst, const uint8_t *coverage) {
  vnASSERT(fProc != nullptr, "missing proc");
  if (coverage == nullptr) {
    for (int32_t i = 0; i < count; i++) dst[i] = fProc(srcAlpha[i], dst[i]);
    return;
  }
  for (int32_t i = 0; i < count; i++) {
    int32_t k = coverage[i];
    if (k == 0) continue;
    int32_t r = fProc(srcAlpha[i], dst[i]);
    dst[i] = (uint8_t)vnLerp8(r, dst[i], k + 1);
  }
}

// Clear ignores the source; coverage k keeps d * (256 - k) >> 8, so k = 0 keeps d and k = 255
// gives 0 for any 8-bit d.
void vnGAlphaCompositeMode_Clear::XferA8(int32_t count, const uint8_t *, uint8_t *dst, const uint8_t *coverage) {
  if (coverage == nullptr) {
    std::memset(dst, 0, count > 0 ? (size_t)count : 0);
    return;
  }
  for (int32_t i = 0; i < count; i++) dst[i] = (uint8_t)((dst[i] * (256 - coverage[i])) >> 8);
}

void vnGAlphaCompositeMode::RegisterMeta(vnMetaRegistry *registry) {
  vnThrowIfNilParam(registry);
  registry->RegisterClass("alphaMode", 6, vngalphacompositexfermodes::DescribeNothing, ReadAlphaCompositeMode);
}

// Out-of-range modes give nullptr; every other rule becomes a plain vnGAlphaCompositeMode.
vnGXferMode *NewAlphaCompositeMode(int32_t mode) {
  switch (mode) {
    case kAlphaComposite_Clear: return new vnGAlphaCompositeMode_Clear;
    case kAlphaComposite_SrcOver: return new vnGAlphaMode;
    default:
      if (mode < 0 || mode >= kAlphaComposite_Count) return nullptr;
      return new vnGAlphaCompositeMode(mode);
  }
}

// Builds the first rule, in table order, whose name matches "mode", going through
// NewAlphaCompositeMode; no match or a null record gives nullptr.
vnMetaAble *ReadAlphaCompositeMode(const vnMeta *meta) {
  if (meta == nullptr) return nullptr;
  for (int32_t i = 0; i < kAlphaComposite_Count; i++)
    if (meta->StringEquals("mode", vngalphacompositexfermodes::kNames[i])) return NewAlphaCompositeMode(i);
  return nullptr;
}
