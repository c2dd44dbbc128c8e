/*
** sfnt directory, cmap and name tables.  Every read goes through Get16 /
** Get32 at an offset that has been checked against the bytes available,
** so a hostile table can only make lookups answer "absent".
*/
#include "vnsfnt.h"

#include <cstring>

#include "platform/byteorder.h"

namespace {

/* True when [offset, offset + size) lies inside length bytes. */
inline bool Fits(uint64_t offset, uint64_t size, uint64_t length) { return offset + size <= length; }

// Reads a big-endian 16-bit value at p + offset; it does no range check of its own, so the caller
// must bound the offset.
inline uint16_t Get16(const uint8_t *p, uint32_t offset) { return bo_get_be16(p + offset); }
inline uint32_t Get32(const uint8_t *p, uint32_t offset) { return bo_get_be32(p + offset); }

/* Format 0: 256 glyph bytes after the 6-byte header. */
uint16_t MapFormat0(const uint8_t *t, uint32_t avail, uint32_t code) {
  // The byte array needs the 6-byte header plus 256 entries, 262 bytes in all; a code above 255
  // has no entry and maps to glyph 0.
  if (code > 255 || !Fits(6, 256, avail)) return 0;
  return t[6 + code];
}

/* Format 2: subHeaderKeys give the byte offset of each high byte's
** subHeader; codes below 256 use the first subHeader. */
uint16_t MapFormat2(const uint8_t *t, uint32_t avail, uint32_t code) {
  // The 6-byte header plus 256 two-byte subHeaderKeys take 512 bytes; codes wider than 16 bits
  // have no mapping.
  if (code > 0xFFFF || !Fits(6, 512, avail)) return 0;
  // The high byte picks the key: for code 0x8140 the key is read at 6 + 2 * 0x81 = 264.
  // Single-byte codes use key 0, the first subHeader.
  uint32_t key = code >= 256 ? Get16(t, 6 + 2 * (code >> 8)) : 0;
  // SubHeaders begin at 518 = 6 + 512, and the key is a byte offset into them; the 64-bit sum
  // cannot overflow.
  uint64_t sub = 518 + (uint64_t)key;
  // Each subHeader is 8 bytes: firstCode, entryCount, idDelta and idRangeOffset, read in that
  // order below.
  if (!Fits(sub, 8, avail)) return 0;
  uint32_t s = (uint32_t)sub;
  uint32_t firstCode = Get16(t, s);
  uint32_t entryCount = Get16(t, s + 2);
  uint16_t idDelta = Get16(t, s + 4);
  uint32_t idRangeOffset = Get16(t, s + 6);
  // Signed, so a low byte below firstCode gives a negative index and is rejected along with one at
  // or past entryCount.
  int32_t i = (int32_t)(code & 0xFF) - (int32_t)firstCode;
  if (i < 0 || (uint32_t)i >= entryCount) return 0;
  // idRangeOffset counts from the idRangeOffset field itself at s + 6: with s = 518, idRangeOffset
  // = 10 and i = 3, at = 518 + 6 + 10 + 6 = 540.
  uint64_t at = (uint64_t)s + 6 + idRangeOffset + 2 * (uint64_t)i;
  if (!Fits(at, 2, avail)) return 0;
  uint16_t v = Get16(t, (uint32_t)at);
  // An array value of 0 stays glyph 0; any other value gets idDelta added modulo 65536.
  return v ? (uint16_t)(v + idDelta) : 0;
}

/* Format 4: segments of endCount, startCount, idDelta, idRangeOffset. */
uint16_t MapFormat4(const uint8_t *t, uint32_t avail, uint32_t code) {
  // The fixed header (format, length, language, segCountX2, searchRange, entrySelector,
  // rangeShift) is 14 bytes, so endCount starts at 14.
  if (code > 0xFFFF || !Fits(0, 14, avail)) return 0;
  // segCountX2 is the byte size of each of the four parallel arrays; clearing the low bit keeps k
  // on 2-byte entries.
  uint32_t segX2 = Get16(t, 6) & ~1u;
  // The arrays after endCount start at 16 because of the 2-byte pad. Checking 16 + 4 * segX2 bytes
  // covers all four arrays, which lets the loop read without further checks.
  if (!Fits(16, 4 * (uint64_t)segX2, avail)) return 0;
  // For segX2 = 8 this gives ends 14, starts 24, deltas 32 and ranges 40.
  uint32_t ends = 14, starts = 16 + segX2, deltas = 16 + 2 * segX2, ranges = 16 + 3 * segX2;
  // The first segment whose end reaches the code is the only candidate. If its start lies above
  // the code, the code falls in a gap and maps to 0.
  for (uint32_t k = 0; k < segX2; k += 2) {
    if (Get16(t, ends + k) < code) continue;
    uint32_t start = Get16(t, starts + k);
    if (code < start) return 0;
    uint16_t delta = Get16(t, deltas + k);
    uint32_t ro = Get16(t, ranges + k);
    // With no range offset, the glyph is the code plus delta modulo 65536.
    if (ro == 0) return (uint16_t)(code + delta);
    // The offset counts from this segment's own idRangeOffset entry: ranges = 40, k = 2, ro = 12
    // and code - start = 5 give 40 + 2 + 12 + 10 = 64.
    uint64_t at = (uint64_t)ranges + k + ro + 2 * (uint64_t)(code - start);
    if (!Fits(at, 2, avail)) return 0;
    uint16_t v = Get16(t, (uint32_t)at);
    return v ? (uint16_t)(v + delta) : 0;
  }
  // No segment ends at or after the code.
  return 0;
}

/* Format 6: a trimmed array from firstCode. */
uint16_t MapFormat6(const uint8_t *t, uint32_t avail, uint32_t code) {
  // The header is format, length, language, firstCode and entryCount, 10 bytes.
  if (!Fits(0, 10, avail)) return 0;
  uint32_t first = Get16(t, 6), count = Get16(t, 8);
  // The unsigned difference is safe after the code >= first test: with first = 32 and count = 95,
  // codes 32 through 126 map.
  if (code < first || code - first >= count) return 0;
  uint64_t at = 10 + 2 * (uint64_t)(code - first);
  // Each entry is bounds-checked on its own because count may claim more entries than the table
  // holds.
  return Fits(at, 2, avail) ? Get16(t, (uint32_t)at) : 0;
}

/* The records a name table really holds: those wholly inside it. */
uint32_t NameRecordCount(const uint8_t *name, uint32_t nameLength) {
  // A null table, or one shorter than its header, holds no records.
  if (!name || !Fits(0, vnSfnt::kNameHeaderSize, nameLength)) return 0;
  uint32_t count = Get16(name, 2);
  // The header's count is clipped to the whole records that follow the header, so a record index
  // below the result can be read without further checks.
  uint32_t fit = (nameLength - vnSfnt::kNameHeaderSize) / vnSfnt::kNameRecordSize;
  return count < fit ? count : fit;
}

/* The string of record i: its offset from the table start, or false when
** it lies outside the table. */
bool NameString(const uint8_t *name, uint32_t nameLength, uint32_t i, uint32_t *offset, uint32_t *length) {
  // The caller must keep i below NameRecordCount so the record's fields are in range.
  uint32_t r = vnSfnt::kNameHeaderSize + vnSfnt::kNameRecordSize * i;
  // The string starts at the storage-area offset from the header plus the record's own offset;
  // both are 16-bit, so the 64-bit sum cannot wrap.
  uint64_t at = (uint64_t)Get16(name, 4) + Get16(name, r + 10);
  uint32_t n = Get16(name, r + 8);
  // The whole string must lie inside the table; an empty string passes when its start is at most
  // nameLength.
  if (!Fits(at, n, nameLength)) return false;
  *offset = (uint32_t)at;
  *length = n;
  return true;
}

// kAny in the wanted field matches any value.
bool Matches(uint16_t have, uint16_t want) { return want == vnSfnt::kAny || have == want; }

// Returns the index of the first record whose platform, encoding, language and name ids (at record
// offsets 0, 2, 4 and 6) all match, skipping records whose string falls outside the table; answers
// -1 when none does.
int32_t FindNameOnce(const uint8_t *name, uint32_t nameLength, uint16_t nameID, uint16_t platformID,
                     uint16_t encodingID, uint16_t languageID) {
  uint32_t count = NameRecordCount(name, nameLength);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t r = vnSfnt::kNameHeaderSize + vnSfnt::kNameRecordSize * i;
    if (!Matches(Get16(name, r), platformID) || !Matches(Get16(name, r + 2), encodingID) ||
        !Matches(Get16(name, r + 4), languageID) || !Matches(Get16(name, r + 6), nameID))
      continue;
    uint32_t off, len;
    if (NameString(name, nameLength, i, &off, &len)) return (int32_t)i;
  }
  return -1;
}

