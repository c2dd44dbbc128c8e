/*
** Output files: the temporary-file-and-rename path for regular files and
** the in-place path for everything else (see outfile.h).
*/
#include "outfile/outfile.h"
#include "platform/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "oflive.h"
#include "oflocate.h"
#include "platform/inputs.h"

namespace {

bool ofCopy(char *dst, const std::string &src) {
  if (src.size() >= kOF_MaxPath) return false;
  memcpy(dst, src.c_str(), src.size() + 1);
  return true;
}

/* The folder `path` names its last component in: "." for a bare name. */
std::string ofFolderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/* The parent folder of `path`, resolved (ofRealPath), followed by "/"
** and its last component; "" when the folder cannot be resolved, with
** *refused (when given) true when a link on the way may not be followed. */
std::string ofResolveFolder(const std::string &path, bool *refused = nullptr) {
  size_t slash = path.rfind('/');
  std::string r;
  bool no;
  if (!ofRealPath(ofFolderOf(path), &r, refused ? refused : &no)) return "";
  return r + (r == "/" ? "" : "/") + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

/* Whether a path whose folder is resolved (`r`, as ofResolveFolder gives
** it) is an entry of a process's table of open files, /proc/<pid>/fd/<n>
** (or /dev/fd/<n>) by whatever name.  Such an entry names an open file,
** not a place: it is written in place, and a missing one is a closed
** descriptor, never a name to create. */
bool ofIsFdEntry(const std::string &r) {
  size_t slash = r.rfind('/');
  if (slash == std::string::npos) return false;
  if (r.compare(0, slash + 1, "/dev/fd/") == 0) return true;
  if (r.compare(0, 6, "/proc/") != 0 || slash < 3) return false;
  return r.compare(slash - 3, 4, "/fd/") == 0;
}

/* `path` made whole: its folder resolved (`r`, as ofResolveFolder gives
** it); a folder that does not exist resolved as far as it does, the rest
** normalised. */
std::string ofWhole(const std::string &path, const std::string &r) {
  if (!r.empty()) return r;
  std::error_code ec;
  std::filesystem::path whole = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path : whole.string();
}

}  // namespace

namespace {

bool ofRefuse() {
  errno = EACCES;
  return false;
}

/* Whether the link `cur`, of status `st`, may be followed: `whole` is
** `cur` with its folder resolved. */
bool ofMayFollowLink(const std::string &cur, const std::string &whole, const struct stat &st) {
  struct stat folder;
  return stat(ofFolderOf(whole.empty() ? cur : whole).c_str(), &folder) == 0 && ofMayFollow(st, folder);
}

}  // namespace

/* `hops` links have been followed when `cur` is looked at: a link met
** with kOF_MaxLinks behind is one more than the kernel would follow.
** Each name of the chain has its folder resolved by ofRealPath before it
** is looked at, so a link among its folders is judged before anything
** reaches through it (the kernel's open and rename included). */
bool ofLocate(const char *name, OfWhere *w) {
  std::string cur = name;
  w->path = name;
  w->inPlace = false;
  w->endless = false;
  for (int hops = 0; hops <= kOF_MaxLinks; hops++) {
    bool refused = false;
    std::string whole = ofResolveFolder(cur, &refused);
    int folderErr = errno;
    if (refused) return ofRefuse();
    struct stat st;
    if (lstat(cur.c_str(), &st) != 0) {
      /* A name that cannot exist (too long, a file taken for a folder)
      ** is refused now, not at the rename, whether it was given or is
      ** where a link leads: a link through a file fails (ENOTDIR) as
      ** the name it holds would, and stays a link. */
      if (errno != ENOENT) return false;
      if (ofIsFdEntry(whole)) {
        errno = EBADF;
        return false;
      }
      w->end = ofWhole(cur, whole);
      w->endless = hops > 0;
      /* A link to a file not made yet is written through, as a shell's
      ** redirection writes: the file is made at the chain's end (its
      ** folder resolved from the folder of the link that names it), and
      ** the link stays.  A given name that is missing is made as given. */
      if (hops > 0) w->path = w->end;
      return true;
    }
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (!S_ISLNK(st.st_mode) || ofIsFdEntry(whole)) {
      w->end = ofWhole(cur, whole);
      if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
        w->inPlace = true;
        return true;
      }
      /* A regular file: its folder resolved is the whole of it. */
      if (whole.empty()) {
        errno = folderErr;
        return false;
      }
      if (hops > 0) w->path = w->end;
      return true;
    }
    if (!ofMayFollowLink(cur, whole, st)) return ofRefuse();
    if (hops == kOF_MaxLinks) break;
    char buf[kOF_MaxPath];
    ssize_t n = readlink(cur.c_str(), buf, sizeof buf - 1);
    if (n < 0) return false;
    if (n == (ssize_t)sizeof buf - 1) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(buf, (size_t)n);
    size_t slash = cur.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = cur.substr(0, slash + 1) + next;
    cur = next;
  }
  errno = ELOOP;
  return false;
}

