/*
 * Reads and writes big-endian 8, 16 and 32-bit values on a stdio stream or appends them to a byte
 * vector, and reads or writes a whole file. Each fixed-size helper goes through a small local byte
 * array and the bo_ byte-order helpers, so the stream or vector gets the most significant byte
 * first. The stream helpers return false when fewer bytes than asked were moved.
 */
#include "assetcommon/beio.h"

#include "platform/byteorder.h"
#include "platform/regularfile.h"

bool asset_read_u8(FILE *f, uint8_t *v) { return fread(v, 1, 1, f) == 1; }

bool asset_read_be16(FILE *f, uint16_t *v) {
  unsigned char b[2];
  // A short read, at end of file or on error, returns false and leaves *v as it was.
  if (fread(b, 1, 2, f) != 2) return false;
  *v = bo_get_be16(b);
  return true;
}

bool asset_read_be32(FILE *f, uint32_t *v) {
  unsigned char b[4];
  if (fread(b, 1, 4, f) != 4) return false;
  *v = bo_get_be32(b);
  return true;
}

bool asset_write_u8(FILE *f, uint8_t v) { return fwrite(&v, 1, 1, f) == 1; }

bool asset_write_be16(FILE *f, uint16_t v) {
  unsigned char b[2];
  bo_put_be16(b, v);
  return fwrite(b, 1, 2, f) == 2;
}

bool asset_write_be32(FILE *f, uint32_t v) {
  unsigned char b[4];
  bo_put_be32(b, v);
  return fwrite(b, 1, 4, f) == 4;
}

void asset_put_u8(std::vector<uint8_t> *buf, uint8_t v) { buf->push_back(v); }

void asset_put_be16(std::vector<uint8_t> *buf, uint16_t v) {
  unsigned char b[2];
  bo_put_be16(b, v);
  buf->insert(buf->end(), b, b + 2);
}

void asset_put_be32(std::vector<uint8_t> *buf, uint32_t v) {
  unsigned char b[4];
  bo_put_be32(b, v);
  buf->insert(buf->end(), b, b + 4);
}

void asset_put_bytes(std::vector<uint8_t> *buf, const void *p, size_t n) {
  const uint8_t *b = (const uint8_t *)p;
  buf->insert(buf->end(), b, b + n);
}

bool asset_read_file(const std::string &path, std::vector<uint8_t> *out) {
  out->clear();
  FILE *f = rf_fopen(path.c_str());
  if (!f) return false;
  unsigned char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  // A read error ends the loop just as end of file does; ferror tells the two apart, and the bytes
  // read before the error stay in *out.
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

of_Written asset_write_file(const std::string &path, const std::vector<uint8_t> &bytes, int *sysErr) {
  // sysErr may be null; the system error code then lands in a local and is dropped.
  int ignored;
  return of_WriteFile(path.c_str(), bytes.data(), bytes.size(), sysErr ? sysErr : &ignored);
}
