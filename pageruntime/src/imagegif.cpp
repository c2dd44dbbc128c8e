/*
** GIF decoding (see imagegif.h) and the cache's GIF reader.
**
** LZW invariants: every table entry's prefix is a smaller code, so walking
** a string back to its first byte ends within GIF_MAX_CODES steps and the
** stack never overflows; entries are added while fewer than 4096 exist, and
** the code width grows when the next free code reaches 2^width, up to 12.
** Decoded bytes past the image's last row are dropped.
*/
#include <algorithm>
#include <cstring>
#include <new>

#include "pageruntime/gfx.h"
#include "pageruntime/imagecache.h"
#include "pageruntime/imagegif.h"
#include "platform/byteorder.h"
#include "winhost/color.h"
#include "winhost/hostfile.h"
#include "winhost/log.h"

void GifReaderInit(GifReader *g, GifInputFn input, GifRowFn row, void *context) {
  g->input = input;
  g->row = row;
  g->context = context;
  g->global.count = g->local.count = 0;
  g->current = &g->global;
  g->gcFlags = g->transparent = 0;
  g->delay = 0;
  g->inPos = g->inCount = 0;
  g->bitBuffer = g->bitCount = g->blockLeft = 0;
}

static bool gif_byte(GifReader *g, uint8_t *b) {
  if (g->inPos == g->inCount) {
    g->inPos = 0;
    g->inCount = g->input(g->context, g->inBuffer, GIF_INPUT_SIZE);
    if (g->inCount > GIF_INPUT_SIZE) g->inCount = 0; /* a callback that overreports */
    if (g->inCount == 0) return false;
  }
  *b = g->inBuffer[g->inPos++];
  return true;
}

static bool gif_bytes(GifReader *g, uint8_t *buf, uint32_t n) {
  for (uint32_t i = 0; i < n; i++)
    if (!gif_byte(g, &buf[i])) return false;
  return true;
}

/* A colour table of 2^((flags & 7) + 1) RGB triples. */
static bool gif_color_table(GifReader *g, uint8_t flags, GifColorTable *t) {
  uint32_t count = 2u << (flags & 7);
  for (uint32_t i = 0; i < count; i++) {
    uint8_t rgb[3];
    if (!gif_bytes(g, rgb, 3)) return false;
    t->words[i] = (uint32_t)rgb[0] << 24 | (uint32_t)rgb[1] << 16 | (uint32_t)rgb[2] << 8;
  }
  t->count = count;
  return true;
}

bool GifReadHeader(GifReader *g) {
  uint8_t lsd[7];
  if (!gif_bytes(g, g->signature, 6)) return false;
  if (g->signature[0] != 0x47 || g->signature[1] != 0x49 || g->signature[2] != 0x46) return false;
  if (!gif_bytes(g, lsd, 7)) return false;
  g->screenWidth = bo_get_le16(lsd);
  g->screenHeight = bo_get_le16(lsd + 2);
  g->screenFlags = lsd[4];
  g->background = lsd[5];
  g->aspect = lsd[6];
  g->global.count = 0;
  if (g->screenFlags & 0x80) return gif_color_table(g, g->screenFlags, &g->global);
  return true;
}

/* Skips sub-blocks up to the zero-length one; the end of the file ends
** them too. */
static void gif_skip_blocks(GifReader *g, uint32_t left) {
  uint8_t b;
  for (;;) {
    while (left) {
      if (!gif_byte(g, &b)) return;
      left--;
    }
    if (!gif_byte(g, &b) || b == 0) return;
    left = b;
  }
}

/* The next code of width bits, least significant bit first across the
** sub-blocks; -1 when the sub-blocks or the file end. */
static int32_t gif_code(GifReader *g, uint32_t width) {
  while (g->bitCount < width) {
    uint8_t b;
    if (g->blockLeft == 0) {
      if (!gif_byte(g, &b) || b == 0) return -1;
      g->blockLeft = b;
    }
    if (!gif_byte(g, &b)) return -1;
    g->blockLeft--;
    g->bitBuffer |= (uint32_t)b << g->bitCount;
    g->bitCount += 8;
  }
  int32_t code = (int32_t)(g->bitBuffer & ((1u << width) - 1));
  g->bitBuffer >>= width;
  g->bitCount -= width;
  return code;
}

