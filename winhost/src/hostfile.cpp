/*
** Binary file reading for the runtime.  Positions and sizes are 32-bit as
** the runtime's formats are; a file too large for that answers -1 so a
** reader fails instead of trusting a truncated size.
*/
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/regularfile.h"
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

/* Entries of folder dir equal to name but for ASCII case, sorted so the
** choice does not depend on the order the folder lists them in. */
static std::vector<std::string> case_matches(const std::string &dir, const std::string &name) {
  std::vector<std::string> found;
  DIR *d = opendir(dir.c_str());
  if (!d) return found;
  while (struct dirent *e = readdir(d))
    if (strcasecmp(e->d_name, name.c_str()) == 0 && name != e->d_name) found.push_back(e->d_name);
  closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

/* A folder reached by the walk, and the component the walk goes on with. */
struct FolderStep {
  dev_t dev;
  ino_t ino;
  size_t i;
  bool operator<(const FolderStep &o) const {
    return dev != o.dev ? dev < o.dev : ino != o.ino ? ino < o.ino : i < o.i;
  }
};

/* Walks comps[i..] from path, trying each component as written first and
** then every spelling that differs only in case; a spelling that leads
** nowhere is given up for the next.  Many spellings reach the same folder
** ("x/../X/..", or links to "." named "a" and "A"), and what follows from
** a folder does not depend on how it was reached: a folder and component
** that once led nowhere are given up at once, so the walk tries each
** component once per folder it can be reached in instead of once per
** spelling of the name before it. */
static bool walk(const std::string &path, const std::vector<std::string> &comps, size_t i,
                 std::string *out, std::set<FolderStep> *failed) {
  if (i == comps.size()) {
    *out = path;
    return true;
  }
  struct stat st;
  bool folder = stat(path.empty() ? "." : path.c_str(), &st) == 0;
  FolderStep here = {folder ? st.st_dev : 0, folder ? st.st_ino : 0, i};
  if (folder && failed->count(here)) return false;
  const std::string &comp = comps[i];
  std::string prefix = path.empty() ? "" : (path.back() == '/' ? path : path + "/");
  if (exists(prefix + comp) && walk(prefix + comp, comps, i + 1, out, failed)) return true;
  if (comp != "." && comp != "..")
    for (const std::string &alt : case_matches(path.empty() ? "." : path, comp))
      if (walk(prefix + alt, comps, i + 1, out, failed)) return true;
  if (folder) failed->insert(here);
  return false;
}

/* A Windows-style name made into a path on this disk: '\' separates like
** '/', and components are matched without regard to case.  A name ending
** in a separator names a folder and is not looked for. */
static bool resolve(const char *name, std::string *out) {
  std::string p(name);
  for (char &c : p)
    if (c == '\\') c = '/';
  if (p.empty() || p.back() == '/') return false;
  std::vector<std::string> comps;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) comps.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  std::set<FolderStep> failed;
  return walk(p[0] == '/' ? "/" : "", comps, 0, out, &failed);
}

HostFile *HostFileOpen(const char *name) {
  if (!name) return nullptr;
  /* Only a regular file opens: a FIFO would wait for a writer for ever in
  ** a page's loader. */
  FILE *fp = rf_fopen(name);
  if (!fp) {
    std::string path;
    if (resolve(name, &path) && !is_dir(path)) fp = rf_fopen(path.c_str());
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
