/*
** sfnt tables read by the library itself: the table directory, the
** character-to-glyph map ('cmap') and the naming table ('name').  The
** functions take raw big-endian table bytes with the number of bytes that
** may be read, own nothing and allocate nothing.
**
** Font data comes from pages and is not trusted: every count, offset and
** array is checked against the length given, and whatever lies outside it
** reads as absent (no table, no subtable, glyph 0, no name).  Offset and
** length sums are formed in 64 bits.
*/
#ifndef VNSFNT_H
#define VNSFNT_H

#include <cstdint>

#include "vntypes.h"

namespace vnSfnt {

enum {
  kDirectoryHeaderSize = 12,
  kDirectoryEntrySize = 16,
  kCmapHeaderSize = 4,
  kCmapRecordSize = 8,
  kNameHeaderSize = 6,
  kNameRecordSize = 12,
  kAny = 0xFFFF
};

inline uint16_t SwapEndian16(uint16_t v) { return (uint16_t)((v >> 8) | (v << 8)); }

/* numTables of a directory block (its header read big-endian). */
uint16_t CountTables(const uint8_t *directory);

/* The offset of the first table with the tag and its length into *length
** (when given); 0 and a length of 0 when absent. */
uint32_t FindTable(const uint8_t *directory, uint32_t tag, uint32_t *length);

/* offset + length of the table with the largest offset (the first on ties),
** formed in 64 bits: a sum beyond 32 bits is reported ("bad sfnt table")
** and the table does not count. */
uint32_t FontEndOffset(const uint8_t *directory);

/* The first subtable of the cmap table (cmapLength bytes) whose record has
** the platform and encoding (encoding kAny: any); *encodingOut gets that
** record's encoding and *available the bytes from the subtable to the end
** of the table.  nil when none, or when the record or subtable header lies
** outside the table. */
const uint8_t *FindCmapSubtable(const uint8_t *cmap, uint32_t cmapLength, uint16_t platformID,
                                uint16_t encodingID, uint16_t *encodingOut, uint32_t *available);

/* Maps length bytes of text (one byte per character, or 16-bit host-order
** units when is16) through the subtable; the answer is the number of
** characters mapped into glyphs (0 for unsupported formats, and then
** nothing is written).  A nil subtable fails "nil param", an odd length of
** 16-bit text "odd length for unicode text", a format 0 whose length field
** is not 262 "bad length".  Arrays the subtable's available bytes do not
** hold map to glyph 0. */
int32_t MapChars(const uint8_t *subtable, uint32_t available, const void *text, uint32_t length, bool is16,
                 uint16_t glyphs[]);
/* One code through the subtable (0 when unmapped or unsupported). */
uint16_t MapChar(const uint8_t *subtable, uint32_t available, uint32_t code);

/* The string length of the first name record matching every value (kAny
** matches any), its index into *index.  Platform 1 (Macintosh) that finds
** nothing is retried once as platform 2 (ISO).  Records whose string lies
** outside the table are skipped.  0 when nothing matches. */
uint32_t FindName(const uint8_t *name, uint32_t nameLength, uint16_t nameID, uint16_t platformID,
                  uint16_t encodingID, uint16_t languageID, int32_t *index);
/* The record's string into destination (no terminator) when given; the
** answer is its length.  0 for a nil table; an index beyond the records
** fails "bad name index". */
uint32_t CopyName(const uint8_t *name, uint32_t nameLength, int32_t index, void *destination);
bool NameEquals(const uint8_t *name, uint32_t nameLength, uint16_t nameID, uint16_t platformID,
                uint16_t encodingID, uint16_t languageID, uint32_t length, const void *text);

}  // namespace vnSfnt

#endif
