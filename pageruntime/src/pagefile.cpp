/*
** The page-file reader.  Nothing is parsed ahead: every lookup reads the
** page bytes in place, through the byte-order helpers (values may sit at
** any offset, odd ones too); a page's index (pageindex.cpp) only keeps
** which attribute of an object answers which name.
**
** Invariant: every pointer this file hands out lies inside the page with
** the whole of what it points to (an object's attribute array, a table's
** elements, a script's code, a string's terminating zero), so callers may
** read them without further checks.  Sizes are summed in 64 bits.
*/
#include <cstring>

#include "pagelocal.h"
#include "pageruntime/page.h"
#include "platform/byteorder.h"
#include "winhost/log.h"

/* Attribute records read (PageAttributesRead). */
static uint64_t pageAttributesRead = 0;

void PageCountReads(uint64_t records) { pageAttributesRead += records; }

uint64_t PageAttributesRead() { return pageAttributesRead; }

void PageBadOffset(uint64_t offset) { LogPrintf("Bad offset %08x in page file\n", (unsigned)offset); }

/* True when need bytes at offset lie inside the page. */
static bool PageHas(const Page *page, uint64_t offset, uint64_t need) {
  return offset <= page->size && need <= page->size - offset;
}

/* The offset of a pointer into the page, or a value past its end. */
static uint64_t PageOffsetOf(const Page *page, const uint8_t *p) {
  uintptr_t base = (uintptr_t)page->bytes, at = (uintptr_t)p;
  if (!p || at < base) return UINT64_MAX;
  return (uint64_t)(at - base);
}

/* The object at offset with all its attributes, or null after the
** message. */
static const uint8_t *PageObjectAt(const Page *page, uint64_t offset) {
  if (!PageHas(page, offset, PAGE_OBJECT_HEAD)) {
    PageBadOffset(offset);
    return nullptr;
  }
  const uint8_t *object = page->bytes + offset;
  uint64_t count = bo_get_be32(object + 8);
  if (!PageHas(page, offset, PAGE_OBJECT_HEAD + count * PAGE_ATTRIBUTE_SIZE)) {
    PageBadOffset(offset);
    return nullptr;
  }
  return object;
}

/* One past the page's last zero byte.  Found once, from the end backwards,
** and kept in the page: a look-up walks an object's attributes and checks
** every name, and searching each name's end afresh would cost the page's
** size per attribute.  A kept value that does not fit these bytes (a Page
** whose bytes were replaced alone) is found again. */
static uint64_t PageStringEnd(const Page *page) {
  uint32_t end = page->stringEnd;
  if (!page->stringEndKnown || end > page->size || (end > 0 && page->bytes[end - 1] != 0)) {
    const void *zero = page->size ? memrchr(page->bytes, 0, page->size) : nullptr;
    page->stringEnd = zero ? (uint32_t)((const uint8_t *)zero - page->bytes) + 1 : 0;
    page->stringEndKnown = true;
  }
  return page->stringEnd;
}

const char *PageStringIn(const Page *page, uint64_t offset) {
  if (offset >= PageStringEnd(page)) return nullptr;
  return (const char *)page->bytes + offset;
}

/* The zero-terminated string at offset, or null after the message. */
static const char *PageStringAt(const Page *page, uint64_t offset) {
  const char *s = PageStringIn(page, offset);
  if (!s) PageBadOffset(offset);
  return s;
}

static bool PageObjectOk(const Page *page, const uint8_t *object) {
  return PageObjectAt(page, PageOffsetOf(page, object)) != nullptr;
}

bool PageFileCheckHeader(const uint8_t *bytes, uint32_t size) {
  if (!bytes || size < PAGE_HEADER_SIZE || std::memcmp(bytes, "TVKF", 4) != 0) {
    LogPrintf("Not a page file\n");
    return false;
  }
  uint32_t version = bo_get_be32(bytes + 4);
  if (version != PAGE_VERSION) {
    LogPrintf("Outdated page file: expected version %d.%02d, got version %d.%02d\n", PAGE_VERSION >> 8,
              PAGE_VERSION & 255, (int)(version >> 8), (int)(version & 255));
    return false;
  }
  return true;
}

uint32_t PageFlags(const Page *page) { return page->size >= PAGE_HEADER_SIZE ? bo_get_be32(page->bytes + 8) : 0; }

