/*
** The object loader.  The object is read into memory first and parsed
** from there: every piece must start exactly where the previous one ended
** (headers, raw data, relocations, line numbers, symbols, strings), and
** every count, index and offset is checked against what is really there
** before it is used.  Nothing in a malformed file can make the loader read
** outside the buffer or hand the linker a dangling reference.
*/
#include <cstring>
#include <memory>

#include "objlink/coff.h"
#include "platform/byteorder.h"
#include "platform/wrap32.h"

namespace {

// The whole object sits in buf; pos only moves forward, and each reader checks with have before
// advancing it. who is the display name that every error message carries.
struct Reader {
  const uint8_t *buf;
  size_t len;
  size_t pos;
  std::string who;
};

// Returns LOAD_BAD so callers can return its result directly.
int bad(const Reader &r, const char *why) {
  fprintf(stderr, "%s: malformed object: %s\n", r.who.c_str(), why);
  return LOAD_BAD;
}

/* True when n bytes (a 64-bit product of counts is fine) remain. */
bool have(const Reader &r, uint64_t n) { return n <= (uint64_t)(r.len - r.pos); }

// A name field is 8 raw bytes that need not end in NUL; the ninth byte makes sname a C string.
void setName(char dst[9], const uint8_t *src) {
  memcpy(dst, src, 8);
  dst[8] = 0;
}

// COFF_F_LONG picks the header layout: the long form holds 32-bit record counts at 32 and 36 with
// flags at 40, the short form 16-bit counts at 32 and 34 with flags at 36. The whole table is
// checked at once, its size computed in 64 bits.
int readSections(Reader &r, coff *obj) {
  bool longForm = (obj->flags & COFF_F_LONG) != 0;
  size_t hsz = longForm ? SCNHSZ_LONG : SCNHSZ_SHORT;
  if (!have(r, (uint64_t)hsz * (uint32_t)obj->nsect)) return bad(r, "end of file inside the section headers");
  obj->sect.resize(obj->nsect);
  for (int i = 0; i < obj->nsect; i++) {
    const uint8_t *p = r.buf + r.pos;
    secthdr &sh = obj->sect[i];
    setName(sh.sname, p);
    sh.name = sh.sname;
    sh.owner = obj;
    sh.paddr = bo_get_be32s(p + 8);
    sh.rta = bo_get_be32s(p + 12);
    uint32_t size = bo_get_be32(p + 16);
    sh.scnptr = bo_get_be32(p + 20);
    sh.relptr = bo_get_be32(p + 24);
    sh.lnnoptr = bo_get_be32(p + 28);
    if (longForm) {
      uint32_t nrel = bo_get_be32(p + 32), nlnn = bo_get_be32(p + 36);
      // The counts are stored as int32_t, so anything above 0x7FFFFFFF is refused instead of
      // turning negative.
      if (nrel > 0x7FFFFFFF || nlnn > 0x7FFFFFFF) return bad(r, "absurd record count in a section header");
      sh.nrel = (int32_t)nrel;
      sh.nlnn = (int32_t)nlnn;
      sh.flags = bo_get_be32s(p + 40);
    } else {
      sh.nrel = bo_get_be16(p + 32);
      sh.nlnn = bo_get_be16(p + 34);
      sh.flags = bo_get_be32s(p + 36);
    }
    /* Output sizes and offsets are 32-bit signed; a size this large could
    ** never be placed and only serves to overflow them. */
    if (size > 0x7FFFFFFF) return bad(r, "absurd section size");
    sh.size = (int32_t)size;
    r.pos += hsz;
  }
  return LOAD_OK;
}

// Data blocks must follow one another in header order, each at exactly its scnptr; NOLOAD or empty
// sections take no bytes. Only afterwards is every section that is neither text nor data marked
// NOLOAD, which readRelocs then uses to refuse relocations into it.
int readData(Reader &r, coff *obj) {
  for (secthdr &sh : obj->sect) {
    if ((sh.flags & STYP_NOLOAD) || sh.size == 0) continue;
    if (sh.scnptr != r.pos) return bad(r, "section data is not where the header says");
    if (!have(r, (uint32_t)sh.size)) return bad(r, "end of file inside section data");
    sh.data.assign(r.buf + r.pos, r.buf + r.pos + sh.size);
    sh.hasdata = true;
    r.pos += sh.size;
  }
  for (secthdr &sh : obj->sect)
    if (!(sh.flags & (STYP_TEXT | STYP_DATA))) sh.flags |= STYP_NOLOAD;
  return LOAD_OK;
}

// Each record holds vaddr, symx, type and offset at bytes 0, 4, 8 and 10; symx stays a raw index
// until connectRelocs, once the symbol table is known.
int readRelocs(Reader &r, coff *obj) {
  for (secthdr &sh : obj->sect) {
    if (sh.nrel == 0) continue;
    if (sh.flags & STYP_NOLOAD) return bad(r, "relocation records in a section that is not loaded");
    if (sh.relptr != r.pos) return bad(r, "relocation records are not where the header says");
    if (!have(r, (uint64_t)RELSZ * (uint32_t)sh.nrel)) return bad(r, "end of file inside relocation records");
    sh.rel.resize(sh.nrel);
    for (reloc &rl : sh.rel) {
      const uint8_t *p = r.buf + r.pos;
      rl.vaddr = bo_get_be32(p);
      rl.symx = bo_get_be32(p + 4);
      rl.type = bo_get_be16s(p + 8);
      rl.offset = bo_get_be32s(p + 10);
      r.pos += RELSZ;
    }
  }
  return LOAD_OK;
}

// Long records have a 32-bit line number and size at 8, short ones a 16-bit line number and size
// at 6. Records in a NOLOAD section are warned about but still kept.
int readLines(Reader &r, coff *obj) {
  bool longForm = (obj->flags & COFF_F_LONG) != 0;
  size_t lsz = longForm ? LINESZ_LONG : LINESZ_SHORT;
  for (secthdr &sh : obj->sect) {
    if (sh.nlnn == 0) continue;
    if (sh.lnnoptr != r.pos) return bad(r, "line-number records are not where the header says");
    if (!have(r, (uint64_t)lsz * (uint32_t)sh.nlnn)) return bad(r, "end of file inside line-number records");
    if (sh.flags & STYP_NOLOAD) fprintf(stderr, "line numbers in a BSS-type section %8.8s\n", sh.sname);
    sh.lnn.resize(sh.nlnn);
    for (lnrec &ln : sh.lnn) {
      const uint8_t *p = r.buf + r.pos;
      ln.symx = bo_get_be32(p);
      if (longForm) {
        ln.lnno = bo_get_be32s(p + 4);
        ln.size = bo_get_be16s(p + 8);
      } else {
        ln.lnno = bo_get_be16(p + 4);
        ln.size = bo_get_be16s(p + 6);
      }
      r.pos += lsz;
    }
  }
  return LOAD_OK;
}

/* Reads one auxiliary slot; the tag index is checked later, once every
** slot is known. */
void readAux(symbol &owner, symbol &slot, const uint8_t *p, uint32_t auxIndex) {
  // The slot takes the owning symbol's object and its own table position; for function, tag and
  // block forms, the field at 12 is stored as w32_sub of that field and the slot's index.
  slot.isaux = true;
  slot.owner = owner.owner;
  slot.index = auxIndex;
  memcpy(slot.aux.raw, p, AUXESZ);
  int form = auxForm(owner.sclass, owner.type);
  if (form == AUX_FUNCTION || form == AUX_TAG || form == AUX_BLOCK)
    slot.aux.endx = w32_sub(bo_get_be32s(p + 12), (int32_t)auxIndex);
}

// Each entry is classified by sectx: a section number (checked against nsect, and in an executable
// made relative to the section's rta), zero with a value (a common), zero without one (an
// undefined reference, type cleared), or negative (special). Auxiliary slots are read in place
// after their owner, then the string table follows.
int readSymbols(Reader &r, coff *obj) {
  if (obj->nsyms == 0) return LOAD_OK;
  if (!have(r, (uint64_t)SYMESZ * (uint32_t)obj->nsyms)) return bad(r, "end of file inside the symbol table");
  obj->symptr.resize(obj->nsyms);
  int32_t i = 0;
  while (i < obj->nsyms) {
    const uint8_t *p = r.buf + r.pos;
    symbol &s = obj->symptr[i];
    s.owner = obj;
    s.index = (uint32_t)i;
    s.xname = bo_get_be32s(p + 4);
    s.value = bo_get_be32(p + 8);
    s.sectx = bo_get_be16s(p + 12);
    s.type = bo_get_be16(p + 14);
    s.sclass = p[16];
    s.naux = p[17];
    r.pos += SYMESZ;
    if (s.sectx >= 1) {
      if (s.sectx > obj->nsect) {
        printCoffFilename(obj);
        fprintf(stderr, ": symbol %d refers to a bad section %d\n", i, s.sectx);
        return LOAD_BAD;
      }
      s.sect = &obj->sect[s.sectx - 1];
      s.flags |= SYM_SECT;
      if (obj->magic == COFF_MAGIC_EXEC) s.value = (uint32_t)w32_sub((int32_t)s.value, s.sect->rta);
    } else if (s.sectx == 0 && s.value != 0) {
      s.flags |= SYM_COMMON;
      // The top 4 bits of a common's value hold its alignment and the low 28 its size: 0x30000010
      // gives alignment 3, size 0x10.
      s.alignment = s.value >> 28;
      s.value &= 0x0FFFFFFF;
    } else if (s.sectx == 0) {
      s.flags |= SYM_SPECIAL;
      s.type = 0;
    } else {
      s.flags |= SYM_SPECIAL;
    }
    // Computed in 64 bits: with nsyms 10, i 8 and naux 2, 11 exceeds 10 and is refused.
    if ((int64_t)i + 1 + s.naux > obj->nsyms) return bad(r, "auxiliary entries run past the symbol count");
    for (int k = 1; k <= s.naux; k++) {
      readAux(s, obj->symptr[i + k], r.buf + r.pos, (uint32_t)(i + k));
      r.pos += AUXESZ;
    }
    i += 1 + s.naux;
  }
  if (!have(r, 4)) return bad(r, "end of file before the string table");
  uint32_t strsize = bo_get_be32(r.buf + r.pos);
  // The size counts its own 4 bytes, so 4 means no strings; the final NUL guarantees that any name
  // taken at an offset inside the table ends inside it.
  if (strsize < 4 || !have(r, strsize)) return bad(r, "bad string-table size");
  if (strsize > 4 && r.buf[r.pos + strsize - 1] != 0) return bad(r, "string table does not end with a NUL");
  obj->strtabsize = (int32_t)strsize;
  obj->strtab.assign(r.buf + r.pos, r.buf + r.pos + strsize);
  r.pos += strsize;
  return LOAD_OK;
}

/* A reference into the symbol table must name a symbol, not an auxiliary
** slot, and lie inside the table. */
bool goodSymIndex(const coff *obj, uint32_t x) {
  // An index past the table, or one landing on an auxiliary slot, is refused, so resolved pointers
  // always reach a real symbol.
  return x < (uint32_t)obj->nsyms && !obj->symptr[x].isaux;
}

// Runs after every slot is read, so a tag may point forward. Only function, generic and EOS forms
// carry a tag, in the first 4 bytes of each slot; 0 means none.
int connectAux(Reader &r, coff *obj) {
  for (int32_t i = 0; i < obj->nsyms; i++) {
    symbol &s = obj->symptr[i];
    if (s.isaux) continue;
    int form = auxForm(s.sclass, s.type);
    if (form != AUX_FUNCTION && form != AUX_GENERIC && form != AUX_EOS) continue;
    for (int k = 1; k <= s.naux; k++) {
      auxent &a = obj->symptr[i + k].aux;
      uint32_t tag = bo_get_be32(a.raw);
      if (tag == 0) continue;
      if (!goodSymIndex(obj, tag)) return bad(r, "auxiliary tag index is not a symbol");
      a.tagptr = &obj->symptr[tag];
    }
  }
  return LOAD_OK;
}

// The low byte of the type selects the check: R_SECT takes symx as a 1-based section number, R_SYM
// as a symbol index; other types pass unchecked.
int connectRelocs(Reader &r, coff *obj) {
  for (secthdr &sh : obj->sect) {
    for (size_t k = 0; k < sh.rel.size(); k++) {
      reloc &rl = sh.rel[k];
      bool ok = true;
      if ((rl.type & 0xFF) == R_SECT) {
        ok = rl.symx >= 1 && rl.symx <= (uint32_t)obj->nsect;
        if (ok) rl.sect = &obj->sect[rl.symx - 1];
      } else if ((rl.type & 0xFF) == R_SYM) {
        ok = goodSymIndex(obj, rl.symx);
        if (ok) rl.sym = &obj->symptr[rl.symx];
      }
      if (!ok) {
        fprintf(stderr, "%s(%s): bad relocation record %d\n", r.who.c_str(), sh.sname, (int)k);
        return LOAD_BAD;
      }
    }
  }
  return LOAD_OK;
}

// A record with line number 0 names its symbol; except for a file entry, that symbol's first
// auxiliary slot gets a pointer to the record, and readSymbols has already kept that slot inside
// the table.
int connectLines(Reader &r, coff *obj) {
  for (secthdr &sh : obj->sect) {
    for (lnrec &ln : sh.lnn) {
      if (ln.lnno != 0) continue;
      if (!goodSymIndex(obj, ln.symx)) return bad(r, "line record names no symbol");
      symbol &fn = obj->symptr[ln.symx];
      ln.sym = &fn;
      if (fn.sclass == C_FILE) continue;
      /* Any symbol but a file entry gets the record in its first
      ** auxiliary entry, so it must have one. */
      if (fn.naux < 1)
        return bad(r, isFunctionType(fn.type) ? "line record opens a function without an auxiliary entry"
                                              : "line record opens a symbol without an auxiliary entry");
      obj->symptr[ln.symx + 1].aux.lnnrec = &ln;
    }
  }
  return LOAD_OK;
}

// Offsets below 4 would land in the size field; names that look like local labels get SYM_LOCAL,
// which linkSym skips.
int nameSymbols(Reader &r, coff *obj) {
  for (symbol &s : obj->symptr) {
    if (s.isaux) continue;
    if (s.xname < 4 || s.xname >= obj->strtabsize) return bad(r, "symbol name outside the string table");
    s.name = &obj->strtab[s.xname];
    if (isLocalLabel(s.name)) s.flags |= SYM_LOCAL;
  }
  return LOAD_OK;
}

}  // namespace