/* The search with its single Macintosh-to-ISO retry. */
int32_t FindNameIndex(const uint8_t *name, uint32_t nameLength, uint16_t nameID, uint16_t platformID,
                      uint16_t encodingID, uint16_t languageID) {
  int32_t i = FindNameOnce(name, nameLength, nameID, platformID, encodingID, languageID);
  // Only when platform 1 finds nothing is the same search repeated once as platform 2, with the
  // same encoding and language.
  if (i < 0 && platformID == 1) i = FindNameOnce(name, nameLength, nameID, 2, encodingID, languageID);
  return i;
}

}  // namespace

namespace vnSfnt {

// The table count sits at offset 4 of the directory; a null directory has none.
uint16_t CountTables(const uint8_t *directory) { return directory ? Get16(directory, 4) : 0; }

// Scans the entries in order: the tag is at 0, the table offset at 8 and the length at 12. The
// first matching tag wins. When the tag is absent, it answers 0 and sets *length to 0, so offset 0
// also means "absent".
uint32_t FindTable(const uint8_t *directory, uint32_t tag, uint32_t *length) {
  uint32_t n = CountTables(directory);
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t *e = directory + kDirectoryHeaderSize + kDirectoryEntrySize * i;
    if (Get32(e, 0) == tag) {
      if (length) *length = Get32(e, 12);
      return Get32(e, 8);
    }
  }
  if (length) *length = 0;
  return 0;
}