/* Where decoded bytes go: the row being filled and the interlace pass. */
struct GifRows {
  uint32_t row, pass, pos;
  bool done;
};

static const uint32_t gif_pass_start[4] = {0, 4, 2, 1};
static const uint32_t gif_pass_step[4] = {8, 8, 4, 2};

static bool gif_next_row(GifReader *g, GifRows *r) {
  if (!(g->imageFlags & 0x40)) {
    r->done = ++r->row >= g->height;
    return !r->done;
  }
  r->row += gif_pass_step[r->pass];
  while (r->row >= g->height) {
    if (++r->pass == 4) {
      r->done = true;
      return false;
    }
    r->row = gif_pass_start[r->pass];
  }
  return true;
}

static bool gif_put(GifReader *g, GifRows *r, uint8_t b) {
  if (r->done) return true;
  g->rowBuffer[r->pos++] = b;
  if (r->pos < g->width) return true;
  r->pos = 0;
  if (!g->row(g->context, r->row, g->rowBuffer.data(), g->width)) return false;
  gif_next_row(g, r);
  return true;
}

/* One image's LZW data; false on a malformed code stream. */
static bool gif_decode(GifReader *g) {
  uint8_t size;
  if (!gif_byte(g, &size)) return true;
  if (size < 2 || size > 8) return false;
  const uint32_t clear = 1u << size, end = clear + 1;
  uint32_t next = clear + 2, width = size + 1;
  int32_t prev = -1;
  GifRows rows = {0, 0, 0, g->width == 0 || g->height == 0};
  g->bitBuffer = g->bitCount = g->blockLeft = 0;
  for (;;) {
    int32_t c = gif_code(g, width);
    if (c < 0) return true;
    uint32_t code = (uint32_t)c;
    if (code == clear) {
      next = clear + 2;
      width = size + 1;
      prev = -1;
      continue;
    }
    if (code == end) {
      gif_skip_blocks(g, g->blockLeft);
      return true;
    }
    /* A code one past the table is the previous string and its own first
    ** byte, which needs a previous string and room for the new entry. */
    bool repeat = code == next;
    if (code > next || (repeat && (prev < 0 || next >= GIF_MAX_CODES))) return false;
    uint32_t sp = 0, k = repeat ? (uint32_t)prev : code;
    while (k >= clear) {
      g->stack[sp++] = g->suffix[k];
      k = g->prefix[k];
    }
    uint8_t first = (uint8_t)k;
    if (!gif_put(g, &rows, first)) return false;
    while (sp)
      if (!gif_put(g, &rows, g->stack[--sp])) return false;
    if (repeat && !gif_put(g, &rows, first)) return false;
    if (prev >= 0 && next < GIF_MAX_CODES) {
      g->prefix[next] = (uint16_t)prev;
      g->suffix[next] = first;
      if (++next == (1u << width) && width < 12) width++;
    }
    prev = (int32_t)code;
  }
}

/* What a block leaves the block loop to do: go on, stop because the file
** ended inside the block (success: the images decoded so far stay), or
** fail on malformed content. */
enum GifStep { GIF_NEXT, GIF_END, GIF_BAD };

static GifStep gif_image(GifReader *g) {
  uint8_t d[9];
  if (!gif_bytes(g, d, 9)) return GIF_END;
  g->left = bo_get_le16(d);
  g->top = bo_get_le16(d + 2);
  g->width = bo_get_le16(d + 4);
  g->height = bo_get_le16(d + 6);
  g->imageFlags = d[8];
  if (g->imageFlags & 0x80) {
    if (!gif_color_table(g, g->imageFlags, &g->local)) return GIF_END;
    g->current = &g->local;
  }
  try {
    if (g->rowBuffer.size() < g->width) g->rowBuffer.resize(g->width);
  } catch (const std::bad_alloc &) {
    g->current = &g->global;
    return GIF_BAD;
  }
  bool ok = gif_decode(g);
  g->current = &g->global;
  return ok ? GIF_NEXT : GIF_BAD;
}

