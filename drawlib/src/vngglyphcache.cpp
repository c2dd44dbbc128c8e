/*
** Glyph strikes and the process-wide cache of idle strikes.  See
** vngglyphcache.h for the life of a strike.
*/
#include "vngglyphcache.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "vnfontregistry.h"

namespace vngglyphcache {
namespace {

// Entries are stored by value in the appender and copied in and out with memcpy.
struct PathEntry {
  uint16_t code;
  vnPath *path;
};

// Created by Get on first use and set back to null by DeleteGlyphCache. gByteCount is the running
// total passed to AccountGlyphBytes.
vnGGlyphCache *gCache = nullptr;
int32_t gByteCount = 0;
/* Image allocations still to succeed before one fails; negative: none fails. */
int32_t gImagesBeforeFailure = -1;

/* True once, for the allocation a test asked to fail. */
bool ImageAllocationFails() {
  // After FailImageAllocationAfter(2), the calls return false (2→1), false (1→0) and true (0→-1),
  // and false from then on.
  if (gImagesBeforeFailure < 0) return false;
  return gImagesBeforeFailure-- == 0;
}

// The descriptor record holds the raw bytes of a function pointer, so it must be exactly
// pointer-sized. A missing or wrongly sized record, or a null scaler from the procedure, throws.
vnGScalerContext *MakeScaler(const vnDescriptor *desc) {
  uint32_t len = 0;
  const uint8_t *rec = vnDescriptor::Find(desc, kRecord_ScalerCreateProc, &len, nullptr);
  vnGScalerContextCreateProc proc = nullptr;
  if (rec && len == sizeof proc) std::memcpy(&proc, rec, sizeof proc);
  vnThrowIfNilParam((const void *)proc);
  vnGScalerContext *scaler = proc(desc);
  vnThrowIfNilParam(scaler);
  return scaler;
}

// With the code set to kGlyph_NoCode, a request for any other code finds a mismatch and computes
// metrics on first use.
void EmptySlot(vnGGlyph *g) {
  std::memset(g, 0, sizeof *g);
  g->fCharCode = kGlyph_NoCode;
  g->fGlyphID = kGlyph_NoCode;
}

/* Chunk size of the image memory: the unit square under the matrix,
** rounded out, 8 bytes a pixel for coverage glyphs, 1 for bit glyphs. */
int32_t ImageChunkSize(const vnGScalerRecord &rec) {
  // For a scale of 12, the unit square maps to 12x12, giving 144*8 = 1152 bytes when anti-aliased.
  // Without anti-aliasing it is 144, which is raised to the 256 floor. The result always lies in
  // 256..4096.
  vnRect unit, mapped;
  unit.Set(0, 0, 0x10000, 0x10000);
  rec.fMatrix.MapRect(&unit, &mapped);
  vnIntRect r;
  mapped.RoundOut(&r);
  int64_t size = (int64_t)r.Width() * r.Height() * 8;
  if (!(rec.fFlags & kScalerFlag_AntiAlias)) size /= 8;
  if (size < 256) size = 256;
  if (size > 4096) size = 4096;
  return (int32_t)size;
}

}  // namespace
}  // namespace vngglyphcache

/* ---- vnGGlyphStrike --------------------------------------------------------- */

vnGGlyphStrike::vnGGlyphStrike(const vnDescriptor *desc)
    : fRefCnt(1), fNext(nullptr), fPrev(nullptr), fPurgeWanted(0), fImages(4096), fTable(nullptr),
      fList(nullptr), fPaths(nullptr), fScaler(nullptr), fAscent{0, 0}, fDescent{0, 0}, fBaseline{0, 0},
      fDesc(nullptr), fDoesKerning(0), fMaskFormat(0), fEncoding(0) {
  // A failure anywhere after copying the descriptor frees the scaler and descriptor and rethrows.
  // Encoding 0 uses a 256-slot table indexed by the low byte of the code; any other encoding uses
  // the searched list.
  fDesc = vnDescriptor::Copy(desc, nullptr);
  try {
    fScaler = vngglyphcache::MakeScaler(fDesc);
    fDoesKerning = fScaler->DoesKerning() ? 1 : 0;
    fScaler->ComputeFontMetrics(&fAscent, &fDescent, &fBaseline);
    uint32_t len = 0;
    const uint8_t *rec = vnDescriptor::Find(fDesc, kRecord_FontScalerDesc, &len, nullptr);
    vnASSERT(rec != nullptr && len == sizeof(vnGScalerRecord), "missing required vnGScalerRecord");
    vnGScalerRecord r;
    std::memcpy(&r, rec, sizeof r);
    fImages.SetChunkSize(vngglyphcache::ImageChunkSize(r));
    fMaskFormat = (uint8_t)fScaler->GetMaskFormat();
    fEncoding = (uint8_t)r.fEncoding;
    if (fEncoding == 0) {
      fTable = new vnGGlyph[256];
      for (int i = 0; i < 256; i++) vngglyphcache::EmptySlot(&fTable[i]);
    } else {
      fList = new vnAppender(sizeof(vnGGlyph), 16);
    }
  } catch (...) {
    delete fScaler;
    vnDescriptor::Delete(fDesc);
    throw;
  }
}

