/*
** objlink's main: options, the two passes over the arguments and the
** order of the link steps.  Every failure returns a status to main; no
** step ends the program by itself, and the output is written only when
** the whole link succeeded.
*/
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "objlink/ld.h"
#include "objlink/lddata.h"
#include "outfile/ofident.h"
#include "outfile/outfile.h"

namespace {

const char kNotice[] = "Part of the TAVO software development kit.\n";

const char kHelp[] =
    "   -i               Create a relocatable output\n"
    "   -r               Same as `-i'\n"
    "   -e label         Define `label' as an entry point\n"
    "   -pN              Link for an mpe N\n"
    "   -lname           Link a library `libname.a'\n"
    "   -Ldirname        Add `dirname' to a search path\n"
    "   -T sect[,sect...]=addr[+offset][:limit]\n"
    "                    Locate listed sections sequentially\n"
    "                       from the address addr. Generate a warning if their\n"
    "                       combined size exceeds limit\n"
    "   -R sect[,sect...]=addr[+offset][:limit]\n"
    "                    Define a runtime address for the section\n"
    "   -B baseaddr[:limit]\n"
    "                    Define a default location address and limit\n"
    "   \t\t\tSections without an explicit location (-T)\n"
    "   \t\t\tare located sequentially starting from `baseaddr'\n"
    "   -b[N] filename   Link a binary file; the file is placed in its own section,\n"
    "                       the name of which is based on the first 7 characters\n"
    "                       of the filename\n"
    "                       An optional numeric parameter specifies an alignment\n"
    "                       for the section\n";

enum ArgKind { A_INPUT, A_FLAG, A_NEXT, A_ATTACHED, A_BAD };

/* What an argument is; options taking the next argument are A_NEXT. */
ArgKind argKind(const char *a) {
  if (a[0] != '-') return A_INPUT;
  char c = a[1];
  bool bare = c != 0 && a[2] == 0;
  switch (c) {
    case 'i': case 'r': case 'a': case 'W': case 'M': case 'v':
      return bare ? A_FLAG : A_BAD;
    case 'e': case 'T': case 'B': case 'o': case 's':
      return bare ? A_NEXT : A_BAD;
    case 'R':
      return bare || strcmp(a, "-R+") == 0 ? A_NEXT : A_BAD;
    case 'b':
      return A_NEXT;
    case 'p': case 'l': case 'L':
      return A_ATTACHED;
    default:
      return A_BAD;
  }
}

/* Checks every option before anything is read, so a bad line never
** leaves half a link behind; prints the help or a message.  Also gives
** the output the run writes (the last -o), known before the passes print
** anything. */
bool checkArgs(int argc, char **argv, const char **output) {
  for (int i = 1; i < argc; i++) {
    ArgKind k = argKind(argv[i]);
    if (k == A_BAD || (k == A_NEXT && i + 1 >= argc)) {
      ldHelp();
      return false;
    }
    uint32_t v;
    const char *end;
    /* Only options carry numbers: "sprite.o" and "object.o" are files. */
    if (k != A_INPUT && (argv[i][1] == 'p' || (argv[i][1] == 'b' && argv[i][2])) &&
        (!parseNumber(argv[i] + 2, &end, &v) || *end != 0 || (argv[i][1] == 'b' && v > 0xFFFF))) {
      fprintf(stderr, "bad number in option %s\n", argv[i]);
      return false;
    }
    /* -s takes a number too; any number but 1 or 2 strips nothing, but
    ** "-s 1x" is a typo, not a number. */
    if (k == A_NEXT && !strcmp(argv[i], "-s") && (!parseNumber(argv[i + 1], &end, &v) || *end != 0)) {
      fprintf(stderr, "bad number in option -s %s\n", argv[i + 1]);
      return false;
    }
    if (k == A_NEXT && !strcmp(argv[i], "-o")) *output = argv[i + 1];
    if (k == A_NEXT) i++;
  }
  return true;
}

struct Driver {
  opt o;
  lddata *ldd = nullptr;
  struct list path;
  std::string output = "ld.out";

  ~Driver() {
    lddFree(ldd);
    listFreeStrings(&path);
  }

  /* Every file read (objects, libraries, -b binaries) is one of the
  ** run's inputs (the kit's opener enters it): the output may be none of
  ** them under any name (another spelling, a link, a hard link). */
  FILE *openInput(const char *name, bool library) { return library ? libopen(&path, name) : ldopen(&path, name); }

  /* Returns false when the run must end with status 1 at once. */
  bool input(const char *name) {
    FILE *fp = openInput(name, false);
    if (!fp) return false;
    coff *obj = nullptr;
    int rc = load(name, nullptr, fp, 0, -1, &obj);
    bool ok = true;
    if (rc == LOAD_OK) link(ldd, obj, 0);
    else if (rc == LOAD_BAD) ok = false;
    else if (liblink(ldd, fp, name) < 0) fprintf(stderr, "%s - unknown file format\n", name);
    fclose(fp);
    return ok;
  }

  bool binary(const char *alignArg, const char *name) {
    uint32_t a = 0;
    if (*alignArg) parseNumber(alignArg, nullptr, &a);
    FILE *fp = openInput(name, false);
    if (!fp) return false;
    coff *obj = binLoad(name, fp, a);
    fclose(fp);
    if (!obj) return false;
    link(ldd, obj, 0);
    return true;
  }

  /* A library found through -lname is named libname.a in messages, as
  ** the lookup names it; an archive named as an input file keeps the
  ** name it was given. */
  void library(const char *name) {
    FILE *fp = openInput(name, true);
    if (!fp) return;
    liblink(ldd, fp, (std::string("lib") + name + ".a").c_str());
    fclose(fp);
  }

