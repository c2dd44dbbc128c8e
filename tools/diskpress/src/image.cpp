/*
** Writing the image.  The data goes out first, in order, every gap filled
** with zeros, so the file is exactly the image and nothing is left over
** from an earlier attempt; the directory, which needs every offset and
** size, is written last over the space kept for it at the start.  The
** image is built under a temporary name beside the output and renamed
** over it only when complete (the kit's output files).
**
** Offsets are computed in 64 bits: an image of 4 GiB or more cannot be
** described by its u32 offsets and is refused.
*/
#include <cerrno>
#include <cstring>
#include <memory>

#include "diskpress/diskpress.h"
#include "outfile/outfile.h"
#include "platform/byteorder.h"
#include "platform/regularfile.h"

namespace {

const uint64_t kImageLimit = 0xFFFFFFFFull; /* largest end position */

struct Out {
  FILE *fp;
  uint64_t pos = 0;
  bool ok = true;
  void bytes(const void *p, size_t n) {
    if (ok && n && fwrite(p, 1, n, fp) != n) ok = false;
    pos += n;
  }
  void zerosTo(uint64_t to) {
    static const uint8_t z[4096] = {};
    while (pos < to) bytes(z, (size_t)std::min<uint64_t>(sizeof z, to - pos));
  }
  void be32(uint32_t v) {
    uint8_t b[4];
    bo_put_be32(b, v);
    bytes(b, 4);
  }
};

uint64_t roundUp(uint64_t v, uint64_t a) { return a ? (v + a - 1) / a * a : v; }

/* Reads exactly n bytes; false when the file ends early or fails. */
bool readExactly(FILE *fp, uint8_t *buf, size_t n) { return fread(buf, 1, n, fp) == n; }

/* Deflates the whole file into *z; false when it cannot pay off (the
** stream grows past `cap`, and the rest is not compressed).  *err is set
** on a read or zlib failure. */
bool deflateFile(dpState *st, FILE *fp, uint32_t size, size_t cap, std::vector<uint8_t> *z, const char **err) {
  std::unique_ptr<uint8_t[]> in(new uint8_t[DP_BUFSIZE]), out(new uint8_t[DP_BUFSIZE]);
  z_stream &zs = st->zs;
  uint32_t left = size;
  bool fits = true;
  for (;;) {
    uInt n = left < DP_BUFSIZE ? left : DP_BUFSIZE;
    if (n && !readExactly(fp, in.get(), n)) {
      *err = "shorter than when it was added";
      break;
    }
    left -= n;
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = in.get();
    zs.avail_in = n;
    int rc;
    do {
      zs.next_out = out.get();
      zs.avail_out = DP_BUFSIZE;
      rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) break;
      size_t have = DP_BUFSIZE - zs.avail_out;
      if (z->size() + have > cap) {
        fits = false;
        break;
      }
      z->insert(z->end(), out.get(), out.get() + have);
    } while (zs.avail_out == 0);
    if (rc == Z_STREAM_ERROR) {
      *err = "deflate failed";
      break;
    }
    if (!fits || rc == Z_STREAM_END) break;
  }
  deflateReset(&zs);
  return fits && !*err;
}

bool copyRaw(FILE *fp, uint32_t size, Out &w, const char **err) {
  std::unique_ptr<uint8_t[]> buf(new uint8_t[DP_BUFSIZE]);
  if (fseeko(fp, 0, SEEK_SET) != 0) {
    *err = "cannot be read";
    return false;
  }
  for (uint32_t left = size; left > 0;) {
    size_t n = left < DP_BUFSIZE ? left : DP_BUFSIZE;
    if (!readExactly(fp, buf.get(), n)) {
      *err = "shorter than when it was added";
      return false;
    }
    w.bytes(buf.get(), n);
    left -= (uint32_t)n;
  }
  return true;
}

/* Stores one file at the current position: compressed when asked and
** 4 + L is not larger than the file, else raw. */
bool storeFile(dpState *st, dpEntry &e, Out &w) {
  /* Regular when added; a FIFO put in its place since is not waited on. */
  FILE *fp = rf_fopen(e.host.c_str());
  if (!fp) {
    /* Put in the image's place since: the image is abandoned. */
    int err = errno;
    if (!of_SayRefused(rf_RefusedOutput().c_str(), err)) printf("can't open '%s'\n", e.host.c_str());
    dpFatal("adding partition file '%s'\n", e.host.c_str());
    return false;
  }
  const char *err = nullptr;
  bool packed = false;
  if (e.compress && e.origSize >= 4) {
    std::vector<uint8_t> z;
    if (deflateFile(st, fp, e.origSize, e.origSize - 4, &z, &err)) {
      w.be32((uint32_t)z.size());
      w.bytes(z.data(), z.size());
      e.storedSize = 4 + (uint32_t)z.size();
      packed = true;
    }
  }
  if (!packed && !err && copyRaw(fp, e.origSize, w, &err)) {
    e.storedSize = e.origSize;
    e.compress = false;
  }
  fclose(fp);
  if (err) {
    printf("'%s' %s\n", e.host.c_str(), err);
    dpFatal("adding partition file '%s'\n", e.host.c_str());
    return false;
  }
  return true;
}

