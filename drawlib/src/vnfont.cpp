/*
** Fonts: ids, counted access, the sfnt directory and tables, the
** character-map choice, names, and the memory, chunk-storage and file
** fonts.
*/
#include "vnfont.h"

#include <cstring>

#include "platform/byteorder.h"
#include "vnsfnt.h"
#include "vnstring.h"

namespace {

/* Ids are never reused; the first font gets 1. */
uint32_t gLastFontID = 0;

// Tags of the character-map and naming tables, looked up in the sfnt directory.
constexpr uint32_t kTagCmap = vnDescTag('c', 'm', 'a', 'p');
constexpr uint32_t kTagName = vnDescTag('n', 'a', 'm', 'e');

/* sfnt nameID of each name kind. */
uint16_t NameIDOfKind(int kind) {
  // Kinds 0..3 map to nameIDs 1, 2, 4 and 6. Any other kind throws a bad-parameter error before
  // the array is indexed.
  static const uint16_t ids[4] = {1, 2, 4, 6};
  vnThrowIfBadParam(kind < 0 || kind > 3);
  return ids[kind];
}

// One (platform, encoding) pair tried against the cmap. vnSfnt::kAny as the encoding accepts any
// encoding of that platform.
struct CmapPref {
  uint16_t platform, encoding;
};

// Pairs are tried in order and the first match wins. For example, a byte lookup takes (1,0) when
// present and falls back to (3,1) only when it is absent.
const CmapPref kUnicodePrefs[] = {{3, 1}, {0, vnSfnt::kAny}, {3, vnSfnt::kAny}};
const CmapPref kBytePrefs[] = {{1, 0}, {3, 1}, {0, vnSfnt::kAny}, {3, vnSfnt::kAny}, {1, vnSfnt::kAny}};

}  // namespace

/* ---- vnGFont ------------------------------------------------------------ */

vnGFont::vnGFont(uint32_t format) : fFontID(++gLastFontID), fFormat(format), fAccessCount(0) {}

// Uses the given id and leaves the shared counter unchanged.
vnGFont::vnGFont(uint32_t fontID, uint32_t format) : fFontID(fontID), fFormat(format), fAccessCount(0) {}

// Only reports a font deleted with access still counted; it does not release it.
vnGFont::~vnGFont() {
  if (fAccessCount != 0) vnDebugMessage("font destroyed while accessed", fAccessCount);
}

// Predicts the id the next counter-assigned font will get. It does not reserve it.
uint32_t vnGFont::PeekNextFontID() { return gLastFontID + 1; }

// A base font reports no character map; vnGSfntFont supplies the real search.
bool vnGFont::FindCmap(bool, uint16_t *, uint16_t *) { return false; }

// Only the destination is checked here. Bounds checks are left to each ReadDataSelf.
void *vnGFont::ReadData(uint32_t offset, uint32_t length, void *destination) {
  vnASSERT(destination != nullptr, "dst is nil");
  return ReadDataSelf(offset, length, destination);
}

// Only the 0-to-1 step calls AcquireSelf and only the 1-to-0 step calls ReleaseSelf, so nested
// Acquire/Release pairs open the font once. Release with no access outstanding throws.
void vnGFont::Acquire() {
  if (fAccessCount == 0) AcquireSelf();
  fAccessCount++;
}

void vnGFont::Release() {
  vnThrowIfFalse(fAccessCount > 0);
  if (--fAccessCount == 0) ReleaseSelf();
}

void vnGFont::CheckAccess() const { vnASSERT(fAccessCount >= 1, "we don't have access"); }

/* ---- vnGSfntFont -------------------------------------------------------- */

vnGSfntFont::~vnGSfntFont() { vnMemory::Delete(fDirectory); }

