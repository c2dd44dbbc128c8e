/*
** KX COFF records shared by objlink and symtrim: one loaded object (coff),
** its input sections (secthdr), symbol-table slots (symbol, with auxiliary
** entries in the slots after their symbol), relocation and line records,
** and the archive symbol table (AR_TOC).
**
** Every number in the files is big-endian.  The loader checks every count,
** index and offset before trusting it; a malformed file is rejected with a
** message naming it and never leads to a read outside what was loaded.
*/
#ifndef OBJLINK_COFF_H
#define OBJLINK_COFF_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "objlink/list.h"

/* File header magics and flags. */
#define COFF_MAGIC_EXEC 0x0120
#define COFF_MAGIC_REL 0x0121
#define COFF_F_LONG 0x4000 /* 44-byte section headers, 10-byte line records */
#define COFF_F_EXEC 0x0002
#define COFF_F_WRITER 0x0004

#define FILHSZ 20
#define AOUTSZ 8
#define SCNHSZ_LONG 44
#define SCNHSZ_SHORT 40
#define RELSZ 14
#define LINESZ_LONG 10
#define LINESZ_SHORT 8
#define SYMESZ 18
#define AUXESZ 18

/* Section kind bits (low 16 bits of s_flags); the high 16 bits align. */
#define STYP_TEXT 0x20
#define STYP_DATA 0x40
#define STYP_NOLOAD 0x80

/* Storage classes. */
#define C_EXT 2
#define C_STAT 3
#define C_STRTAG 10
#define C_UNTAG 12
#define C_ENTAG 15
#define C_BLOCK 100
#define C_FCN 101
#define C_EOS 102
#define C_FILE 103

/* symbol flags */
#define SYM_SPECIAL 0x02  /* undefined, absolute or debugging: sectx holds 0, -1, -2 */
#define SYM_COMMON 0x04
#define SYM_REFERRED 0x08 /* used by a relocation */
#define SYM_LOCAL 0x10    /* compiler-local label: never linked or written */
#define SYM_SECT 0x20     /* defined in a section */
#define SYM_NUMBERED 0x40 /* has an output number (writer) */

/* Relocation type low byte. */
#define R_SECT 1
#define R_SYM 2

struct coff;
struct secthdr;
struct symbol;
struct ldsect;

struct lnrec {
  uint32_t symx = 0;        /* l_addr as read */
  symbol *sym = nullptr;    /* function (or file) opened by a line-0 record */
  int32_t lnno = 0;
  int16_t size = 0;         /* l_lines, carried through */
  uint32_t outofft = 0;     /* file offset where the writer put it, 0 if not */
};

struct reloc {
  uint32_t vaddr = 0;
  uint32_t symx = 0;        /* r_symndx as read */
  secthdr *sect = nullptr;  /* target of a section-relative record */
  symbol *sym = nullptr;    /* target of a symbol-relative record */
  int16_t type = 0;
  int32_t offset = 0;
};

/* One auxiliary entry.  The raw bytes are kept as read; the writer emits
** only the fields the entry's form carries.  Tag indexes become symbol
** references and end indexes distances from the entry's own index, so both
** survive renumbering. */
struct auxent {
  uint8_t raw[AUXESZ] = {};
  symbol *tagptr = nullptr;
  int32_t endx = 0;         /* x_endndx minus the entry's own table index */
  lnrec *lnnrec = nullptr;  /* first line record of a function */
};

struct symbol : list_item {
  symbol *chain = nullptr;  /* next in its hash bucket */
  symbol *def = nullptr;    /* the symbol this one resolves to */
  coff *owner = nullptr;
  uint32_t hash = 0;
  uint32_t namehash = 0;    /* nameHash of the name, set when entered */
  uint32_t index = 0;       /* table index when loaded; output number later */
  uint32_t flags = 0;
  uint32_t alignment = 0;   /* log2, commons only */
  int32_t xname = 0;
  uint32_t value = 0;
  int16_t sectx = 0;        /* section number as read */
  secthdr *sect = nullptr;  /* defining section once resolved */
  uint16_t type = 0;
  uint8_t sclass = 0;
  uint8_t naux = 0;
  bool isaux = false;       /* this slot is an auxiliary entry */
  auxent aux;               /* valid when isaux */
};

