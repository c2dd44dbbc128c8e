/*
** Texts of the file-exception causes, as the build's messages show them,
** and of the reasons an output could not be created.
*/
#include <sys/stat.h>

#include <cerrno>

#include <filesystem>
#include <system_error>

#include "mfc/hostpath.h"
#include "platform/inputs.h"
#include "sectorpack/datafile.h"

namespace sp {

std::string FileErrorText(int32_t cause) {
  switch (cause) {
    case 0: return "No error occurred.";
    case 2: return "The file could not be located.";
    case 3: return "All or part of the path is invalid.";
    case 4: return "The permitted number of open files was exceeded.";
    case 5: return "The file could not be accessed.";
    case 6: return "There was an attempt to use an invalid file handle.";
    case 7: return "The current working directory cannot be removed.";
    case 8: return "There are no more directory entries.";
    case 9: return "There was an error trying to set the file pointer.";
    case 10: return "There was a hardware error.";
    case 11: return "SHARE.EXE was not loaded, or a shared region was locked.";
    case 12: return "There was an attempt to lock a region that was already locked.";
    case 13: return "The disk is full.";
    case 14: return "The end of file was reached. ";
    default: return "An unspecified error occurred.";
  }
}

std::string NotAFileKind(const std::string &name) {
  struct stat st;
  if (::stat(mfc::HostPath(name).c_str(), &st) != 0) return "";
  if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO)";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return "";
}

std::string WriteLimitNote(const mfc::FileException &fe) {
  if (fe.os_error() != EFBIG) return "";
  return "The file reached the size limit for files this program writes (ulimit -f); the disk may have room.";
}

namespace fileerror {
namespace {

/* The first existing name on the way down to `folder` that is no folder,
** or "" when there is none (the way is clear or ends where nothing is). */
std::string FileInTheWay(const std::filesystem::path &folder) {
  namespace fs = std::filesystem;
  fs::path at;
  for (const fs::path &part : folder) {
    at /= part;
    std::error_code ec;
    fs::file_status st = fs::status(at, ec);
    if (ec || !fs::exists(st)) return "";
    if (!fs::is_directory(st)) return at.string();
  }
  return "";
}

}  // namespace
}  // namespace fileerror

std::string OutputProblemText(const std::string &name, const mfc::FileException &fe) {
  namespace fs = std::filesystem;
  const std::string bad_path = "\n\nError: " + FileErrorText(mfc::kFileBadPath);
  /* A generated source named like a file of the list the build read:
  ** refused by the run's rule, and no file in use. */
  if (fe.os_error() == RF_EINPUT)
    return "This is one of the files of the list, which the build read: it is not written over.";
  fs::path native = mfc::HostPath(name);
  struct stat st;
  if (::stat(native.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
    return "This is " + NotAFileKind(name) + ", not a file: outputs are written to files only.\n\nError: " +
           FileErrorText(mfc::kFileAccessDenied);
  /* A symbolic link is written through: the folder is the one its chain
  ** ends in. */
  std::error_code lec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(native, lec)); hops++) {
    fs::path next = fs::read_symlink(native, lec);
    if (lec) break;
    native = next.is_absolute() ? next : native.parent_path() / next;
  }
  fs::path folder = native.parent_path();
  if (folder.empty()) folder = ".";
  if (fe.cause() == mfc::kFileBadPath || fe.cause() == mfc::kFileNotFound) {
    std::string in_the_way = fileerror::FileInTheWay(folder);
    if (!in_the_way.empty())
      return "Where the folder for this file should be, there is a file:\n\n" + in_the_way + bad_path;
  }
  std::error_code ec;
  if (fe.cause() == mfc::kFileNotFound && !fs::is_directory(folder, ec))
    return "The folder for this file does not exist!" + bad_path;
  return "";
}

}  // namespace sp
