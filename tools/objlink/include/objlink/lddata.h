/*
** The link: output sections, the symbol name space and lists, placement,
** fixups and the object writer.  objlink drives every step; symtrim uses
** the merging, numbering and writing steps on one object.
*/
#ifndef OBJLINK_LDDATA_H
#define OBJLINK_LDDATA_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "objlink/coff.h"
#include "objlink/list.h"
#include "platform/hashbytes.h"

/* Buckets of the name space.  `hash` (the classic 12-bit bucket number
** stored in each symbol, and written to no file) folds most names into a
** few hundred buckets and lets an input choose names that share one, so
** the table is indexed by nameHash instead: every byte of the name under
** the link's own seed.  Lookups compare whole names, so no output
** depends on which names share a bucket. */
#define HASH_BITS 16
#define HASH_SIZE (1u << HASH_BITS)

/* Writer options. */
struct opt {
  int32_t final = 1;          /* 1: executable, 0: relocatable output */
  int32_t strip = 0;          /* bit 1: no relocation records; bit 2: no line records */
  int32_t createAnchors = 1;
  int32_t mpe = 3;
  uint32_t defbase = 0x80000000u;
  uint32_t defsize = 0xFFFFFFFFu;
  const char *entry = nullptr;
};

#define STRIP_RELOC 1
#define STRIP_LINES 2

struct ldsect : list_item {
  ldsect *chain = nullptr;    /* next in its bucket of the section index */
  uint32_t namehash = 0;      /* nameHash of the name, set when opened */
  struct list segList;        /* input secthdrs in order */
  symbol *anchor = nullptr;   /* "start" of its three anchors */
  uint32_t addr = 0;
  uint32_t rta = 0;
  int16_t index = 0;
  int32_t size = 0;
  int32_t nrel = 0, nlnn = 0;
  int32_t datofft = 0, relofft = 0, lnnofft = 0;
  int32_t flags = 0;
  int32_t spaceChecked = 0;   /* SPACE_LOAD, SPACE_RTA: ranges already checked */
};

/* Bits of ldsect.spaceChecked. */
#define SPACE_LOAD 1
#define SPACE_RTA 2

/* Largest size of a section, and of the output file: its fields are
** signed 32-bit numbers. */
#define LDD_MAX_SIZE 0x7FFFFFFFu

/* Most sections an object holds: a symbol names its section by a signed
** 16-bit number, counted from 1. */
#define LDD_MAX_SECTIONS 32767u

struct lddata {
  struct list ldsList;
  struct list symList;
  struct list symXdefList;
  struct list symXrefList;
  int32_t errcnt = 0;
  int32_t refused = 0;        /* option specs refused (malformed, a bad number), in errcnt too */
  uint32_t entry = 0;
  bool entryFromInput = false;
  int warning = 0;            /* -W */
  int buildMap = 0;           /* -M */
  std::vector<symbol *> hashTab = std::vector<symbol *>(HASH_SIZE);
  uint64_t hashSeed = hb_Seed(); /* of nameHash, drawn for each link */
  /* The output sections by name, beside ldsList (which keeps their
  ** order): buckets chained through ldsect.chain, a power of two of
  ** them, at least as many as sections, indexed by nameHash. */
  std::vector<ldsect *> sectTab = std::vector<ldsect *>(64);
  uint32_t sectCount = 0;     /* sections in sectTab */
  uint64_t sectProbes = 0;    /* sections looked at by ldsByName, all told */
  uint64_t sectLookups = 0;   /* calls of ldsByName, all told */
  /* Everything the link owns, freed by lddFree. */
  std::vector<coff *> objs;
  std::vector<secthdr *> extraSects;
  int32_t nsymsOut = 0;       /* table entries after numbering */
};

lddata *lddNew();
void lddFree(lddata *ldd);

/* Symbol name space (link.cpp). */
uint32_t hash(const char *name);
/* Seeded XXH3 of the name's bytes under the link's seed (low 32 bits):
** the index of the name space. */
uint32_t nameHash(const lddata *ldd, const char *name);
void symHashAdd(lddata *ldd, symbol *sym);
symbol *symHashLkup(lddata *ldd, symbol *sym);
symbol *symHashFind(lddata *ldd, const char *name);
symbol *symFinal(symbol *sym);
bool symIsUndef(symbol *sym);
void link(lddata *ldd, coff *obj, int prepend);
void linkSym(coff *obj, lddata *ldd);
/* Searches the archive `ar`; `arname` is its name in messages: "libfoo.a"
** for -lfoo, the name as given for an archive named as an input file.
** 0, or -1 when the stream is not an archive; an archive without a symbol
** index is reported (nothing of it can be searched) and gives 0. */
int liblink(lddata *ldd, FILE *ar, const char *arname);
void lddEntry(lddata *ldd, const char *name);

