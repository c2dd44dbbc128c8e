/*
** Byte streams: vnInputStream and vnOutputStream, vnStream with both, and
** vnStdioStream over a buffered run-time file that the caller opened (and
** closes after deleting the stream).  Typed helpers read and write in the
** machine's own byte order.
**
** vnFileStream is a stream over a numeric file reference that nothing in
** the library can read or write through: its Read and Write throw
** "file stream cannot read" / "file stream cannot write" instead of
** reporting success (a read that filled nothing, a write that kept
** nothing).
*/
#ifndef VNSTREAM_H
#define VNSTREAM_H

#include <cstdint>
#include <cstdio>

#include "vnfixed.h"
#include "vntypes.h"

class vnInputStream {
 public:
  vnInputStream() : fPosition(0) {}
  virtual ~vnInputStream() {}
  /* Default: the assertion "No vnInputStream::AtEnd() implemented for
  ** this stream class". */
  virtual bool AtEnd();
  virtual void Read(uint32_t count, void *buffer) = 0;
  virtual void Skip(uint32_t count) = 0;
  virtual void Rewind() = 0;
  /* Default throws "GetEOF() unimplemented by subclass of stream". */
  virtual uint32_t GetEOF();
  /* Default throws "CopyToMem unimplemented by subclass of stream". */
  virtual void CopyToMem(void *destination);

  bool ReadBool();
  void ReadBools(uint32_t count, bool *dst);
  uint8_t ReadByte();
  uint16_t Read16();
  void Read16s(uint32_t count, uint16_t *dst);
  uint32_t Read32();
  void Read32s(uint32_t count, uint32_t *dst);
  vnFixed ReadScalar();
  uint32_t ReadPair(uint32_t *second);
  /* A length byte, that many bytes, then a zero stored after them: dst
  ** holds at least 256 bytes.  Returns the length. */
  uint32_t ReadPString(char *dst);

  uint32_t fPosition;
};

class vnOutputStream {
 public:
  virtual ~vnOutputStream() {}
  /* Defaults: the assertion "subclass responsibility". */
  virtual void SetPosition(uint32_t position);
  virtual uint32_t GetPosition();
  virtual void Flush() {}
  virtual void Write(uint32_t count, const void *buffer) = 0;

  void WriteBool(bool b);
  void WriteBools(uint32_t count, const bool *bools);
  void WriteByte(uint8_t b);
  void Write16(uint16_t v);
  void Write16s(uint32_t count, const uint16_t *values);
  void Write32(uint32_t v);
  void Write32s(uint32_t count, const uint32_t *values);
  void WriteScalar(vnFixed v);
  void WritePair(uint32_t a, uint32_t b);
  /* "bad len" above 255 characters; the length byte, then the text. */
  void WritePString(const char *text);
};

class vnStream : public vnInputStream, public vnOutputStream {};

class vnStdioStream : public vnStream {
 public:
  vnStdioStream() : fFile(nullptr) {}
  void SetFILE(FILE *file) { fFile = file; }

  bool AtEnd() override;
  /* A short read throws {1, 0} ("throw if false"); fPosition unchanged. */
  void Read(uint32_t count, void *buffer) override;
  void Skip(uint32_t count) override;
  void Rewind() override;
  /* The file's length; the offset stays where it was. */
  uint32_t GetEOF() override;
  void SetPosition(uint32_t position) override;
  uint32_t GetPosition() override;
  void Flush() override;
  /* A short write throws {1, 0}; fPosition does not move. */
  void Write(uint32_t count, const void *buffer) override;

  FILE *fFile;

 private:
  uint32_t Length();
};

class vnFileStream : public vnStream {
 public:
  vnFileStream() : fRef(-1) {}
  bool AtEnd() override { return true; }
  /* "fRef uninitialized" without a reference, else throws "file stream
  ** cannot read" (nothing is read). */
  void Read(uint32_t count, void *buffer) override;
  void Skip(uint32_t count) override { fPosition += count; }
  void Rewind() override { fPosition = 0; }
  /* Throws "geteof". */
  uint32_t GetEOF() override;
  virtual int32_t GetRef() { return fRef; }
  /* -1 is the assertion "bad ref". */
  virtual void SetRef(int32_t ref);
  /* Throws "Seek". */
  void SetPosition(uint32_t position) override;
  /* "fRef uninitialized" without a reference, else throws "file stream
  ** cannot write" (nothing would be kept). */
  void Write(uint32_t count, const void *buffer) override;

  int32_t fRef;
};

#endif
