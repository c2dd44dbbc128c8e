/*
** Relocation kinds.  The target keeps address bits scattered over the
** bytes of 32-, 48- and 64-bit instructions; each action ORs its bits into
** fields the object left zero (dc32 alone overwrites).  Data and jump
** addresses must fall in fixed windows, compared as signed 32-bit numbers
** so nothing at or above 0x80000000 is ever inside one.  A field that does
** not fit in its section's data is refused before any byte is touched.
*/
#include "objlink/lddata.h"
#include "platform/byteorder.h"
#include "platform/wrap32.h"

namespace {

typedef int (*FixupAction)(uint8_t *b, int32_t v);

struct RELOCATION {
  const char *name;
  FixupAction action;
  int size; /* bytes of the field */
};

uint8_t u8(int32_t v) { return (uint8_t)(v & 0xFF); }

int fixDc32(uint8_t *b, int32_t v) {
  bo_put_be32(b, (uint32_t)v);
  return 0;
}

int fixJxx(uint8_t *b, int32_t v) {
  int w = memJxxBase(v);
  if (w < 0) return -1;
  b[1] |= u8((v >> 1) & 0x1F);
  b[2] |= u8(w);
  b[3] |= u8((v >> 6) & 0xFF);
  return 0;
}

/* The high bits common to the 48- and 64-bit forms. */
void high3(uint8_t *b, int32_t v) {
  b[0] |= u8((v >> 29) & 7);
  b[1] |= u8((v >> 21) & 0xFF);
}

int fixAlu64a(uint8_t *b, int32_t v) {
  high3(b, v);
  b[2] |= u8((v >> 13) & 0xFF);
  b[3] |= u8((v >> 5) & 0xFF);
  b[4] |= u8((v >> 3) & 3);
  b[5] |= u8(w32_shl(v, 5) & 0xE0);
  return 0;
}

int fixLoad(uint8_t *b, int32_t v, int s) {
  int w = memBase(v, s);
  if (w < 0) return -1;
  int32_t u = v >> s;
  b[0] |= u8((u >> 3) & 3);
  b[1] |= u8(w32_shl(u, 5) & 0xE0);
  b[3] |= u8((u >> 5) & 0x3F);
  b[3] |= u8(w32_shl(w, 6) & 0xC0);
  return 0;
}

int fixLdb(uint8_t *b, int32_t v) { return fixLoad(b, v, 0); }
int fixLdw(uint8_t *b, int32_t v) { return fixLoad(b, v, 1); }
int fixLds(uint8_t *b, int32_t v) { return fixLoad(b, v, 2); }
int fixLdsv(uint8_t *b, int32_t v) { return fixLoad(b, v, 3); }
int fixLdv(uint8_t *b, int32_t v) { return fixLoad(b, v, 4); }

int fixMv48(uint8_t *b, int32_t v) {
  high3(b, v);
  b[2] |= u8((v >> 13) & 0xFF);
  b[3] |= u8((v >> 5) & 0xFF);
  b[5] |= u8(v & 0x1F);
  return 0;
}

int fixSt64(uint8_t *b, int32_t v) {
  high3(b, v);
  b[2] |= u8((v >> 13) & 0xFF);
  b[3] |= u8(w32_shl(v >> 10, 5) & 0xE0);
  b[5] |= u8(v & 0x1F);
  b[7] |= u8((v >> 5) & 0x1F);
  return 0;
}

int fixMvr48(uint8_t *, int32_t) {
  fprintf(stderr, "Unknown relocation mvr48\n");
  return -1;
}

int fixJmp64(uint8_t *b, int32_t v) {
  high3(b, v);
  b[2] |= u8(w32_shl(v >> 14, 1) & 0xFE);
  b[5] |= u8((v >> 1) & 0x1F);
  b[7] |= u8((v >> 6) & 0xFF);
  return 0;
}

int fixAlu64c(uint8_t *b, int32_t v) {
  high3(b, v);
  b[2] |= u8((v >> 13) & 0xFF);
  b[3] |= u8((v >> 5) & 0xFF);
  b[7] |= u8(v & 0x1F);
  return 0;
}

int fixBra48(uint8_t *b, int32_t v) {
  high3(b, v);
  b[2] |= u8((v >> 13) & 0xFF);
  b[3] |= u8(w32_shl(v >> 8, 3) & 0xF8);
  b[5] |= u8((v >> 1) & 0x7F);
  return 0;
}

const RELOCATION reltype[] = {
    {"dc32", fixDc32, 4},   {"jxx", fixJxx, 4},     {"alu64a", fixAlu64a, 6},
    {"ldb", fixLdb, 4},     {"ldw", fixLdw, 4},     {"lds", fixLds, 4},
    {"ldsv", fixLdsv, 4},   {"ldv", fixLdv, 4},     {"mv48", fixMv48, 6},
    {"st64", fixSt64, 8},   {"mvr48", fixMvr48, 0}, {"jmp64", fixJmp64, 8},
    {"alu64b", fixMv48, 6}, {"alu64c", fixAlu64c, 8}, {"bra48", fixBra48, 6},
};
const int nreltypes = 15;

}  // namespace