struct secthdr : list_item {
  char sname[9] = {};
  ldsect *lds = nullptr;    /* output section it joined */
  coff *owner = nullptr;
  int32_t offset = 0;       /* offset inside the output section */
  int32_t align = 0;        /* padding put in front of it */
  int32_t paddr = 0, rta = 0;
  int32_t size = 0;
  int32_t nrel = 0, nlnn = 0;
  std::vector<uint8_t> data; /* empty when the section has no data */
  bool hasdata = false;
  std::vector<reloc> rel;
  std::vector<lnrec> lnn;
  int32_t flags = 0;
  /* raw header fields, kept for the position checks */
  uint32_t scnptr = 0, relptr = 0, lnnoptr = 0;
};

struct coff {
  std::string filename;
  std::string libname;      /* the archive it was taken from, as named in
                            ** messages ("libfoo.a" for -lfoo); empty for
                            ** an object read from a file of its own */
  int16_t magic = 0;
  int32_t nsect = 0;
  int32_t nsyms = 0;
  int32_t strtabsize = 0;
  std::vector<secthdr> sect;
  std::vector<symbol> symptr;
  std::vector<char> strtab; /* whole table, size word included */
  uint32_t entry = 0;
  int32_t mpe = 0;
  uint16_t mpe_specified = 0;
  uint16_t flags = 0;
};

/* Results of load. */
enum { LOAD_OK = 0, LOAD_NOTOBJ = 1, LOAD_BAD = 2 };

/* Parses an object held in memory.  LOAD_NOTOBJ when the magic is not an
** object's; LOAD_BAD after a message naming the file when it is malformed
** (or a symbol names a bad section). */
int coffParse(const char *filename, const char *libname, const uint8_t *buf, size_t len,
              coff **out);

/* Reads an object from fp at fpos; `size` bounds it (an archive member's
** size) or is -1 for the rest of the file.  LOAD_NOTOBJ leaves the stream
** at fpos. */
int load(const char *filename, const char *libname, FILE *fp, long fpos, long size, coff **out);

/* Wraps a raw binary file as one data section; null (after a message) when
** it cannot be read or is too large. */
coff *binLoad(const char *filename, FILE *fp, uint32_t alignment);

void coffFree(coff *obj);

/* "(%s" [":%s" with libname] ")\n" to stderr. */
void printCoffFilename(const coff *obj);
/* The same text without the line end, for messages that go on. */
std::string coffDisplayName(const char *filename, const char *libname);

/* True for names L or LC followed by nothing but decimal digits. */
bool isLocalLabel(const char *name);

/* The auxiliary form of a symbol's entries. */
enum { AUX_FILE, AUX_FUNCTION, AUX_SECTION, AUX_GENERIC, AUX_TAG, AUX_BLOCK, AUX_EOS };
int auxForm(uint8_t sclass, uint16_t type);
bool isFunctionType(uint16_t type);

/* Archive symbol table. */
struct symdef {
  const char *name;
  uint32_t file_offset;
};

struct AR_TOC {
  std::vector<char> strtab;     /* the names area */
  std::vector<symdef> symdefs;  /* in table order */
  std::vector<char> extnames;   /* empty when there is no "//" member */
  bool hasExtnames = false;
};

/* Reads the archive symbol table from the start of fp; null when fp is not
** an archive or its symbol-table member is bad. */
AR_TOC *arTocLoad(FILE *fp);
void arTocFree(AR_TOC *toc);

/* True when fp is an "!<arch>" archive with members, the first of which
** is not the symbol index "/": written by an archiver that made no index
** for its members.  An archive of no members at all is not one. */
bool arLacksIndex(FILE *fp);

/* Name of a member from its 16-byte header field: the extended form "/n"
** looks up the names member; false when that offset is outside it. */
bool arMemberName(const AR_TOC *toc, const char field[16], std::string *name);

#endif
