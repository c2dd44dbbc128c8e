/*
** Output files: the temporary-file-and-rename path for regular files and
** the in-place path for everything else (see outfile.h).
*/
#include "outfile/outfile.h"
#include "platform/regularfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "oflive.h"
#include "oflocate.h"
#include "platform/inputs.h"

namespace {

/* The text of a file in a held folder: its whole path, or its last name
** alone when the whole is past kOF_MaxPath (a deep folder, reached by a
** relative name, as the kernel reaches it).  The text names the file
** for messages; the file itself is reached by its last name from the
** held folder, which ofLast gives either way. */
void ofText(char *dst, const std::string &folder, const std::string &last) {
  std::string whole = ofJoin(folder, last);
  const std::string &text = whole.size() < kOF_MaxPath ? whole : last;
  memcpy(dst, text.c_str(), text.size() + 1);
}

/* The last name of a whole path the walk made: what the file is called
** in the held folder. */
const char *ofLast(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

/* Closes the held folder, if any. */
void ofLetGo(of_File *f) {
  if (f->held) close(f->held - 1);
  f->held = 0;
}

bool ofSameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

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

/* Opens the located end in its held folder with `flags`, without
** following a link there (a link of /proc, an open-file entry above all,
** is opened through, to the object it leads to), and makes sure it is what the walk judged: a
** link put there since fails the O_NOFOLLOW open (ELOOP) and another file
** differs by device or inode; both are refused (EACCES), before a byte is
** written.  With OF_NOWAIT the open does not wait for a FIFO's reader,
** and the descriptor blocks as any output's once open.  -1 with errno
** set on failure. */
int ofOpenEnd(const OfWhere &w, int flags, unsigned how) {
  flags |= O_NOCTTY | O_CLOEXEC | (w.procLink ? 0 : O_NOFOLLOW) | (how & OF_NOWAIT ? O_NONBLOCK : 0);
  if (ofBeforeOpen) ofBeforeOpen(w.dir, w.base.c_str());
  int fd = openat(w.dir, w.base.c_str(), flags);
  if (fd < 0) {
    if (errno == ELOOP && !w.procLink) errno = EACCES;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return rf_close_failed(fd);
  if (!ofSameFile(st, w.st)) return rf_close_failed(fd, EACCES);
  if (!(how & OF_NOWAIT)) return fd;
  int fl = fcntl(fd, F_GETFL);
  if (fl == -1 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) return rf_close_failed(fd);
  return fd;
}

/* In place means a device, a FIFO or a socket, or a regular file reached
** through a link of /proc (an open-file entry: standard output
** redirected by the shell).
** The latter is reopened from its start and truncated, as a plain create
** would: writers seek back over what they wrote, which an appending
** descriptor would defeat.  An update stream over anything but a regular
** file is an unnamed spool file, the output its sink.  The open waits
** for a FIFO's reader, unless `how` holds OF_NOWAIT: then a FIFO that
** nobody reads fails at once (ENXIO). */
bool ofOpenInPlace(of_File *f, const OfWhere &w, unsigned how, int *sysErr) {
  bool update = how & OF_UPDATE;
  bool regular = S_ISREG(w.st.st_mode);
  bool spool = update && !regular;
  int fd = ofOpenEnd(w, update && !spool ? O_RDWR : O_WRONLY, how);
  /* Truncated only once known to be the file judged. */
  if (fd >= 0 && regular && ftruncate(fd, 0) != 0) fd = rf_close_failed(fd);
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

/* Makes the temporary file beside the output `base` in the folder `dir`:
** hidden, named short enough for any file system's limit, new (O_EXCL),
** readable and writable by its maker alone until its mode is set.  Its
** name in *name; -1 with errno set when none could be made. */
int ofMakeTemp(int dir, const std::string &base, std::string *name) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  for (int tries = 0; tries < 1000; tries++) {
    uint64_t r;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) {
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      r = ((uint64_t)now.tv_nsec << 20) ^ (uint64_t)getpid() ^ (counter++ * 0x9E3779B97F4A7C15ull);
    }
    *name = "." + base.substr(0, 64) + ".";
    for (int i = 0; i < 6; i++, r /= 62) *name += kChars[r % 62];
    int fd = openat(dir, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

/* The temporary file is made in the end's held folder, which the output
** then holds (f->held) until its commit or abandon. */
bool ofOpenTemp(of_File *f, OfWhere *w, bool update, int *sysErr) {
  if (w->exists && faccessat(w->dir, w->base.c_str(), W_OK, 0) != 0) {
    *sysErr = errno;
    return false;
  }
  const struct stat *old = w->exists ? &w->st : nullptr;
  mode_t mode = ofMode(old);
  ofl_Install();
  if (ofBeforeOpen) ofBeforeOpen(w->dir, w->base.c_str());
  sigset_t saved;
  ofl_Block(&saved);
  std::string name;
  int fd = ofMakeTemp(w->dir, w->base, &name);
  if (fd >= 0 && !(f->slot = ofl_Enter(w->dir, name.c_str()))) {
    unlinkat(w->dir, name.c_str(), 0);
    close(fd);
    fd = -1;
    errno = EMFILE;
  }
  if (fd < 0) {
    *sysErr = errno;
  } else {
    ofText(f->temp, w->folder, name);
    f->held = 1 + w->Take();
  }
  ofl_Restore(&saved);
  if (fd < 0) return false;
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
  *exists = w.exists && rf_IdAt(w.dir, w.base.c_str(), w.procLink, id);
  if (!*exists || !rf_IsInput(*id)) return true;
  *sysErr = OF_EINPUT;
  return false;
}

bool ofOpenAt(of_File *f, const char *name, unsigned how, int *sysErr) {
  f->fp = f->sink = nullptr;
  f->path[0] = f->temp[0] = 0;
  f->slot = 0;
  f->held = 0;
  *sysErr = 0;
  OfWhere w;
  if (!ofLocate(name, &w)) {
    *sysErr = errno;
    return false;
  }
  rf_Id id;
  bool exists;
  if (!ofNotAnInput(w, &id, &exists, sysErr)) return false;
  ofText(f->path, w.folder, w.base);
  if (!(w.inPlace ? ofOpenInPlace(f, w, how, sysErr) : ofOpenTemp(f, &w, how & OF_UPDATE, sysErr))) return false;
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
    int dir = f->held - 1;
    if (renameat(dir, ofLast(f->temp), dir, ofLast(f->path)) == 0) {
      ofl_Forget(f->slot);
      f->slot = 0;
      ofLetGo(f);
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
  if (f->slot) {
    sigset_t saved;
    ofl_Block(&saved);
    /* In the folder it was made in, wherever that is now. */
    if (ofl_Live(f->slot)) unlinkat(f->held - 1, ofLast(f->temp), 0);
    ofl_Forget(f->slot);
    f->slot = 0;
    ofl_Restore(&saved);
  }
  ofLetGo(f);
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