vnGGlyphStrike::~vnGGlyphStrike() {
  if (fPaths) {
    vnAppender::Iterator it(*fPaths);
    while (uint8_t *e = it.Next()) {
      vngglyphcache::PathEntry pe;
      std::memcpy(&pe, e, sizeof pe);
      delete pe.path;
    }
    delete fPaths;
  }
  delete[] fTable;
  delete fList;
  vnDescriptor::Delete(fDesc);
  delete fScaler;
}

// A reference count of 1 means that only the idle list holds the strike. fPurgeWanted is read into
// a local before AddStrike, because Purge removes every idle strike, this one included, and this
// may not be touched after it.
void vnGGlyphStrike::UnRef() {
  vnASSERT(fRefCnt >= 2, "refcount too small");
  fRefCnt--;
  if (fRefCnt == 1) {
    vnGGlyphCache *cache = vnGGlyphCache::Get();
    bool purge = fPurgeWanted != 0;
    cache->AddStrike(this);
    if (purge) cache->Purge(); /* may delete this strike */
  }
}

const vnGScalerRecord *vnGGlyphStrike::GetScalerRecord() const {
  uint32_t len = 0;
  const uint8_t *rec = vnDescriptor::Find(fDesc, kRecord_FontScalerDesc, &len, nullptr);
  vnASSERT(rec != nullptr && len == sizeof(vnGScalerRecord), "need kRecord_FontScalerDesc");
  return (const vnGScalerRecord *)(const void *)rec;
}

// In table mode the count is always 256, filled or not.
int32_t vnGGlyphStrike::CountGlyphs() const { return fTable ? 256 : fListIndex.Count(); }

/* Metrics into a local record first: a scaler failure leaves into as it
** was. */
void vnGGlyphStrike::MakeGlyph(vnGGlyph *into, uint16_t code) {
  vnGGlyph g;
  std::memset(&g, 0, sizeof g);
  g.fCharCode = code;
  g.fGlyphID = code;
  fScaler->ComputeGlyphMetrics(&g);
  g.fImage = nullptr;
  *into = g;
}

vnGGlyph *vnGGlyphStrike::GetGlyphTable() {
  vnASSERT(!Is16Bit(), "Cache is not 8bit");
  return fTable;
}

void vnGGlyphStrike::FillGlyph(vnGGlyph *slot, uint16_t code) {
  vnASSERT(!Is16Bit(), "Cache is not 8bit");
  if (slot->fCharCode != code) MakeGlyph(slot, code);
}

// A linear search by character code. A miss computes the glyph, appends it to fList and records
// the stored copy's address in fListIndex.
vnGGlyph *vnGGlyphStrike::FindInList(uint16_t code) {
  vnASSERT(Is16Bit(), "cache is not 16bit");
  vnGGlyph **p = fListIndex.Begin();
  for (int32_t i = 0, n = fListIndex.Count(); i < n; i++)
    if (p[i]->fCharCode == code) return p[i];
  vnGGlyph g;
  MakeGlyph(&g, code);
  vnGGlyph *stored = (vnGGlyph *)(void *)fList->PushTail(&g);
  fListIndex.Append(stored);
  return stored;
}

vnGGlyph *vnGGlyphStrike::GetGlyph(uint16_t code) {
  if (Is16Bit()) return FindInList(code);
  // Codes sharing a low byte, such as 0x0141 and 0x0241, share a slot. Asking for the other code
  // recomputes the metrics and clears the slot's image pointer.
  vnGGlyph *slot = &GetGlyphTable()[code & 0xFF];
  if (slot->fCharCode != code) MakeGlyph(slot, code);
  return slot;
}

void vnGGlyphStrike::GetGlyphs(int32_t count, const uint16_t codes[], vnGGlyph out[]) {
  // Glyph records are copied into out, so later changes to the slots do not show in it.
  for (int32_t i = 0; i < count; i++) out[i] = *GetGlyph(codes[i]);
}

