/*
** Reads a whole page the way the runtime does: header, root, then every
** attribute of every object reachable through object attributes and
** tables, with every typed reader.  Shared by the reader's tests and its
** fuzz target; answers the number of objects visited.
*/
#ifndef PAGERUNTIME_TESTS_PAGEWALK_H
#define PAGERUNTIME_TESTS_PAGEWALK_H

#include <cstdint>
#include <cstring>

#include "pageruntime/page.h"
#include "platform/byteorder.h"

namespace pagewalk {

inline int WalkObject(const Page *page, const uint8_t *object, int depth) {
  if (!object || depth > 8) return 0;
  int visited = 1;
  PageObjectBox box;
  PageObjectBounds(page, object, &box);
  uint32_t count = bo_get_be32(object + 8);
  for (uint32_t i = 0; i < count && i < 64; i++) {
    const uint8_t *attr = object + PAGE_OBJECT_HEAD + PAGE_ATTRIBUTE_SIZE * i;
    int32_t n;
    uint32_t c;
    bool b;
    const char *s;
    const uint8_t *p;
    PageAttrInteger(page, attr, &n);
    PageAttrColor(page, attr, &c);
    PageAttrBoolean(page, attr, &b);
    if (PageAttrString(page, attr, &s)) (void)std::strlen(s);
    if (PageAttrScript(page, attr, &p)) {
      const uint8_t *code;
      uint32_t length;
      PageScriptCode(p, &code, &length);
      uint32_t sum = 0;
      for (uint32_t k = 0; k < length; k++) sum += code[k];
      (void)sum;
    }
    if (PageAttrObject(page, attr, &p)) visited += WalkObject(page, p, depth + 1);
    if (PageAttrTable(page, attr, &p)) {
      uint32_t m = PageTableCount(p);
      for (uint32_t k = 0; k < m && k < 64; k++) {
        if (const char *e = PageTableString(page, p, k)) (void)std::strlen(e);
        visited += WalkObject(page, PageTableObject(page, p, k), depth + 1);
      }
    }
  }
  // lookups by name walk every attribute's name
  const char *name;
  PageGetString(page, object, "type", &name);
  return visited;
}

inline int WalkPage(const uint8_t *bytes, uint32_t size) {
  if (!PageFileCheckHeader(bytes, size)) return 0;
  Page page = {bytes, size};
  (void)PageFlags(&page);
  return WalkObject(&page, PageRoot(&page), 0);
}

}  // namespace pagewalk

#endif
