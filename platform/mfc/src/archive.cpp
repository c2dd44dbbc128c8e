/*
** Archive over a File.  Loading reads straight from the file (the list
** format is read field by field, a few hundred bytes per entry); storing
** collects everything and writes it at Flush, so that a field refused
** halfway leaves the file untouched by this archive.
*/
#include "mfc/archive.h"
#include "platform/byteorder.h"

namespace mfc {

Archive::Archive(File *file, Mode mode) : file_(file), mode_(mode) {
  if (mode_ == load) length_ = file_->GetLength();
}

Archive::~Archive() {
  if (mode_ == store) {
    try {
      Flush();
    } catch (...) {
    }
  }
}

void Archive::Read(void *buf, size_t n) {
  if (mode_ != load) throw ArchiveException(ArchiveException::writeOnly, "archive is storing");
  size_t got = file_->Read(buf, n);
  pos_ += got;
  if (got < n)
    throw ArchiveException(ArchiveException::endOfFile,
                           file_->GetFilePath() + ": unexpected end of file");
}

int32_t Archive::ReadI32() {
  unsigned char b[4];
  Read(b, 4);
  return (int32_t)bo_get_le32(b);
}

std::string Archive::ReadText(size_t width) {
  std::string field(width, '\0');
  Read(field.data(), width);
  size_t z = field.find('\0');
  if (z != std::string::npos) field.resize(z);
  return field;
}

uint64_t Archive::Remaining() const { return pos_ < length_ ? length_ - pos_ : 0; }

void Archive::Write(const void *buf, size_t n) {
  if (mode_ != store) throw ArchiveException(ArchiveException::readOnly, "archive is loading");
  const unsigned char *p = static_cast<const unsigned char *>(buf);
  out_.insert(out_.end(), p, p + n);
}

void Archive::WriteI32(int32_t v) {
  unsigned char b[4];
  bo_put_le32(b, (uint32_t)v);
  Write(b, 4);
}

void Archive::WriteText(const std::string &text, size_t width) {
  if (text.size() >= width)
    throw ArchiveException(ArchiveException::badIndex,
                           "\"" + text + "\" is longer than the " + std::to_string(width - 1) +
                               " characters its field holds");
  std::vector<unsigned char> field(width, 0);
  std::copy(text.begin(), text.end(), field.begin());
  Write(field.data(), width);
}

void Archive::Flush() {
  if (mode_ != store || out_.empty()) return;
  std::vector<unsigned char> pending;
  pending.swap(out_);
  file_->Write(pending.data(), pending.size());
}

void Archive::Close() { Flush(); }

}  // namespace mfc