const uint8_t *PageRoot(const Page *page) {
  if (page->size < PAGE_HEADER_SIZE) return nullptr;
  return PageObjectAt(page, bo_get_be32(page->bytes + 12));
}

bool PageObjectBounds(const Page *page, const uint8_t *object, PageObjectBox *box) {
  if (!PageObjectOk(page, object)) return false;
  box->x = bo_get_be16(object);
  box->y = bo_get_be16(object + 2);
  box->w = bo_get_be16(object + 4);
  box->h = bo_get_be16(object + 6);
  return true;
}

uint32_t PageNameOffset(const uint8_t *attribute) { return bo_get_be32(attribute) & 0xFFFFFF; }

/* The look-up without the index: every attribute in file order up to the
** first of that name. */
static const uint8_t *PageScanAttributes(const Page *page, const uint8_t *object, const char *name) {
  uint32_t count = bo_get_be32(object + 8);
  const uint8_t *attr = object + PAGE_OBJECT_HEAD;
  /* Each name is compared over the wanted name's bytes and its zero, no
  ** further: a name may run on for the rest of the page. */
  size_t want = std::strlen(name) + 1;
  /* A bad name may hide the one looked for: it is reported, once, only
  ** when the look-up fails. */
  uint32_t firstBad = 0;
  bool anyBad = false;
  for (uint32_t i = 0; i < count; i++, attr += PAGE_ATTRIBUTE_SIZE) {
    uint32_t offset = PageNameOffset(attr);
    if (PageHas(page, offset, want) && std::memcmp(page->bytes + offset, name, want) == 0) {
      PageCountReads(i + 1);
      return attr;
    }
    if (!PageStringIn(page, offset) && !anyBad) {
      anyBad = true;
      firstBad = offset;
    }
  }
  PageCountReads(count);
  if (anyBad) PageBadOffset(firstBad);
  return nullptr;
}

const uint8_t *PageFindAttribute(const Page *page, const uint8_t *object, const char *name) {
  if (!name || !PageObjectOk(page, object)) return nullptr;
  const uint8_t *found;
  if (PageIndexFind(page, object, name, &found)) return found;
  return PageScanAttributes(page, object, name);
}

uint32_t PageAttributeCount(const Page *page, const uint8_t *object) {
  return PageObjectOk(page, object) ? bo_get_be32(object + 8) : 0;
}

const uint8_t *PageAttributeAt(const uint8_t *object, uint32_t i) {
  PageCountReads(1);
  return object + PAGE_OBJECT_HEAD + (size_t)PAGE_ATTRIBUTE_SIZE * i;
}

const char *PageAttributeName(const Page *page, const uint8_t *attribute) {
  return PageStringAt(page, PageNameOffset(attribute));
}

uint32_t PageAttributeType(const uint8_t *attribute) { return bo_get_be32(attribute) >> 24; }

static uint32_t PageAttributeValue(const uint8_t *attribute) { return bo_get_be32(attribute + 4); }

/* ---- string coercions ---- */

int32_t PageStringToInteger(const char *s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint32_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) v = v * 10u + (uint32_t)(*s - '0');
  return (int32_t)(negative ? 0u - v : v);
}

bool PageStringToBoolean(const char *s) {
  return std::strcmp(s, "true") == 0 || std::strcmp(s, "yes") == 0 || std::strcmp(s, "1") == 0;
}

/* ---- typed readers on a found attribute ---- */

static bool PageWrongType(const char *format, uint32_t type) {
  LogPrintf(format, type);
  return false;
}

bool PageAttrInteger(const Page *page, const uint8_t *attr, int32_t *out) {
  uint32_t type = PageAttributeType(attr), value = PageAttributeValue(attr);
  if (type == PAGE_INTEGER || type == PAGE_BOOLEAN) {
    *out = (int32_t)value;
    return true;
  }
  if (type == PAGE_STRING) {
    const char *s = PageStringAt(page, value);
    if (!s) return false;
    *out = PageStringToInteger(s);
    return true;
  }
  return PageWrongType("Expecting an integer, got type %02x\n", type);
}