namespace {

/* Mode of the new file: that of the file it replaces (`old`, nil when
** there is none), else what a plain create would give.  Set-id and sticky
** bits are not carried over. */
mode_t ofMode(const struct stat *old) {
  if (old) return old->st_mode & 0777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

/* Gives the new file the owner and group of the file it replaces, as far
** as the process may set them: root may, and a user may keep his own
** file's group when he is one of its members.  Refused (EPERM), or an id
** this system cannot give (EINVAL), the file stays the creator's, as a
** plain create would leave it. */
bool ofOwner(int fd, const struct stat *old) {
  if (!old || fchown(fd, old->st_uid, old->st_gid) == 0) return true;
  return errno == EPERM || errno == EINVAL;
}

/* In place means a device, a FIFO or a socket, or a regular file reached
** through an open-file entry (standard output redirected by the shell).
** The latter is reopened from its start and truncated, as a plain create
** would: writers seek back over what they wrote, which an appending
** descriptor would defeat.  An update stream over anything but a regular
** file is an unnamed spool file, the output its sink.  The open waits
** for a FIFO's reader, unless `how` holds OF_NOWAIT: then a FIFO that
** nobody reads fails at once (ENXIO). */
bool ofOpenInPlace(of_File *f, unsigned how, int *sysErr) {
  struct stat st;
  bool update = how & OF_UPDATE;
  bool regular = stat(f->path, &st) == 0 && S_ISREG(st.st_mode);
  bool spool = update && !regular;
  int flags = (update && !spool ? O_RDWR : O_WRONLY) | (regular ? O_TRUNC : 0);
  int fd = how & OF_NOWAIT ? rf_open_nowait(f->path, flags) : open(f->path, flags | O_NOCTTY | O_CLOEXEC);
  FILE *out = fd < 0 ? nullptr : fdopen(fd, update && !spool ? "w+b" : "wb");
  if (!out) {
    *sysErr = errno;
    if (fd >= 0) close(fd);
    return false;
  }
  if (!spool) {
    f->fp = out;
    return true;
  }
  FILE *s = tmpfile();
  if (!s || fcntl(fileno(s), F_SETFD, FD_CLOEXEC) != 0) {
    *sysErr = errno;
    if (s) fclose(s);
    fclose(out);
    return false;
  }
  f->fp = s;
  f->sink = out;
  return true;
}

bool ofOpenTemp(of_File *f, bool update, int *sysErr) {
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
  struct stat st;
  const struct stat *old = stat(f->path, &st) == 0 && S_ISREG(st.st_mode) ? &st : nullptr;
  mode_t mode = ofMode(old);
  ofl_Install();
  sigset_t saved;
  ofl_Block(&saved);
  memcpy(f->temp, tmpl.c_str(), tmpl.size() + 1);
  int fd = mkostemp(f->temp, O_CLOEXEC);
  if (fd >= 0 && !(f->slot = ofl_Enter(f->temp))) {
    unlink(f->temp);
    close(fd);
    fd = -1;
    errno = EMFILE;
  }
  if (fd < 0) *sysErr = errno;
  ofl_Restore(&saved);
  if (fd < 0) {
    f->temp[0] = 0;
    return false;
  }
  if (!ofOwner(fd, old) || fchmod(fd, mode) != 0 || !(f->fp = fdopen(fd, update ? "w+b" : "wb"))) {
    *sysErr = errno;
    close(fd);
    of_Abandon(f);
    return false;
  }
  return true;
}

}  // namespace

namespace {

/* The regular file the located output replaces or writes in place, when
** there is one (a missing output, a device or a FIFO has none); false
** with *sysErr OF_EINPUT when it is one of the run's inputs. */
bool ofNotAnInput(const OfWhere &w, rf_Id *id, bool *exists, int *sysErr) {
  *exists = rf_IdOfPath(w.path.c_str(), id);
  if (!*exists || !rf_IsInput(*id)) return true;
  *sysErr = OF_EINPUT;
  return false;
}

bool ofOpenAt(of_File *f, const char *name, unsigned how, int *sysErr) {
  f->fp = f->sink = nullptr;
  f->path[0] = f->temp[0] = 0;
  f->slot = 0;
  *sysErr = 0;
  /* Refused before a temporary file is written in vain. */
  if (name[0] == 0) {
    *sysErr = ENOENT;
    return false;
  }
  OfWhere w;
  if (!ofLocate(name, &w)) {
    *sysErr = errno;
    return false;
  }
  /* A link into a folder that does not exist fails as a plain name in
  ** such a folder does, and stays: the output cannot go where it leads,
  ** and anywhere else is where the user never asked for it. */
  if (w.endless && ofResolveFolder(w.end).empty()) {
    *sysErr = ENOENT;
    return false;
  }
  rf_Id id;
  bool exists;
  if (!ofNotAnInput(w, &id, &exists, sysErr)) return false;
  if (!ofCopy(f->path, w.path)) {
    *sysErr = ENAMETOOLONG;
    return false;
  }
  if (!(w.inPlace ? ofOpenInPlace(f, how, sysErr) : ofOpenTemp(f, how & OF_UPDATE, sysErr))) return false;
  /* Until the commit, the file being replaced is read by no input. */
  if (exists) rf_EnterOutput(f, id, name);
  return true;
}

}  // namespace

/* errno holds the failure too, for callers that pass it on. */
bool of_OpenAs(of_File *f, const char *name, unsigned how, int *sysErr) {
  if (ofOpenAt(f, name, how, sysErr)) return true;
  errno = *sysErr;
  return false;
}

bool of_Open(of_File *f, const char *name, int *sysErr) { return of_OpenAs(f, name, 0, sysErr); }

bool of_OpenUpdate(of_File *f, const char *name, int *sysErr) { return of_OpenAs(f, name, OF_UPDATE, sysErr); }

bool of_Replaces(const char *name, int *sysErr) {
  int ignored;
  if (!sysErr) sysErr = &ignored;
  *sysErr = 0;
  OfWhere w;
  rf_Id id;
  bool exists;
  if (name[0] == 0 || !ofLocate(name, &w)) return false;
  /* Never asked about: of_Open refuses it. */
  if (!ofNotAnInput(w, &id, &exists, sysErr)) return false;
  return exists && !w.inPlace;
}

bool of_IsInput(const char *name) {
  OfWhere w;
  rf_Id id;
  bool exists;
  int err;
  return name[0] != 0 && ofLocate(name, &w) && !ofNotAnInput(w, &id, &exists, &err);
}

bool of_SayRefused(const char *name, int err) {
  if (err != OF_EINPUT) return false;
  rf_SayIsInput(name);
  return true;
}

namespace {

/* Copies the spool, from its start, to the sink. */
bool ofDrain(FILE *spool, FILE *sink, int *sysErr) {
  if (fseeko(spool, 0, SEEK_SET) != 0) {
    *sysErr = errno;
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, spool)) > 0) {
    if (fwrite(buf, 1, n, sink) != n) {
      *sysErr = errno ? errno : EIO;
      return false;
    }
  }
  if (ferror(spool) || fflush(sink) != 0) {
    *sysErr = errno ? errno : EIO;
    return false;
  }
  return true;
}

}  // namespace