void *vnGGlyphStrike::GetImage(vnGGlyph *glyph) {
  vnASSERT(glyph->fCharCode != kGlyph_NoCode, "glyph is uninitialized");
  vnASSERT(glyph->fGlyphID != kGlyph_NoCode, "uninitialized glyphID");
  if (glyph->fWidth == 0 || glyph->fImage) return glyph->fImage;
  // The three-plane format needs three planes of rowBytes * height bytes, and a size above 2^31 -
  // 1 gives null.
  int64_t size = (int64_t)glyph->fRowBytes * glyph->fHeight;
  if (fMaskFormat == kMaskFormat_ThreePlane) size *= 3;
  if (size > 0x7FFFFFFF) return nullptr;
  // The bytes are counted before the allocation is tried, so a failed allocation still adds to the
  // total.
  vnGGlyphCache::AccountGlyphBytes((int32_t)size);
  uint8_t *image = vngglyphcache::ImageAllocationFails() ? nullptr : fImages.SoftAllocate((int32_t)size);
  if (!image) return nullptr;
  try {
    fScaler->RenderGlyphImage(glyph, image);
  } catch (...) {
    /* the block stays in the chunk allocator until the next flush */
    image = nullptr;
    fPurgeWanted = 1;
  }
  glyph->fImage = image;
  return image;
}

vnPath *vnGGlyphStrike::GetPath(const vnGGlyph *glyph) {
  // Paths are kept per character code and built on first request. If the scaler throws, the new
  // path is freed and the exception propagates.
  if (!fPaths) fPaths = new vnAppender(sizeof(vngglyphcache::PathEntry), 16);
  vnAppender::Iterator it(*fPaths);
  while (uint8_t *e = it.Next()) {
    vngglyphcache::PathEntry pe;
    std::memcpy(&pe, e, sizeof pe);
    if (pe.code == glyph->fCharCode) {
      vnASSERT(pe.path != nullptr, "path is nil");
      return pe.path;
    }
  }
  vnGGlyph g = *glyph;
  vnPath *path = new vnPath;
  try {
    fScaler->ComputeGlyphPath(&g, path);
    vngglyphcache::PathEntry pe = {glyph->fCharCode, path};
    fPaths->PushTail(&pe);
  } catch (...) {
    delete path;
    throw;
  }
  return path;
}

void vnGGlyphStrike::GetFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *baseline) const {
  if (ascent) *ascent = fAscent;
  if (descent) *descent = fDescent;
  if (baseline) *baseline = fBaseline;
}

void vnGGlyphStrike::KernGlyphs(int32_t count, const uint16_t codes[], vnGGlyph glyphs[], vnPoint positions[]) {
  fScaler->ComputeKerning(count, codes, glyphs, positions);
}

// Builds the new scaler before anything is dropped. Resetting the chunk allocator frees every
// image block, so every image pointer in the table or list must be cleared. Otherwise later
// GetImage calls would return freed memory. Paths are kept.
void vnGGlyphStrike::Flush() {
  if (fRefCnt > 1) PurgeGlyphCache();
  /* A new scaler first: when it cannot be made the strike keeps its old
  ** one and its images, rather than being left without a scaler. */
  vnGScalerContext *fresh = vngglyphcache::MakeScaler(fDesc);
  fImages.Reset();
  if (fTable) {
    for (int i = 0; i < 256; i++) fTable[i].fImage = nullptr;
  } else {
    for (int32_t i = 0; i < fListIndex.Count(); i++) fListIndex[i]->fImage = nullptr;
  }
  delete fScaler;
  fScaler = fresh;
}

/* ---- vnGGlyphCache ------------------------------------------------------------ */

vnGGlyphCache *vnGGlyphCache::Get() {
  if (!vngglyphcache::gCache) vngglyphcache::gCache = new vnGGlyphCache;
  return vngglyphcache::gCache;
}

vnGGlyphCache *vnGGlyphCache::Peek() { return vngglyphcache::gCache; }

// Idle strikes are searched linearly by descriptor. A match is taken off the idle list and
// referenced, going from 1 to 2. A new strike is likewise raised to 2. Either way the caller owns
// one reference and gives it back with UnRef.
vnGGlyphStrike *vnGGlyphCache::FindStrike(const vnDescriptor *desc) {
  vnGGlyphCache *cache = Get();
  for (vnGGlyphStrike *s = cache->fHead; s; s = s->fNext) {
    if (vnDescriptor::Equal(s->fDesc, desc)) {
      cache->RemoveStrike(s);
      s->Ref();
      return s;
    }
  }
  vnGGlyphStrike *s = new vnGGlyphStrike(desc);
  s->Ref();
  return s;
}

// Deletes every strike still on the idle list. The count should then be back at 0.
vnGGlyphCache::~vnGGlyphCache() {
  vnGGlyphStrike *s = fHead;
  while (s) {
    vnGGlyphStrike *next = s->fNext;
    delete s;
    fStrikeCount--;
    s = next;
  }
  fHead = nullptr;
  vnASSERT_REPORT(fStrikeCount == 0, "strikecount out of sync");
}