/* The 12-byte header, then the whole directory.  A directory that the
** font's data does not hold (a read outside a memory font, a short file
** read) reads as one without tables; other failures pass on. */
uint8_t *vnGSfntFont::ReadDirectory() {
  // The directory size is the header plus one entry per table, taken from the big-endian count at
  // byte 4 of the header.
  uint8_t header[vnSfnt::kDirectoryHeaderSize];
  uint32_t numTables = 0;
  bool ok = true;
  try {
    ReadDataSelf(0, sizeof header, header);
    numTables = bo_get_be16(header + 4);
  } catch (const vnException &e) {
    // Only bad-parameter and OS errors count as an unreadable directory. They leave numTables 0,
    // so only the header is allocated.
    if (e.fCode != kvnErrBadParam && e.fCode != kvnErrOS) throw;
    ok = false;
  }
  int32_t size = vnSfnt::kDirectoryHeaderSize + vnSfnt::kDirectoryEntrySize * (int32_t)numTables;
  uint8_t *dir = (uint8_t *)vnMemory::New(size);
  try {
    if (ok) ReadDataSelf(0, (uint32_t)size, dir);
  } catch (const vnException &e) {
    // The block is freed before any other error is passed on.
    if (e.fCode != kvnErrBadParam && e.fCode != kvnErrOS) {
      vnMemory::Delete(dir);
      throw;
    }
    ok = false;
  }
  if (!ok) {
    vnDebugMessage("bad sfnt directory", (int32_t)numTables);
    // Zeroing the header sets the table count to 0, so later lookups find no table.
    std::memset(dir, 0, vnSfnt::kDirectoryHeaderSize);
  }
  return dir;
}

// The cache pointer is cleared only when the freed block is the cached one, so GetDirectory reads
// it again next time.
void vnGSfntFont::FreeDirectory(uint8_t *directory) {
  vnMemory::Delete(directory);
  if (directory == fDirectory) fDirectory = nullptr;
}

const uint8_t *vnGSfntFont::GetDirectory() {
  // Read once and cached until FreeDirectory.
  if (!fDirectory) fDirectory = ReadDirectory();
  return fDirectory;
}

uint32_t vnGSfntFont::GetDataSizeSelf() { return vnSfnt::FontEndOffset(GetDirectory()); }

// Offset 0 with length 0 from FindTable means not found. A table whose end passes GetDataSize is
// rejected, and the sum is done in 64 bits so it cannot wrap. Both outputs are 0 whenever false is
// returned.
bool vnGSfntFont::LocateTable(uint32_t tag, uint32_t *offset, uint32_t *length) {
  uint32_t len = 0;
  uint32_t off = vnSfnt::FindTable(GetDirectory(), tag, &len);
  *offset = *length = 0;
  if (off == 0 && len == 0) return false;
  if ((uint64_t)off + len > GetDataSize()) {
    vnDebugMessage("sfnt table outside the font", (int32_t)tag);
    return false;
  }
  *offset = off;
  *length = len;
  return true;
}

uint32_t vnGSfntFont::GetTableOffset(uint32_t tag) {
  uint32_t off = 0, len = 0;
  LocateTable(tag, &off, &len);
  return off;
}

uint32_t vnGSfntFont::GetTableLength(uint32_t tag) {
  uint32_t off = 0, len = 0;
  LocateTable(tag, &off, &len);
  return len;
}

const uint8_t *vnGSfntFont::GetTable(uint32_t tag, void *destination, uint32_t *length) {
  if (length) *length = 0;
  uint32_t len = 0;
  // A missing table returns nil without needing access. Only a present table requires CheckAccess
  // before its bytes are read.
  if (vnSfnt::FindTable(GetDirectory(), tag, &len) == 0 && len == 0) return nullptr;
  CheckAccess();
  uint32_t off;
  if (!LocateTable(tag, &off, &len)) return nullptr;
  if (length) *length = len;
  // With a nil destination the result points to storage chosen by ReadDataSelf: the font's own
  // bytes or its chunk storage.
  return (const uint8_t *)ReadDataSelf(off, len, destination);
}