bool tooLarge() {
  dpFatal("the image would be 4 GiB or larger");
  return false;
}

bool writePartition(dpState *st, dpPartition &p, Out &w) {
  uint64_t start = roundUp(w.pos, st->blockSize ? st->blockSize : 4);
  if (start > kImageLimit) return tooLarge();
  w.zerosTo(start);
  for (dpEntry &e : p.entries) {
    if (e.partition >= 0) continue;
    if (w.pos + e.origSize > kImageLimit) return tooLarge();
    e.dataOffset = (uint32_t)w.pos;
    if (!storeFile(st, e, w)) return false;
    uint64_t next = roundUp(w.pos, 4);
    if (next > kImageLimit) return tooLarge();
    w.zerosTo(next);
  }
  uint64_t extent = w.pos - start;
  if (extent > 0x7FFFFFFF) {
    dpFatal("partition '%s' is 2 GiB or larger", p.name.c_str());
    return false;
  }
  dpEntry &pseudo = st->parts.front().entries[p.pseudo];
  pseudo.dataOffset = (uint32_t)start;
  pseudo.origSize = pseudo.storedSize = (uint32_t)extent;
  if (!st->quiet) printf("Partition '%s', addr %08lx, size %lu\n", p.name.c_str(), (unsigned long)start,
                         (unsigned long)extent);
  return true;
}

void writeDirectory(dpState *st, Out &w, uint32_t namesEnd) {
  w.be32(4);
  w.be32(0);
  w.be32(namesEnd);
  for (dpPartition &p : st->parts)
    for (dpEntry &e : p.entries) {
      w.be32(e.nameOffset);
      w.be32(e.dataOffset);
      w.be32(e.origSize | (e.compress ? DP_SIZE_COMPRESSED : 0));
      if (st->quiet) continue;
      if (e.storedSize == e.origSize) printf("'%s' (%ld)\n", e.target.c_str(), (long)e.origSize);
      else printf("'%s' (%ld:%ld)\n", e.target.c_str(), (long)e.origSize, (long)e.storedSize);
    }
  w.be32(0);
  w.be32(0);
  w.be32(0);
  for (dpPartition &p : st->parts)
    for (dpEntry &e : p.entries) w.bytes(e.target.c_str(), e.target.size() + 1);
}

}  // namespace

bool dpWriteImage(dpState *st) {
  uint64_t count = 0;
  for (dpPartition &p : st->parts) count += p.entries.size();
  uint64_t pos = 24 + 12 * count;
  for (dpPartition &p : st->parts)
    for (dpEntry &e : p.entries) {
      if (pos > kImageLimit) return tooLarge();
      e.nameOffset = (uint32_t)pos;
      pos += e.target.size() + 1;
    }
  if (pos > kImageLimit) return tooLarge();
  uint32_t namesEnd = (uint32_t)pos;
  of_File out;
  int err;
  /* An update stream: the directory is written last, over the start. */
  if (!of_OpenUpdate(&out, st->output.c_str(), &err)) {
    if (!of_SayRefused(st->output.c_str(), err)) dpFatal("writing '%s'", st->output.c_str());
    return false;
  }
  FILE *fp = out.fp;
  Out w{fp};
  w.zerosTo(namesEnd);
  bool ok = true;
  for (dpPartition &p : st->parts) {
    ok = writePartition(st, p, w);
    if (!ok || !w.ok) break;
  }
  if (ok && w.ok) {
    if (fseeko(fp, 0, SEEK_SET) != 0) w.ok = false;
    w.pos = 0;
    writeDirectory(st, w, namesEnd);
  }
  /* A partial image would look like a good one to the target's reader:
  ** it never replaces the output, and the previous image survives. */
  if (!ok || !w.ok) {
    of_Abandon(&out);
    if (ok) dpFatal("writing '%s'", st->output.c_str());
    return false;
  }
  if (!of_Commit(&out, &err)) {
    dpFatal("writing '%s'", st->output.c_str());
    return false;
  }
  return true;
}