int memBase(int32_t value, int shift) {
  int w = -1;
  int32_t off = value;
  if (value >= 0x20000000 && value <= 0x200FFFFF) {
    w = 0;
    off = value - 0x20000000;
  } else if (value > 0x200FFFFF && value <= 0x201FFFFF) {
    w = 1;
    off = value - 0x20100000;
  } else if (value > 0x204FFFFF && value <= 0x205FFFFF) {
    w = 2;
    off = value - 0x20500000;
  }
  if (w < 0 || (off >> shift) >= 2048) {
    fprintf(stderr, "Data address 0x%lx out of range\n", (unsigned long)(uint32_t)off);
    return -1;
  }
  return w;
}

int memJxxBase(int32_t value) {
  if (value > 0x201FFFFF && value <= 0x202FFFFF) return 0;
  if (value > 0x202FFFFF && value <= 0x203FFFFF) return 1;
  fprintf(stderr, "Jump address 0x%lx out of range\n", (unsigned long)(uint32_t)value);
  return -1;
}

int fixupFieldSize(int rtype) { return rtype >= 0 && rtype < nreltypes ? reltype[rtype].size : 0; }

int doFixup(int rtype, uint8_t *where, size_t room, int32_t value) {
  /* The kind is the high byte of the type: 15 to 255 have no action. */
  if (rtype < 0 || rtype >= nreltypes) {
    fprintf(stderr, "Unknown relocation kind %d\n", rtype);
    return -1;
  }
  const RELOCATION &r = reltype[rtype];
  if (r.size > 0 && (size_t)r.size > room) {
    fprintf(stderr, "Relocation %s runs past the end of its section\n", r.name);
    return -1;
  }
  return r.action(where, value);
}

namespace {

/* The base of a record; *ok is false when an error was reported. */
int32_t fixupValue(const reloc &rel, lddata *ldd, secthdr *sh, size_t rx, bool *ok) {
  *ok = true;
  int low = rel.type & 0xFF;
  if (low == R_SECT) return w32_add(rel.sect->offset, (int32_t)rel.sect->lds->rta);
  if (low == R_SYM) {
    symbol *s = rel.sym;
    s->flags |= SYM_REFERRED;
    if (symIsUndef(s)) {
      fprintf(stderr, "Undefined symbol `%s' referred from %8.8s + %lx ", symFinal(s)->name, sh->sname,
              (unsigned long)(uint32_t)w32_add(sh->offset, (int32_t)rel.vaddr));
      printCoffFilename(sh->owner);
      ldd->errcnt++;
      *ok = false;
      return 0;
    }
    return (int32_t)symValue(s);
  }
  fprintf(stderr, "Unknown relocation in %s: %ld ", sh->sname, (long)rx);
  printCoffFilename(sh->owner);
  ldd->errcnt++;
  *ok = false;
  return 0;
}

void sectFixup(lddata *ldd, secthdr *sh) {
  for (size_t rx = 0; rx < sh->rel.size(); rx++) {
    const reloc &rel = sh->rel[rx];
    bool ok;
    int32_t base = fixupValue(rel, ldd, sh, rx, &ok);
    if (!ok) continue;
    int rtype = (uint16_t)rel.type >> 8;
    size_t room = rel.vaddr < sh->data.size() ? sh->data.size() - rel.vaddr : 0;
    uint8_t *where = room ? sh->data.data() + rel.vaddr : nullptr;
    uint8_t dummy[8] = {};
    /* mvr48 and unknown kinds touch nothing but must still fail. */
    if (!where && fixupFieldSize(rtype) == 0) where = dummy;
    if (doFixup(rtype, where, room, w32_add(base, rel.offset)) != 0) {
      fprintf(stderr, "\t%s + 0x%lx ", sh->sname, (unsigned long)rel.vaddr);
      printCoffFilename(sh->owner);
      ldd->errcnt++;
    }
  }
}

}  // namespace

void lddFixup(lddata *ldd) {
  for (list_item *it = ldd->ldsList.first; it; it = it->right)
    for (list_item *s = static_cast<ldsect *>(it)->segList.first; s; s = s->right)
      sectFixup(ldd, static_cast<secthdr *>(s));
}
