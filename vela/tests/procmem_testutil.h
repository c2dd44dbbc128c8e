// A file every read of which fails, for the tests of read errors: reading
// /proc/self/mem at offset 0 fails with EIO for any process, root
// included, as no process maps that address.
#ifndef VELA_TESTS_PROCMEM_TESTUTIL_H
#define VELA_TESTS_PROCMEM_TESTUTIL_H

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velatest {

// Whether reading /proc/self/mem fails with EIO here; a test that needs
// the failure skips where it does not.
inline bool ProcMemFailsToRead() {
  int fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char c;
  errno = 0;
  bool eio = read(fd, &c, 1) < 0 && errno == EIO;
  close(fd);
  return eio;
}

}  // namespace velatest

#endif
