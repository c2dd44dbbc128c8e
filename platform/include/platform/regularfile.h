/*
** Opening a file that must be a regular file.  Opening a FIFO for reading
** waits for a writer (for ever, when none comes) and a device may be read
** without end, so a reader of files that its input names (a page, a
** script) takes regular files only.  The name is checked before the open,
** the open itself does not wait (O_NONBLOCK, cleared once open), and what
** was opened is checked again: the name may have changed in between.
** A command-line writer waits for a FIFO's reader, as cp does; one that
** must not wait (a window's: the output helper's OF_NOWAIT) opens through
** rf_open_nowait, and a FIFO that nobody reads then fails at once (ENXIO).
**
** Every file opened here for reading is one of the run's inputs
** (inputs.h): the output helper never writes over it.  A file that is a
** live output of the run is not read (RF_EINPUT).
*/
#ifndef PLATFORM_REGULARFILE_H
#define PLATFORM_REGULARFILE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/inputs.h"

/* errno for a name that is there but is no regular file: a folder is
** EISDIR, anything else (a FIFO, a device, a socket) EINVAL. */
inline int rf_not_regular_errno(const struct stat &st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }

/* Closes fd and answers -1, keeping errno (err when it is not 0). */
inline int rf_close_failed(int fd, int err = 0) {
  if (!err) err = errno;
  close(fd);
  errno = err;
  return -1;
}

/* A descriptor opened with the open(2) flags (access, O_CREAT, O_TRUNC,
** O_APPEND) without waiting on the way in, that blocks as usual once
** open; or -1 with errno set.  Whatever the name is, nothing is checked. */
inline int rf_open_nowait(const char *path, int flags) {
  int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  int fl = fcntl(fd, F_GETFL);
  if (fl == -1 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) return rf_close_failed(fd);
  return fd;
}

/* Whether an open with these flags reads what the file held: it is then
** one of the run's inputs. */
inline bool rf_reads(int flags) { return (flags & O_ACCMODE) != O_WRONLY && !(flags & O_TRUNC); }

/* rf_open without entering the file among the run's inputs. */
inline int rf_open_unentered(const char *path, int flags) {
  struct stat st;
  if (stat(path, &st) != 0) {
    if (errno != ENOENT || !(flags & O_CREAT)) return -1;
  } else if (!S_ISREG(st.st_mode)) {
    errno = rf_not_regular_errno(st);
    return -1;
  }
  int fd = rf_open_nowait(path, flags);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0) return rf_close_failed(fd);
  if (!S_ISREG(st.st_mode)) return rf_close_failed(fd, rf_not_regular_errno(st));
  return fd;
}

/* A descriptor on a regular file, opened with the flags (reading alone
** when none are given), or -1 with errno set.  A missing name is created
** only when the flags hold O_CREAT.  A file read is entered as one of the
** run's inputs; one that is a live output is refused with RF_EINPUT. */
inline int rf_open(const char *path, int flags = O_RDONLY) {
  int fd = rf_open_unentered(path, flags);
  if (fd >= 0 && rf_reads(flags) && !rf_EnterInput(fd)) return rf_close_failed(fd, RF_EINPUT);
  return fd;
}

/* A buffered file over fd with the fopen mode, or null with errno set
** (fd closed).  A negative fd gives null, keeping errno. */
inline FILE *rf_fdopen(int fd, const char *mode) {
  if (fd < 0) return nullptr;
  FILE *fp = fdopen(fd, mode);
  if (!fp) rf_close_failed(fd);
  return fp;
}

/* A regular file as a buffered file for binary reading, or null with
** errno set. */
inline FILE *rf_fopen(const char *path) { return rf_fdopen(rf_open(path), "rb"); }

/* The file a run edits, for reading: the edited copy then replaces it
** through the kit's output files.  It is the run's output, so it is not
** entered among the inputs. */
inline FILE *rf_fopen_edited(const char *path) { return rf_fdopen(rf_open_unentered(path, O_RDONLY), "rb"); }

/* The whole of the file a run edits (as rf_fopen_edited opens it) in
** *text; false with errno set when it is missing, no regular file or
** cannot be read.  Nothing else is ever waited on: settings a window
** reads may stand where a FIFO was put. */
inline bool rf_read_edited(const char *path, std::string *text) {
  text->clear();
  FILE *in = rf_fopen_edited(path);
  if (!in) return false;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) text->append(buf, n);
  bool ok = !ferror(in);
  int err = errno;
  fclose(in);
  errno = err;
  return ok;
}

#endif
