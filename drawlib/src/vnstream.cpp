/*
** Streams: the abstract defaults, the typed helpers, the stdio stream and
** the file-reference stream.
*/
#include "vnstream.h"

#include <cstring>

/* ---- vnInputStream ------------------------------------------------------ */

bool vnInputStream::AtEnd() {
  // The default reports an assertion and then answers "not at end".
  vnAssertFunc(__LINE__, __FILE__, "No vnInputStream::AtEnd() implemented for this stream class");
  return false;
}

// GetEOF and CopyToMem throw unless a subclass overrides them.
uint32_t vnInputStream::GetEOF() { vnThrowMessage("GetEOF() unimplemented by subclass of stream"); }

void vnInputStream::CopyToMem(void *) { vnThrowMessage("CopyToMem unimplemented by subclass of stream"); }

// Any nonzero byte reads as true.
bool vnInputStream::ReadBool() { return ReadByte() != 0; }

void vnInputStream::ReadBools(uint32_t count, bool *dst) {
  /* Stored as bytes; each becomes a bool as it is. */
  for (uint32_t i = 0; i < count; i++) dst[i] = ReadByte() != 0;
}

uint8_t vnInputStream::ReadByte() {
  // Starts at 0, so a Read override that returns without filling the byte yields 0.
  uint8_t b = 0;
  Read(1, &b);
  return b;
}

// No byte swapping happens here: the value comes back in the order Write16 stored it on a machine
// with the same byte order.
uint16_t vnInputStream::Read16() {
  uint16_t v = 0;
  Read(2, &v);
  return v;
}

void vnInputStream::Read16s(uint32_t count, uint16_t *dst) {
  // The limit keeps count * 2 below 2^31; count 0x40000000 is rejected.
  vnThrowIfBadParam(count > 0x7FFFFFFFu / 2);
  Read(count * 2, dst);
}

uint32_t vnInputStream::Read32() {
  uint32_t v = 0;
  Read(4, &v);
  return v;
}

void vnInputStream::Read32s(uint32_t count, uint32_t *dst) {
  vnThrowIfBadParam(count > 0x7FFFFFFFu / 4);
  Read(count * 4, dst);
}

// The 32 bits are reinterpreted as vnFixed, matching WriteScalar.
vnFixed vnInputStream::ReadScalar() { return (vnFixed)Read32(); }

// The first value is returned and the second is stored through second; the separate statements fix
// the read order.
uint32_t vnInputStream::ReadPair(uint32_t *second) {
  uint32_t first = Read32();
  *second = Read32();
  return first;
}

// One length byte, then that many bytes; dst must hold n + 1 bytes, up to 256, for the terminator.
uint32_t vnInputStream::ReadPString(char *dst) {
  uint32_t n = ReadByte();
  Read(n, dst);
  dst[n] = 0;
  return n;
}

/* ---- vnOutputStream ----------------------------------------------------- */

void vnOutputStream::SetPosition(uint32_t) { vnASSERT(false, "subclass responsibility"); }

uint32_t vnOutputStream::GetPosition() {
  vnASSERT(false, "subclass responsibility");
  return 0;
}

void vnOutputStream::WriteBool(bool b) { WriteByte(b ? 1 : 0); }

void vnOutputStream::WriteBools(uint32_t count, const bool *bools) {
  for (uint32_t i = 0; i < count; i++) WriteByte(bools[i] ? 1 : 0);
}

void vnOutputStream::WriteByte(uint8_t b) { Write(1, &b); }
void vnOutputStream::Write16(uint16_t v) { Write(2, &v); }
void vnOutputStream::Write16s(uint32_t count, const uint16_t *values) {
  vnThrowIfBadParam(count > 0x7FFFFFFFu / 2);
  Write(count * 2, values);
}
void vnOutputStream::Write32(uint32_t v) { Write(4, &v); }
void vnOutputStream::Write32s(uint32_t count, const uint32_t *values) {
  vnThrowIfBadParam(count > 0x7FFFFFFFu / 4);
  Write(count * 4, values);
}
void vnOutputStream::WriteScalar(vnFixed v) { Write32((uint32_t)v); }
void vnOutputStream::WritePair(uint32_t a, uint32_t b) {
  Write32(a);
  Write32(b);
}

// Writes the length byte and then the text without its terminator, the layout ReadPString reads
// back.
void vnOutputStream::WritePString(const char *text) {
  size_t n = std::strlen(text);
  vnASSERT(n <= 255, "bad len");
  WriteByte((uint8_t)n);
  Write((uint32_t)n, text);
}

/* ---- vnStdioStream ------------------------------------------------------ */

uint32_t vnStdioStream::Length() {
  // Seeks to the end and back to the saved position; a failed ftell at the end gives 0.
  long here = std::ftell(fFile);
  std::fseek(fFile, 0, SEEK_END);
  long end = std::ftell(fFile);
  std::fseek(fFile, here, SEEK_SET);
  return end < 0 ? 0 : (uint32_t)end;
}

bool vnStdioStream::AtEnd() {
  long here = std::ftell(fFile);
  // At end when the current file position equals the file length.
  return here >= 0 && (uint32_t)here == Length();
}

void vnStdioStream::Read(uint32_t count, void *buffer) {
  if (count == 0) return;
  // A short read throws, and fPosition only advances after a full read.
  size_t got = std::fread(buffer, 1, count, fFile);
  vnThrowIfFalse(got == count);
  fPosition += count;
}

void vnStdioStream::Skip(uint32_t count) {
  fPosition += count;
  std::fseek(fFile, (long)count, SEEK_CUR);
}

void vnStdioStream::Rewind() {
  fPosition = 0;
  std::fseek(fFile, 0, SEEK_SET);
}

uint32_t vnStdioStream::GetEOF() { return Length(); }

void vnStdioStream::SetPosition(uint32_t position) {
  fPosition = position;
  std::fseek(fFile, (long)position, SEEK_SET);
}

// Asks the file for its position rather than using fPosition.
uint32_t vnStdioStream::GetPosition() {
  long here = std::ftell(fFile);
  return here < 0 ? 0 : (uint32_t)here;
}

void vnStdioStream::Flush() { std::fflush(fFile); }

void vnStdioStream::Write(uint32_t count, const void *buffer) {
  if (count == 0) return;
  size_t put = std::fwrite(buffer, 1, count, fFile);
  // A short write throws.
  vnThrowIfFalse(put == count);
}

/* ---- vnFileStream ------------------------------------------------------- */

void vnFileStream::Read(uint32_t, void *) {
  // fRef of -1 marks an unset reference; even with it set, this stream never reads.
  vnASSERT(fRef != -1, "fRef uninitialized");
  vnThrowMessage("file stream cannot read");
}

void vnFileStream::Write(uint32_t, const void *) {
  vnASSERT(fRef != -1, "fRef uninitialized");
  vnThrowMessage("file stream cannot write");
}

uint32_t vnFileStream::GetEOF() { vnThrowMessage("geteof"); }

void vnFileStream::SetPosition(uint32_t) { vnThrowMessage("Seek"); }

void vnFileStream::SetRef(int32_t ref) {
  // -1 is the "unset" mark, so it cannot be stored as a reference.
  vnASSERT(ref != -1, "bad ref");
  fRef = ref;
}
