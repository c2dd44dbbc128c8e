/*
** The archive symbol table ("/" member) and the extended-name member
** ("//").  The table is read whole and every offset and name is checked
** against the member that holds it, so a corrupt table gives no table at
** all rather than names read from outside it.
*/
#include <cstring>
#include <memory>

#include "objlink/coff.h"
#include "platform/byteorder.h"

namespace {

const char ARMAG[] = "!<arch>\n";

/* Decimal, blank-padded size field; false on anything else. */
bool arSize(const char *field, size_t width, uint32_t *out) {
  uint64_t v = 0;
  size_t i = 0;
  while (i < width && field[i] >= '0' && field[i] <= '9') {
    v = v * 10 + (uint64_t)(field[i] - '0');
    if (v > 0x7FFFFFFF) return false;
    i++;
  }
  if (i == 0) return false;
  for (; i < width; i++)
    if (field[i] != ' ') return false;
  *out = (uint32_t)v;
  return true;
}

/* A header's name is `name` padded with blanks to 16 characters. */
bool nameIs(const char *hdr, const char *name) {
  size_t n = strlen(name);
  if (memcmp(hdr, name, n) != 0) return false;
  for (size_t i = n; i < 16; i++)
    if (hdr[i] != ' ') return false;
  return true;
}

bool readHeader(FILE *fp, char hdr[60], uint32_t *size) {
  if (fread(hdr, 1, 60, fp) != 60) return false;
  if ((unsigned char)hdr[58] != 0x60 || hdr[59] != 0x0A) return false;
  return arSize(hdr + 48, 10, size);
}

long fileSize(FILE *fp) {
  long here = ftell(fp);
  if (fseek(fp, 0, SEEK_END) != 0) return -1;
  long end = ftell(fp);
  fseek(fp, here, SEEK_SET);
  return end;
}

}  // namespace

AR_TOC *arTocLoad(FILE *fp) {
  char magic[8];
  if (fseek(fp, 0, SEEK_SET) != 0 || fread(magic, 1, 8, fp) != 8 || memcmp(magic, ARMAG, 8) != 0)
    return nullptr;
  long total = fileSize(fp);
  char hdr[60];
  uint32_t size;
  if (!readHeader(fp, hdr, &size) || !nameIs(hdr, "/")) return nullptr;
  if ((long)size > total - ftell(fp) || size < 4) return nullptr;
  std::vector<uint8_t> body(size);
  if (fread(body.data(), 1, size, fp) != size) return nullptr;
  uint32_t n = bo_get_be32(body.data());
  if ((uint64_t)n * 4 + 4 > size) return nullptr;
  std::unique_ptr<AR_TOC> toc(new AR_TOC);
  size_t namesAt = 4 + (size_t)n * 4;
  toc->strtab.assign(body.begin() + namesAt, body.end());
  toc->symdefs.resize(n);
  size_t at = 0;
  for (uint32_t i = 0; i < n; i++) {
    const char *start = toc->strtab.data() + at;
    const void *nul = memchr(start, 0, toc->strtab.size() - at);
    if (!nul) return nullptr;
    toc->symdefs[i].name = start;
    toc->symdefs[i].file_offset = bo_get_be32(body.data() + 4 + 4 * i);
    at = (size_t)((const char *)nul - toc->strtab.data()) + 1;
  }
  long next = ftell(fp);
  if (readHeader(fp, hdr, &size) && nameIs(hdr, "//") && (long)size <= total - ftell(fp)) {
    toc->extnames.resize(size);
    if (size && fread(toc->extnames.data(), 1, size, fp) != size) return nullptr;
    for (uint32_t i = 0; i < size; i++) {
      if (toc->extnames[i] != '\n') continue;
      toc->extnames[i] = 0;
      if (i > 0 && toc->extnames[i - 1] == '/') toc->extnames[i - 1] = 0;
    }
    toc->hasExtnames = true;
  } else {
    fseek(fp, next, SEEK_SET);
  }
  return toc.release();
}

void arTocFree(AR_TOC *toc) { delete toc; }

bool arLacksIndex(FILE *fp) {
  char magic[8], hdr[60];
  if (fseek(fp, 0, SEEK_SET) != 0 || fread(magic, 1, 8, fp) != 8 || memcmp(magic, ARMAG, 8) != 0) return false;
  size_t got = fread(hdr, 1, 60, fp);
  /* An archive of no members lacks nothing a search could find; a first
  ** header too short to hold a name holds no index. */
  if (got == 0) return false;
  return got < 16 || !nameIs(hdr, "/");
}

bool arMemberName(const AR_TOC *toc, const char field[16], std::string *name) {
  if (field[0] == '/' && field[1] >= '0' && field[1] <= '9') {
    uint64_t off = 0;
    for (int i = 1; i < 16 && field[i] >= '0' && field[i] <= '9'; i++) off = off * 10 + (uint64_t)(field[i] - '0');
    if (!toc->hasExtnames || off >= toc->extnames.size()) return false;
    const char *s = toc->extnames.data() + off;
    const void *nul = memchr(s, 0, toc->extnames.size() - off);
    *name = nul ? std::string(s, (const char *)nul - s) : std::string(s, toc->extnames.size() - off);
    return true;
  }
  size_t n = 0;
  while (n < 16 && field[n] != '/') n++;
  *name = std::string(field, n);
  return true;
}