// The reported encoding is the one the subtable actually has, so a kAny preference reports the
// real encoding.
bool vnGSfntFont::FindCmap(bool wantUnicode, uint16_t *platformID, uint16_t *encodingID) {
  uint32_t len;
  const uint8_t *cmap = GetTable(kTagCmap, nullptr, &len);
  if (!cmap) return false;
  const CmapPref *prefs = wantUnicode ? kUnicodePrefs : kBytePrefs;
  int n = wantUnicode ? 3 : 5;
  for (int i = 0; i < n; i++) {
    uint16_t enc = 0;
    if (vnSfnt::FindCmapSubtable(cmap, len, prefs[i].platform, prefs[i].encoding, &enc, nullptr)) {
      if (platformID) *platformID = prefs[i].platform;
      if (encodingID) *encodingID = enc;
      return true;
    }
  }
  return false;
}

uint32_t vnGSfntFont::GetName(int kind, char *destination, uint32_t capacity) {
  uint16_t nameID = NameIDOfKind(kind);
  vnGFontAccess access(this);
  uint32_t len;
  const uint8_t *name = GetTable(kTagName, nullptr, &len);
  if (!name) return 0;
  int32_t index = 0;
  // n is the full length of the name; 0 means the font has no such name.
  uint32_t n = vnSfnt::FindName(name, len, nameID, 1, 0, 0, &index);
  if (n == 0) return 0;
  if (destination && capacity > 0) {
    // The full length n is returned even when the copy is cut. For example, n = 10 with capacity
    // 11 copies directly; with capacity 4, cut is 3, so three bytes go through the scratch block
    // and the terminator lands at index 3. A nil destination or a capacity of 0 writes nothing.
    uint32_t off = 0, cut = n < capacity ? n : capacity - 1;
    /* CopyName writes the whole string: go through a scratch block when the
    ** destination is too small for it. */
    if (cut == n) {
      vnSfnt::CopyName(name, len, index, destination);
    } else {
      uint8_t *tmp = (uint8_t *)vnMemory::New((int32_t)n);
      vnSfnt::CopyName(name, len, index, tmp);
      std::memcpy(destination, tmp, cut);
      vnMemory::Delete(tmp);
    }
    destination[off + cut] = 0;
  }
  return n;
}

bool vnGSfntFont::NameEquals(int kind, const char *text) {
  // The kind is checked first, so a bad kind throws before a nil text does.
  uint16_t nameID = NameIDOfKind(kind);
  vnThrowIfNilParam(text);
  vnGFontAccess access(this);
  uint32_t len;
  const uint8_t *name = GetTable(kTagName, nullptr, &len);
  if (!name) return false;
  return vnSfnt::NameEquals(name, len, nameID, 1, 0, 0, (uint32_t)std::strlen(text), text);
}

/* A font without a (1,0) cmap, or with one that cannot be read, has no
** glyph for any code: glyph 0, which every context draws as absent. */
uint16_t vnGSfntFont::MacGlyphIndex(uint8_t code) {
  uint32_t len;
  const uint8_t *cmap = GetTable(kTagCmap, nullptr, &len);
  if (!cmap) return 0;
  uint32_t avail = 0;
  const uint8_t *sub = vnSfnt::FindCmapSubtable(cmap, len, 1, 0, nullptr, &avail);
  if (!sub) return 0;
  uint16_t glyph = 0;
  vnSfnt::MapChars(sub, avail, &code, 1, false, &glyph);
  return glyph;
}

/* ---- vnGRAMSfntFont ----------------------------------------------------- */

vnGRAMSfntFont::vnGRAMSfntFont(uint32_t length, const void *data, bool ownsData, uint32_t format)
    : vnGSfntFont(format), fLength(length), fData((uint8_t *)data), fOwnsData(ownsData ? 1 : 0) {}

// The data is freed only when the font was given ownership of it.
vnGRAMSfntFont::~vnGRAMSfntFont() {
  if (fOwnsData) vnMemory::Delete(fData);
}

