/*
** The library search list: -L directories (in front of the empty marker
** entry, so they come first), the marker itself (the root folder), the
** folders of OBJLINK_LIBRARY_PATH separated by ';', QORVAL's "lib" folder
** and, appended by the driver, the current folder.
*/
#include <cstdlib>
#include <string>

#include "objlink/ld.h"
#include "platform/regularfile.h"

void libPathInit(struct list *l) {
  listAddString(l, "");
  if (const char *p = getenv("OBJLINK_LIBRARY_PATH")) {
    std::string s = p;
    size_t at = 0;
    for (;;) {
      size_t semi = s.find(';', at);
      std::string dir = s.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
      if (!dir.empty()) listAddString(l, dir.c_str());
      if (semi == std::string::npos) break;
      at = semi + 1;
    }
  }
  if (const char *q = getenv("QORVAL")) listAddString(l, (std::string(q) + "/lib").c_str());
}

void libPathAddUser(struct list *l, const char *name) {
  list_item *marker = l->first;
  while (marker && marker->name[0] != 0) marker = marker->right;
  list_item *it = listAddString(l, name);
  listUnlink(it);
  listInsertBefore(l, marker, it);
}

FILE *ldopen(const struct list *l, const char *name) {
  if (FILE *fp = rf_fopen(name)) return fp;
  for (list_item *it = l->first; it; it = it->right) {
    std::string path = std::string(it->name) + "/" + name;
    if (FILE *fp = rf_fopen(path.c_str())) return fp;
  }
  fprintf(stderr, "`%s' not found in", name);
  for (list_item *it = l->first; it; it = it->right) fprintf(stderr, " %s", it->name);
  fprintf(stderr, "\n");
  return nullptr;
}

FILE *libopen(const struct list *l, const char *name) {
  std::string lib = std::string("lib") + name + ".a";
  return ldopen(l, lib.c_str());
}
