/*
** The messages ztxmerge and tfn2ztx print around the merge engine.  The
** tools differ only in how they name an input (`shown`, one per input)
** and in how they word an input that cannot be opened (`openFailure`,
** e.g. "not found"); the rest of the wording is common to both.
*/
#ifndef ZTX_MERGEREPORT_H
#define ZTX_MERGEREPORT_H

#include "ztx/ztxmerge.h"

#include <string>
#include <vector>

/* The message for a failed input; id counts from 0. */
void mergePrintInputError(MergeStatus s, const char *name, int id, int materials, const char *openFailure);

/* Reads inputs[i] from paths[i] for every i in order, then the totals.
** On the first failure prints its message (naming shown[i]) and returns
** false. */
bool mergeLoadInputs(const std::vector<std::string> &paths, const std::vector<std::string> &shown,
                     const char *openFailure, std::vector<MergeInput> *inputs, uint16_t *bitmaps,
                     uint16_t *cluts);

/* After mergeWrite or mergeFinish returned s: removes the partial output
** and prints why.  failed is the input at fault, or -1 for the output. */
void mergeReportFailure(MergeOutput *out, MergeStatus s, int failed, const std::vector<std::string> &shown,
                        const char *openFailure, const std::string &output);

#endif
