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
#include "outfile/outfile.h"
#include "platform/regularfile.h"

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
  /* A file opened for reading is read to its end, so it must be a regular
  ** file: opening a FIFO would wait for a writer (for ever, when none
  ** comes) and a device may never end.  The open itself never waits, and
  ** what was opened is checked again (regularfile.h); a folder is refused
  ** too (EISDIR), anything else as not accessible. */
  bool reading = (oflags & O_ACCMODE) == O_RDONLY && !(oflags & O_CREAT);
  int fd = reading ? rf_open_unentered(native.c_str(), oflags) : ::open(native.c_str(), oflags, 0666);
  if (fd < 0 && reading && errno == EINVAL) errno = EACCES;
  /* A file read is one of the run's inputs (platform/inputs.h), and a
  ** live output is not read. */
  if (fd >= 0 && rf_reads(oflags) && !(flags & modeEdited) && !rf_EnterInput(fd)) {
    ::close(fd);
    fd = -1;
    errno = RF_EINPUT;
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
  st->regular = S_ISREG(sb.st_mode);
  if (cause) *cause = kFileNone;
  return true;
}

bool RemoveFile(const std::string &name) { return ::unlink(HostPath(name).c_str()) == 0; }

TempOutput::TempOutput() = default;

TempOutput::~TempOutput() { Discard(); }

/* The File writes through its own duplicate of the output's descriptor:
** the stream of of_File stays empty, so of_Commit's flush has nothing to
** add and its sync and rename apply to every byte the File wrote. */
namespace {

/* A FIFO or a socket: what a program's outputs never are. */
bool IsPipe(const struct stat &st) { return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode); }

}  // namespace

bool TempOutput::Open(const std::string &name, uint32_t flags, FileException *err) {
  Discard();
  std::string native = HostPath(name);
  auto refuse = [&](int e) {
    if (err) *err = FileException(kFileAccessDenied, name, e);
    return false;
  };
  struct stat st;
  if (::stat(native.c_str(), &st) == 0 && IsPipe(st)) return refuse(EINVAL);
  auto out = std::make_unique<of_File>();
  int e = 0;
  bool update = (flags & File::modeReadWrite) != 0;
  /* A window must not freeze: never waited on, whatever the output is. */
  if (!of_OpenAs(out.get(), native.c_str(), (update ? OF_UPDATE : 0) | OF_NOWAIT, &e)) {
    /* A FIFO put there since: its open did not wait for a reader. */
    if (e == ENXIO && ::stat(native.c_str(), &st) == 0 && IsPipe(st)) return refuse(e);
    if (err) *err = FileException(FileCauseFromErrno(e), name, e);
    return false;
  }
  /* What was opened decides, whatever the name showed before. */
  if (fstat(fileno(out->sink ? out->sink : out->fp), &st) == 0 && IsPipe(st)) {
    of_Abandon(out.get());
    return refuse(EINVAL);
  }
  int fd = fcntl(fileno(out->fp), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    e = errno;
    of_Abandon(out.get());
    if (err) *err = FileException(FileCauseFromErrno(e), name, e);
    return false;
  }
  file_.fd_ = fd;
  file_.text_ = (flags & File::typeText) != 0;
  file_.name_ = name;
  name_ = name;
  out_ = std::move(out);
  return true;
}

std::string TempOutput::TempPath() const { return out_ && of_UsesTemp(out_.get()) ? out_->temp : ""; }

void TempOutput::Commit() {
  if (!out_) return;
  try {
    file_.Close();
  } catch (const FileException &) {
    Discard();
    throw;
  }
  int e = 0;
  bool ok = of_Commit(out_.get(), &e);
  out_.reset();
  if (!ok) throw FileException(FileCauseFromErrno(e), name_, e);
}

void TempOutput::Discard() {
  file_.Abort();
  if (out_) of_Abandon(out_.get());
  out_.reset();
}

}  // namespace mfc
