/*
** Files by identity (see ofkey.h).
*/
#include "outfile/ofkey.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "oflocate.h"
#include "outfile/outfile.h"

namespace {

std::atomic<unsigned long> ofWalks{0};

/* The key of a missing end: its folder by identity, else (no such folder)
** the end's whole path. */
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

/* The status of what `name` reaches when no link at all is on its way:
** with none to follow, none can be refused, and the file is the one stat
** reaches.  A name without a '/' lies in the working folder, reached by
** no link, so only the name itself can be one.  Another name is walked
** once by the kernel refusing every link.  False when a link is met, on
** any other failure, or where the kernel has no such walk: the caller
** then walks the name itself, a link at a time.  So a plain path costs
** about what a plain stat does. */
bool ofStatWithoutLinks(const char *name, struct stat *st) {
  if (!strchr(name, '/')) return lstat(name, st) == 0 && !S_ISLNK(st->st_mode);
#ifdef SYS_openat2
  struct open_how how = {};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  int fd = (int)syscall(SYS_openat2, AT_FDCWD, name, &how, sizeof how);
  if (fd < 0) return false;
  bool ok = fstat(fd, st) == 0;
  close(fd);
  return ok;
#else
  (void)name;
  (void)st;
  return false;
#endif
}

}  // namespace

size_t of_KeyHash::operator()(const of_Key &k) const {
  uint64_t id[3] = {(uint64_t)k.dev, (uint64_t)k.ino, hb_Hash(seed, k.last.data(), k.last.size())};
  return (size_t)hb_Hash(seed, id, sizeof id);
}

/* A name the walk refuses (a link on the way this process may not
** follow) leads nowhere a write goes, whatever the kernel would follow:
** it has no key, as of_Open refuses it.  An existing file is what stat
** reaches, as any open of the name would reach it (standard output's
** file through /dev/stdout).  Else the walk tells the missing end. */
bool of_KeyOf(const char *name, of_Key *key) {
  ofWalks++;
  *key = of_Key();
  if (name[0] == 0) {
    errno = ENOENT;
    return false;
  }
  struct stat st;
  if (ofStatWithoutLinks(name, &st)) {
    key->dev = st.st_dev;
    key->ino = st.st_ino;
    return true;
  }
  OfWhere w;
  bool located = ofLocate(name, &w);
  int err = errno;
  if (w.refused) {
    errno = EACCES;
    return false;
  }
  if (stat(name, &st) == 0) {
    key->dev = st.st_dev;
    key->ino = st.st_ino;
    return true;
  }
  if (!located) {
    errno = err;
    return false;
  }
  ofMissingKey(w.end, key);
  return true;
}

unsigned long of_KeyWalks() { return ofWalks.load(); }

bool of_SameOutput(const char *a, const char *b) {
  of_Key ka, kb;
  return of_KeyOf(a, &ka) && of_KeyOf(b, &kb) && ka == kb;
}