  bool firstPass(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
      const char *a = argv[i];
      if (a[0] != '-') {
        if (!input(a)) return false;
        continue;
      }
      switch (a[1]) {
        case 'i': case 'r': o.final = 0; break;
        case 'e': o.entry = argv[++i]; break;
        case 'p': {
          uint32_t v = 0;
          parseNumber(a + 2, nullptr, &v);
          o.mpe = (int32_t)v;
          break;
        }
        case 'l': library(a + 2); break;
        case 'L': libPathAddUser(&path, a + 2); break;
        case 'T': case 'R': case 'B': i++; break;
        case 'b':
          if (!binary(a + 2, argv[i + 1])) return false;
          i++;
          break;
        case 'o': output = argv[++i]; break;
        case 's': {
          uint32_t n = 0;
          parseNumber(argv[++i], nullptr, &n);
          o.strip = (n == 1 || n == 2) ? STRIP_LINES : 0;
          break;
        }
        case 'a': o.createAnchors = 0; break;
        case 'W': ldd->warning = 1; break;
        case 'M': ldd->buildMap = 1; break;
        case 'v': ldBanner(stdout); break;
      }
    }
    return true;
  }

  void secondPass(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
      const char *a = argv[i];
      if (a[0] != '-') continue;
      char c = a[1];
      if (c == 'e' || c == 'o' || c == 's' || c == 'b') {
        i++;
        continue;
      }
      if (c != 'T' && c != 'R' && c != 'B') continue;
      const char *spec = argv[++i];
      if (!o.final) {
        fprintf(stderr, "option -%c ignored\n", c);
        continue;
      }
      if (c == 'T') sectOrg(spec, ldd);
      else if (c == 'R') sectRta(spec, ldd, a[2] == '+');
      else if (NumRead r = parseBase(spec, &o.defbase, &o.defsize); r != NUM_OK) lddOptionError(ldd, "B", spec, r);
    }
  }

  void listUndefined() {
    bool any = false;
    for (list_item *it = ldd->symList.first; it; it = it->right) {
      if (it->flags & ITEM_HIDDEN) continue;
      symbol *s = static_cast<symbol *>(it);
      if (!symIsUndef(s)) continue;
      if (!any) fprintf(stderr, "Warning: undefined symbols:\n");
      any = true;
      fprintf(stderr, "\t%s\n", s->name);
    }
  }

  /* The output named as an input is told among the other faults (of_Open
  ** would refuse it too); then any fault ends the run, status 1. */
  int finish() {
    if (of_IsInput(output.c_str())) {
      of_SayRefused(output.c_str(), OF_EINPUT);
      ldd->errcnt++;
    }
    if (ldd->errcnt == 0) return 0;
    fprintf(stderr, "errors found\n");
    return 1;
  }

  int run(int argc, char **argv) {
    ldd = lddNew();
    libPathInit(&path);
    listAddString(&path, ".");
    if (!firstPass(argc, argv)) return 1;
    if (o.final) symCommNormalize(ldd);
    sectFixFlags(ldd);
    if (o.final && o.createAnchors) link(ldd, coffAnchor(ldd), 1);
    secondPass(argc, argv);
    /* A refused spec is a typo (a malformed spec, a mistyped number):
    ** placing and fixing up the link without it would only report faults
    ** at addresses nobody gave.  The run ends once every spec has been
    ** read, so each refusal is told. */
    if (ldd->refused != 0) return finish();
    if (o.final) lddSectLocate(ldd, o.defbase, o.defsize);
    lddSectEnum(ldd);
    int32_t symofft = lddSetOffsets(ldd, &o);
    listJoin(&ldd->symList, &ldd->symXdefList);
    listJoin(&ldd->symList, &ldd->symXrefList);
    int32_t strsize = lddSymEnum(ldd);
    if (symofft < 0 || strsize < 0) {
      fprintf(stderr, "output would be larger than 2 GiB\n");
      ldd->errcnt++;
    }
    lddCheckOutput(ldd, &o);
    if (o.final) {
      lddFixup(ldd);
      if (o.entry) lddEntry(ldd, o.entry);
      else if (!ldd->entryFromInput) {
        fprintf(stderr, "no entry point given\n");
        ldd->errcnt++;
      }
      if (ldd->warning) listUndefined();
    }
    if (finish() != 0) return 1;
    ldimage image;
    if (!lddEmitImage(ldd, &o, symofft, strsize, &image)) return 1;
    return writeOutputImage(output.c_str(), image) ? 0 : 1;
  }
};

}  // namespace

void ldBanner(FILE *out) {
  fprintf(out, "objlink - KX linker version %s (GDB support)\n", OBJLINK_VERSION);
  fputs(kNotice, out);
}

void ldHelp(void) {
  ldBanner(stderr);
  fprintf(stderr, "objlink options:\n%s", kHelp);
}

int ldMain(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "-v") == 0) {
    ldBanner(stdout);
    return 0;
  }
  const char *output = "ld.out";
  if (!checkArgs(argc, argv, &output)) return 1;
  /* The banner of -v is a message like any other. */
  of_MessagesAside aside(of_IsStandardOutput(output));
  /* A hostile input can ask for sections of gigabytes; running out of
  ** memory ends the run like any other error, with nothing written. */
  try {
    Driver d;
    return d.run(argc, argv);
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "out of memory\nerrors found\n");
    return 1;
  }
}