bool of_Commit(of_File *f, int *sysErr) {
  rf_LeaveOutput(f);
  *sysErr = 0;
  FILE *fp = f->fp;
  f->fp = nullptr;
  bool ok = fp != nullptr;
  if (!ok) *sysErr = EBADF;
  /* A failing flush reports its own errno, never one left by an earlier
  ** call.  A write the caller did not check has left the stream's error
  ** set: its errno is the best there is (what the caller saw), else EIO. */
  int earlier = errno;
  errno = 0;
  if (ok && fflush(fp) != 0) ok = false, *sysErr = errno ? errno : EIO;
  if (ok && ferror(fp)) ok = false, *sysErr = earlier ? earlier : EIO;
  if (ok && f->sink) ok = ofDrain(fp, f->sink, sysErr);
  if (ok && of_UsesTemp(f) && fsync(fileno(fp)) != 0) ok = false, *sysErr = errno;
  if (fp && fclose(fp) != 0 && ok) ok = false, *sysErr = errno;
  if (f->sink && fclose(f->sink) != 0 && ok) ok = false, *sysErr = errno;
  f->sink = nullptr;
  if (ok && of_UsesTemp(f)) {
    sigset_t saved;
    ofl_Block(&saved);
    if (rename(f->temp, f->path) == 0) {
      ofl_Forget(f->slot);
      f->slot = 0;
    } else {
      ok = false, *sysErr = errno;
    }
    ofl_Restore(&saved);
  }
  if (!ok) of_Abandon(f);
  return ok;
}

void of_Abandon(of_File *f) {
  rf_LeaveOutput(f);
  if (f->fp) fclose(f->fp);
  if (f->sink) fclose(f->sink);
  f->fp = f->sink = nullptr;
  if (!f->slot) return;
  sigset_t saved;
  ofl_Block(&saved);
  if (ofl_Live(f->slot)) unlink(f->temp);
  ofl_Forget(f->slot);
  f->slot = 0;
  ofl_Restore(&saved);
}

of_Written of_WriteFile(const char *name, const void *data, size_t n, int *sysErr) {
  return of_WriteFileAs(name, data, n, 0, sysErr);
}

of_Written of_WriteFileAs(const char *name, const void *data, size_t n, unsigned how, int *sysErr) {
  of_File f;
  if (!of_OpenAs(&f, name, how & ~OF_UPDATE, sysErr)) return OF_NOT_OPENED;
  if (n > 0 && fwrite(data, 1, n, f.fp) != n) {
    *sysErr = errno ? errno : EIO;
    of_Abandon(&f);
    return OF_NOT_WRITTEN;
  }
  return of_Commit(&f, sysErr) ? OF_WRITTEN : OF_NOT_WRITTEN;
}