/* A graphic-control extension must say it holds 4 bytes; any other size
** is malformed, while a file ending inside it is merely cut short. */
static GifStep gif_extension(GifReader *g) {
  uint8_t label, len;
  if (!gif_byte(g, &label)) return GIF_END;
  if (label == 0xF9) {
    uint8_t gc[4];
    if (!gif_byte(g, &len)) return GIF_END;
    if (len != 4) return GIF_BAD;
    if (!gif_bytes(g, gc, 4)) return GIF_END;
    g->gcFlags = gc[0];
    g->delay = bo_get_le16(gc + 1);
    g->transparent = gc[3];
  }
  gif_skip_blocks(g, 0);
  return GIF_NEXT;
}

bool GifReadBlocks(GifReader *g) {
  uint8_t b;
  while (gif_byte(g, &b)) {
    GifStep step = GIF_NEXT;
    if (b == 0x3B) return true;
    if (b == 0x21) step = gif_extension(g);
    if (b == 0x2C) step = gif_image(g);
    if (step != GIF_NEXT) return step == GIF_END;
  }
  return true;
}

/* The cache's reader: the entry has the logical screen's size; each image
** is decoded into it from row 0, each row clipped to both the image and
** the entry. */
struct GifLoad {
  HostFile *file;
  PoolHandle entry;
};

static uint32_t GifReadBytes(void *context, uint8_t *buffer, uint32_t count) {
  return HostFileRead(static_cast<GifLoad *>(context)->file, buffer, count);
}

static bool GifCopyRow(void *context, uint32_t row, const uint8_t *bytes, uint32_t count) {
  ImageCacheEntry *e = ImageEntry(static_cast<GifLoad *>(context)->entry);
  if (row < e->height)
    std::memcpy(ImageEntryPixels(e) + (uint64_t)row * e->stride, bytes, std::min(count, e->width));
  return true;
}

/* The image's own 256-entry table from the global table's RGB words; the
** entries past the file's count are 0. */
static Clut *gif_make_clut(const GifColorTable *t) {
  Clut *clut = GfxMakeCLUT(nullptr, 256);
  if (!clut) return nullptr;
  std::memset(clut->words, 0, 256 * sizeof(uint32_t));
  RgbToYcrcbArray(t->words, clut->words, (int32_t)t->count);
  GfxSetCLUTColors(clut, false);
  return clut;
}

/* Everything after the entry is made; false when the entry must go. */
static bool gif_fill(GifReader *g, PoolHandle h) {
  ImageCacheEntry *e = ImageEntry(h);
  e->width = e->stride = g->screenWidth;
  e->height = g->screenHeight;
  if (e->width == 0 || e->height == 0) {
    LogPrintf("Invalid image format\n");
    return false;
  }
  if (g->global.count) {
    Clut *clut = gif_make_clut(&g->global);
    if (!clut) return false;
    if (!ImageEntrySetClut(e, clut)) {
      GfxFreeCLUT(clut);
      return false;
    }
  }
  return GifReadBlocks(g);
}

PoolHandle ImageLoadGif(const char *name) {
  GifLoad load = {HostFileOpen(name), 0};
  if (!load.file) {
    LogPrintf("Can't find: %s\n", name);
    return 0;
  }
  GifReader *g = new (std::nothrow) GifReader;
  if (g) {
    GifReaderInit(g, GifReadBytes, GifCopyRow, &load);
    if (GifReadHeader(g)) {
      load.entry = ImageCacheAlloc(name, (uint64_t)g->screenWidth * g->screenHeight);
      if (load.entry && !gif_fill(g, load.entry)) {
        ImageFree(load.entry);
        load.entry = 0;
      }
    }
    delete g;
  }
  HostFileClose(load.file);
  return load.entry;
}
