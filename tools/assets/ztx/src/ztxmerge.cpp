/*
** Merge engine.  Inputs are read twice: once to check them whole, once to
** copy their records; the output goes through the kit's output files,
** committed at the end.
*/
#include "ztx/ztxmerge.h"

#include "platform/regularfile.h"
#include <cstring>
#include <sys/stat.h>

static long long zm_file_size(FILE *f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return -1;
  return (long long)st.st_size;
}

/* Walks the input's bitmap then CLUT records from their first offsets and
** checks each lies inside the file. */
static MergeStatus zm_check_records(FILE *f, const MergeInput &in) {
  long long size = zm_file_size(f);
  if (size < 0) return MERGE_ERR_READ;
  uint64_t pos = in.firstBitmap;
  for (uint32_t j = 0; j < in.bitmaps; j++) {
    ZtxBitmapHeader h;
    if (!ztx_step_bitmap(f, (uint64_t)size, &pos, &h)) return MERGE_ERR_READ;
  }
  pos = in.firstClut;
  for (uint32_t j = 0; j < in.cluts; j++) {
    ZtxClutHeader c;
    if (!ztx_step_clut(f, (uint64_t)size, &pos, &c)) return MERGE_ERR_READ;
  }
  return MERGE_OK;
}

/* Every level of the output names the records copied for it: one bitmap
** per level, and one CLUT per level or none at all.  Fewer records would
** leave levels pointing at offset 0, the file's own header. */
static bool zm_levels_covered(const MergeInput &in) {
  return in.bitmaps == in.material.levels && (in.cluts == 0 || in.cluts == in.material.levels);
}

MergeStatus mergeReadInput(const std::string &name, MergeInput *in, uint16_t *materials) {
  *in = MergeInput();
  in->name = name;
  FILE *f = rf_fopen(name.c_str());
  if (!f) return MERGE_ERR_OPEN;
  MergeStatus s = MERGE_OK;
  ZtxHeader h;
  if (!ztx_check_magic(f)) {
    s = MERGE_ERR_MAGIC;
  } else if (!readCountsAt(f, 4, &h)) {
    s = MERGE_ERR_READ;
  } else if (h.materials != 1) {
    *materials = h.materials;
    s = MERGE_ERR_MATERIALS;
  } else if (!readMaterialAt(f, ZTX_HEADER_SIZE, &in->material) ||
             (in->material.levels > 0 && !readLongPairAt(f, 16, &in->firstBitmap, &in->firstClut))) {
    s = MERGE_ERR_READ;
  } else {
    in->bitmaps = h.bitmaps;
    in->cluts = h.cluts;
    /* The per-input tables hold one entry per level; a CLUT count with no
    ** CLUT offset would copy from the file's head. */
    if (h.bitmaps > in->material.levels || h.cluts > in->material.levels || (h.cluts > 0 && in->firstClut == 0))
      s = MERGE_ERR_COUNTS;
    else if (!zm_levels_covered(*in))
      s = MERGE_ERR_LEVELS;
    else
      s = zm_check_records(f, *in);
  }
  fclose(f);
  return s;
}

MergeStatus mergeTotals(const std::vector<MergeInput> &inputs, uint16_t *bitmaps, uint16_t *cluts) {
  uint64_t b = 0, c = 0;
  for (const MergeInput &in : inputs) {
    b += in.bitmaps;
    c += in.cluts;
  }
  if (inputs.size() > 0xFFFF || b > 0xFFFF || c > 0xFFFF) return MERGE_ERR_TOTALS;
  *bitmaps = (uint16_t)b;
  *cluts = (uint16_t)c;
  return MERGE_OK;
}

MergeStatus mergeCreate(const std::string &output, MergeOutput *out, int *sysErr) {
  mergeAbandon(out);
  int err;
  if (!sysErr) sysErr = &err;
  /* An update stream: the level entries are written again at the end. */
  return of_OpenUpdate(&out->file, output.c_str(), sysErr) ? MERGE_OK : MERGE_ERR_CREATE;
}

/* Copies `n` bytes from `src` at `from` to the output at `to`. */
static MergeStatus zm_copy(FILE *src, uint32_t from, FILE *dst, uint32_t to, uint64_t n,
                           std::vector<uint8_t> &buf) {
  buf.resize((size_t)n);
  if (!readBytesAt(src, from, (size_t)n, buf.data())) return MERGE_ERR_READ;
  if (!writeBytesAt(dst, to, (size_t)n, buf.data())) return MERGE_ERR_WRITE;
  return MERGE_OK;
}

