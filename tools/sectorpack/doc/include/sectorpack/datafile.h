/*
** The data file: the listed files packed one after another on the block
** grid, optionally behind a directory the target reads, with a log of the
** build written beside it (output path + ".log", CR LF line ends).
**
**   directory   n entries of 32 bytes (block, block count by the
**               directory rule, size, offset in block, byte offset,
**               three reserved zeros), then four int32 of -1, then zeros
**               up to D = (n + 1) * 32 rounded up to the block size
**   files       per entry: zeros up to its aligned start, then exactly
**               its recorded size in bytes
**   end fill    zeros up to the next multiple of the block size
**
** Every offset is computed in 64 bits, and a layout that would end at
** 2^31 bytes or more is refused before anything is written: the
** directory's fields are 32-bit.
*/
#ifndef SECTORPACK_DATAFILE_H
#define SECTORPACK_DATAFILE_H

#include <cstdint>
#include <string>

#include "mfc/dialog.h"
#include "mfc/fileexception.h"
#include "sectorpack/filelist.h"

namespace sp {

/* Bytes per copy chunk; every chunk and every zero fill passes through one
** buffer of this size. */
constexpr int32_t kChunkBytes = 16384;

/* The text for a file-exception cause code. */
std::string FileErrorText(int32_t cause);

/* True when creating the output name failed with fe because the folder it
** goes in does not exist.  The system reports that as "not found", which
** reads as if the file itself were missing; boxes about it say instead
** what FolderMissingText says. */
bool OutputFolderMissing(const std::string &name, const mfc::FileException &fe);
/* That the folder does not exist, and the system's text for a path that
** cannot be used. */
std::string FolderMissingText();

/* Dialog 138, shown while a data file is written.  Cancel only sets the
** cancel flag; the writer looks at it once, before copying starts. */
class CProgressDlg : public mfc::Dialog {
 public:
  enum : int32_t { kBar = 1060, kCopyLine = 1061, kSizeLine = 1062, kCancel = 1031 };

  CProgressDlg();
  int32_t cancel = 0;

  void SetRange(int32_t lo, int32_t hi);
  void ShowProgress(int32_t k, int32_t n, int64_t bytes, const std::string &name);

 protected:
  void OnCancel() override { cancel = 1; }
  void OnCommand(int32_t id) override {
    if (id == kCancel) OnCancel();
  }
};

/* Writes the data file of list at output_path with block size bs.  1 when
** the build ran to its end (errors only logged count as a finished
** build), 0 when it stopped: any error with stop_on_errors, a cancel, or
** an output that cannot be made (uncreatable data file or log, a failed
** write, an output path that names a listed file, a layout too large).
** The data file is written under a temporary name beside the output and
** renamed onto it when the build completes, so a stopped build leaves no
** data file (an earlier one stays as it was); its log stays, unless it
** could not be written whole: that one is never put in place.  When given,
** *log_written tells whether this build's log was written whole: false
** when the build was refused or stopped before the log was made, or when
** writing it failed (an earlier build's log may still be there). */
int32_t WriteDataFile(CFileList &list, const std::string &output_path, int32_t bs,
                      bool with_directory, bool stop_on_errors, bool *log_written = nullptr);

}  // namespace sp

#endif
