/*
** What an earlier build left under the name of an output this build
** could not write.  The outputs beside a data file describe it; one that
** an earlier build left would pass for one of this build's, so it goes.
**
** Only the very file found at the name when the build opened the output
** is removed: the folder is held by descriptor from that moment and the
** name is looked at in it alone, never through a link and never by its
** path again, so a name re-pointed during a build (a link changed, a file
** put in its place) removes nothing.
*/
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "mfc/hostpath.h"
#include "outfile/ofheld.h"
#include "platform/inputs.h"
#include "sectorpack/datafile.h"

namespace sp {

EarlierOutput::EarlierOutput(const std::string &name) {
  std::string native = mfc::HostPath(name);
  size_t slash = native.rfind('/');
  base_ = slash == std::string::npos ? native : native.substr(slash + 1);
  /* A name that ends in a folder's own entry holds no file to remove. */
  if (base_.empty() || base_ == "." || base_ == "..") {
    folder_error_ = EISDIR;
    return;
  }
  /* Held as the output helper holds an output's folder (O_PATH: it need
  ** only be searchable, as for the writer), by the same walk and rules,
  ** so the folder looked in here is the one the log was written in. */
  folder_ = of_HoldFolder(native.c_str(), &base_);
  if (folder_ < 0) {
    folder_error_ = errno;
    return;
  }
  /* The file found is held open as well: while it is, no other file can
  ** take its inode, so device and inode tell it from any file put there
  ** since. */
  file_ = ::openat(folder_, base_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (file_ >= 0 && (::fstat(file_, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(file_);
    file_ = -1;
  }
}

EarlierOutput::~EarlierOutput() {
  if (file_ >= 0) ::close(file_);
  if (folder_ >= 0) ::close(folder_);
}

bool RemoveEarlierOutput(const EarlierOutput &found, const std::string &data_file) {
  if (found.folder_ < 0) {
    /* No folder, or a name that is a folder's: nothing was there.  A
    ** folder that could not be held for another reason holds what it
    ** holds; it is not removed. */
    return found.folder_error_ == ENOENT || found.folder_error_ == ENOTDIR || found.folder_error_ == EISDIR;
  }
  const char *base = found.base_.c_str();
  struct stat st;
  if (::fstatat(found.folder_, base, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  /* A link is never followed to remove: it stays, and so does what it
  ** leads to, which no build of this name needs to have made.  Whatever
  ** it leads to (a file, nothing, itself, a device), it stands at the
  ** name, and the user is told so. */
  if (S_ISLNK(st.st_mode)) return false;
  /* A device, a FIFO, a folder or a socket is no earlier build's file. */
  if (!S_ISREG(st.st_mode)) return true;
  /* A file put there since the output was opened is not the one found. */
  struct stat was;
  if (found.file_ < 0 || ::fstat(found.file_, &was) != 0 || st.st_dev != was.st_dev || st.st_ino != was.st_ino)
    return false;
  /* The new data file by another name is this build's product. */
  struct stat data;
  if (::stat(mfc::HostPath(data_file).c_str(), &data) == 0 && data.st_dev == st.st_dev && data.st_ino == st.st_ino)
    return false;
  /* One of the run's inputs is never touched. */
  rf_Id id;
  if (rf_IdOfFd(found.file_, &id) && rf_IsInput(id)) return false;
  if (::unlinkat(found.folder_, base, 0) == 0) return true;
  /* Gone meanwhile is gone. */
  return errno == ENOENT;
}

}  // namespace sp
