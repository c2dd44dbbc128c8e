/*
** symtrim's main: options, then load, choose, rewrite and write.  Every
** failure returns status 1 with a message; the output is written only
** when everything before it succeeded.
*/
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "outfile/ofident.h"
#include "outfile/outfile.h"
#include "platform/regularfile.h"
#include "symtrim/strip.h"

namespace {

const char kNotice[] = "Part of the TAVO software development kit.\n";

const char kHelp[] =
    "By default, only undefined symbols remain in the output\n"
    "-o filename             output file name (default 'strip.out)'\n"
    "-E                      keeps all external symbols\n"
    "-k symbol               keeps the symbol even if it is not referred\n"
    "-r symbol               removes a symbol which would be kept otherwise\n"
    "-D                      converts symbol references to section references;\n"
    "                           and removes all symbols (use to make a\n"
    "                           downloadable driver)\n"
    "-F                      removes everything\n"
    "-v                      print version info";

struct Run {
  stripOptions o;
  bool bannerShown = false;
  bool bannerAsked = false; /* -v: shown once the output is known */
  const char *input = nullptr;

  ~Run() {
    listFreeStrings(&o.retain);
    listFreeStrings(&o.remove);
  }

  /* The banner appears at most once per run, whichever stream asks. */
  void banner(FILE *out) {
    if (bannerShown) return;
    bannerShown = true;
    fprintf(out, "symtrim - KX symbol stripping utility\n");
    fprintf(out, "Version %s of %s %s\n", SYMTRIM_VERSION, __DATE__, __TIME__);
    fprintf(out, "%s", kNotice);
  }

  int help() {
    if (bannerAsked) banner(stdout);
    fflush(stdout);
    banner(stderr);
    fprintf(stderr, "%s\n", kHelp);
    return 1;
  }

  /* Returns -1 to go on, else the exit status. */
  int options(int argc, char **argv) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
      const char *a = argv[i];
      bool takesArg = !strcmp(a, "-o") || !strcmp(a, "-k") || !strcmp(a, "-r") || !strcmp(a, "-m");
      if (takesArg && i + 1 >= argc) return help();
      if (!strcmp(a, "-o")) o.output = argv[++i];
      else if (!strcmp(a, "-k")) listAddString(&o.retain, argv[++i]);
      else if (!strcmp(a, "-r")) listAddString(&o.remove, argv[++i]);
      else if (!strcmp(a, "-m")) ++i;
      else if (!strcmp(a, "-E")) o.retainExtern = 1;
      else if (!strcmp(a, "-D")) {
        o.retainLnrec = 0;
        o.retainExtern = 0;
        o.retainReloc = 1;
        o.convertReloc = 1;
      } else if (!strcmp(a, "-F")) {
        o.retainLnrec = 0;
        o.retainExtern = 0;
        o.retainReloc = 0;
      } else if (!strcmp(a, "-l")) o.retainLnrec = 1;
      else if (!strcmp(a, "-v")) bannerAsked = true;
      else return help();
    }
    if (i >= argc) return help();
    input = argv[i];
    if (i + 1 < argc) fprintf(stderr, "everything after %s ignored\n", input);
    return -1;
  }

  /* Through the kit's output files: a failed write removes only the
  ** run's own temporary file, never a device or what a link names. */
  int write(const std::vector<uint8_t> &bytes) {
    of_File f;
    int err;
    if (!of_Open(&f, o.output.c_str(), &err)) {
      if (!of_SayRefused(o.output.c_str(), err)) fprintf(stderr, "%s: %s\n", o.output.c_str(), rf_ErrorText(err));
      return 1;
    }
    fwrite(bytes.data(), 1, bytes.size(), f.fp);
    if (!of_Commit(&f, &err)) {
      fprintf(stderr, "%s: %s\n", o.output.c_str(), rf_ErrorText(err));
      return 1;
    }
    return 0;
  }

  int run(int argc, char **argv) {
    int rc = options(argc, argv);
    if (rc >= 0) return rc;
    of_MessagesAside aside(of_IsStandardOutput(o.output.c_str()));
    if (bannerAsked) banner(stdout);
    FILE *fp = rf_fopen(input);
    if (!fp) {
      fprintf(stderr, "can't open %s\n", input);
      return 1;
    }
    /* The output replaces whatever has its name: never the input (the
    ** opener has entered it as one), told before the work. */
    if (of_IsInput(o.output.c_str())) {
      fclose(fp);
      of_SayRefused(o.output.c_str(), OF_EINPUT);
      return 1;
    }
    coff *raw = nullptr;
    rc = load(input, nullptr, fp, 0, -1, &raw);
    fclose(fp);
    if (rc == LOAD_NOTOBJ) {
      fprintf(stderr, "%s - not an object file\n", input);
      return 1;
    }
    if (rc != LOAD_OK) return 1;
    std::unique_ptr<coff> obj(raw);
    if (!checkInput(obj.get(), input)) return 1;
    if (o.retainReloc) markReferredSymbols(obj.get());
    else clearReloc(obj.get());
    if (o.retainLnrec) markLineFunctions(obj.get());
    std::vector<symbol> old;
    if (symtabReplace(obj.get(), o, &old) < 0) {
      fprintf(stderr, "%s: string table larger than 2 GiB\n", input);
      return 1;
    }
    if (o.convertReloc) convertReloc(obj.get());
    if (!checkKeptDefinitions(obj.get(), input) || !checkKeptReferences(obj.get(), o)) return 1;
    std::vector<uint8_t> bytes;
    /* objEmit hands the object to the link, which frees it. */
    if (!objEmit(obj.release(), o, &bytes)) return 1;
    return write(bytes);
  }
};

}  // namespace

int stripMain(int argc, char **argv) {
  try {
    Run r;
    return r.run(argc, argv);
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "out of memory\n");
    return 1;
  }
}