// Answers offset + length of the table that starts last, not the largest end: entries (100, 500)
// and (400, 20) give 420.
uint32_t FontEndOffset(const uint8_t *directory) {
  uint32_t n = CountTables(directory);
  uint32_t bestOffset = 0;
  uint64_t bestEnd = 0;
  bool any = false;
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t *e = directory + kDirectoryHeaderSize + kDirectoryEntrySize * i;
    uint64_t offset = Get32(e, 8), end = offset + Get32(e, 12);
    // An entry whose end does not fit in 32 bits is reported and left out.
    if (end > UINT32_MAX) {
      vnDebugMessage("bad sfnt table", (int32_t)i);
      continue;
    }
    // The strict comparison keeps the earlier entry when two start at the same offset.
    if (!any || offset > bestOffset) {
      bestOffset = (uint32_t)offset;
      bestEnd = end;
      any = true;
    }
  }
  // With no usable entry the answer is 0.
  return (uint32_t)bestEnd;
}

// The platform must match exactly while the encoding may be kAny. *encodingOut receives the
// record's actual encoding, and *available the bytes from the subtable to the end of cmap.
const uint8_t *FindCmapSubtable(const uint8_t *cmap, uint32_t cmapLength, uint16_t platformID,
                                uint16_t encodingID, uint16_t *encodingOut, uint32_t *available) {
  if (!cmap || !Fits(0, kCmapHeaderSize, cmapLength)) return nullptr;
  uint32_t n = Get16(cmap, 2);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t r = kCmapHeaderSize + (uint64_t)kCmapRecordSize * i;
    // Later records lie further out, so the scan stops at the first record that does not fit.
    if (!Fits(r, kCmapRecordSize, cmapLength)) break;
    uint16_t p = Get16(cmap, (uint32_t)r), e = Get16(cmap, (uint32_t)r + 2);
    if (p != platformID || !Matches(e, encodingID)) continue;
    uint32_t offset = Get32(cmap, (uint32_t)r + 4);
    if (!Fits(offset, 2, cmapLength)) continue; /* a subtable outside the table is absent */
    if (encodingOut) *encodingOut = e;
    // The check above ensures offset <= cmapLength - 2, so this subtraction cannot underflow.
    if (available) *available = cmapLength - offset;
    return cmap + offset;
  }
  return nullptr;
}

