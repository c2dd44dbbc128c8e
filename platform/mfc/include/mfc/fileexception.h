/*
** File errors as the framework reports them: a cause code from a fixed
** set, taken from errno where the operating system reports the failure.
*/
#ifndef MFC_FILEEXCEPTION_H
#define MFC_FILEEXCEPTION_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mfc {

/* Cause codes; the numbers are stored and shown, so they never change. */
enum FileCause : int32_t {
  kFileNone = 0,
  kFileGeneric = 1,
  kFileNotFound = 2,
  kFileBadPath = 3,
  kFileTooManyOpen = 4,
  kFileAccessDenied = 5,
  kFileInvalidFile = 6,
  kFileRemoveCurrentDir = 7,
  kFileDirectoryFull = 8,
  kFileBadSeek = 9,
  kFileHardIO = 10,
  kFileSharingViolation = 11,
  kFileLockViolation = 12,
  kFileDiskFull = 13,
  kFileEndOfFile = 14,
};

/* The cause code for an errno value (0 gives kFileNone). */
int32_t FileCauseFromErrno(int err);

class FileException : public std::runtime_error {
 public:
  FileException() : FileException(kFileNone, std::string()) {}
  FileException(int32_t cause, const std::string &path, int os_error = 0);
  int32_t cause() const { return cause_; }
  const std::string &path() const { return path_; }
  int os_error() const { return os_error_; }
  /* Bytes a failed read or write moved before the failure. */
  size_t transferred = 0;

 private:
  int32_t cause_;
  std::string path_;
  int os_error_;
};

}  // namespace mfc

#endif
