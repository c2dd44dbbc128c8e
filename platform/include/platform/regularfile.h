/*
** Opening an input that must be a regular file.  A plain open of a FIFO
** waits until something opens its other end, which may be never, and a
** device may never end; so the file is opened without waiting and its
** kind is judged on the open descriptor (never by a name that could be
** swapped between a look and the open).
*/
#ifndef PLATFORM_REGULARFILE_H
#define PLATFORM_REGULARFILE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

/* `path` (links followed) opened for reading in binary mode, or nil when
** it is missing, unreadable or no regular file (errno EINVAL then). */
inline FILE *plat_OpenRegular(const char *path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  int err = EINVAL;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, O_RDONLY) == 0) {
    if (FILE *f = fdopen(fd, "rb")) return f;
    err = errno;
  }
  close(fd);
  errno = err;
  return nullptr;
}

#endif
