/*
** Opening for reading a file that must be a regular file.  Opening a FIFO
** waits for a writer (for ever, when none comes) and a device may be read
** without end, so a reader of files that its input names (a page, a
** script) takes regular files only.  The name is checked before the open,
** the open itself does not wait (O_NONBLOCK, cleared once open), and what
** was opened is checked again: the name may have changed in between.
*/
#ifndef PLATFORM_REGULARFILE_H
#define PLATFORM_REGULARFILE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

/* errno for a name that is there but is no regular file: a folder is
** EISDIR, anything else (a FIFO, a device, a socket) EINVAL. */
inline int rf_not_regular_errno(const struct stat &st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }

/* A descriptor open for reading on a regular file, or -1 with errno set. */
inline int rf_open(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = rf_not_regular_errno(st);
    return -1;
  }
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = rf_not_regular_errno(st);
  else if (fcntl(fd, F_SETFL, 0) == -1)
    err = errno;
  if (err) {
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

/* The same as a buffered file for binary reading, or null with errno set. */
inline FILE *rf_fopen(const char *path) {
  int fd = rf_open(path);
  if (fd < 0) return nullptr;
  FILE *fp = fdopen(fd, "rb");
  if (!fp) {
    int err = errno;
    close(fd);
    errno = err;
  }
  return fp;
}

#endif
