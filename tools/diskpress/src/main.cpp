/*
** diskpress's main: the options are checked first and applied in order
** (each -d, -f and -p acts where it stands), then the image is written.
*/
#include <cctype>
#include <cstring>
#include <new>

#include "diskpress/diskpress.h"
#include "outfile/ofident.h"

namespace {

const char kUsage[] =
    "usage: diskpress [-b blockSize]   set cache block size in 2048 byte sectors\n"
    "               [-d directory]   include files from a directory\n"
    "               [-f fileList]    include files from a file list\n"
    "               [-o outputFile]  specify the output file\n"
    "               [-q]             operate in quiet mode\n"
    "               [-u]             don't compress the following files\n"
    "               [-z]             compress the following files\n";

int usage() {
  fflush(stdout);
  fputs(kUsage, stderr);
  return 1;
}

struct Action {
  char op;          /* lower-case option letter; 'd' for a bare directory */
  std::string arg;
};

bool takesArg(char c) { return c == 'b' || c == 'd' || c == 'f' || c == 'o' || c == 'p'; }
bool isFlag(char c) { return c == 'q' || c == 'u' || c == 'z'; }

/* Reads the options; -1 to go on, else the exit status. */
int parseArgs(int argc, char **argv, std::vector<Action> *acts) {
  bool anyInput = false;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (a[0] != '-') {
      acts->push_back({'d', a});
      anyInput = true;
      continue;
    }
    char c = (char)tolower((unsigned char)a[1]);
    if (takesArg(c)) {
      std::string arg;
      if (a[2]) arg = a + 2;
      else if (i + 1 < argc) arg = argv[++i];
      else return usage();
      acts->push_back({c, arg});
      anyInput |= c == 'd' || c == 'f';
    } else if (isFlag(c) && a[2] == 0) {
      acts->push_back({c, ""});
    } else {
      return usage();
    }
  }
  if (!anyInput) return usage();
  return -1;
}

/* N cache blocks of 2048 bytes; the block size must fit in 32 bits. */
bool parseBlocks(const std::string &s, uint32_t *bytes) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (uint64_t)(c - '0');
  }
  if (n * 2048 > 0xFFFFFFFFull) return false;
  *bytes = (uint32_t)(n * 2048);
  return true;
}

bool apply(dpState *st, const Action &a) {
  switch (a.op) {
    case 'b':
      if (!parseBlocks(a.arg, &st->blockSize)) {
        dpFatal("bad block size '%s'", a.arg.c_str());
        return false;
      }
      return true;
    case 'd': return dpAddDirectory(st, a.arg);
    case 'f': return dpAddList(st, a.arg);
    case 'p': dpSelectPartition(st, a.arg); return true;
    case 'q': st->quiet = true; return true;
    case 'u': st->compress = false; return true;
    case 'z': st->compress = true; return true;
    default: return true; /* 'o' was taken before */
  }
}

int run(int argc, char **argv) {
  std::vector<Action> acts;
  int rc = parseArgs(argc, argv, &acts);
  if (rc >= 0) return rc;
  dpState st;
  dpInit(&st);
  for (const Action &a : acts)
    if (a.op == 'o') st.output = a.arg;
  /* The image may lie inside a tree being scanned: it is never added. */
  dpNoteOutput(&st);
  of_MessagesAside aside(of_IsStandardOutput(st.output.c_str()));
  if (deflateInit(&st.zs, 9) != Z_OK) {
    dpFatal("zlib initialization failed\n");
    return 1;
  }
  bool ok = true;
  for (const Action &a : acts)
    if (ok) ok = apply(&st, a);
  if (ok) ok = dpWriteImage(&st);
  int zrc = deflateEnd(&st.zs);
  if (ok && zrc != Z_OK) {
    dpFatal("zlib shut down failed\n");
    ok = false;
  }
  return ok ? 0 : 1;
}

}  // namespace

int dpMain(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    dpFatal("insufficient memory");
    return 1;
  }
}
