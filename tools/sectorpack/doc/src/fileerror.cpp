/*
** Texts of the file-exception causes, as the build's messages show them,
** and of an output whose folder is missing.
*/
#include <filesystem>
#include <system_error>

#include "mfc/hostpath.h"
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

bool OutputFolderMissing(const std::string &name, const mfc::FileException &fe) {
  if (fe.cause() != mfc::kFileNotFound) return false;
  namespace fs = std::filesystem;
  fs::path folder = fs::path(mfc::HostPath(name)).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  return !fs::is_directory(folder, ec);
}

std::string FolderMissingText() {
  return "The folder for this file does not exist!\n\nError: " + FileErrorText(mfc::kFileBadPath);
}

}  // namespace sp
