/*
** tfn2ztx: joins the single-material ZTX files named in a TFN texture list
** into one multi-material file.
**
** List format: "FILE=<output base name>", then "TEXNUM=<n>", then n lines
** "<number>,<file name>"; blank lines and lines whose first word begins
** with '#' are skipped wherever they stand.  Inputs keep list order.  Exit
** status 0 after a written output, 1 after a usage error or any failure.
*/
#include "assetcommon/banner.h"
#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "ztx/mergereport.h"
#include "ztx/ztxsummary.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

static const char *const kVersion = "1.10";
static const char *const kDate = "Dec 14 2026";

/* Longest part of a list line that is kept. */
static const size_t kListLineMax = 79;

static bool list_blank_or_comment(const std::string &line) {
  size_t i = line.find_first_not_of(" \t\f\v");
  return i == std::string::npos || line[i] == '#';
}

/* Reads the next meaningful line of the list into *line.  Both CR and LF
** end a line, so lists written with CR LF (or a lone CR) read the same as
** LF lists.  At most 79 characters of a line are kept; the rest of a longer
** line is dropped rather than read as a line of its own.  Returns false at
** the end of the file. */
static bool readListLine(FILE *f, std::string *line) {
  for (;;) {
    line->clear();
    int c;
    bool any = false;
    while ((c = getc(f)) != EOF) {
      any = true;
      if (c == '\n' || c == '\r') break;
      if (line->size() < kListLineMax) line->push_back((char)c);
    }
    if (!any) return false;
    if (!list_blank_or_comment(*line)) return true;
  }
}

/* "<prefix><rest>": the rest after the prefix, or false. */
static bool list_field(const std::string &line, const char *prefix, std::string *rest) {
  std::string p(prefix);
  if (line.compare(0, p.size(), p) != 0) return false;
  *rest = line.substr(p.size());
  return true;
}

/* A decimal number at the start of s (after white space); *end receives
** where it stopped.  Returns false when there is none or it does not fit. */
static bool list_number(const char *s, long *v, const char **end) {
  char *e;
  errno = 0;
  *v = strtol(s, &e, 10);
  *end = e;
  return e != s && errno == 0;
}

/* "<number>,<name>" as "%d,%s" reads it: the name is the first word after
** the comma. */
static bool list_texture_line(const std::string &line, std::string *name) {
  long id;
  const char *p;
  if (!list_number(line.c_str(), &id, &p) || id < INT32_MIN || id > INT32_MAX || *p != ',') return false;
  p++;
  while (isspace((unsigned char)*p)) p++;
  const char *q = p;
  while (*q && !isspace((unsigned char)*q)) q++;
  name->assign(p, q);
  return !name->empty();
}

/* Reads the list; false (after no message) when it is malformed. */
static bool list_read(FILE *f, std::string *output, std::vector<std::string> *names) {
  std::string line, rest;
  if (!readListLine(f, &line) || !list_field(line, "FILE=", &rest) || rest.empty()) return false;
  *output = rest + ".ZTX";
  long n;
  const char *end;
  if (!readListLine(f, &line) || !list_field(line, "TEXNUM=", &rest) || !list_number(rest.c_str(), &n, &end) ||
      n < 0 || n > 0xFFFF)
    return false;
  for (long i = 0; i < n; i++) {
    std::string name;
    /* A list that ends before its TEXNUM count is as wrong as a bad head. */
    if (!readListLine(f, &line) || !list_texture_line(line, &name)) return false;
    names->push_back(name);
  }
  return true;
}

/* How tfn2ztx words a listed input that cannot be opened. */
static const char *const kTfnOpenFailure = "not found";

static int tfn_merge(const std::string &output, const std::vector<std::string> &names) {
  std::vector<std::string> paths;
  for (const std::string &n : names) paths.push_back(asset_resolve_input(n));
  std::vector<MergeInput> inputs;
  uint16_t bitmaps, cluts;
  if (!mergeLoadInputs(paths, names, kTfnOpenFailure, &inputs, &bitmaps, &cluts)) return 1;
  MergeOutput out;
  if (mergeCreate(output, &out) != MERGE_OK) {
    printf("-Error: File %s not found!\n", output.c_str());
    return 1;
  }
  int failed = -1;
  MergeStatus s = mergeWrite(&out, inputs, nullptr, nullptr, &failed);
  if (s == MERGE_OK) s = mergeFinish(&out);
  if (s != MERGE_OK) {
    mergeReportFailure(&out, s, failed, names, kTfnOpenFailure, output);
    return 1;
  }
  ztx_print_file_line(output.c_str());
  ztx_print_counts((int)inputs.size(), bitmaps, cluts);
  asset_print_rule();
  return 0;
}

int main(int argc, char **argv) {
  asset_print_banner("TFN2ZTX", kVersion, kDate);
  if (argc < 2) {
    printf(" Usage: TFN2ZTX <input filename>\n");
    printf("\n");
    return 1;
  }
  AssetPath p = asset_split_path(argv[1]);
  std::string listName = p.drive + p.dir + p.name + ".TFN";
  FILE *f = fopen(asset_resolve_input(listName).c_str(), "r");
  if (!f) {
    printf("-Error: File %s not found!\n", listName.c_str());
    return 1;
  }
  try {
    std::string output;
    std::vector<std::string> names;
    bool ok = list_read(f, &output, &names);
    fclose(f);
    if (!ok) {
      printf("-Error : Incorrect TFN file!\n");
      return 1;
    }
    return tfn_merge(output, names);
  } catch (const std::bad_alloc &) {
    printf("-Error : Buffer could not be allocated!\n");
    return 1;
  }
}
