/*
** Files over POSIX descriptors.  Reads and writes loop over short
** transfers and EINTR so that a caller sees either the whole count, the
** end of the file, or an exception.
*/
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mfc/file.h"
#include "mfc/hostpath.h"

namespace mfc {

File::~File() { Abort(); }

bool File::Open(const std::string &name, uint32_t flags, FileException *err) {
  Abort();
  int oflags = O_CLOEXEC;
  if (flags & modeReadWrite) oflags |= O_RDWR;
  else if (flags & modeWrite) oflags |= O_WRONLY;
  else oflags |= O_RDONLY;
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  std::string native = HostPath(name);
  int fd = ::open(native.c_str(), oflags, 0666);
  if (fd >= 0 && (oflags & O_ACCMODE) == O_RDONLY) {
    /* Opening a folder for reading succeeds on POSIX; a file is wanted. */
    struct stat sb;
    if (fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode)) {
      ::close(fd);
      fd = -1;
      errno = EISDIR;
    }
  }
  if (fd < 0) {
    if (err) *err = FileException(FileCauseFromErrno(errno), name, errno);
    return false;
  }
  if ((flags & shareExclusive) && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    if (err) *err = FileException(e == EWOULDBLOCK ? kFileSharingViolation : FileCauseFromErrno(e), name, e);
    return false;
  }
  fd_ = fd;
  text_ = (flags & typeText) != 0;
  name_ = name;
  return true;
}

size_t File::Read(void *buf, size_t n) {
  if (fd_ < 0) throw FileException(kFileInvalidFile, name_, EBADF);
  char *p = static_cast<char *>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      FileException e(FileCauseFromErrno(errno), name_, errno);
      e.transferred = got;
      throw e;
    }
    if (r == 0) break;
    got += (size_t)r;
  }
  return got;
}

void File::WriteRaw(const char *p, size_t n) {
  if (fd_ < 0) throw FileException(kFileInvalidFile, name_, EBADF);
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw FileException(FileCauseFromErrno(errno), name_, errno);
    }
    if (w == 0) throw FileException(kFileDiskFull, name_, ENOSPC);
    p += w;
    n -= (size_t)w;
  }
}

void File::Write(const void *buf, size_t n) {
  const char *p = static_cast<const char *>(buf);
  if (!text_) {
    WriteRaw(p, n);
    return;
  }
  std::string out;
  out.reserve(n + n / 16 + 2);
  for (size_t i = 0; i < n; i++) {
    if (p[i] == '\n') out += '\r';
    out += p[i];
  }
  WriteRaw(out.data(), out.size());
}

uint64_t File::CopyFrom(File &src, uint64_t n) {
  if (fd_ < 0 || src.fd_ < 0 || text_) return 0;
  uint64_t done = 0;
  while (done < n) {
    uint64_t want = std::min<uint64_t>(n - done, (uint64_t)1 << 30);
    ssize_t c = copy_file_range(src.fd_, nullptr, fd_, nullptr, (size_t)want, 0);
    if (c < 0 && errno == EINTR) continue;
    if (c <= 0) break;
    done += (uint64_t)c;
  }
  return done;
}

uint64_t File::GetLength() const {
  struct stat sb;
  if (fd_ < 0) throw FileException(kFileInvalidFile, name_, EBADF);
  if (fstat(fd_, &sb) != 0) throw FileException(FileCauseFromErrno(errno), name_, errno);
  return (uint64_t)sb.st_size;
}

void File::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw FileException(FileCauseFromErrno(errno), name_, errno);
}

void File::Abort() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool GetFileStatus(const std::string &name, FileStatus *st, int32_t *cause) {
  struct stat sb;
  if (::stat(HostPath(name).c_str(), &sb) != 0) {
    if (cause) *cause = FileCauseFromErrno(errno);
    return false;
  }
  st->size = (int64_t)sb.st_size;
  st->mtime = (int64_t)sb.st_mtime;
  st->ctime = (int64_t)sb.st_ctime;
  st->atime = (int64_t)sb.st_atime;
  st->directory = S_ISDIR(sb.st_mode);
  if (cause) *cause = kFileNone;
  return true;
}

bool RemoveFile(const std::string &name) { return ::unlink(HostPath(name).c_str()) == 0; }

bool TempOutput::Open(const std::string &name, uint32_t flags, FileException *err) {
  Discard();
  native_ = HostPath(name);
  size_t slash = native_.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : native_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? native_ : native_.substr(slash + 1);
  std::string tmpl = dir + "." + base + ".XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    if (err) *err = FileException(FileCauseFromErrno(errno), name, errno);
    return false;
  }
  /* mkostemp makes the file private; the output gets what a plain create
  ** under the current umask would give it. */
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  ::close(fd);
  temp_ = tmpl;
  name_ = name;
  uint32_t keep = flags & (File::modeWrite | File::modeReadWrite | File::typeText);
  if (!file_.Open(temp_, keep, err)) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  return true;
}

void TempOutput::Commit() {
  if (temp_.empty()) return;
  try {
    file_.Close();
  } catch (const FileException &) {
    Discard();
    throw;
  }
  if (::rename(temp_.c_str(), native_.c_str()) != 0) {
    int e = errno;
    Discard();
    throw FileException(FileCauseFromErrno(e), name_, e);
  }
  temp_.clear();
}

void TempOutput::Discard() {
  file_.Abort();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace mfc