// Dispatches on the leading format word; a null or too-short subtable, or any format other than 0,
// 2, 4 or 6, maps every code to glyph 0.
uint16_t MapChar(const uint8_t *subtable, uint32_t available, uint32_t code) {
  if (!subtable || available < 2) return 0;
  switch (Get16(subtable, 0)) {
    case 0: return MapFormat0(subtable, available, code);
    case 2: return MapFormat2(subtable, available, code);
    case 4: return MapFormat4(subtable, available, code);
    case 6: return MapFormat6(subtable, available, code);
    default: return 0;
  }
}

int32_t MapChars(const uint8_t *subtable, uint32_t available, const void *text, uint32_t length, bool is16,
                 uint16_t glyphs[]) {
  vnASSERT(subtable != nullptr, "nil param");
  vnASSERT(!is16 || (length & 1) == 0, "odd length for unicode text");
  // A subtable too short for its format word gets 0xFFFF, which the check below rejects.
  uint16_t format = available >= 2 ? Get16(subtable, 0) : 0xFFFF;
  /* A format 0 table is always 262 bytes; any other length is a broken
  ** font, whose codes map to nothing. */
  if (format == 0 && !(available >= 4 && Get16(subtable, 2) == 0x106)) return 0;
  // Format 2 is only used with 16-bit text. When the format is unusable, the result is 0 and
  // glyphs is left as it was.
  bool usable = format == 0 || format == 4 || format == 6 || (format == 2 && is16);
  if (!usable) return 0;
  // 16-bit text counts two bytes per code.
  uint32_t count = is16 ? length / 2 : length;
  const uint8_t *bytes = (const uint8_t *)text;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t code;
    if (is16) {
      uint16_t u;
      // memcpy tolerates unaligned text; the code unit is taken in native byte order.
      std::memcpy(&u, bytes + 2 * i, 2);
      code = u;
    } else {
      code = bytes[i];
    }
    // glyphs must have room for count entries.
    glyphs[i] = MapChar(subtable, available, code);
  }
  return (int32_t)count;
}

// Answers the string's byte length, or 0 when no record matches; *index is set only on a match, so
// a matching empty string is told apart by it.
uint32_t FindName(const uint8_t *name, uint32_t nameLength, uint16_t nameID, uint16_t platformID,
                  uint16_t encodingID, uint16_t languageID, int32_t *index) {
  int32_t i = FindNameIndex(name, nameLength, nameID, platformID, encodingID, languageID);
  if (i < 0) return 0;
  if (index) *index = i;
  uint32_t off = 0, len = 0;
  // The search only returns records whose string fits, so this lookup succeeds.
  NameString(name, nameLength, (uint32_t)i, &off, &len);
  return len;
}

// A null destination only measures; otherwise destination must hold the returned number of bytes.
uint32_t CopyName(const uint8_t *name, uint32_t nameLength, int32_t index, void *destination) {
  if (!name) return 0;
  vnASSERT(index >= 0 && (uint32_t)index < NameRecordCount(name, nameLength), "bad name index");
  uint32_t off = 0, len = 0;
  if (!NameString(name, nameLength, (uint32_t)index, &off, &len)) return 0;
  if (destination) std::memcpy(destination, name + off, len);
  return len;
}

// The bytes must match exactly in length and content; no case folding and no encoding conversion
// take place.
bool NameEquals(const uint8_t *name, uint32_t nameLength, uint16_t nameID, uint16_t platformID,
                uint16_t encodingID, uint16_t languageID, uint32_t length, const void *text) {
  int32_t i = FindNameIndex(name, nameLength, nameID, platformID, encodingID, languageID);
  if (i < 0) return false;
  uint32_t off = 0, len = 0;
  NameString(name, nameLength, (uint32_t)i, &off, &len);
  return len == length && std::memcmp(name + off, text, len) == 0;
}

}  // namespace vnSfnt
