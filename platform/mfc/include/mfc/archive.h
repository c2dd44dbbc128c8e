/*
** Archive: the byte stream a document is serialized through, over an
** open File.  Numbers are little-endian, text fields fixed-width.  A load
** that runs past the end of the file raises ArchiveException with the
** end-of-file cause; a field that cannot be stored raises it with its
** own cause and a message.
**
** A loading archive reads the file ahead in blocks, never past the length
** the file had when the archive was made (File opens only regular files
** for reading, so a length is always known; bytes a writer appends later
** are read only as far as each field asks): the file's own position is
** then past what the archive has handed out, so a file is read through
** one archive alone.
*/
#ifndef MFC_ARCHIVE_H
#define MFC_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mfc/file.h"

namespace mfc {

class ArchiveException : public std::runtime_error {
 public:
  enum Cause : int32_t { none = 0, generic = 1, readOnly = 2, endOfFile = 3, writeOnly = 4,
                         badIndex = 5, badClass = 6, badSchema = 7 };
  ArchiveException(int32_t cause, const std::string &what)
      : std::runtime_error(what), cause_(cause) {}
  int32_t cause() const { return cause_; }

 private:
  int32_t cause_;
};

class Archive {
 public:
  enum Mode { load, store };
  Archive(File *file, Mode mode);
  /* A storing archive flushes here; errors then go unreported, so
  ** callers Close() first. */
  ~Archive();

  bool IsLoading() const { return mode_ == load; }
  bool IsStoring() const { return mode_ == store; }
  File *GetFile() const { return file_; }

  /* Loading. */
  void Read(void *buf, size_t n);   /* exactly n bytes or endOfFile */
  int32_t ReadI32();
  /* A text field of width bytes: the text up to its first zero byte, at
  ** most width bytes. */
  std::string ReadText(size_t width);
  /* Bytes left between the read position and the end of the file. */
  uint64_t Remaining() const;

  /* Storing. */
  void Write(const void *buf, size_t n);
  void WriteI32(int32_t v);
  /* Writes text zero-padded to width bytes; text of width bytes or more
  ** has no room for its terminator and raises badIndex. */
  void WriteText(const std::string &text, size_t width);

  /* Writes buffered bytes to the file (FileException on failure). */
  void Flush();
  /* Flushes; the file stays open and belongs to the caller. */
  void Close();

 private:
  File *file_;
  Mode mode_;
  /* Moves bytes from the read-ahead block into p; answers how many. */
  size_t TakeAhead(unsigned char *p, size_t n);

  uint64_t pos_ = 0;    /* bytes handed out by loading */
  uint64_t length_ = 0; /* the file's length when loading began */
  uint64_t read_ = 0;   /* bytes read from the file by loading */
  /* Loading: bytes read ahead, of which ahead_[ahead_at_, ahead_end_)
  ** are not handed out yet. */
  std::vector<unsigned char> ahead_;
  size_t ahead_at_ = 0, ahead_end_ = 0;
  std::vector<unsigned char> out_;
};

}  // namespace mfc

#endif
