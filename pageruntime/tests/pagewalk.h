/*
** Reads a whole page the way the runtime does: header, root, then every
** attribute of every object reachable through object attributes and
** tables, with every typed reader.  Shared by the reader's tests and its
** fuzz target; answers the number of objects visited.
**
** Objects and tables may be shared and may lead back to themselves, so
** each object is walked once, and a budget bounds the whole walk: the
** objects walked, the attributes a look-up by name passes, and the bytes
** of strings and scripts read.  The walk then grows with the page, never
** with the number of paths through it.
*/
#ifndef PAGERUNTIME_TESTS_PAGEWALK_H
#define PAGERUNTIME_TESTS_PAGEWALK_H

#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "pageruntime/page.h"
#include "platform/byteorder.h"

namespace pagewalk {

struct Walk {
  const Page *page;
  std::unordered_set<const void *> objects, strings; /* walked; read (scripts too) */
  uint64_t budget = uint64_t(1) << 24;

  /* Takes n from the budget; false once it is spent. */
  bool Spend(uint64_t n) {
    if (budget < n) {
      budget = 0;
      return false;
    }
    budget -= n;
    return true;
  }

  /* Every byte of a string, once per string. */
  void ReadString(const char *s) {
    if (s && strings.insert(s).second && Spend(1)) Spend(std::strlen(s));
  }

  void ReadScript(const uint8_t *p) {
    if (!strings.insert(p).second || !Spend(1)) return;
    const uint8_t *code;
    uint32_t length;
    PageScriptCode(p, &code, &length);
    if (!Spend(length)) return;
    uint32_t sum = 0;
    for (uint32_t k = 0; k < length; k++) sum += code[k];
    (void)sum;
  }

  int Object(const uint8_t *object, int depth) {
    if (!object || depth > 8 || !objects.insert(object).second) return 0;
    uint32_t count = bo_get_be32(object + 8);
    /* The look-up by name below passes every attribute. */
    if (!Spend(1 + (uint64_t)count)) return 0;
    int visited = 1;
    PageObjectBox box;
    PageObjectBounds(page, object, &box);
    for (uint32_t i = 0; i < count && i < 64 && budget > 0; i++) {
      const uint8_t *attr = object + PAGE_OBJECT_HEAD + PAGE_ATTRIBUTE_SIZE * i;
      int32_t n;
      uint32_t c;
      bool b;
      const char *s;
      const uint8_t *p;
      PageAttrInteger(page, attr, &n);
      PageAttrColor(page, attr, &c);
      PageAttrBoolean(page, attr, &b);
      if (PageAttrString(page, attr, &s)) ReadString(s);
      if (PageAttrScript(page, attr, &p)) ReadScript(p);
      if (PageAttrObject(page, attr, &p)) visited += Object(p, depth + 1);
      if (PageAttrTable(page, attr, &p)) {
        uint32_t m = PageTableCount(p);
        for (uint32_t k = 0; k < m && k < 64 && Spend(1); k++) {
          ReadString(PageTableString(page, p, k));
          visited += Object(PageTableObject(page, p, k), depth + 1);
        }
      }
    }
    // lookups by name walk every attribute's name
    const char *name;
    PageGetString(page, object, "type", &name);
    return visited;
  }
};

inline int WalkPage(const uint8_t *bytes, uint32_t size) {
  if (!PageFileCheckHeader(bytes, size)) return 0;
  Page page = {bytes, size, 0, false, nullptr};
  /* Look-ups through the index, as a loaded page's are. */
  PageIndexOpen(&page);
  (void)PageFlags(&page);
  Walk walk;
  walk.page = &page;
  int visited = walk.Object(PageRoot(&page), 0);
  PageIndexClose(&page);
  return visited;
}

}  // namespace pagewalk

#endif
