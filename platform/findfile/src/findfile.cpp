/*
** Directory search over opendir/readdir.  A search reads the whole folder
** when it starts and sorts the names, so callers see one stable order.
*/
#include "findfile/findfile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct ff_Entry {
  std::string name;
  bool folder;
};

struct ff_Search {
  std::vector<ff_Entry> entries;
  size_t next;
};

namespace {

/* Copies name into data; names that do not fit the fixed field are cut
** (a file system name longer than 259 bytes is beyond what callers accept). */
void ff_Fill(const ff_Entry &e, ff_FindData *data) {
  size_t n = std::min(e.name.size(), (size_t)kFF_MaxPath - 1);
  std::memcpy(data->cFileName, e.name.data(), n);
  data->cFileName[n] = 0;
  data->fIsFolder = e.folder ? 1 : 0;
}

uint32_t ff_CopySetting(const char *value, char *buffer, uint32_t size) {
  size_t n = std::strlen(value);
  if (buffer == nullptr || n == 0 || n + 1 > size) return 0;
  std::memcpy(buffer, value, n + 1);
  return (uint32_t)n;
}

}  // namespace

ff_Search *ff_FindFirst(const char *pattern, ff_FindData *data) {
  if (pattern == nullptr || data == nullptr) return nullptr;
  std::string p(pattern);
  size_t slash = p.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : p.substr(0, slash);
  std::string want = slash == std::string::npos ? p : p.substr(slash + 1);
  if (folder.empty()) folder.push_back('/');
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return nullptr;
  ff_Search *s = new ff_Search{{}, 0};
  while (struct dirent *d = readdir(dir)) {
    if (want != "*" && want != d->d_name) continue;
    std::string full = folder + "/" + d->d_name;
    struct stat st;
    bool isFolder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    s->entries.push_back({d->d_name, isFolder});
  }
  closedir(dir);
  std::sort(s->entries.begin(), s->entries.end(),
            [](const ff_Entry &a, const ff_Entry &b) { return a.name < b.name; });
  if (s->entries.empty()) {
    delete s;
    return nullptr;
  }
  ff_Fill(s->entries[0], data);
  s->next = 1;
  return s;
}

bool ff_FindNext(ff_Search *search, ff_FindData *data) {
  if (search == nullptr || data == nullptr || search->next >= search->entries.size()) return false;
  ff_Fill(search->entries[search->next++], data);
  return true;
}

void ff_FindClose(ff_Search *search) { delete search; }

uint32_t ff_GetSystemFolder(char *buffer, uint32_t size) {
  const char *v = std::getenv("TAVO_SYSTEM_DIR");
  return ff_CopySetting(v && *v ? v : "/usr/share", buffer, size);
}

uint32_t ff_GetFontsFolder(char *buffer, uint32_t size) {
  const char *v = std::getenv("TAVO_FONTS_DIR");
  return ff_CopySetting(v && *v ? v : "/usr/share/fonts/truetype/dejavu", buffer, size);
}
