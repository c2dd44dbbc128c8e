/*
** The Sectorpack document: a file list with the block size of the target
** medium, the home directory of the packed files and the data file's
** path, saved as a list file (.LST):
**
**   0    16   magic "TAVOSECTPACKLIST", no terminator
**   16   4    block size in bytes
**   20   200  home directory, zero-terminated within the field
**   220  200  output path, same form
**   420  4    n, the number of entries
**   424  256n entries: align, size, time (int32 each), then the name in
**             244 bytes, zero-terminated within the field
**
** All numbers are little-endian int32.  Bytes after a text's terminator
** carry no meaning and are written as zeros.
**
** A list file is trusted only as far as it checks out: a wrong magic, a
** negative entry count or bytes after the last entry ("File is not a TAVO
** Sectorpack List!"), a block size <= 0, a negative size, or a name, home
** directory or data file name holding a control character
** (FirstControlChar) is refused with a message and
** the open fails (so a later Save cannot overwrite a foreign file); an entry
** count larger than the file can hold fails as the end of file would,
** before anything is allocated for it.
*/
#ifndef SECTORPACK_DOCUMENT_H
#define SECTORPACK_DOCUMENT_H

#include <cstdint>
#include <string>

#include "mfc/archive.h"
#include "mfc/docview.h"
#include "sectorpack/filelist.h"

namespace sp {

constexpr char kListMagic[] = "TAVOSECTPACKLIST";
constexpr size_t kListMagicBytes = 16;
constexpr size_t kListPathField = 200;
constexpr size_t kListNameField = 244;
constexpr size_t kListHeaderBytes = 424;
constexpr size_t kListEntryBytes = 256;
/* The longest home directory or output path a list holds (199 bytes):
** the field keeps a terminator. */
constexpr size_t kMaxListPathBytes = kListPathField - 1;

/* Settings sections and values the document reads and writes. */
constexpr char kPrefsSection[] = "User Preferences";
constexpr char kExportSection[] = "Export Options";

/* Raised by Serialize after it has told the user what went wrong. */
class ListRefused : public std::exception {
 public:
  const char *what() const noexcept override { return "list file refused"; }
};

class CSectorpackDoc : public mfc::CDocument {
 public:
  CSectorpackDoc() = default;

  /* A new document: block size from "Blocksize" (default 2048; below 256
  ** counts as unset and 2048 is written back), home directory "C:\",
  ** output path "C:\TAVO\TAVO.DAT". */
  bool OnNewDocument() override;
  /* Reads or writes the list file through the archive.  Raises
  ** ArchiveException for a short file or an unstorable field, and
  ** ListRefused for a refused file (after its message box). */
  void Serialize(mfc::Archive &ar);
  /* Opens a list file into this (fresh) document; false after telling the
  ** user why when it cannot. */
  bool OnOpenDocument(const std::string &path) override;
  /* Saves to path; false after telling the user why when it cannot.  A
  ** list that does not fit the format leaves an existing file untouched. */
  bool OnSaveDocument(const std::string &path) override;

  CFileList &List() { return list_; }
  const CFileList &List() const { return list_; }

  int32_t block_size = 2048;
  std::string home_dir;
  std::string output_path;

 private:
  void Load(mfc::Archive &ar);
  void Store(mfc::Archive &ar);

  CFileList list_;
};

/* The status function the list's refresh uses: the file's status through
** the host-path mapper. */
bool HostFileStat(const std::string &name, int64_t *size, int64_t *mtime);

}  // namespace sp

#endif