/* Output sections, commons, anchors, placement (lddsect.cpp). */
/* A new output section at the end of ldsList, entered in the index
** unless the name has one already (the first keeps the name). */
ldsect *ldsOpen(lddata *ldd, const char *name);
/* The first output section opened under `name`, or null; through the
** index, so its work does not grow with the number of sections. */
ldsect *ldsByName(lddata *ldd, const char *name);
void linkSectHdr(secthdr *sh, lddata *ldd, int prepend);
int32_t align(int32_t at, int32_t a);
void sectFixFlags(lddata *ldd);
void symCommNormalize(lddata *ldd);
coff *coffAnchor(lddata *ldd);
void sectOrg(const char *arg, lddata *ldd);
void sectRta(const char *arg, lddata *ldd, int plus);
/* How the numbers of an option's spec read: NUM_BAD when one is missing
** or followed by a character the option cannot take there, NUM_RANGE when
** one, or a sum, does not fit in 32 bits. */
enum NumRead { NUM_OK, NUM_BAD, NUM_RANGE };
/* -B base[+n...][:end[+n...]]; base and limit are set only when the whole
** spec reads. */
NumRead parseBase(const char *arg, uint32_t *base, uint32_t *limit);
/* Reports a spec of option -`opt` that did not read and counts an error
** and a refusal. */
void lddOptionError(lddata *ldd, const char *opt, const char *arg, NumRead r);
void lddSectLocate(lddata *ldd, uint32_t defbase, uint32_t deflimit);
uint32_t symValue(symbol *sym);
/* Number with the base prefix rules; false when none or beyond 32 bits. */
bool parseNumber(const char *s, const char **end, uint32_t *out);

/* Checks the finished placement, after lddSectLocate: every load and
** runtime range must end within the 32-bit address space.  Reports and
** counts an error for each section that does not. */
void lddCheckSpace(lddata *ldd);

/* Checks, once symbols are numbered, that everything the writer must
** express can be written: line records open written functions, and
** relocations of a relocatable output name written symbols or sections.
** Reports each fault of the input and counts it as an error. */
void lddCheckOutput(lddata *ldd, const opt *o);

/* Fixups (fixup.cpp). */
void lddFixup(lddata *ldd);
int memBase(int32_t value, int shift);
int memJxxBase(int32_t value);
/* Applies kind `rtype` to the `room` bytes at `where`; 0 or -1. */
int doFixup(int rtype, uint8_t *where, size_t room, int32_t value);
int fixupFieldSize(int rtype);

/* Numbering and the writer (emit.cpp). */
/* Numbers the output sections from 1; more than LDD_MAX_SECTIONS are
** reported and counted as an error, as no object can hold them. */
void lddSectEnum(lddata *ldd);
int32_t lddSetOffsets(lddata *ldd, const opt *o);
int32_t lddSymEnum(lddata *ldd);
uint32_t symIndex(symbol *sym);
/* Appends the object to `out`; false after a message on an internal
** inconsistency, in which case `out` must not be written. */
bool lddEmit(lddata *ldd, const opt *o, int32_t symofft, int32_t strtabsize,
             std::vector<uint8_t> *out);

/* The output as the writer builds it: bytes, with every long run of zeros
** kept as a count, so a large section without data costs no memory.
** Piece k is data[k] followed by zeros[k] zero bytes. */
struct ldimage {
  std::vector<std::vector<uint8_t>> data;
  std::vector<uint64_t> zeros;
  uint64_t size = 0;          /* total bytes */
  uint64_t held() const;      /* bytes held in memory */
};

/* lddEmit into an image; the same checks and messages. */
bool lddEmitImage(lddata *ldd, const opt *o, int32_t symofft, int32_t strtabsize, ldimage *out);

/* Output file: written to a temporary file beside it and renamed, so no
** partial file is ever left; false after a message. */
bool writeOutputFile(const char *path, const std::vector<uint8_t> &bytes);
/* The same for an image; runs of zeros become holes of the file. */
bool writeOutputImage(const char *path, const ldimage &img);

#endif
