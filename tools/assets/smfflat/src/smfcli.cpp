/*
** smfflat's command line and the run: read the input whole, merge, write
** the output through a temporary file.
*/
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "smfflat/smf.h"
#include "smfflat/smfflat.h"
#include "smfflat/smfoutput.h"

namespace {

void smfUsage(const char *prog) {
  printf("%s - Merge tracks of a format 1 MIDI file to create a format 0 MIDI file.\n\n", prog);
  printf("Usage\n\n    %s [-StripText|-Karaoke] <input file> <output file>\n\n", prog);
  printf("Arguments\n\n");
  printf("    <input file>\n        Name of format 1 file to merge. May instead be a format 0 file.\n\n");
  printf("    <output file>\n        Name for output format 0 file. May be same as input file, in which\n"
         "        case the input file is overwritten.\n\n");
  printf("Options\n\n");
  printf("    -StripText\n        Filter out all text meta events while merging.\n\n");
  printf("    -Karaoke\n        Be aware of MIDI Karaoke files. Discard all meta events not required\n"
         "        for Karaoke. Takes precedence over -StripText if both are specified.\n\n");
}

struct SmfArgs {
  bool stripText = false;
  bool karaoke = false;
  const char *input = nullptr;
  const char *output = nullptr;
};

/* Returns 0 when the run can go on, else the exit status. */
int smfParseArgs(int argc, char **argv, SmfArgs *a) {
  const char *prog = argv[0];
  if (argc < 2) {
    smfUsage(prog);
    return SMF_EXIT_ERROR;
  }
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] == '-') {
      if (strcmp(arg, "-StripText") == 0 || strcmp(arg, "-striptext") == 0) {
        a->stripText = true;
      } else if (strcmp(arg, "-Karaoke") == 0 || strcmp(arg, "-karaoke") == 0) {
        a->karaoke = true;
      } else {
        fprintf(stderr, "%s: Unknown switch '%s'.\n", prog, arg);
        return SMF_EXIT_ERROR;
      }
    } else if (!a->input) {
      a->input = arg;
    } else if (!a->output) {
      a->output = arg;
    } else {
      fprintf(stderr, "%s: Too many arguments.\n", prog);
      return SMF_EXIT_ERROR;
    }
  }
  if (!a->output) {
    fprintf(stderr, "%s: Missing argument(s).\n", prog);
    return SMF_EXIT_ERROR;
  }
  return 0;
}

/* The whole input in memory; it may be a pipe, whose size is known only
** at its end. */
bool smfReadInput(const char *name, std::vector<uint8_t> *bytes, std::string *err, int *sysErr) {
  FILE *f = fopen(name, "rb");
  if (!f) {
    *sysErr = errno;
    *err = std::string(name) + ": Unable to open for input.\n";
    return false;
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  bool ok = !ferror(f);
  if (!ok) {
    *sysErr = errno;
    *err = std::string(name) + ": Error reading file.\n";
  }
  fclose(f);
  return ok;
}

int smfRun(const SmfArgs &a, std::string *err, int *sysErr) {
  SmfFilter filter = a.karaoke ? SMF_FILTER_KARAOKE : a.stripText ? SMF_FILTER_STRIPTEXT : SMF_FILTER_DEFAULT;
  std::vector<uint8_t> bytes;
  if (!smfReadInput(a.input, &bytes, err, sysErr)) return SMF_EXIT_ERROR;
  SmfInput in;
  if (!smf_parse(bytes.data(), bytes.size(), a.input, &in, err)) return SMF_EXIT_ERROR;
  MidiWriter w;
  if (!smf_merge(in, filter, &w, err)) return SMF_EXIT_ERROR;
  if (!smf_output_save(a.output, in.division, w, err, sysErr)) return SMF_EXIT_ERROR;
  return SMF_EXIT_OK;
}

}  // namespace

int smfflat_main(int argc, char **argv) {
  SmfArgs a;
  int status = smfParseArgs(argc, argv, &a);
  if (status != 0) return status;
  std::string err;
  int sysErr = 0;
  try {
    status = smfRun(a, &err, &sysErr);
  } catch (const std::bad_alloc &) {
    err = "Not enough memory.\n";
    status = SMF_EXIT_ERROR;
  }
  if (status != SMF_EXIT_OK) {
    fputs(err.c_str(), stderr);
    if (sysErr != 0) fprintf(stderr, "smfflat error: %s\n", strerror(sysErr));
    smf_output_abandon();
  }
  return status;
}
