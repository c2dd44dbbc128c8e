/*
** Files.  A File is opened by name as the documents store it: the name
** goes through the host-path mapper (hostpath.h), so "C:\TAVO\X.DAT" and
** "/home/me/x.dat" both work.  Failures carry a FileException cause.
**
** Text mode only changes writing: every "\n" is written as CR LF, the
** line end of the files the tools exchange with their users.  Reading is
** always binary.
*/
#ifndef MFC_FILE_H
#define MFC_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mfc/fileexception.h"

struct of_File;

namespace mfc {

class TempOutput;

class File {
 public:
  enum : uint32_t {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareExclusive = 0x0010,
    modeCreate = 0x1000,     /* create, or truncate an existing file */
    modeNoTruncate = 0x2000, /* with modeCreate: keep an existing file's bytes */
    typeText = 0x4000,
    /* Reading a file the program saves over on purpose (a document it
    ** edits): not one of the run's inputs (platform/inputs.h), which
    ** every other file read is. */
    modeEdited = 0x8000,
  };

  File() = default;
  ~File();
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  /* Opens name; false on failure with the cause in *err when given. */
  bool Open(const std::string &name, uint32_t flags, FileException *err = nullptr);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string &GetFilePath() const { return name_; }

  /* Reads up to n bytes; fewer only at the end of the file.  Throws
  ** FileException when the system reports an error. */
  size_t Read(void *buf, size_t n);
  /* Writes all n bytes (LF as CR LF in text mode); throws on failure. */
  void Write(const void *buf, size_t n);
  void WriteString(const std::string &s) { Write(s.data(), s.size()); }
  /* Copies up to n bytes from src's position to this file's position
  ** inside the system, without passing them through the program.  Answers
  ** the bytes moved: fewer than n at the end of src, and also when the
  ** system cannot copy this way or reports an error, in which case the
  ** caller copies the rest with Read and Write (which report the error
  ** properly).  Never used for text mode. */
  uint64_t CopyFrom(File &src, uint64_t n);
  /* Length in bytes; throws on failure. */
  uint64_t GetLength() const;
  /* Closes; throws when the system reports that written data was lost. */
  void Close();
  /* Closes, ignoring every error; for paths that already failed. */
  void Abort();

 private:
  friend class TempOutput; /* lends File a descriptor of its output */
  void WriteRaw(const char *p, size_t n);

  int fd_ = -1;
  bool text_ = false;
  std::string name_;
};

/* What the file status query answers; times in seconds since 1970. */
struct FileStatus {
  int64_t size = 0;
  int64_t mtime = 0; /* last write */
  int64_t ctime = 0; /* creation as far as the host knows: status change */
  int64_t atime = 0;
  bool directory = false;
  bool regular = false; /* a regular file: no folder, FIFO, socket or device */
};

/* Status of a named file (mapped like Open); false when it cannot be
** read, with the cause in *cause when given. */
bool GetFileStatus(const std::string &name, FileStatus *st, int32_t *cause = nullptr);

/* Removes a named file; false when it cannot be removed. */
bool RemoveFile(const std::string &name);

/*
** An output written under a temporary name in its own folder and renamed
** onto its name only when complete, so that a build that stops leaves
** neither a partial file nor a damaged earlier one.  This is the kit's
** one output-file path (outfile/outfile.h) behind a File: the temporary
** is synced before the rename, a symbolic link keeps pointing where it
** pointed (its target is replaced), a replaced file keeps its mode, and a
** device or standard output is written in place.  The temporary is
** removed when the output is discarded or destroyed uncommitted.
**
** An output is never waited on: a FIFO or a socket, with a reader or
** without, is refused at once (kFileAccessDenied), before anything is
** written to it.
*/
class TempOutput {
 public:
  TempOutput();
  ~TempOutput();
  TempOutput(const TempOutput &) = delete;
  TempOutput &operator=(const TempOutput &) = delete;

  /* Opens the output name (mapped like File::Open) with the
  ** modeWrite/modeReadWrite/typeText bits of flags; false with the cause
  ** (and name) in *err when it cannot be written. */
  bool Open(const std::string &name, uint32_t flags, FileException *err = nullptr);
  File &file() { return file_; }
  /* The native name of the temporary ("" when none is open, or when the
  ** output is written in place). */
  std::string TempPath() const;
  /* Closes and renames the temporary onto the name; throws FileException
  ** (and removes the temporary) on failure. */
  void Commit();
  /* Closes and removes the temporary, if any. */
  void Discard();

 private:
  File file_;
  std::string name_;
  std::unique_ptr<of_File> out_;
};

}  // namespace mfc

#endif
