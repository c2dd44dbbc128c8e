/*
** Files by identity (see ofkey.h).
*/
#include "outfile/ofkey.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "oflocate.h"
#include "outfile/outfile.h"

namespace {

std::atomic<unsigned long> ofWalks{0};

/* The key of an end beyond a missing folder, by the name made whole and
** normalised (`end`): as a name whose ".." climbs out of the missing
** folder may still end in a folder that exists, that folder by identity
** and the end's last name; else the whole path.  A key decides no write:
** the open of such a name fails (ENOENT) as the kernel's would. */
void ofMissingKey(const std::string &end, of_Key *key) {
  size_t slash = end.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : end.substr(0, slash);
  struct stat st;
  if (slash != std::string::npos && stat(dir.c_str(), &st) == 0) {
    key->dev = st.st_dev;
    key->ino = st.st_ino;
    key->last = end.substr(slash + 1);
    return;
  }
  key->dev = 0;
  key->ino = 0;
  key->last = end.find('/') == std::string::npos ? "./" + end : end;
}

}  // namespace

size_t of_KeyHash::operator()(const of_Key &k) const {
  uint64_t id[3] = {(uint64_t)k.dev, (uint64_t)k.ino, hb_Hash(seed, k.last.data(), k.last.size())};
  return (size_t)hb_Hash(seed, id, sizeof id);
}

/* An existing file is what stat reaches, as any open of the name would
** reach it (standard output's file through /dev/stdout): one call, for
** the many names a run keys.  A key compares files and decides no write:
** an output through a link it may not follow is refused at its open,
** whatever its key.  Else the walk that decides where a write goes tells
** the missing end, and a chain it refuses there has no key (EACCES). */
bool of_KeyOf(const char *name, of_Key *key) {
  ofWalks++;
  *key = of_Key();
  if (name[0] == 0) {
    errno = ENOENT;
    return false;
  }
  struct stat st;
  if (stat(name, &st) == 0) {
    key->dev = st.st_dev;
    key->ino = st.st_ino;
    return true;
  }
  OfWhere w;
  if (!ofLocate(name, &w)) {
    if (errno != ENOENT || w.path.empty()) return false;
    ofMissingKey(w.path, key);
    return true;
  }
  if (w.exists) {
    key->dev = w.st.st_dev;
    key->ino = w.st.st_ino;
    return true;
  }
  /* A missing end is its folder's, by identity, and its last name. */
  if (fstat(w.dir, &st) != 0) return false;
  key->dev = st.st_dev;
  key->ino = st.st_ino;
  key->last = w.base;
  return true;
}

unsigned long of_KeyWalks() { return ofWalks.load(); }

bool of_Reaches(const char *name) {
  OfWhere w;
  return name[0] != 0 && (ofLocate(name, &w) || errno != EACCES);
}

/* The walks run only for equal keys: a pair that is no one file costs
** its two stats, as before. */
bool of_WritesInput(const char *out, const char *in) {
  of_Key ko, ki;
  return of_KeyOf(out, &ko) && of_KeyOf(in, &ki) && ko == ki && of_Reaches(out);
}

bool of_SameOutput(const char *a, const char *b) { return of_WritesInput(a, b) && of_Reaches(b); }
