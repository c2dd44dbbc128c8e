/*
** Joining single-material ZTX files into one multi-material file: the
** engine of ztxmerge and tfn2ztx.  The tools print their own messages; the
** engine reports what went wrong and which input it was.
**
** Every input is checked whole (magic, one material, counts within its
** level count, every record inside the file) before anything is written,
** and the output is written through the kit's output files
** (outfile/outfile.h): a file under a temporary name in its folder,
** renamed over the output at the end, so an output that is also an input
** is read intact and a failed merge leaves no partial output; a device,
** FIFO or standard output receives the finished file in place.
*/
#ifndef ZTX_ZTXMERGE_H
#define ZTX_ZTXMERGE_H

#include "outfile/outfile.h"
#include "ztx/ztx.h"

#include <cstdio>
#include <string>
#include <vector>

/* One input, in input order. */
struct MergeInput {
  std::string name;
  uint32_t firstBitmap = 0;      /* level 0's bitmapOffset */
  uint32_t firstClut = 0;        /* level 0's clutOffset, 0 when none */
  uint16_t bitmaps = 0, cluts = 0; /* the input's header counts */
  ZtxMaterial material = {};     /* copied unchanged */
  std::vector<ZtxLevel> newLevels;      /* record offsets in the output */
  std::vector<uint32_t> levelPositions; /* level entries' places in the output */
};

enum MergeStatus {
  MERGE_OK = 0,
  MERGE_ERR_OPEN,      /* input cannot be opened */
  MERGE_ERR_MAGIC,     /* input is not a ZTX file */
  MERGE_ERR_MATERIALS, /* input holds other than one material */
  MERGE_ERR_COUNTS,    /* bitmap or CLUT count exceeds the level count */
  MERGE_ERR_READ,      /* input is truncated or its records run past its end */
  MERGE_ERR_TOTALS,    /* more than 65535 records or materials, or past 4 GiB */
  MERGE_ERR_CREATE,    /* output cannot be created */
  MERGE_ERR_WRITE,     /* output cannot be written */
  MERGE_ERR_LEVELS,    /* fewer records than levels: a level would name none */
};

/* Step 1 for one input: fills *in from the file `name` and checks it.
** On MERGE_ERR_MATERIALS, *materials receives the count found. */
MergeStatus mergeReadInput(const std::string &name, MergeInput *in, uint16_t *materials);

/* Totals over the inputs; MERGE_ERR_TOTALS when they cannot be stored. */
MergeStatus mergeTotals(const std::vector<MergeInput> &inputs, uint16_t *bitmaps, uint16_t *cluts);

/* The output under construction.  Destroying it before mergeFinish
** removes the temporary file, so an early exit leaves nothing behind. */
struct MergeOutput {
  of_File file = {}; /* zeroed: closed */
  MergeOutput() = default;
  MergeOutput(const MergeOutput &) = delete;
  MergeOutput &operator=(const MergeOutput &) = delete;
  ~MergeOutput();
};

/* Opens `output` for writing (see outfile.h); on failure *sysErr (when
** given) holds the errno-like code, OF_EINPUT for one of the inputs. */
MergeStatus mergeCreate(const std::string &output, MergeOutput *out, int *sysErr = nullptr);

/* Steps 4 to 8: header, material table, padding, records, level entries.
** Before copying input i's bitmaps, onInput (when given) is called with
** it.  On failure *failed (when given) receives the index of the input at
** fault, or -1 when the output is. */
MergeStatus mergeWrite(MergeOutput *out, std::vector<MergeInput> &inputs,
                       void (*onInput)(const MergeInput &, void *), void *ctx, int *failed);

/* Completes the output: renamed into place, or the spooled bytes written
** to a device or FIFO; on failure the temporary file is removed. */
MergeStatus mergeFinish(MergeOutput *out);

/* Closes and removes the temporary file (after a failure). */
void mergeAbandon(MergeOutput *out);

#endif
