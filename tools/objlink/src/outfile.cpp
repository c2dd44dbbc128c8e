/*
** Writing the output object.  The bytes go to a temporary file in the
** output's own folder (so the rename stays on one file system) and replace
** the output only once they are completely on disc: a failed write, a full
** disc or a stop for any reason never leaves a partial output behind.
*/
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "objlink/lddata.h"

namespace {

bool writeAll(int fd, const uint8_t *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= (size_t)w;
  }
  return true;
}

}  // namespace

namespace {

/* Writes the image to fd; runs of zeros are skipped over, leaving holes
** that read as zeros, and the file is given its full size at the end. */
bool writeImage(int fd, const ldimage &img) {
  for (size_t k = 0; k < img.data.size(); k++) {
    if (!writeAll(fd, img.data[k].data(), img.data[k].size())) return false;
    if (img.zeros[k] != 0 && lseek(fd, (off_t)img.zeros[k], SEEK_CUR) < 0) return false;
  }
  return ftruncate(fd, (off_t)img.size) == 0;
}

template <typename F>
bool writeReplacing(const char *path, F write) {
  std::string tmpl = std::string(path) + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    fprintf(stderr, "Can't open output file %s\n", path);
    return false;
  }
  /* mkstemp makes the file private; give it the mode a plain create would. */
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = write(fd);
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(name.data(), path) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    fprintf(stderr, "Can't write output file %s: %s\n", path, strerror(err));
    unlink(name.data());
  }
  return ok;
}

}  // namespace

bool writeOutputFile(const char *path, const std::vector<uint8_t> &bytes) {
  return writeReplacing(path, [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
}

bool writeOutputImage(const char *path, const ldimage &img) {
  return writeReplacing(path, [&](int fd) { return writeImage(fd, img); });
}
