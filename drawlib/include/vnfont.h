/*
** Fonts: the source of a typeface's data.  vnGFont gives every font a
** process-wide id, a format tag and counted access (the font's data may be
** read only while accessed); vnGSfntFont adds the sfnt table directory,
** table lookup, the character-map choice and names; the concrete fonts
** keep their bytes in memory (vnGRAMSfntFont), read them in chunks
** (vnGChunkStorageSfntFont) or from a file opened only while the font is
** accessed (vnGFileSfntFont).
**
** Fonts are not reference-counted: the font registry owns them.
**
** Untrusted data: a directory that cannot be read whole reads as a font
** without tables; a table whose offset + length (64-bit sum) runs past the
** font's data reads as absent, as do cmap subtables and names outside
** their tables.
**
** Destructors never throw: a font destroyed while accessed, or a file
** that will not close, is reported.
*/
#ifndef VNFONT_H
#define VNFONT_H

#include <cstdint>
#include <cstdio>

#include "vndescriptor.h"
#include "vnmemory.h"
#include "vntypes.h"

/* Format tags (four characters, the first in the most significant byte). */
enum : uint32_t {
  kvnFontFormat_TrueType = vnDescTag('t', 'r', 'u', 'e'),
  kvnFontFormat_MemorySfnt = vnDescTag('s', 'f', 't', '1'),
  kvnFontFormat_Type1 = vnDescTag('t', 'y', 'p', '1'),
  kvnFontFormat_Dummy = vnDescTag('D', 'U', 'M', 'Y')
};

/* Name kinds of GetName and NameEquals (the registry adds kFontName_Any). */
enum {
  kFontName_Family = 0,
  kFontName_Style = 1,
  kFontName_Full = 2,
  kFontName_PostScript = 3,
  kFontName_Any = 4
};

class vnGFont {
 public:
  /* Takes the next id of the process-wide counter (the first font gets 1). */
  explicit vnGFont(uint32_t format);
  vnGFont(uint32_t fontID, uint32_t format);
  vnGFont(const vnGFont &) = delete;
  vnGFont &operator=(const vnGFont &) = delete;

  virtual void AcquireSelf() {}
  virtual void ReleaseSelf() {}
  /* Reports "font destroyed while accessed" when the access count is not 0. */
  virtual ~vnGFont();
  virtual bool FindCmap(bool wantUnicode, uint16_t *platformID, uint16_t *encodingID);
  /* kind 0..3.  Copies at most capacity - 1 bytes and a zero byte when
  ** destination is given (capacity 0 copies nothing); the answer is the
  ** name's whole length, 0 when missing, so an answer >= capacity means the
  ** copy was cut. */
  virtual uint32_t GetName(int kind, char *destination, uint32_t capacity) = 0;
  virtual bool NameEquals(int kind, const char *text) = 0;
  virtual uint32_t GetDataSizeSelf() = 0;
  virtual uint32_t GetDataSize() { return GetDataSizeSelf(); }
  /* With a destination the bytes are copied there and it is returned; with
  ** nil a pointer to the font's own copy, valid while accessed. */
  virtual void *ReadDataSelf(uint32_t offset, uint32_t length, void *destination) = 0;

  /* "dst is nil" for a nil destination, then ReadDataSelf. */
  void *ReadData(uint32_t offset, uint32_t length, void *destination);
  void Acquire();
  /* {1,0} when not accessed. */
  void Release();
  /* "we don't have access" when not accessed. */
  void CheckAccess() const;

  uint32_t GetFontID() const { return fFontID; }
  uint32_t GetFormat() const { return fFormat; }
  int32_t GetAccessCount() const { return fAccessCount; }

  /* The id the next font will take (for tests that need a fresh id). */
  static uint32_t PeekNextFontID();

  uint32_t fFontID;
  uint32_t fFormat;
  int32_t fAccessCount;
};

/* Holds access to a font for a scope. */
class vnGFontAccess {
 public:
  explicit vnGFontAccess(vnGFont *font) : fFont(font) { fFont->Acquire(); }
  ~vnGFontAccess() {
    try {
      fFont->Release();
    } catch (...) {
      vnDebugMessage("font release failed", (int32_t)fFont->GetFontID());
    }
  }
  vnGFontAccess(const vnGFontAccess &) = delete;
  vnGFontAccess &operator=(const vnGFontAccess &) = delete;

 private:
  vnGFont *fFont;
};

class vnGSfntFont : public vnGFont {
 public:
  explicit vnGSfntFont(uint32_t format) : vnGFont(format), fDirectory(nullptr) {}
  ~vnGSfntFont() override;

  virtual uint8_t *ReadDirectory();
  virtual void FreeDirectory(uint8_t *directory);

  void ReleaseSelf() override { FreeDirectory(fDirectory); }
  bool FindCmap(bool wantUnicode, uint16_t *platformID, uint16_t *encodingID) override;
  uint32_t GetName(int kind, char *destination, uint32_t capacity) override;
  bool NameEquals(int kind, const char *text) override;
  /* The end of the last table. */
  uint32_t GetDataSizeSelf() override;

  const uint8_t *GetDirectory();
  /* From the directory; 0 when absent or outside the font's data. */
  uint32_t GetTableOffset(uint32_t tag);
  uint32_t GetTableLength(uint32_t tag);
  /* nil when absent (no access needed for that); otherwise needs access and
  ** reads the table into destination, or answers the font's own copy when
  ** destination is nil.  *length gets the table's length when given. */
  const uint8_t *GetTable(uint32_t tag, void *destination, uint32_t *length = nullptr);
  /* The byte's glyph through the (1, 0) character map: "need cmap",
  ** "platform/script not found". */
  uint16_t MacGlyphIndex(uint8_t code);

  uint8_t *fDirectory;

 private:
  bool LocateTable(uint32_t tag, uint32_t *offset, uint32_t *length);
};

class vnGRAMSfntFont : public vnGSfntFont {
 public:
  vnGRAMSfntFont(uint32_t length, const void *data, bool ownsData, uint32_t format);
  ~vnGRAMSfntFont() override;
  uint32_t GetDataSizeSelf() override { return fLength; }
  /* offset + length above fLength: "bad param", {4,0}. */
  void *ReadDataSelf(uint32_t offset, uint32_t length, void *destination) override;

  uint32_t fLength;
  uint8_t *fData;
  uint8_t fOwnsData;
};

class vnGChunkStorageSfntFont : public vnGSfntFont {
 public:
  explicit vnGChunkStorageSfntFont(uint32_t format) : vnGSfntFont(format), fChunks(4096) {}
  /* Frees the directory and every table copy at once. */
  void ReleaseSelf() override;

  vnChunkAllocator fChunks;
};

class vnGFileSfntFont : public vnGChunkStorageSfntFont {
 public:
  vnGFileSfntFont(const char *path, uint32_t format);
  ~vnGFileSfntFont() override;
  /* "AcquireSelf called too often"; an unopenable file {8,0}. */
  void AcquireSelf() override;
  void ReleaseSelf() override;
  uint32_t GetDataSizeSelf() override;
  void *ReadDataSelf(uint32_t offset, uint32_t length, void *destination) override;

  char *fPath;
  FILE *fFile;
};

/* The whole open file as a memory font that owns its bytes; nil when it
** cannot be sized, allocated or read (or is 2 GiB or more).  The caller
** keeps and closes the file. */
vnGRAMSfntFont *MakeRAMSfntFontFromFile(FILE *file, uint32_t format);

#endif