// When the list is full, idle strikes are purged before the insert. New strikes go at the head, so
// the tail holds the longest idle.
void vnGGlyphCache::AddStrike(vnGGlyphStrike *strike) {
  vnASSERT(strike != nullptr, "need strike");
  vnASSERT(strike->fPrev == nullptr, "need fPrev == nil");
  vnASSERT(strike->fNext == nullptr, "need fNext == nil");
  Validate();
  if (fStrikeCount >= kGlyphCache_MaxIdleStrikes) Purge();
  vnASSERT(fHead == nullptr || fHead->fPrev == nullptr, "bad head");
  strike->fNext = fHead;
  if (fHead) fHead->fPrev = strike;
  fHead = strike;
  fStrikeCount++;
  Validate();
}

void vnGGlyphCache::RemoveStrike(vnGGlyphStrike *strike) {
  vnASSERT(strike != nullptr, "need strike");
  vnASSERT(fStrikeCount >= 1, "bad strikecount");
  Validate();
  vnASSERT(strike->fPrev ? strike->fPrev->fNext == strike : fHead == strike, "bad strikehead");
  vnASSERT(strike->fNext == nullptr || strike->fNext->fPrev == strike, "bad strikehead");
  if (strike->fPrev)
    strike->fPrev->fNext = strike->fNext;
  else
    fHead = strike->fNext;
  if (strike->fNext) strike->fNext->fPrev = strike->fPrev;
  strike->fNext = strike->fPrev = nullptr;
  fStrikeCount--;
  Validate();
}

// Walks from the tail towards the head, deleting each strike whose count is 1. fPrev is read first
// because the strike may be deleted. The result reports whether any strike was deleted.
bool vnGGlyphCache::Purge() {
  Validate();
  vnGGlyphStrike *tail = fHead;
  while (tail && tail->fNext) tail = tail->fNext;
  bool any = false;
  while (tail) {
    vnGGlyphStrike *prev = tail->fPrev;
    if (tail->fRefCnt == 1) {
      RemoveStrike(tail);
      delete tail;
      any = true;
    }
    tail = prev;
  }
  Validate();
  return any;
}

void vnGGlyphCache::Validate() const {
  vnASSERT((fHead == nullptr) == (fStrikeCount == 0), "bad header");
  if (!fHead) return;
  vnASSERT(fHead->fPrev == nullptr, "need prev == nil");
  int32_t n = 1;
  for (const vnGGlyphStrike *s = fHead; s->fNext; s = s->fNext) {
    vnASSERT(s->fNext->fPrev == s && n < fStrikeCount, "bad next");
    n++;
  }
  vnASSERT(n == fStrikeCount, "bad count");
}

int32_t vnGGlyphCache::GetByteCount() { return vngglyphcache::gByteCount; }

void vnGGlyphCache::SetByteCount(int32_t count) { vngglyphcache::gByteCount = count; }

void vnGGlyphCache::AccountGlyphBytes(int32_t n) {
  vngglyphcache::gByteCount = w32_add(vngglyphcache::gByteCount, n);
  // Going over budget only reports a line, and does so on every call while the total stays above
  // it; nothing is purged here.
  if (vngglyphcache::gByteCount > kGlyphCache_ByteBudget) {
    char line[80];
    std::snprintf(line, sizeof line, "glyph cache exceeded %xH bytes with %d elements",
                  (unsigned)vngglyphcache::gByteCount,
                  (int)(vngglyphcache::gCache ? vngglyphcache::gCache->fStrikeCount : 0));
    vnReportLine(line);
  }
}

void vnGGlyphCache::FailImageAllocationAfter(int32_t count) { vngglyphcache::gImagesBeforeFailure = count; }

void PurgeGlyphCache() {
  if (vngglyphcache::gCache) vngglyphcache::gCache->Purge();
}

void DeleteGlyphCache() {
  vnGGlyphCache *cache = vngglyphcache::gCache;
  // The global is cleared first and the byte total reset afterwards. A later Get then creates a
  // new, empty cache.
  vngglyphcache::gCache = nullptr;
  delete cache;
  vngglyphcache::gByteCount = 0;
  vnReportLine("deleting glyph cache");
}

/* ---- services other families reach through their seams ---------------- */

void vnGGlyphCachePurgeAll() { PurgeGlyphCache(); }

// The outline is copied into out, so the result does not depend on the strike's path list.
void vnGPlainGlyphOutline(const vnDescriptor *desc, vnGGlyph *glyph, vnPath *out) {
  vnGGlyphStrikeRef strike(vnGGlyphCache::FindStrike(desc));
  *out = *strike.Get()->GetPath(glyph);
}
