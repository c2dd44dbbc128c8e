#include "assetcommon/findfiles.h"

#include "assetcommon/paths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <unordered_map>
#include <sys/stat.h>

#include "platform/hashbytes.h"

static int ff_fold(char c) { return tolower((unsigned char)c); }

/* Iterative match with one backtrack point: on a mismatch after a '*',
** the star absorbs one more character.  Linear in practice and never
** recursive, so a hostile pattern cannot exhaust the stack. */
bool asset_match_pattern(const char *pattern, const char *name) {
  const char *p = pattern, *n = name;
  const char *starP = nullptr, *starN = nullptr;
  while (*n) {
    if (*p == '*') {
      starP = ++p;
      starN = n;
    } else if (*p && (*p == '?' || ff_fold(*p) == ff_fold(*n))) {
      p++;
      n++;
    } else if (starP) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (*p == '*') p++;
  return *p == 0;
}

static bool ff_less(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    int ca = ff_fold(a[i]), cb = ff_fold(b[i]);
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

static bool ff_is_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/* Neither a regular file nor a folder: a FIFO, a device, a socket. */
static bool ff_is_stray(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

/* The sorted bare names in the pattern's folder matching its name part
** for which `keep` holds. */
static std::vector<std::string> ff_walk(const std::string &pattern, bool (*keep)(const std::string &)) {
  std::vector<std::string> names;
  AssetPath p = asset_split_path(pattern);
  std::string namePattern = p.name + p.ext;
  DIR *d = opendir(p.dir.empty() ? "." : p.dir.c_str());
  if (!d) return names;
  while (struct dirent *e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    if (!asset_match_pattern(namePattern.c_str(), e->d_name)) continue;
    if (!keep(p.dir + e->d_name)) continue;
    names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end(), ff_less);
  return names;
}

std::vector<std::string> asset_find_files(const std::string &pattern) { return ff_walk(pattern, ff_is_file); }

std::vector<std::string> asset_find_strays(const std::string &pattern) { return ff_walk(pattern, ff_is_stray); }

/* The folder's names by their folded form, each list in ff_less order;
** false when the folder cannot be read.  The names are the folder's, and
** the folder parts come from the command line: both tables are seeded
** (hashbytes.h), and nothing is taken from them in their own order. */
typedef std::unordered_map<std::string, std::vector<std::string>, hb_TextHash, std::equal_to<>> FfFolder;

static std::string ff_folded(const std::string &name) {
  std::string f = name;
  for (char &c : f) c = (char)ff_fold(c);
  return f;
}

static unsigned long ffFolderReads = 0;

unsigned long asset_folder_reads() { return ffFolderReads; }

static bool ff_read_folder(const std::string &dir, FfFolder *names) {
  ffFolderReads++;
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  while (struct dirent *e = readdir(d)) (*names)[ff_folded(e->d_name)].push_back(e->d_name);
  closedir(d);
  for (auto &n : *names) std::sort(n.second.begin(), n.second.end(), ff_less);
  return true;
}

/* What the live scopes have read, by folder part; read == false for a
** folder that could not be. */
struct FfRead {
  bool read;
  FfFolder names;
};
static int ffScopes = 0;
static std::unordered_map<std::string, FfRead, hb_TextHash, std::equal_to<>> ffRead;

AssetFolderScope::AssetFolderScope() { ffScopes++; }

AssetFolderScope::~AssetFolderScope() {
  if (--ffScopes == 0) ffRead.clear();
}

std::string asset_resolve_input(const std::string &path) {
  if (ff_is_file(path)) return path;
  AssetPath p = asset_split_path(path);
  std::string base = p.name + p.ext;
  /* A name holding wildcards is not a name: resolving it would pick an
  ** arbitrary match. */
  if (base.empty() || base.find_first_of("*?") != std::string::npos) return path;
  FfRead once;
  FfRead *folder = &once;
  if (ffScopes > 0) {
    auto it = ffRead.find(p.dir);
    folder = it != ffRead.end() ? &it->second : &ffRead[p.dir];
    if (it == ffRead.end()) folder->read = ff_read_folder(p.dir, &folder->names);
  } else {
    once.read = ff_read_folder(p.dir, &once.names);
  }
  if (!folder->read) return path;
  auto hits = folder->names.find(ff_folded(base));
  if (hits == folder->names.end()) return path;
  for (const std::string &name : hits->second)
    if (ff_is_file(p.dir + name)) return p.dir + name;
  return path;
}
