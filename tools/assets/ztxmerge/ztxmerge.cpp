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
#include "ztx/mergereport.h"
#include "ztx/ztxsummary.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

static const char *const kVersion = "1.10";
static const char *const kDate = "Dec 14 2026";

/* How ztxmerge words a matched input that cannot be opened. */
static const char *const kMergeOpenFailure = "could not be opened";

static void merge_announce(const MergeInput &in, void *) { printf(" Adding file %s\n", in.name.c_str()); }

static int merge_run(const std::string &pattern, const std::string &folder, const std::string &output) {
  std::vector<std::string> found = asset_find_files(pattern);
  if (found.empty()) {
    printf("-Error: No matching files found!\n");
    return 1;
  }
  std::vector<std::string> paths;
  for (const std::string &f : found) paths.push_back(folder + f);
  std::vector<MergeInput> inputs;
  uint16_t bitmaps, cluts;
  if (!mergeLoadInputs(paths, paths, kMergeOpenFailure, &inputs, &bitmaps, &cluts)) return 1;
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
  if (s == MERGE_OK) s = mergeFinish(&out);
  if (s != MERGE_OK) {
    mergeReportFailure(&out, s, failed, paths, kMergeOpenFailure, output);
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
