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
#include "sectorpack/outfolder.h"

namespace sp {

/* Bytes per copy chunk; every chunk and every zero fill passes through one
** buffer of this size. */
constexpr int32_t kChunkBytes = 16384;

/* The text for a file-exception cause code. */
std::string FileErrorText(int32_t cause);

/* What the stored name is when it is there but is no file and no folder:
** "a named pipe (FIFO)", "a socket" or "a device"; else "".  A build
** reads only regular files, and writes its outputs only to them. */
std::string NotAFileKind(const std::string &name);

/* What a box about a failed write adds to the cause's text: when the file
** would have passed the file size limit the program runs under (EFBIG,
** reported with the cause of a full disk), a sentence that says so;
** else "". */
std::string WriteLimitNote(const mfc::FileException &fe);

/* Why creating the output name failed with fe, when it is something a
** box should say instead of guessing at a file in use: the folder it goes
** in does not exist (the system says "not found", which reads as if the
** file itself were missing; for a symbolic link, the folder its chain
** ends in), a file stands where a folder of its path
** should be, or the name is no file but a FIFO or a socket (outputs are
** never waited on), or the file is one the build read (a run never
** writes over its inputs).  Empty for every other failure. */
std::string OutputProblemText(const std::string &name, const mfc::FileException &fe);

/* What stood under the name of an output as the build opened it: the
** folder of the name, held open by descriptor from then on, and the
** regular file found at the name itself (a link there is not followed),
** held open too and known by device and inode.  Made just before the
** output is opened. */
class EarlierOutput {
 public:
  explicit EarlierOutput(const std::string &name);
  ~EarlierOutput();
  EarlierOutput(const EarlierOutput &) = delete;
  EarlierOutput &operator=(const EarlierOutput &) = delete;

 private:
  friend bool RemoveEarlierOutput(const EarlierOutput &found, const std::string &data_file);
  int folder_ = -1;      /* O_PATH descriptor of the name's folder, or -1 */
  int folder_error_ = 0; /* why it could not be had */
  std::string base_;     /* the name's last part, looked at in folder_ alone */
  int file_ = -1;        /* O_PATH descriptor of the regular file found at the
                         ** name, or -1: held, its inode is no other file's */
};

/* For an output that goes with a new data file (its log, a generated
** source) and could not be written: removes the file an earlier build
** left under its name, which would pass for this build's.  Only the
** regular file `found` saw at the name itself is removed, and only while
** it is still that file (same device and inode, looked at in the held
** folder just before the unlink): nothing is reached through a link, and
** no path is read again, so a name re-pointed since the open removes
** nothing.  A link stays, and so does the file it leads to; a device, a
** FIFO, a folder, the run's inputs and the new data file `data_file` are
** left alone too.  False when something the user should know of is
** still there under the name: a link (to a file, to nothing, to itself,
** to a device), a file that is not the one found, one that could not be
** removed, an input or the data file. */
bool RemoveEarlierOutput(const EarlierOutput &found, const std::string &data_file);

/* Dialog 138, shown while a data file is written.  Cancel only sets the
** cancel flag; the writer looks at it before copying starts and after
** every chunk it copies, while the dialog takes presses as it is
** repainted. */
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

/* What a build tells its caller besides its result. */
struct BuildReport {
  /* This build's log was written whole and put in place: false when the
  ** build was refused or stopped before the log was made, or when writing
  ** it failed.  A build that wrote its data file and not its log removes
  ** the log an earlier build left at the log's name (RemoveEarlierOutput). */
  bool log_written = false;
  /* The data file was written, its log was not, and something is still
  ** there under the log's name: a link, which is never followed to remove,
  ** or a file that could not be removed or was not the one found there
  ** when the log was opened. */
  bool earlier_log_left = false;
  /* A box of the build named the data file (it could not be created or
  ** written), or the user cancelled the build: a caller telling that the
  ** data file was not written has no more to add about it. */
  bool output_named = false;
};

/* Writes the data file of list at output_path with block size bs.  1 when
** the build ran to its end (errors only logged count as a finished
** build), 0 when it stopped: any error with stop_on_errors, a cancel, or
** an output that cannot be made (uncreatable data file or log, a failed
** write, an output path that names a listed file, a layout too large).
** The data file is written under a temporary name beside the output and
** renamed onto it when the build completes, so a stopped build leaves no
** data file (an earlier one stays as it was); its log stays, unless it
** could not be written whole (that one is never put in place), and its
** last line says that the data file was not written and one already
** there is left as it was: the data file beside it is not this build's.
** Beside a data file it wrote, the log is the build's that wrote it: a
** build that writes its data file but not its log removes the log an
** earlier build left, as RemoveEarlierOutput removes it. */
int32_t WriteDataFile(CFileList &list, const std::string &output_path, int32_t bs,
                      bool with_directory, bool stop_on_errors, BuildReport *report = nullptr);
/* The same, with the data file and its log made in `folder`, held for
** the build of output_path (outfolder.h), where the generated files that
** go with them are made too; boxes and the log name them where they are.
** The form above holds a folder of its own for the build. */
int32_t WriteDataFile(const BuildFolder &folder, CFileList &list, const std::string &output_path, int32_t bs,
                      bool with_directory, bool stop_on_errors, BuildReport *report = nullptr);

}  // namespace sp

#endif
