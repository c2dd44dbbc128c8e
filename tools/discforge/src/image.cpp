/*
** Writing the disc image: the kept entries' data in a buffer of 0xFF
** bytes, the directory over its start, then (with IncludeBIOS) the BIOS
** region in front of it in the file.  Every input is read, and the BIOS
** checked, before the question and before the output is created, so a
** bad BIOS leaves no output behind and an output that is one of the
** inputs is refused unasked; the output goes through the kit's output
** files, so a failed write removes only what the run created.
*/
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "discimage/discimage.h"
#include "outfile/ofident.h"
#include "outfile/outfile.h"
#include "platform/byteorder.h"

namespace {

/* An existing file is replaced only when the answer is y.  An output
** written in place (standard output, a device, a FIFO) replaces nothing,
** and an unanswered question there would silently write nothing.  Asked
** once every input has been read: an output that is one of them (an
** entry's data file, the BIOS image) is refused instead, before the
** question, so that no answer can replace it.  *status is the run's. */
bool mayOverwrite(cdConfig &c, int *status) {
  int err;
  *status = 0;
  if (!of_Replaces(c.output.c_str(), &err)) {
    if (!of_SayRefused(c.output.c_str(), err)) return true;
    *status = 1;
    return false;
  }
  printf("\nWARNING:  %s already exists. Overwrite? (y/n) ", c.output.c_str());
  fflush(stdout);
  int ch = fgetc(c.answers);
  return ch == 'y';
}

/* Leaves out the entries the directory has no record for. */
uint32_t keptCount(cdConfig &c) {
  uint64_t slots = (uint64_t)c.maxEntries - 1;
  if (c.entries.size() <= slots) return (uint32_t)c.entries.size();
  for (size_t i = slots; i < c.entries.size(); i++)
    printf("WARNING: entry '%s' left out: the directory holds %u entries (MaxEntries - 1)\n", c.entries[i].name,
           (unsigned)slots);
  return (uint32_t)slots;
}

bool loadFile(cdConfig &c, cdEntry &e, uint8_t *at) {
  FILE *fp = cdOpenRegular(e.path);
  if (!fp) {
    printf("Couldn't open %s\n", e.path.c_str());
    return false;
  }
  size_t got = fread(at, 1, e.size, fp);
  bool err = ferror(fp) != 0;
  fclose(fp);
  if (err) {
    printf("Couldn't open %s\n", e.path.c_str());
    return false;
  }
  cdDiag(c, "--- 0x%x read\n", (unsigned)got);
  if (c.mintMessages) printf("      %ld read\n\n", (long)got);
  return true;
}

void putRecord(uint8_t *p, const char name[CD_NAME_MAX + 1], uint32_t a, uint32_t b, uint32_t f) {
  memcpy(p, name, CD_NAME_MAX + 1);
  bo_put_be32(p + 16, a);
  bo_put_be32(p + 20, b);
  bo_put_be32(p + 24, f);
  bo_put_be32(p + 28, 0);
}

/* Writes all n bytes; false on any failure. */
bool writeAll(FILE *fp, const uint8_t *p, size_t n) { return n == 0 || fwrite(p, 1, n, fp) == n; }

/* The BIOS region: the file, then 0xFF up to the region's size.  Read
** and checked before the output exists. */
int readBios(cdConfig &c, size_t imageSize, std::vector<uint8_t> *region) {
  uint32_t size = c.dirLocation + 0x10000000u; /* mod 2^32 */
  cdDiag(c, "---Prepend BIOS %s\n", c.biosPath.c_str());
  /* The region comes from a location, not from data: a directory near the
  ** top of the range would ask for nearly 4 GiB. */
  if ((uint64_t)size + imageSize > cdImageLimit) {
    cdError(c, "BIOS region of 0x%x bytes takes the image beyond the size limit\n", (unsigned)size);
    return 1;
  }
  FILE *fp = cdOpenRegular(c.biosPath);
  if (!fp) {
    cdError(c, "Failed to open BIOS image '%s'\n", c.biosPath.c_str());
    return 1;
  }
  struct stat sb;
  if (fstat(fileno(fp), &sb) != 0) sb.st_size = -1;
  cdDiag(c, "--- BIOS len: %d\n", (int)sb.st_size);
  if (sb.st_size < 0 || (uint64_t)sb.st_size > size) {
    fclose(fp);
    cdError(c, "BIOS image is to long\n");
    return 1;
  }
  try {
    region->assign(size, 0xFF);
  } catch (const std::bad_alloc &) {
    fclose(fp);
    cdError(c, "malloc failed\n");
    return 1;
  }
  size_t got = fread(region->data(), 1, (size_t)sb.st_size, fp);
  fclose(fp);
  cdDiag(c, "--- len=%d %d\n", (int)sb.st_size, (int)size);
  cdDiag(c, "--- %d read\n", (int)got);
  if (got != (size_t)sb.st_size) {
    cdError(c, "Failed to open BIOS image '%s'\n", c.biosPath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

bool cdAssemble(cdConfig &c, std::vector<uint8_t> *img, uint32_t *count) {
  uint32_t n = keptCount(c);
  *count = n;
  uint64_t end = (uint64_t)c.maxEntries * CD_RECORD;
  for (uint32_t i = 0; i < n; i++) end = std::max<uint64_t>(end, (uint64_t)c.entries[i].start + c.entries[i].size);
  cdDiag(c, "--- %d entries found\n", (int)n);
  cdDiag(c, "---MaxEntries: %d\n", (int)c.maxEntries);
  cdDiag(c, "--- data size 0x%x\n", (unsigned)end);
  try {
    img->assign((size_t)end, 0xFF);
  } catch (const std::bad_alloc &) {
    cdError(c, "malloc failed!\n");
    return false;
  }
  for (uint32_t i = 0; i < n; i++) {
    cdEntry &e = c.entries[i];
    if (c.beforeLoad) c.beforeLoad(c, i, e);
    cdDiag(c, "---Loading %s Start 0x%x\n", e.image ? e.name : e.path.c_str(), (unsigned)e.start);
    if (e.image) {
      uint32_t len = std::min(e.imageLen, e.size);
      memcpy(img->data() + e.start, e.image, len);
      cdDiag(c, "--- 0x%x copied\n", (unsigned)len);
    } else {
      if (c.mintMessages) printf(" -- Loading %s\n      Start 0x%x\n", e.path.c_str(), (unsigned)e.start);
      if (!loadFile(c, e, img->data() + e.start)) return false;
    }
    e.flags |= CD_FLAG_LOADED;
  }
  std::vector<uint8_t> dir((size_t)c.maxEntries * CD_RECORD, 0);
  putRecord(dir.data(), c.signature, (uint32_t)c.maxEntries, n, 0);
  for (uint32_t i = 0; i < n; i++) {
    const cdEntry &e = c.entries[i];
    putRecord(dir.data() + (size_t)(i + 1) * CD_RECORD, e.name, e.start, e.size, e.flags);
  }
  memcpy(img->data(), dir.data(), dir.size());
  return true;
}

int cdBuild(cdConfig &c, const std::vector<std::string> &lines, const std::string &lastPath) {
  of_MessagesAside aside(of_IsStandardOutput(c.output.c_str()));
  for (const std::string &l : lines) {
    int rc = cdParseLine(c, l);
    if (rc) return rc;
  }
  cdDiag(c, "--- Done parsing\n");
  if (c.entries.empty()) {
    cdError(c, "No directory entries given\n");
    return 0;
  }
  printf("\nThis is %s v%s\n", c.program, c.version);
  /* Every input is read before the question (mayOverwrite). */
  if (!lastPath.empty()) c.entries.back().path = lastPath;
  int rc = cdCloseEntry(c);
  if (rc) return rc;
  if (c.mintMessages) printf("\nTAVO.CD size %ld\n", (long)c.next);
  std::vector<uint8_t> img;
  uint32_t count;
  if (!cdAssemble(c, &img, &count)) return 1;
  std::vector<uint8_t> bios;
  if (c.includeBios && (rc = readBios(c, img.size(), &bios)) != 0) return rc;
  if (!mayOverwrite(c, &rc)) return rc;
  of_File out;
  int err;
  if (!of_Open(&out, c.output.c_str(), &err)) {
    /* A run that writes nothing must say so whatever the options. */
    if (!of_SayRefused(c.output.c_str(), err)) fprintf(stderr, "Failed to create output file '%s'\n", c.output.c_str());
    return 1;
  }
  /* A failed write leaves the stream's error set; of_Commit reports it. */
  if (writeAll(out.fp, bios.data(), bios.size())) writeAll(out.fp, img.data(), img.size());
  if (!of_Commit(&out, &err)) {
    fprintf(stderr, "Failed to write output file '%s'\n", c.output.c_str());
    return 1;
  }
  return 0;
}