void *vnGRAMSfntFont::ReadDataSelf(uint32_t offset, uint32_t length, void *destination) {
  // The 64-bit sum keeps offset plus length from wrapping. With a nil destination the result
  // points into the font's own bytes.
  vnThrowIfBadParam((uint64_t)offset + length > fLength);
  if (!destination) return fData + offset;
  std::memcpy(destination, fData + offset, length);
  return destination;
}

/* ---- vnGChunkStorageSfntFont -------------------------------------------- */

void vnGChunkStorageSfntFont::ReleaseSelf() {
  // Both the cached directory and the chunk storage are discarded when access ends, so they are
  // rebuilt on the next access.
  FreeDirectory(fDirectory);
  fChunks.Reset();
}

/* ---- vnGFileSfntFont ---------------------------------------------------- */

vnGFileSfntFont::vnGFileSfntFont(const char *path, uint32_t format)
    : vnGChunkStorageSfntFont(format), fPath(vnStrDup(path ? path : "")), fFile(nullptr) {}

// fPath always holds an allocated copy, an empty string when the path was nil.
vnGFileSfntFont::~vnGFileSfntFont() {
  vnMemory::Delete(fPath);
  if (fFile) {
    int r = std::fclose(fFile);
    vnASSERT_REPORT(r == 0, "fclose failed");
    fFile = nullptr;
  }
}

// Reached through vnGFont::Acquire only on the first access. An open failure throws an OS error
// and leaves fFile nil.
void vnGFileSfntFont::AcquireSelf() {
  vnASSERT(fFile == nullptr, "AcquireSelf called too often");
  fFile = std::fopen(fPath, "rb");
  vnThrowIfTrueCode(fFile == nullptr, kvnErrOS);
}

// The base cleanup runs before the file is closed; a missing file handle throws after it.
void vnGFileSfntFont::ReleaseSelf() {
  vnGChunkStorageSfntFont::ReleaseSelf();
  vnThrowIfTrue(fFile == nullptr);
  std::fclose(fFile);
  fFile = nullptr;
}

// Leaves the file position at the end. ReadDataSelf seeks before every read, so this does not
// disturb later reads.
uint32_t vnGFileSfntFont::GetDataSizeSelf() {
  CheckAccess();
  vnThrowIfOSErr(std::fseek(fFile, 0, SEEK_END));
  long pos = std::ftell(fFile);
  /* a file of 4 GiB or more has no 32-bit size */
  vnThrowIfTrueCode(pos < 0 || (uint64_t)pos > UINT32_MAX, kvnErrOS);
  return (uint32_t)pos;
}

// With a nil destination the bytes go into chunk storage, which lives until ReleaseSelf. Lengths
// above INT32_MAX are rejected because Allocate takes a signed count. A short read throws an OS
// error, which ReadDirectory treats as a directory without tables.
void *vnGFileSfntFont::ReadDataSelf(uint32_t offset, uint32_t length, void *destination) {
  CheckAccess();
  vnThrowIfOSErr(std::fseek(fFile, (long)offset, SEEK_SET));
  if (!destination) {
    vnThrowIfBadParam(length > (uint32_t)INT32_MAX);
    destination = fChunks.Allocate((int32_t)length);
  }
  vnThrowIfTrueCode(std::fread(destination, 1, length, fFile) != length, kvnErrOS);
  return destination;
}

// Reads the whole file into a block the new font owns. Returns nil instead of throwing when the
// file is nil, its size cannot be found or exceeds INT32_MAX, memory is short, or the read is
// short. The file stays open for the caller to close.
vnGRAMSfntFont *MakeRAMSfntFontFromFile(FILE *file, uint32_t format) {
  if (!file || std::fseek(file, 0, SEEK_END) != 0) return nullptr;
  long pos = std::ftell(file);
  if (pos < 0 || pos > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) return nullptr;
  uint8_t *data = (uint8_t *)vnMemory::SoftNew((int32_t)pos);
  if (!data) return nullptr;
  if (std::fread(data, 1, (size_t)pos, file) != (size_t)pos) {
    vnMemory::Delete(data);
    return nullptr;
  }
  return new vnGRAMSfntFont((uint32_t)pos, data, true, format);
}
