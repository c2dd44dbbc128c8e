/*
** Binary file reading for the runtime.  Positions and sizes are 32-bit as
** the runtime's formats are; a file too large for that answers -1 so a
** reader fails instead of trusting a truncated size.
*/
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "winhost/hostfile.h"

struct HostFile {
  FILE *fp;
};

static bool is_dir(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static bool exists(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

/* The entry of folder dir equal to name but for ASCII case; the smallest
** such name when several match, so the choice does not depend on the
** order the folder lists them in. */
static bool match_case(const std::string &dir, const std::string &name, std::string *found) {
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  while (struct dirent *e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (!any || *found > e->d_name) *found = e->d_name;
    any = true;
  }
  closedir(d);
  return any;
}

/* A Windows-style name made into a path on this disk, one component at a
** time: '\' separates like '/', and a component missing as written is
** looked for without regard to case. */
static bool resolve(const char *name, std::string *out) {
  std::string p(name);
  for (char &c : p)
    if (c == '\\') c = '/';
  if (p.empty()) return false;
  std::string path = p[0] == '/' ? "/" : "";
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string dir = path.empty() ? "." : path;
    std::string next = path + comp;
    if (comp != "." && comp != ".." && !exists(next)) {
      std::string found;
      if (!match_case(dir, comp, &found)) return false;
      next = path + found;
    }
    path = next;
    if (i < p.size()) path += '/';
  }
  *out = path;
  return true;
}

static FILE *open_regular(const char *path) {
  FILE *fp = std::fopen(path, "rb");
  if (!fp) return nullptr;
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    return nullptr;
  }
  return fp;
}

HostFile *HostFileOpen(const char *name) {
  if (!name) return nullptr;
  FILE *fp = open_regular(name);
  if (!fp) {
    std::string path;
    if (resolve(name, &path) && !is_dir(path)) fp = open_regular(path.c_str());
  }
  if (!fp) return nullptr;
  HostFile *f = new (std::nothrow) HostFile{fp};
  if (!f) std::fclose(fp);
  return f;
}

uint32_t HostFileRead(HostFile *f, void *buffer, uint32_t count) {
  if (!f || !buffer) return 0;
  return (uint32_t)std::fread(buffer, 1, count, f->fp);
}

void HostFileClose(HostFile *f) {
  if (!f) return;
  std::fclose(f->fp);
  delete f;
}

int32_t HostFileTell(HostFile *f) {
  if (!f) return -1;
  off_t pos = ftello(f->fp);
  if (pos < 0 || pos > INT32_MAX) return -1;
  return (int32_t)pos;
}

int32_t HostFileSize(HostFile *f) {
  if (!f) return -1;
  struct stat st;
  if (fstat(fileno(f->fp), &st) != 0 || st.st_size > INT32_MAX) return -1;
  return (int32_t)st.st_size;
}
