/*
** The glyph cache and its strikes.  A strike holds the glyph records,
** glyph images and glyph outlines of one strike descriptor (font, size,
** matrix, face, effects, flags).  Strikes keep a reference count of their
** own: a strike in use has a count of 2 or more and is in no list; a
** strike whose count falls back to 1 is idle and goes to the head of the
** cache's list, where a later FindStrike with an equal descriptor takes it
** out again.  Only a purge deletes strikes: when a strike is added while
** 128 are listed, when a strike that failed to make an image comes back,
** and when a strike in use is flushed.
**
** Records: one-byte text (encoding 0) indexes a 256-slot table by the
** code's low byte; wider encodings search a list in the order the codes
** were first asked for.  Records are filled through a local copy and
** stored only once the scaler gave their metrics, so a failed request
** leaves no half-filled slot behind.
**
** Images come from a per-strike chunk allocator and are counted in one
** process-wide byte count (never lowered).  Above 102400 bytes each new
** image reports "glyph cache exceeded <hex>H bytes with <n> elements"
** through the report sink (vntypes.h), as every report line goes.
*/
#ifndef VNGGLYPHCACHE_H
#define VNGGLYPHCACHE_H

#include <cstdint>

#include "vndescriptor.h"
#include "vnmemory.h"
#include "vnpath.h"
#include "vnscalercontext.h"
#include "vntarray.h"
#include "vntypes.h"

enum {
  kGlyphCache_MaxIdleStrikes = 128,
  kGlyphCache_ByteBudget = 102400,
  kGlyph_NoCode = 0xFFFF
};

class vnGGlyphCache;

class vnGGlyphStrike {
 public:
  /* Count 1; "nil param" when the descriptor's create proc is missing or
  ** makes nothing; "missing required vnGScalerRecord" without 'TRec'. */
  explicit vnGGlyphStrike(const vnDescriptor *desc);
  virtual ~vnGGlyphStrike();
  vnGGlyphStrike(const vnGGlyphStrike &) = delete;
  vnGGlyphStrike &operator=(const vnGGlyphStrike &) = delete;

  void Ref() { fRefCnt++; }
  /* "refcount too small" below 2; at 1 the strike returns to the cache. */
  void UnRef();
  int32_t GetRefCnt() const { return fRefCnt; }

  /* The strike's own record for the code (filled on first request). */
  vnGGlyph *GetGlyph(uint16_t code);
  /* The 256-slot table ("Cache is not 8bit" on a list strike). */
  vnGGlyph *GetGlyphTable();
  /* Fills a table slot for code unless it already holds that code. */
  void FillGlyph(vnGGlyph *slot, uint16_t code);
  void GetGlyphs(int32_t count, const uint16_t codes[], vnGGlyph out[]);
  /* The image of the strike's own record; nil for an empty glyph, when
  ** memory runs out or the scaler failed (fPurgeWanted is then set). */
  void *GetImage(vnGGlyph *glyph);
  /* The outline of the record's code, cached for the strike's life. */
  vnPath *GetPath(const vnGGlyph *glyph);
  void GetFontMetrics(vnPoint *ascent, vnPoint *descent, vnPoint *baseline) const;
  void KernGlyphs(int32_t count, const uint16_t codes[], vnGGlyph glyphs[], vnPoint positions[]);
  /* Frees every image (records keep their metrics) and remakes the scaler. */
  void Flush();

  const vnDescriptor *GetDescriptor() const { return fDesc; }
  bool DoesKerning() const { return fDoesKerning != 0; }
  int32_t GetMaskFormat() const { return fMaskFormat; }
  int32_t GetEncoding() const { return fEncoding; }
  /* A list strike: one without the 256-slot table. */
  bool Is16Bit() const { return fTable == nullptr; }
  /* The 'TRec' record of the descriptor ("need kRecord_FontScalerDesc"). */
  const vnGScalerRecord *GetScalerRecord() const;
  /* Records made so far (256 for a table strike). */
  int32_t CountGlyphs() const;

  int32_t fRefCnt;
  vnGGlyphStrike *fNext, *fPrev;
  uint16_t fPurgeWanted;
  vnChunkAllocator fImages;
  vnGGlyph *fTable;             /* 256 records, or nil */
  vnAppender *fList;            /* owning records of a list strike */
  vnTArray<vnGGlyph *> fListIndex; /* list records in the order added */
  vnAppender *fPaths;           /* {uint16 code, vnPath*} */
  vnGScalerContext *fScaler;
  vnPoint fAscent, fDescent, fBaseline;
  vnDescriptor *fDesc;
  uint8_t fDoesKerning, fMaskFormat, fEncoding;

 private:
  void MakeGlyph(vnGGlyph *into, uint16_t code);
  vnGGlyph *FindInList(uint16_t code);
};

class vnGGlyphCache {
 public:
  /* The one cache, made on first use. */
  static vnGGlyphCache *Get();
  /* nil when no cache was made yet. */
  static vnGGlyphCache *Peek();

  /* A strike for the descriptor with one reference for the caller: the
  ** first idle one with an equal descriptor, else a new one. */
  static vnGGlyphStrike *FindStrike(const vnDescriptor *desc);

  virtual ~vnGGlyphCache();
  void AddStrike(vnGGlyphStrike *strike);
  void RemoveStrike(vnGGlyphStrike *strike);
  /* Deletes every idle strike, tail first; true when any was deleted. */
  bool Purge();
  void Validate() const;

  int32_t GetStrikeCount() const { return fStrikeCount; }
  vnGGlyphStrike *GetHead() const { return fHead; }

  /* The process-wide count of glyph image bytes. */
  static int32_t GetByteCount();
  /* Tests put the count back to what it was. */
  static void SetByteCount(int32_t count);
  /* Adds n and reports the budget line when the count is above 102400. */
  static void AccountGlyphBytes(int32_t n);
  /* Tests: the image allocation after the next count ones fails, as when
  ** memory runs out, and later ones succeed again; negative: none fails. */
  static void FailImageAllocationAfter(int32_t count);

  int32_t fStrikeCount = 0;
  vnGGlyphStrike *fHead = nullptr;

 private:
  vnGGlyphCache() {}
};

/* Purges the cache when one exists. */
void PurgeGlyphCache();
/* Deletes the cache and every listed strike, reports "deleting glyph cache". */
void DeleteGlyphCache();

/* Holds one strike reference (from FindStrike) and releases it. */
class vnGGlyphStrikeRef {
 public:
  explicit vnGGlyphStrikeRef(vnGGlyphStrike *strike) : fStrike(strike) {}
  ~vnGGlyphStrikeRef() {
    try {
      if (fStrike) fStrike->UnRef();
    } catch (...) {
    }
  }
  vnGGlyphStrikeRef(const vnGGlyphStrikeRef &) = delete;
  vnGGlyphStrikeRef &operator=(const vnGGlyphStrikeRef &) = delete;
  vnGGlyphStrike *Get() const { return fStrike; }

 private:
  vnGGlyphStrike *fStrike;
};

#endif
