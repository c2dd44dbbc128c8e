/*
** ztxmerge: joins the single-material ZTX files matched by a wildcard
** into one multi-material file in the current folder.
**
** The last argument names the output; every argument before it is an
** input pattern, so the names a shell expanded a wildcard into are merged
** too.  Inputs are taken in argument order, each pattern's matches in the
** folder search's sorted order; a file named twice is merged twice, as
** material numbers follow the arguments.  An output that is one of the
** inputs is refused before anything is written.  Exit status 0 after a
** written output, 1 after a usage error or any failure; a failure leaves
** no output behind and never damages an input.
*/
#include "assetcommon/banner.h"
#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "assetcommon/runfiles.h"
#include "outfile/ofident.h"
#include "outfile/outfile.h"
#include "ztx/mergereport.h"
#include "ztx/ztxsummary.h"
#include "platform/stdoutcheck.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

static const char *const kVersion = "1.10";
static const char *const kDate = "Dec 14 2026";

/* How ztxmerge words a matched input that cannot be opened. */
static const char *const kMergeOpenFailure = "could not be opened";

static void merge_announce(const MergeInput &in, void *) { printf(" Adding file %s\n", in.name.c_str()); }

/* Every input the patterns name, in argument order; false (after the
** message) when one names nothing or the output is among them. */
static bool merge_plan(const std::vector<std::string> &patterns, const std::string &output,
                       std::vector<std::string> *paths) {
  std::string missing;
  AssetFolderScope folders;
  for (const std::string &pattern : patterns) {
    std::vector<std::string> found = asset_expand_argument(pattern);
    if (found.empty() && missing.empty()) missing = pattern;
    if (missing.empty()) missing = asset_stray_match(pattern);
    paths->insert(paths->end(), found.begin(), found.end());
  }
  if (paths->empty()) {
    printf("-Error: No matching files found!\n");
    return false;
  }
  if (!missing.empty()) {
    printf("-Error: No file matches %s!\n", missing.c_str());
    return false;
  }
  if (asset_check_outputs(*paths, {output}, nullptr) != ASSET_CLASH_NONE) {
    printf("-Error: Output file %s is one of the input files!\n", output.c_str());
    return false;
  }
  return true;
}

static int merge_run(const std::vector<std::string> &patterns, const std::string &output) {
  std::vector<std::string> paths;
  if (!merge_plan(patterns, output, &paths)) return 1;
  std::vector<MergeInput> inputs;
  uint16_t bitmaps, cluts;
  if (!mergeLoadInputs(paths, paths, kMergeOpenFailure, &inputs, &bitmaps, &cluts)) return 1;
  MergeOutput out;
  int err = 0;
  if (mergeCreate(output, &out, &err) != MERGE_OK) {
    if (!of_SayRefused(output.c_str(), err)) printf("-Error: File %s can not be created!\n", output.c_str());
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
  so_CheckStandardOutput();
  /* The output, in the current folder, is known before the banner. */
  std::string output = argc < 3 ? "" : asset_split_path(argv[argc - 1]).name + ".ZTX";
  of_MessagesAside aside(argc >= 3 && of_IsStandardOutput(output.c_str()));
  asset_print_banner("ZTXMERGE", kVersion, kDate);
  if (argc < 3) {
    printf(" Usage: ZTXMERGE <*.ZTX> <output filename>\n");
    printf("\n");
    return 1;
  }
  std::vector<std::string> patterns;
  for (int i = 1; i < argc - 1; i++) {
    AssetPath in = asset_split_path(argv[i]);
    patterns.push_back(in.drive + in.dir + in.name + ".ZTX");
  }
  try {
    return merge_run(patterns, output);
  } catch (const std::bad_alloc &) {
    printf("-Error : Buffer could not be allocated!\n");
    return 1;
  }
}
