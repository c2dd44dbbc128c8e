/*
** Page files (.tvk): a tree of objects with named, typed attributes, read
** in place.  Every reader walks the page bytes; strings, scripts, tables
** and objects are handed out as pointers into them, valid while the bytes
** are.  All numbers are big-endian and may sit at any offset.
**
** Every offset and count is checked against the page size before it is
** followed, and a string must end inside the page: a bad one prints
** "Bad offset %08x in page file\n" once and reads as absent (false or
** null).  A wrong type code prints the reader's own message.
*/
#ifndef PAGERUNTIME_PAGE_H
#define PAGERUNTIME_PAGE_H

#include <cstdint>

enum {
  PAGE_HEADER_SIZE = 16,
  PAGE_VERSION = 0x200,
  PAGE_FLAG_INDEXED = 1, /* header flags bit 0: the 8-bit indexed screen */
  PAGE_OBJECT_HEAD = 12,
  PAGE_ATTRIBUTE_SIZE = 8
};

/* Attribute type codes. */
enum {
  PAGE_INTEGER = 1,
  PAGE_BOOLEAN = 2,
  PAGE_COLOR = 3,
  PAGE_STRING = 4,
  PAGE_SCRIPT = 5,
  PAGE_OBJECT = 6,
  PAGE_TABLE = 7
};

struct PageIndex;

/* The bytes of a loaded page.  Set a page whole (page = {bytes, size, 0,
** false, nullptr}), so that what the readers learned about the old bytes
** goes with them; a page with an index is closed (PageIndexClose) first. */
struct Page {
  const uint8_t *bytes;
  uint32_t size;
  /* One past the last zero byte, found on first need: a string starting
  ** below it ends inside the page, so no look-up searches the bytes for a
  ** string's end. */
  mutable uint32_t stringEnd;
  mutable bool stringEndKnown;
  /* Null, or what look-ups learned of each object (PageIndexOpen). */
  PageIndex *index;
};

/* The x, y, width and height of an object. */
struct PageObjectBox {
  uint16_t x, y, w, h;
};

/* The header's magic and version; false after "Not a page file\n" or
** "Outdated page file: ...". */
bool PageFileCheckHeader(const uint8_t *bytes, uint32_t size);
uint32_t PageFlags(const Page *page);
/* The root object, or null. */
const uint8_t *PageRoot(const Page *page);
/* The object's box; false for an object outside the page. */
bool PageObjectBounds(const Page *page, const uint8_t *object, PageObjectBox *box);

/* The first attribute of that name in file order (case-sensitive), or
** null.  An absent name gives no message; only when the look-up fails and
** some attribute's name offset was bad is that (first) bad offset
** reported, once: a look-up that finds its name says nothing. */
const uint8_t *PageFindAttribute(const Page *page, const uint8_t *object, const char *name);
uint32_t PageAttributeType(const uint8_t *attribute);
/* Walking an object's attributes in file order: the count (0 for an object
** outside the page), the i-th attribute (i below the count) and its name
** (null, after the message, when the name lies outside). */
uint32_t PageAttributeCount(const Page *page, const uint8_t *object);
const uint8_t *PageAttributeAt(const uint8_t *object, uint32_t i);
const char *PageAttributeName(const Page *page, const uint8_t *attribute);

/* A page may list one object any number of times (as widgets, as text
** styles), and each listing asks its names again.  With an index, look-ups
** read the page's attribute records once for the whole load and then
** search what they kept, so a page's load grows with its bytes, not with
** listings times attributes; the answers and messages are the same as
** without.  False when memory is short: look-ups then pass every
** attribute as they do without an index.  Close frees it (nothing for a
** page without one). */
bool PageIndexOpen(Page *page);
void PageIndexClose(Page *page);
/* Test hook: the index answers every later look-up by class, as it does
** for objects past the records the page can hold. */
void PageIndexByClass(Page *page);
/* Pointers kept beside the object in the page's index, one of each kind,
** for a reader that makes one record from an object (or from a table) to
** make it once however often the page lists it.  Null before the first
** note, and always without an index (a note that finds no memory is not
** kept).  A page may list one object as a style and as a widget: each
** reader keeps its own kind.  Any offset of the page may carry notes (a
** table's, a string's). */
enum PageNoteKind { PAGE_NOTE_STYLE, PAGE_NOTE_LINES, PAGE_NOTE_STYLE_NAME, PAGE_NOTE_REPORTED, PAGE_NOTE_CHOICES, PAGE_NOTE_KINDS };
void *PageObjectNote(const Page *page, const uint8_t *object, PageNoteKind kind);
void PageSetObjectNote(const Page *page, const uint8_t *object, PageNoteKind kind, void *note);
/* Test hook: the attribute records read so far, by look-ups passing an
** object's attributes, by indexing them and by PageAttributeAt. */
uint64_t PageAttributesRead();
/* Test hook: the steps look-ups through the index took so far in its
** objects' names (slots of a table visited, records of a small object
** passed). */
uint64_t PageNameProbes();
/* Test hook: the slots of the index's table of objects (by offset) that
** finding and adding objects visited so far, growing included. */
uint64_t PageObjectProbes();

/* By name: false, silently, when absent. */
bool PageGetInteger(const Page *page, const uint8_t *object, const char *name, int32_t *out);
bool PageGetColor(const Page *page, const uint8_t *object, const char *name, uint32_t *out);
bool PageGetBoolean(const Page *page, const uint8_t *object, const char *name, bool *out);
bool PageGetString(const Page *page, const uint8_t *object, const char *name, const char **out);
bool PageGetObject(const Page *page, const uint8_t *object, const char *name, const uint8_t **out);
bool PageGetTable(const Page *page, const uint8_t *object, const char *name, const uint8_t **out);
bool PageGetScript(const Page *page, const uint8_t *object, const char *name, const uint8_t **out);

/* On a found attribute. */
bool PageAttrInteger(const Page *page, const uint8_t *attribute, int32_t *out);
bool PageAttrColor(const Page *page, const uint8_t *attribute, uint32_t *out);
bool PageAttrBoolean(const Page *page, const uint8_t *attribute, bool *out);
bool PageAttrString(const Page *page, const uint8_t *attribute, const char **out);
bool PageAttrObject(const Page *page, const uint8_t *attribute, const uint8_t **out);
bool PageAttrTable(const Page *page, const uint8_t *attribute, const uint8_t **out);
bool PageAttrScript(const Page *page, const uint8_t *attribute, const uint8_t **out);

/* Tables: the element count (bits 23-0 of the first word) and element i
** as an object or a string (null, after the message, when it points
** outside). */
uint32_t PageTableCount(const uint8_t *table);
const uint8_t *PageTableObject(const Page *page, const uint8_t *table, uint32_t i);
const char *PageTableString(const Page *page, const uint8_t *table, uint32_t i);
/* A script block's code and length. */
void PageScriptCode(const uint8_t *script, const uint8_t **code, uint32_t *length);

/* The leading decimal integer of a string: white space, one sign, digits
** (wrapping in 32 bits); 0 without digits. */
int32_t PageStringToInteger(const char *s);
/* Exactly "true", "yes" or "1". */
bool PageStringToBoolean(const char *s);

#endif
