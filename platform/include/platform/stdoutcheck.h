/*
** Standard output that cannot be written ends the run with status 1.
**
** Every program of the kit calls so_CheckStandardOutput() first thing in
** main.  At exit (a return from main or any exit()) the C library's
** stdout is flushed, its error flag looked at, and the descriptor's file
** closed once through a duplicate (a file system may report a deferred
** write error only on a close; the duplicate keeps descriptor 1 open for
** whatever runs after).  When any of these failed the program prints
** "NAME: standard output could not be written: REASON" on standard error
** and ends with status 1, unless it was already ending with another
** failure, whose status it keeps.  A program that wrote nothing has
** nothing to lose and is not failed, even on a closed standard output.
**
** A closed standard output (a shell's `>&-`) would let the first file
** the program opens get descriptor 1, and everything printed would land
** in that file: an output file would carry the listing, a read input
** would be written to.  So a closed descriptor 1 (and 2, for the
** messages) is occupied at start by a handle on /dev/full opened with
** O_PATH: it can be neither read nor written (every write fails with
** EBADF, as on the closed descriptor, and is seen above), no later open
** can get its number, and a name that reaches it (/dev/stdout,
** /proc/self/fd/1) opens /dev/full, where a write fails too.
**
** The reason of a write that failed before exit is not kept by the C
** library (it drops the buffer and sets the error flag); it is found
** again without writing anything: the descriptor's state (closed, the
** marker), a pipe with no reader left (EPIPE), an empty write (which
** reports a full device), else an input/output error.
*/
#ifndef PLATFORM_STDOUTCHECK_H
#define PLATFORM_STDOUTCHECK_H

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct so_State {
  FILE *out = nullptr; /* the stream standard output was at start */
  bool marked = false; /* descriptor 1 was closed and holds the marker */
  bool armed = false;
};

inline so_State &so_state() {
  static so_State s;
  return s;
}

/* Occupies `fd` when it is closed; true when it did. */
inline bool so_occupy(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  int m = open("/dev/full", O_PATH);
  if (m < 0) return false;
  if (m != fd) {
    dup2(m, fd);
    close(m);
  }
  return fcntl(fd, F_GETFD) != -1;
}

/* Why an earlier write to descriptor `fd` failed, found without writing. */
inline int so_reason(int fd) {
  if (so_state().marked || fcntl(fd, F_GETFL) == -1) return EBADF;
  struct stat st;
  if (fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    struct pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLERR)) return EPIPE;
  }
  if (write(fd, "", 0) == -1) return errno;
  return EIO;
}

/* 0 when everything written to `out` reached its file, else the errno. */
inline int so_failure(FILE *out) {
  int fd = fileno(out);
  if (fflush(out) != 0) return errno ? errno : EIO;
  if (ferror(out)) return so_reason(fd);
  int dup = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (dup >= 0 && close(dup) != 0 && errno != EINTR) return errno;
  return 0;
}

inline void so_at_exit(int status, void *) {
  int err = so_failure(so_state().out);
  if (!err) return;
  fprintf(stderr, "%s: standard output could not be written: %s\n", program_invocation_short_name, strerror(err));
  if (status != 0) return;
  /* exit() may not be called again from here; flush the other streams
  ** as exit would, then end with the failure's status. */
  fflush(nullptr);
  _exit(1);
}

inline void so_CheckStandardOutput() {
  so_State &s = so_state();
  if (s.armed) return;
  s.armed = true;
  s.out = stdout;
  s.marked = so_occupy(STDOUT_FILENO);
  so_occupy(STDERR_FILENO);
  on_exit(so_at_exit, nullptr);
}

#endif