bool PageAttrColor(const Page *, const uint8_t *attr, uint32_t *out) {
  uint32_t type = PageAttributeType(attr);
  if (type == PAGE_INTEGER || type == PAGE_COLOR) {
    *out = PageAttributeValue(attr);
    return true;
  }
  return PageWrongType("Expecting a color, got type %02x\n", type);
}

bool PageAttrBoolean(const Page *page, const uint8_t *attr, bool *out) {
  uint32_t type = PageAttributeType(attr), value = PageAttributeValue(attr);
  if (type == PAGE_INTEGER || type == PAGE_BOOLEAN) {
    *out = value != 0;
    return true;
  }
  if (type == PAGE_STRING) {
    const char *s = PageStringAt(page, value);
    if (!s) return false;
    *out = PageStringToBoolean(s);
    return true;
  }
  return PageWrongType("Expecting boolean, got type %02x\n", type);
}

bool PageAttrString(const Page *page, const uint8_t *attr, const char **out) {
  uint32_t type = PageAttributeType(attr);
  if (type != PAGE_STRING) return PageWrongType("Expecting string, got type %02x\n", type);
  const char *s = PageStringAt(page, PageAttributeValue(attr));
  if (!s) return false;
  *out = s;
  return true;
}

bool PageAttrObject(const Page *page, const uint8_t *attr, const uint8_t **out) {
  uint32_t type = PageAttributeType(attr), value = PageAttributeValue(attr);
  if (type != PAGE_OBJECT) return PageWrongType("Eexpecting object, got type %02x\n", type);
  if (value == 0) {
    *out = nullptr;
    return true;
  }
  const uint8_t *object = PageObjectAt(page, value);
  if (!object) return false;
  *out = object;
  return true;
}

bool PageAttrTable(const Page *page, const uint8_t *attr, const uint8_t **out) {
  uint32_t type = PageAttributeType(attr), value = PageAttributeValue(attr);
  if (type != PAGE_TABLE) return PageWrongType("Expecting table, got type %02x\n", type);
  if (!PageHas(page, value, 4) || !PageHas(page, value, 4 + 4 * (uint64_t)PageTableCount(page->bytes + value))) {
    PageBadOffset(value);
    return false;
  }
  *out = page->bytes + value;
  return true;
}

bool PageAttrScript(const Page *page, const uint8_t *attr, const uint8_t **out) {
  uint32_t type = PageAttributeType(attr), value = PageAttributeValue(attr);
  if (type != PAGE_SCRIPT) return PageWrongType("Expecting script, got type %02x\n", type);
  if (!PageHas(page, value, 4) || !PageHas(page, value, 4 + (uint64_t)bo_get_be32(page->bytes + value))) {
    PageBadOffset(value);
    return false;
  }
  *out = page->bytes + value;
  return true;
}

/* ---- typed readers by name ---- */

#define PAGE_BY_NAME(Name, Type)                                                               \
  bool PageGet##Name(const Page *page, const uint8_t *object, const char *name, Type *out) {  \
    const uint8_t *attr = PageFindAttribute(page, object, name);                              \
    return attr ? PageAttr##Name(page, attr, out) : false;                                     \
  }

PAGE_BY_NAME(Integer, int32_t)
PAGE_BY_NAME(Color, uint32_t)
PAGE_BY_NAME(Boolean, bool)
PAGE_BY_NAME(String, const char *)
PAGE_BY_NAME(Object, const uint8_t *)
PAGE_BY_NAME(Table, const uint8_t *)
PAGE_BY_NAME(Script, const uint8_t *)

/* ---- tables and scripts ---- */

uint32_t PageTableCount(const uint8_t *table) { return bo_get_be32(table) & 0xFFFFFF; }

const uint8_t *PageTableObject(const Page *page, const uint8_t *table, uint32_t i) {
  if (i >= PageTableCount(table)) return nullptr;
  return PageObjectAt(page, bo_get_be32(table + 4 + 4 * (size_t)i));
}

const char *PageTableString(const Page *page, const uint8_t *table, uint32_t i) {
  if (i >= PageTableCount(table)) return nullptr;
  return PageStringAt(page, bo_get_be32(table + 4 + 4 * (size_t)i));
}

void PageScriptCode(const uint8_t *script, const uint8_t **code, uint32_t *length) {
  *length = bo_get_be32(script);
  *code = script + 4;
}
