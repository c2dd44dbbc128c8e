/*
** ztxmerge: joins the single-material ZTX files matched by a wildcard
** into one multi-material file in the current folder.
**
** Inputs are taken in the folder search's sorted order.  Exit status 0
** after a written output, 1 after a usage error or any failure; a failure
** leaves no output behind and never damages an input, even when the
** output is one of the inputs.
*/
#include "assetcommon/banner.h"
#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "ztx/ztxmerge.h"
#include "ztx/ztxsummary.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

static const char *const kVersion = "1.10";
static const char *const kDate = "Dec 14 2026";

/* The message for a failed input; id counts from 0. */
static void merge_input_error(MergeStatus s, const MergeInput &in, int id, int materials) {
  const char *name = in.name.c_str();
  switch (s) {
    case MERGE_ERR_OPEN: printf("-Error: File %s (id:%d) could not be opened!\n", name, id); break;
    case MERGE_ERR_MAGIC: printf("-Error: Invalid ZTX file! (%s,%d)\n", name, id); break;
    case MERGE_ERR_MATERIALS: printf("-Error: File %s (id:%d) has %d materials!\n", name, id, materials); break;
    case MERGE_ERR_COUNTS:
      printf("-Error: File %s (id:%d) has more bitmaps or cluts than levels!\n", name, id);
      break;
    default: printf("-Error: File %s (id:%d) is truncated!\n", name, id); break;
  }
}

static void merge_announce(const MergeInput &in, void *) { printf(" Adding file %s\n", in.name.c_str()); }

static int merge_run(const std::string &pattern, const std::string &folder, const std::string &output) {
  std::vector<std::string> found = asset_find_files(pattern);
  if (found.empty()) {
    printf("-Error: No matching files found!\n");
    return 1;
  }
  std::vector<MergeInput> inputs(found.size());
  for (size_t i = 0; i < found.size(); i++) {
    uint16_t materials = 0;
    MergeStatus s = mergeReadInput(folder + found[i], &inputs[i], &materials);
    if (s != MERGE_OK) {
      merge_input_error(s, inputs[i], (int)i, materials);
      return 1;
    }
  }
  uint16_t bitmaps, cluts;
  if (mergeTotals(inputs, &bitmaps, &cluts) != MERGE_OK) {
    printf("-Error: Too many textures to merge!\n");
    return 1;
  }
  MergeOutput out;
  if (mergeCreate(output, &out) != MERGE_OK) {
    printf("-Error: File %s can not be created!\n", output.c_str());
    return 1;
  }
  ztx_print_file_line(output.c_str());
  ztx_print_counts((int)inputs.size(), bitmaps, cluts);
  asset_print_rule();
  int failed = -1;
  MergeStatus s = mergeWrite(&out, inputs, merge_announce, nullptr, &failed);
  if (s != MERGE_OK) {
    mergeAbandon(&out);
    if (failed >= 0)
      merge_input_error(s, inputs[failed], failed, 0);
    else if (s == MERGE_ERR_TOTALS)
      printf("-Error: Too many textures to merge!\n");
    else
      printf("-Error: File %s could not be written!\n", output.c_str());
    return 1;
  }
  if (mergeFinish(&out) != MERGE_OK) {
    printf("-Error: File %s could not be written!\n", output.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  asset_print_banner("ZTXMERGE", kVersion, kDate);
  if (argc < 3) {
    printf(" Usage: ZTXMERGE <*.ZTX> <output filename>\n");
    printf("\n");
    return 1;
  }
  AssetPath in = asset_split_path(argv[1]);
  AssetPath out = asset_split_path(argv[2]);
  try {
    return merge_run(in.drive + in.dir + in.name + ".ZTX", in.drive + in.dir, out.name + ".ZTX");
  } catch (const std::bad_alloc &) {
    printf("-Error : Buffer could not be allocated!\n");
    return 1;
  }
}
