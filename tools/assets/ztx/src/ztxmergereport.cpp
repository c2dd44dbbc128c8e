/*
** Merge messages shared by the merging tools.  Every message goes to
** standard output, as the tools' other messages do.
*/
#include "ztx/mergereport.h"

#include <cstdio>

// id is the input's index; MERGE_ERR_READ and every status not listed are printed as truncation.
void mergePrintInputError(MergeStatus s, const char *name, int id, int materials, const char *openFailure) {
  switch (s) {
    case MERGE_ERR_OPEN: printf("-Error: File %s (id:%d) %s!\n", name, id, openFailure); break;
    case MERGE_ERR_MAGIC: printf("-Error: Invalid ZTX file! (%s,%d)\n", name, id); break;
    case MERGE_ERR_MATERIALS: printf("-Error: File %s (id:%d) has %d materials!\n", name, id, materials); break;
    case MERGE_ERR_COUNTS:
      printf("-Error: File %s (id:%d) has more bitmaps or cluts than levels!\n", name, id);
      break;
    case MERGE_ERR_LEVELS:
      printf("-Error: File %s (id:%d) has levels without bitmap or clut records!\n", name, id);
      break;
    default: printf("-Error: File %s (id:%d) is truncated!\n", name, id); break;
  }
}

// Reads the inputs in order and stops at the first that fails, printing it under its shown name;
// inputs read before it stay in *inputs. True only when every input reads and the totals fit.
bool mergeLoadInputs(const std::vector<std::string> &paths, const std::vector<std::string> &shown,
                     const char *openFailure, std::vector<MergeInput> *inputs, uint16_t *bitmaps,
                     uint16_t *cluts) {
  inputs->assign(paths.size(), MergeInput());
  for (size_t i = 0; i < paths.size(); i++) {
    uint16_t materials = 0;
    MergeStatus s = mergeReadInput(paths[i], &(*inputs)[i], &materials);
    if (s != MERGE_OK) {
      mergePrintInputError(s, shown[i].c_str(), (int)i, materials, openFailure);
      return false;
    }
  }
  if (mergeTotals(*inputs, bitmaps, cluts) != MERGE_OK) {
    printf("-Error: Too many textures to merge!\n");
    return false;
  }
  return true;
}

// The temporary output is removed before anything is printed. An input index blames that input,
// with the material count passed as 0; otherwise a totals overflow or an output write failure is
// reported.
void mergeReportFailure(MergeOutput *out, MergeStatus s, int failed, const std::vector<std::string> &shown,
                        const char *openFailure, const std::string &output) {
  mergeAbandon(out);
  if (failed >= 0)
    mergePrintInputError(s, shown[(size_t)failed].c_str(), failed, 0, openFailure);
  else if (s == MERGE_ERR_TOTALS)
    printf("-Error: Too many textures to merge!\n");
  else
    printf("-Error: File %s could not be written!\n", output.c_str());
}
