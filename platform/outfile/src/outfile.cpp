/*
** Output files: the temporary-file-and-rename path for regular files and
** the in-place path for everything else (see outfile.h).
*/
#include "outfile/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void ofBlockInterrupt(sigset_t *saved) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, saved);
}

void ofRestoreInterrupt(const sigset_t *saved) { sigprocmask(SIG_SETMASK, saved, nullptr); }

bool ofCopy(char *dst, const std::string &src) {
  if (src.size() >= kOF_MaxPath) return false;
  memcpy(dst, src.c_str(), src.size() + 1);
  return true;
}

/* The regular file a symbolic link leads to, or "" when it leads to
** anything else.  Links into /proc (standard output through /dev/stdout)
** name open files, not places, so they are written in place. */
std::string ofLinkedFile(const char *name) {
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return "";
  char *real = realpath(name, nullptr);
  if (!real) return "";
  std::string r = real;
  free(real);
  if (r.compare(0, 6, "/proc/") == 0) return "";
  return r;
}

/* Mode of the new file: that of the file it replaces, else what a plain
** create would give. */
mode_t ofMode(const char *path) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

/* A regular file reached in place is standard output redirected by the
** shell, which has truncated it already for > and wants appending for >>:
** it is appended to either way. */
bool ofOpenInPlace(of_File *f, int *sysErr) {
  struct stat st;
  bool regular = stat(f->path, &st) == 0 && S_ISREG(st.st_mode);
  int fd = open(f->path, O_WRONLY | O_CLOEXEC | (regular ? O_APPEND : 0));
  if (fd < 0 || !(f->fp = fdopen(fd, "wb"))) {
    *sysErr = errno;
    if (fd >= 0) close(fd);
    return false;
  }
  return true;
}

bool ofOpenTemp(of_File *f, int *sysErr) {
  if (access(f->path, F_OK) == 0 && access(f->path, W_OK) != 0) {
    *sysErr = errno;
    return false;
  }
  std::string path = f->path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  /* Hidden, and short enough for any file system's name limit. */
  std::string tmpl = dir + "." + base.substr(0, 64) + ".XXXXXX";
  if (tmpl.size() >= kOF_MaxPath) {
    *sysErr = ENAMETOOLONG;
    return false;
  }
  mode_t mode = ofMode(f->path);
  sigset_t saved;
  ofBlockInterrupt(&saved);
  memcpy(f->temp, tmpl.c_str(), tmpl.size() + 1);
  int fd = mkstemp(f->temp);
  if (fd >= 0) f->live = 1;
  else *sysErr = errno;
  ofRestoreInterrupt(&saved);
  if (fd < 0) {
    f->temp[0] = 0;
    return false;
  }
  if (fchmod(fd, mode) != 0 || !(f->fp = fdopen(fd, "wb"))) {
    *sysErr = errno;
    close(fd);
    of_Abandon(f);
    return false;
  }
  return true;
}

}  // namespace

bool of_Open(of_File *f, const char *name, int *sysErr) {
  f->fp = nullptr;
  f->path[0] = f->temp[0] = 0;
  f->live = 0;
  *sysErr = 0;
  struct stat st;
  bool exists = lstat(name, &st) == 0;
  std::string target = name;
  bool inPlace = false;
  /* /dev/stdout and its kin name open files, not places: written in
  ** place even when they lead to a regular file. */
  bool special = strncmp(name, "/dev/", 5) == 0 || strncmp(name, "/proc/", 6) == 0;
  if (exists && special) {
    inPlace = true;
  } else if (exists && S_ISLNK(st.st_mode)) {
    std::string linked = ofLinkedFile(name);
    /* A dangling link is replaced like a missing file. */
    if (!linked.empty()) target = linked;
    else inPlace = stat(name, &st) == 0;
  } else if (exists && !S_ISREG(st.st_mode)) {
    /* A folder in the way is left to the rename to refuse. */
    inPlace = !S_ISDIR(st.st_mode);
  }
  if (!ofCopy(f->path, target)) {
    *sysErr = ENAMETOOLONG;
    return false;
  }
  return inPlace ? ofOpenInPlace(f, sysErr) : ofOpenTemp(f, sysErr);
}

bool of_Commit(of_File *f, int *sysErr) {
  *sysErr = 0;
  FILE *fp = f->fp;
  f->fp = nullptr;
  bool ok = fp != nullptr;
  if (!ok) *sysErr = EBADF;
  /* A write the caller did not check has left the stream's error set. */
  if (ok && (fflush(fp) != 0 || ferror(fp))) ok = false, *sysErr = errno ? errno : EIO;
  if (ok && of_UsesTemp(f) && fsync(fileno(fp)) != 0) ok = false, *sysErr = errno;
  if (fp && fclose(fp) != 0 && ok) ok = false, *sysErr = errno;
  if (ok && of_UsesTemp(f)) {
    sigset_t saved;
    ofBlockInterrupt(&saved);
    if (rename(f->temp, f->path) == 0) f->live = 0;
    else ok = false, *sysErr = errno;
    ofRestoreInterrupt(&saved);
  }
  if (!ok) of_Abandon(f);
  return ok;
}

void of_Abandon(of_File *f) {
  if (f->fp) {
    fclose(f->fp);
    f->fp = nullptr;
  }
  sigset_t saved;
  ofBlockInterrupt(&saved);
  of_RemoveTemp(f);
  ofRestoreInterrupt(&saved);
}

void of_RemoveTemp(of_File *f) {
  if (!f->live) return;
  unlink(f->temp);
  f->live = 0;
}
