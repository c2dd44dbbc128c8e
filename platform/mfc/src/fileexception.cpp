/*
** errno to cause code.  Several errno values share a cause; what has no
** counterpart is the generic cause.
*/
#include <cerrno>
#include <cstring>

#include "mfc/fileexception.h"
#include "platform/inputs.h"

namespace mfc {

int32_t FileCauseFromErrno(int err) {
  // Several errno values fold into one cause. ENOTDIR, ENAMETOOLONG, ELOOP and EINVAL are a bad
  // path, and EISDIR, EROFS and EEXIST count as access denied. Zero is no error, and anything
  // unlisted is the generic cause.
  switch (err) {
    case 0: return kFileNone;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return kFileBadPath;
    case EMFILE:
    case ENFILE: return kFileTooManyOpen;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST: return kFileAccessDenied;
    case EBADF: return kFileInvalidFile;
    case ESPIPE:
    case EOVERFLOW: return kFileBadSeek;
    case EIO:
    case ENXIO:
    case ENODEV: return kFileHardIO;
    case EBUSY:
    case ETXTBSY: return kFileSharingViolation;
    case EDEADLK:
    case ENOLCK: return kFileLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kFileDiskFull;
    default: return kFileGeneric;
  }
}

// The message is the path, a colon and the system text for os_error, or "file error" when os_error
// is 0. The cause is kept apart for callers that test it.
FileException::FileException(int32_t cause, const std::string &path, int os_error)
    : std::runtime_error(path + ": " + (os_error ? rf_ErrorText(os_error) : "file error")),
      cause_(cause),
      path_(path),
      os_error_(os_error) {}

}  // namespace mfc
