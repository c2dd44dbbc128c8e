/*
** tfn2ztx: joins the single-material ZTX files named in a TFN texture list
** into one multi-material file.
**
** List format: "FILE=<output base name>", then "TEXNUM=<n>", then n lines
** "<number>,<file name>"; blank lines and lines whose first word begins
** with '#' are skipped wherever they stand.  Inputs keep list order.  A
** line is read whole up to kTfnLineMax characters; a longer one that is not
** a comment is refused, never cut.  Exit status 0 after a written output,
** 1 after a usage error or any failure.
*/
#include "tfn2ztx/tfn2ztx.h"

#include "assetcommon/banner.h"
#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "assetcommon/runfiles.h"
#include "assetcommon/tfnlist.h"
#include "outfile/ofident.h"
#include "outfile/outfile.h"
#include "platform/regularfile.h"
#include "ztx/mergereport.h"
#include "ztx/ztxsummary.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

static const char *const kVersion = "1.10";
static const char *const kDate = "Dec 14 2026";
static const char *const kNoBuffer = "-Error : Buffer could not be allocated!\n";

/* The list being read: its file and how many lines have been read. */
struct ListReader {
  FILE *f;
  long lines = 0;
};

enum ListLineStatus { LIST_LINE, LIST_END, LIST_TOO_LONG };

/* Where the first word of a line begins, or npos for a blank line. */
static size_t list_first_word(const std::string &line) { return line.find_first_not_of(" \t\f\v"); }

static bool list_blank_or_comment(const std::string &line) {
  size_t i = list_first_word(line);
  return i == std::string::npos || line[i] == '#';
}

