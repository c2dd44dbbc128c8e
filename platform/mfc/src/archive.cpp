/*
** Archive over a File.  Loading reads the file in blocks and hands out
** fields from them: a list is read field by field, four fields per entry,
** and a read of the system per field made a list of 50,000 entries cost
** 200,000 of them.  Storing collects everything and writes it at Flush,
** so that a field refused halfway leaves the file untouched by this
** archive.
*/
#include <algorithm>
#include <cstring>

#include "mfc/archive.h"
#include "platform/byteorder.h"

namespace mfc {

namespace archive {
namespace {

constexpr size_t kAheadBytes = 64 * 1024;

}  // namespace
}  // namespace archive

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

size_t Archive::TakeAhead(unsigned char *p, size_t n) {
  size_t k = std::min(n, ahead_end_ - ahead_at_);
  if (k > 0) std::memcpy(p, ahead_.data() + ahead_at_, k);
  ahead_at_ += k;
  return k;
}

/* What the block ahead holds is handed out first.  The rest of a field
** comes from a fresh block when it fits in one, otherwise straight from
** the file.  A block reaches at most to the length the file had at the
** start (what a writer appends since is read only as far as a field
** asks), and at least over the field. */
void Archive::Read(void *buf, size_t n) {
  if (mode_ != load) throw ArchiveException(ArchiveException::writeOnly, "archive is storing");
  unsigned char *p = static_cast<unsigned char *>(buf);
  size_t got = TakeAhead(p, n);
  if (got < n) {
    size_t want = n - got;
    uint64_t left = length_ > read_ ? length_ - read_ : 0;
    size_t block = (size_t)std::min<uint64_t>(archive::kAheadBytes, std::max<uint64_t>(want, left));
    if (block > want) {
      ahead_.resize(archive::kAheadBytes);
      ahead_at_ = ahead_end_ = 0;
      ahead_end_ = file_->Read(ahead_.data(), block);
      read_ += ahead_end_;
      got += TakeAhead(p + got, want);
    } else {
      size_t direct = file_->Read(p + got, want);
      read_ += direct;
      got += direct;
    }
  }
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
