/*
** smfflat's command line and the run: read the input's chunks, merge,
** write the output through a temporary file.
*/
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "outfile/outfile.h"
#include "platform/byteorder.h"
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

/* Appends up to n bytes of f to *bytes (fewer at the end of the input);
** false on a read error. */
bool smfReadUpTo(FILE *f, uint64_t n, std::vector<uint8_t> *bytes) {
  uint8_t chunk[65536];
  while (n > 0) {
    size_t want = n < sizeof chunk ? (size_t)n : sizeof chunk;
    size_t got = fread(chunk, 1, want, f);
    bytes->insert(bytes->end(), chunk, chunk + got);
    n -= got;
    if (got < want) return !ferror(f);
  }
  return true;
}

/* Reads and drops n bytes; returns how many there were. */
uint64_t smfSkip(FILE *f, uint64_t n) {
  uint8_t chunk[65536];
  uint64_t done = 0;
  while (done < n) {
    size_t want = n - done < sizeof chunk ? (size_t)(n - done) : sizeof chunk;
    size_t got = fread(chunk, 1, want, f);
    done += got;
    if (got < want) break;
  }
  return done;
}

/* The input's header and track chunks in memory.  The input may be a
** pipe or a device, whose size is known only at its end, or never: so
** the header is checked first, and no more is read than the chunks the
** header and the chunk lengths declare, up to the last track the merge
** uses.  Other chunks are read past and dropped (the merge skips them),
** so memory holds only what the merge needs.  What is read is handed to
** smf_parse, which reports a header or chunk that is not whole. */
bool smfReadChunks(FILE *f, const char *name, std::vector<uint8_t> *bytes, std::string *err) {
  if (!smfReadUpTo(f, 8, bytes)) return false;
  if (bytes->size() < 8 || memcmp(bytes->data(), "MThd", 4) != 0) return true;
  uint64_t headerLength = bo_get_be32(bytes->data() + 4);
  /* Only the header's first six bytes mean anything: the rest is read
  ** past, not kept, and the kept header says so. */
  if (!smfReadUpTo(f, headerLength < 6 ? headerLength : 6, bytes)) return false;
  if (headerLength > 6) {
    uint64_t extra = headerLength - 6;
    bool whole = bytes->size() == 14 && smfSkip(f, extra) == extra;
    if (ferror(f)) return false;
    if (!whole) return true; /* smf_parse reports the header cut short */
    bo_put_be32(bytes->data() + 4, 6);
    headerLength = 6;
  }
  if (bytes->size() < 8 + headerLength || headerLength < 6) return true;
  unsigned tracks = bo_get_be16(bytes->data() + 10);
  for (unsigned found = 0; found < tracks;) {
    size_t at = bytes->size();
    if (!smfReadUpTo(f, 8, bytes)) return false;
    if (bytes->size() < at + 8) return true;
    uint64_t length = bo_get_be32(bytes->data() + at + 4);
    if (memcmp(bytes->data() + at, "MTrk", 4) == 0) {
      if (!smfReadUpTo(f, length, bytes)) return false;
      if (bytes->size() < at + 8 + length) return true;
      found++;
      continue;
    }
    bytes->resize(at);
    bool whole = smfSkip(f, length) == length;
    if (ferror(f)) return false;
    /* A chunk cut short is a broken file, as smf_parse would say. */
    if (!whole) {
      *err = std::string(name) + ": Error reading file.\n";
      return false;
    }
  }
  return true;
}

bool smfReadInput(const char *name, std::vector<uint8_t> *bytes, std::string *err, int *sysErr) {
  FILE *f = fopen(name, "rb");
  if (!f) {
    *sysErr = errno;
    *err = std::string(name) + ": Unable to open for input.\n";
    return false;
  }
  errno = 0;
  bool ok = smfReadChunks(f, name, bytes, err);
  if (!ok && err->empty()) {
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
    /* The input is read by a plain open, so only the output's open can be
    ** refused as one of the run's inputs. */
    if (!of_SayRefused(a.output, sysErr)) {
      fputs(err.c_str(), stderr);
      if (sysErr != 0) fprintf(stderr, "smfflat error: %s\n", rf_ErrorText(sysErr));
    }
    smf_output_abandon();
  }
  return status;
}
