/*
** Host files as entries of the list: the one check that every way a file
** comes in goes through (view.h, HostFileLook).
*/
#include <climits>

#include "mfc/file.h"
#include "sectorpack/datafile.h"
#include "sectorpack/view.h"

namespace sp {

// Length is tested before control characters, so a name failing both reports only its length. An
// empty result means the name is accepted.
std::string NameRefusal(const std::string &name) {
  if (name.size() > kMaxNameBytes)
    return "Its name is longer than " + std::to_string(kMaxNameBytes) + " characters.";
  int c = FirstControlChar(name);
  if (c >= 0) return "Its name holds the control character " + ControlCharCode(c) + ", which a list cannot hold.";
  return "";
}

HostFileLook LookAtHostFile(const std::string &path) {
  HostFileLook look;
  mfc::FileStatus st;
  int32_t cause = mfc::kFileNone;
  // When the status cannot be read, the refusal comes from the cause and the size and times keep
  // their defaults.
  if (!mfc::GetFileStatus(path, &st, &cause)) {
    look.refusal = FileErrorText(cause);
    return look;
  }
  // Size, times and kind are filled even for a refused file, so a caller can still show them.
  look.size = st.size;
  look.mtime = st.mtime;
  look.ctime = st.ctime;
  look.regular = st.regular;
  // Checks run as folder, then not regular, then size. A regular file within the limit keeps an
  // empty refusal.
  if (st.directory) {
    look.refusal = "It is a folder, not a file.";
  } else if (!st.regular) {
    std::string kind = NotAFileKind(path);
    look.refusal = (kind.empty() ? std::string("It is not a regular file") : "It is " + kind + ", not a file") +
                   ": a data file is built from files only.";
  } else if (st.size > INT32_MAX) {
    look.refusal = "It is larger than a list can hold.";
  }
  return look;
}

}  // namespace sp