/* Reads the next meaningful line of the list into *line.  Both CR and LF
** end a line, so lists written with CR LF (or a lone CR) read the same as
** LF lists.  A line is read whole up to kTfnLineMax characters.  A longer
** comment line is skipped like any comment; any other longer line is
** refused (LIST_TOO_LONG, r->lines numbering it) rather than cut, since a
** cut name would silently name another file. */
static ListLineStatus readListLine(ListReader *r, std::string *line) {
  for (;;) {
    line->clear();
    int c;
    bool any = false, over = false;
    while ((c = getc(r->f)) != EOF) {
      any = true;
      if (c == '\n') break;
      if (c == '\r') {
        /* CR LF is one line end: lines are counted right. */
        c = getc(r->f);
        if (c != '\n' && c != EOF) ungetc(c, r->f);
        break;
      }
      if (line->size() < kTfnLineMax)
        line->push_back((char)c);
      else
        over = true;
    }
    if (!any) return LIST_END;
    r->lines++;
    if (over) {
      /* Only the first word tells a comment; a line that is white space
      ** as far as it was kept is not known to be blank. */
      size_t i = list_first_word(*line);
      if (i != std::string::npos && (*line)[i] == '#') continue;
      return LIST_TOO_LONG;
    }
    if (!list_blank_or_comment(*line)) return LIST_LINE;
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
static bool list_number(const char *s, long long *v, const char **end) {
  char *e;
  errno = 0;
  *v = strtoll(s, &e, 10);
  *end = e;
  return e != s && errno == 0;
}

/* "<number>,<name>" as "%d,%s" reads it: the name is the first word after
** the comma.  The number is not used; any that fits in 64 bits is taken,
** as the exporter sums a start ID and a slot in 64 bits. */
static bool list_texture_line(const std::string &line, std::string *name) {
  long long id;
  const char *p;
  if (!list_number(line.c_str(), &id, &p) || *p != ',') return false;
  p++;
  p += strspn(p, kTfnNameEnders);
  name->assign(p, strcspn(p, kTfnNameEnders));
  return !name->empty();
}

enum ListStatus { LIST_OK, LIST_INCORRECT, LIST_LONG_LINE };

/* Reads the list; LIST_INCORRECT when it is malformed, LIST_LONG_LINE
** (r->lines numbering the line) when a line is too long to be read. */
static ListStatus list_read(ListReader *r, std::string *output, std::vector<std::string> *names) {
  std::string line, rest;
  /* The next meaningful line; a list that ends early is as wrong as a bad
  ** line. */
  auto next = [&]() {
    switch (readListLine(r, &line)) {
      case LIST_LINE: return LIST_OK;
      case LIST_TOO_LONG: return LIST_LONG_LINE;
      default: return LIST_INCORRECT;
    }
  };
  ListStatus s = next();
  if (s != LIST_OK) return s;
  if (!list_field(line, "FILE=", &rest) || rest.empty()) return LIST_INCORRECT;
  *output = rest + ".ZTX";
  long long n;
  const char *end;
  if ((s = next()) != LIST_OK) return s;
  if (!list_field(line, "TEXNUM=", &rest) || !list_number(rest.c_str(), &n, &end) || n < 0 || n > kTfnTexturesMax)
    return LIST_INCORRECT;
  for (long long i = 0; i < n; i++) {
    std::string name;
    if ((s = next()) != LIST_OK) return s;
    if (!list_texture_line(line, &name)) return LIST_INCORRECT;
    names->push_back(name);
  }
  return LIST_OK;
}

/* How tfn2ztx words a listed input that cannot be opened. */
static const char *const kTfnOpenFailure = "not found";

static int tfn_merge(const std::string &output, const std::vector<std::string> &names) {
  std::vector<std::string> paths;
  {
    AssetFolderScope folders;
    for (const std::string &n : names) paths.push_back(asset_resolve_input(n));
  }
  if (asset_check_outputs(paths, {output}, nullptr) != ASSET_CLASH_NONE) {
    printf("-Error: Output file %s is one of the input files!\n", output.c_str());
    return 1;
  }
  std::vector<MergeInput> inputs;
  uint16_t bitmaps, cluts;
  if (!mergeLoadInputs(paths, names, kTfnOpenFailure, &inputs, &bitmaps, &cluts)) return 1;
  MergeOutput out;
  /* The list is an input too: an output that is the list (by a link)
  ** is refused here, by the kit's output files. */
  int err = 0;
  if (mergeCreate(output, &out, &err) != MERGE_OK) {
    if (!of_SayRefused(output.c_str(), err)) printf("-Error: File %s not found!\n", output.c_str());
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

int tfnMain(int argc, char **argv) {
  if (argc < 2) {
    asset_print_banner("TFN2ZTX", kVersion, kDate);
    printf(" Usage: TFN2ZTX <input filename>\n");
    printf("\n");
    return 1;
  }
  AssetPath p = asset_split_path(argv[1]);
  std::string listName = p.drive + p.dir + p.name + ".TFN";
  /* The list is read before a word is said: the output it names decides
  ** where the words go. */
  FILE *f = rf_fopen(asset_resolve_input(listName).c_str());
  std::string output;
  std::vector<std::string> names;
  ListReader r{f};
  ListStatus s = LIST_INCORRECT;
  bool noMemory = false;
  if (f) {
    try {
      s = list_read(&r, &output, &names);
    } catch (const std::bad_alloc &) {
      noMemory = true;
    }
    fclose(f);
  }
  of_MessagesAside aside(s == LIST_OK && of_IsStandardOutput(output.c_str()));
  asset_print_banner("TFN2ZTX", kVersion, kDate);
  if (!f) {
    printf("-Error: File %s not found!\n", listName.c_str());
    return 1;
  }
  if (noMemory) {
    printf("%s", kNoBuffer);
    return 1;
  }
  try {
    if (s == LIST_LONG_LINE) {
      printf("-Error : Line %ld of %s is longer than %zu characters!\n", r.lines, listName.c_str(), kTfnLineMax);
      return 1;
    }
    if (s != LIST_OK) {
      printf("-Error : Incorrect TFN file!\n");
      return 1;
    }
    return tfn_merge(output, names);
  } catch (const std::bad_alloc &) {
    printf("%s", kNoBuffer);
    return 1;
  }
}
