/*
** Writing the output object through the kit's output files: a failed
** write, a full disc or a stop for any reason never leaves a partial
** output behind, and never removes what the run did not create.
*/
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "objlink/lddata.h"
#include "outfile/outfile.h"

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

bool writeZeros(int fd, uint64_t n) {
  static const uint8_t kZeros[4096] = {};
  while (n > 0) {
    size_t k = n < sizeof kZeros ? (size_t)n : sizeof kZeros;
    if (!writeAll(fd, kZeros, k)) return false;
    n -= k;
  }
  return true;
}

/* Writes the image to fd.  In a regular file runs of zeros are skipped
** over, leaving holes that read as zeros, and the file is given its full
** size at the end; a pipe, a FIFO or a device cannot seek, so there the
** zeros are written out. */
bool writeImage(int fd, const ldimage &img) {
  struct stat sb;
  bool seekable = fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
  for (size_t k = 0; k < img.data.size(); k++) {
    if (!writeAll(fd, img.data[k].data(), img.data[k].size())) return false;
    if (img.zeros[k] == 0) continue;
    if (seekable ? lseek(fd, (off_t)img.zeros[k], SEEK_CUR) < 0 : !writeZeros(fd, img.zeros[k])) return false;
  }
  return !seekable || ftruncate(fd, (off_t)img.size) == 0;
}

/* The bytes go straight to the descriptor; the stream stays empty. */
template <typename F>
bool writeReplacing(const char *path, F write) {
  of_File f;
  int err;
  if (!of_Open(&f, path, &err)) {
    if (!of_SayRefused(path, err)) fprintf(stderr, "Can't open output file %s\n", path);
    return false;
  }
  if (!write(fileno(f.fp))) {
    err = errno;
    of_Abandon(&f);
  } else if (of_Commit(&f, &err)) {
    return true;
  }
  fprintf(stderr, "Can't write output file %s: %s\n", path, rf_ErrorText(err));
  return false;
}

}  // namespace

bool writeOutputFile(const char *path, const std::vector<uint8_t> &bytes) {
  return writeReplacing(path, [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
}

bool writeOutputImage(const char *path, const ldimage &img) {
  return writeReplacing(path, [&](int fd) { return writeImage(fd, img); });
}