static MergeStatus zm_copy_input(FILE *dst, MergeInput &in, bool clutPass, uint64_t *pos,
                                 std::vector<uint8_t> &buf) {
  FILE *src = rf_fopen(in.name.c_str());
  if (!src) return MERGE_ERR_OPEN;
  MergeStatus s = MERGE_OK;
  uint64_t from = clutPass ? in.firstClut : in.firstBitmap;
  uint32_t records = clutPass ? in.cluts : in.bitmaps;
  for (uint32_t j = 0; j < records && s == MERGE_OK; j++) {
    uint64_t size;
    if (clutPass) {
      ZtxClutHeader c;
      if (!readLongPairAt(src, (uint32_t)from, &c.count, &c.loadAddress)) s = MERGE_ERR_READ;
      size = ztx_clut_record_size(c.count);
    } else {
      ZtxBitmapHeader h;
      if (!readBitmapHeaderAt(src, (uint32_t)from, &h)) s = MERGE_ERR_READ;
      size = ztx_bitmap_record_size(h);
    }
    if (s != MERGE_OK) break;
    if (from + size > 0xFFFFFFFFull) {
      s = MERGE_ERR_READ;
    } else if (*pos + size > 0xFFFFFFFFull) {
      s = MERGE_ERR_TOTALS;
    } else {
      s = zm_copy(src, (uint32_t)from, dst, (uint32_t)*pos, size, buf);
      if (clutPass)
        in.newLevels[j].clutOffset = (uint32_t)*pos;
      else
        in.newLevels[j].bitmapOffset = (uint32_t)*pos;
      *pos += size;
      from += size;
    }
  }
  fclose(src);
  return s;
}

MergeStatus mergeWrite(MergeOutput *out, std::vector<MergeInput> &inputs,
                       void (*onInput)(const MergeInput &, void *), void *ctx, int *failed) {
  if (failed) *failed = -1;
  uint16_t bitmaps, cluts;
  MergeStatus s = mergeTotals(inputs, &bitmaps, &cluts);
  if (s != MERGE_OK) return s;
  FILE *f = out->file.fp;
  if (!writeLongAt(f, 0, kZtxMagic) || !writeCountsAt(f, 4, (uint16_t)inputs.size(), bitmaps, cluts, 0))
    return MERGE_ERR_WRITE;
  for (const MergeInput &in : inputs)
    if (in.bitmaps > in.material.levels || in.cluts > in.material.levels) return MERGE_ERR_COUNTS;
  for (size_t i = 0; i < inputs.size(); i++)
    if (!zm_levels_covered(inputs[i])) {
      if (failed) *failed = (int)i;
      return MERGE_ERR_LEVELS;
    }
  uint32_t pos = ZTX_HEADER_SIZE;
  for (MergeInput &in : inputs) {
    if (!writeMaterialAt(f, pos, in.material)) return MERGE_ERR_WRITE;
    pos += ZTX_MATERIAL_SIZE;
    in.newLevels.assign(in.material.levels, ZtxLevel{0, 0});
    in.levelPositions.assign(in.material.levels, 0);
    for (uint32_t k = 0; k < in.material.levels; k++) {
      in.levelPositions[k] = pos;
      if (!writeLongPairAt(f, pos, 0, 0)) return MERGE_ERR_WRITE;
      pos += ZTX_LEVEL_SIZE;
    }
  }
  static const uint8_t zeros[8] = {0};
  if (!writeBytesAt(f, pos, ztx_pad8(pos) - pos, zeros)) return MERGE_ERR_WRITE;
  uint64_t at = ztx_pad8(pos);
  std::vector<uint8_t> buf;
  for (int pass = 0; pass < 2; pass++) {
    for (size_t i = 0; i < inputs.size(); i++) {
      if (pass == 0 && onInput) onInput(inputs[i], ctx);
      s = zm_copy_input(f, inputs[i], pass == 1, &at, buf);
      if (s != MERGE_OK) {
        if (failed && s != MERGE_ERR_WRITE && s != MERGE_ERR_TOTALS) *failed = (int)i;
        return s;
      }
    }
  }
  for (const MergeInput &in : inputs)
    for (size_t k = 0; k < in.newLevels.size(); k++)
      if (!writeLongPairAt(f, in.levelPositions[k], in.newLevels[k].bitmapOffset, in.newLevels[k].clutOffset))
        return MERGE_ERR_WRITE;
  return MERGE_OK;
}

MergeStatus mergeFinish(MergeOutput *out) {
  int err;
  return of_Commit(&out->file, &err) ? MERGE_OK : MERGE_ERR_WRITE;
}

void mergeAbandon(MergeOutput *out) { of_Abandon(&out->file); }

MergeOutput::~MergeOutput() { mergeAbandon(this); }