// 0x24 masks to 0x20 and is a function type; 0x34 masks to 0x30 and is not.
bool isFunctionType(uint16_t type) { return (type & 0x30) == 0x20; }

// External and static symbols split three ways: function types, type 0 (section form), anything
// else generic.
int auxForm(uint8_t sclass, uint16_t type) {
  switch (sclass) {
    case C_FILE: return AUX_FILE;
    case C_EXT:
    case C_STAT:
      if (isFunctionType(type)) return AUX_FUNCTION;
      return type == 0 ? AUX_SECTION : AUX_GENERIC;
    case C_STRTAG:
    case C_UNTAG:
    case C_ENTAG: return AUX_TAG;
    case C_BLOCK:
    case C_FCN: return AUX_BLOCK;
    case C_EOS: return AUX_EOS;
    default: return AUX_GENERIC;
  }
}

// An L, an optional C, then only digits: L12 and LC3 match, and so do bare L and LC, since an
// empty digit run passes; Lx does not.
bool isLocalLabel(const char *name) {
  if (name[0] != 'L') return false;
  const char *p = name + 1;
  if (*p == 'C') p++;
  for (; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// An object from a library shows as "file:lib", a plain file as its own name.
std::string coffDisplayName(const char *filename, const char *libname) {
  std::string s = filename;
  if (libname && *libname) s += std::string(":") + libname;
  return s;
}

// A null object prints "(no file)".
void printCoffFilename(const coff *obj) {
  std::string n = obj ? coffDisplayName(obj->filename.c_str(), obj->libname.c_str()) : "no file";
  fprintf(stderr, "(%s)\n", n.c_str());
}

// The magic is checked before anything is reported, so a non-object returns LOAD_NOTOBJ silently.
// The pieces are read in file order, the symbol table's position is checked only when it has
// entries, and names, tags, relocations and line records are connected last because they need the
// whole table. On any failure the unique_ptr frees the object and *out stays null.
int coffParse(const char *filename, const char *libname, const uint8_t *buf, size_t len,
              coff **out) {
  *out = nullptr;
  if (len < 2) return LOAD_NOTOBJ;
  uint16_t magic = bo_get_be16(buf);
  if (magic != COFF_MAGIC_EXEC && magic != COFF_MAGIC_REL) return LOAD_NOTOBJ;
  Reader r{buf, len, 0, coffDisplayName(filename, libname)};
  if (!have(r, FILHSZ)) return bad(r, "end of file inside the file header");
  std::unique_ptr<coff> obj(new coff);
  obj->filename = filename;
  obj->libname = libname ? libname : "";
  obj->magic = (int16_t)magic;
  obj->nsect = bo_get_be16(buf + 2);
  uint32_t symptr = bo_get_be32(buf + 8);
  uint32_t nsyms = bo_get_be32(buf + 12);
  uint16_t opthdr = bo_get_be16(buf + 16);
  obj->flags = bo_get_be16(buf + 18);
  r.pos = FILHSZ;
  if (!have(r, opthdr)) return bad(r, "end of file inside the optional header");
  // The optional header gives the entry point from its first 4 bytes and mpe from the next 4, each
  // only if that many bytes are present.
  if (opthdr >= 4) obj->entry = bo_get_be32(buf + r.pos);
  if (opthdr >= 8) {
    obj->mpe = bo_get_be32s(buf + r.pos + 4);
    obj->mpe_specified = 1;
  }
  r.pos += opthdr;
  // A count whose entries could not fit in the whole file is refused before readSymbols resizes
  // the table.
  if ((uint64_t)nsyms * SYMESZ > len) return bad(r, "absurd symbol count");
  obj->nsyms = (int32_t)nsyms;
  int rc;
  if ((rc = readSections(r, obj.get())) != LOAD_OK) return rc;
  if ((rc = readData(r, obj.get())) != LOAD_OK) return rc;
  if ((rc = readRelocs(r, obj.get())) != LOAD_OK) return rc;
  if ((rc = readLines(r, obj.get())) != LOAD_OK) return rc;
  if (nsyms > 0 && symptr != r.pos) return bad(r, "symbol table is not where the header says");
  if ((rc = readSymbols(r, obj.get())) != LOAD_OK) return rc;
  if ((rc = nameSymbols(r, obj.get())) != LOAD_OK) return rc;
  if ((rc = connectAux(r, obj.get())) != LOAD_OK) return rc;
  if ((rc = connectRelocs(r, obj.get())) != LOAD_OK) return rc;
  if ((rc = connectLines(r, obj.get())) != LOAD_OK) return rc;
  *out = obj.release();
  return LOAD_OK;
}

// A non-object leaves the stream back at fpos; a negative size means up to end of file. Only the
// bytes actually read are parsed, so a short read shows up as a truncation error from coffParse.
int load(const char *filename, const char *libname, FILE *fp, long fpos, long size, coff **out) {
  *out = nullptr;
  unsigned char m[2];
  if (fseek(fp, fpos, SEEK_SET) != 0) return LOAD_NOTOBJ;
  if (fread(m, 1, 2, fp) != 2 || (bo_get_be16(m) != COFF_MAGIC_EXEC && bo_get_be16(m) != COFF_MAGIC_REL)) {
    fseek(fp, fpos, SEEK_SET);
    return LOAD_NOTOBJ;
  }
  if (size < 0) {
    if (fseek(fp, 0, SEEK_END) != 0) return LOAD_NOTOBJ;
    long end = ftell(fp);
    // An end at or before fpos gives size 0, which reads nothing and reports LOAD_NOTOBJ.
    size = end > fpos ? end - fpos : 0;
  }
  /* Left uninitialised: only the bytes read are ever parsed. */
  std::unique_ptr<uint8_t[]> buf(new uint8_t[(size_t)size + 1]);
  fseek(fp, fpos, SEEK_SET);
  size_t got = size ? fread(buf.get(), 1, (size_t)size, fp) : 0;
  return coffParse(filename, libname, buf.get(), got, out);
}

void coffFree(coff *obj) { delete obj; }
