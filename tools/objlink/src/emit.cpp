/*
** Output numbering, file layout and the object writer.  The whole object
** is built in memory, with long runs of zeros (sections without data)
** kept as counts; before each block the writer checks that it starts at
** the offset computed for it, so an inconsistency stops the run before
** anything reaches the disc.
*/
#include <cstring>

#include "objlink/lddata.h"
#include "platform/byteorder.h"
#include "platform/wrap32.h"

// Numbers output sections from 1 in ldsList order, the order every later pass walks. The size
// check only counts an error, and the numbering still runs, so every section gets an index either
// way.
void lddSectEnum(lddata *ldd) {
  /* Past the largest number the sections would be numbered wrongly (and
  ** the header's 16-bit count would wrap): nothing is written then. */
  if (ldd->ldsList.nel > LDD_MAX_SECTIONS) {
    fprintf(stderr, "output would have more than %u sections\n", LDD_MAX_SECTIONS);
    ldd->errcnt++;
  }
  uint32_t n = 0;
  for (list_item *it = ldd->ldsList.first; it; it = it->right) static_cast<ldsect *>(it)->index = (int16_t)++n;
}

namespace {

bool isNoload(const ldsect *ls) { return (ls->flags & STYP_NOLOAD) != 0; }

// Every layout and write pass goes through this one walk, so the offsets lddSetOffsets assigns
// follow the order in which lddEmitImage writes the blocks.
template <typename F>
void forSects(lddata *ldd, F f) {
  for (list_item *it = ldd->ldsList.first; it; it = it->right) f(static_cast<ldsect *>(it));
}

}  // namespace

// Lays the file out as headers, then all section data, then all relocations, then all line
// records, each group in section order. For example, loaded sections of sizes 0x100 and 0x20 after
// headers of H bytes get data at H and H+0x100, and relocations start at H+0x120. The result is
// where the symbol table begins, or -1 past 31 bits.
int32_t lddSetOffsets(lddata *ldd, const opt *o) {
  int64_t pos = FILHSZ + (o->final ? AOUTSZ : 0) + SCNHSZ_LONG * (int64_t)ldd->ldsList.nel;
  forSects(ldd, [&](ldsect *ls) {
    // A NOLOAD section gets offset 0 and takes no file space.
    ls->datofft = isNoload(ls) ? 0 : (int32_t)pos;
    if (!isNoload(ls)) pos += (uint32_t)ls->size;
  });
  forSects(ldd, [&](ldsect *ls) {
    // Zeroing the count here is what the section header reports and what makes emitRelocs skip the
    // section.
    if ((o->strip & STRIP_RELOC) || isNoload(ls)) ls->nrel = 0;
    ls->relofft = isNoload(ls) ? 0 : (int32_t)pos;
    pos += (int64_t)RELSZ * ls->nrel;
  });
  forSects(ldd, [&](ldsect *ls) {
    if ((o->strip & STRIP_LINES) || isNoload(ls)) ls->nlnn = 0;
    ls->lnnofft = isNoload(ls) ? 0 : (int32_t)pos;
    pos += (int64_t)LINESZ_LONG * ls->nlnn;
  });
  return pos > 0x7FFFFFFF ? -1 : (int32_t)pos;
}

// Gives each symbol its 1-based output number, with its aux entries taking the following numbers,
// and its name's string-table offset. Each name goes to the string table. The result is the
// table's size including its 4-byte length word, or -1 past 31 bits.
int32_t lddSymEnum(lddata *ldd) {
  uint32_t number = 1;
  // Offset 4 skips the length word that lddEmitImage writes first; names "a" and "bc" get offsets
  // 4 and 6, and the result is 9.
  int64_t stroff = 4;
  symbol *openFile = nullptr;
  for (list_item *it = ldd->symList.first; it; it = it->right) {
    symbol *s = static_cast<symbol *>(it);
    s->index = number;
    s->flags |= SYM_NUMBERED;
    s->xname = (int32_t)stroff;
    stroff += (int64_t)strlen(s->name) + 1;
    // Each file symbol's value becomes the 0-based index of the next file symbol, or of the first
    // non-function external other than .text. For example, file A with one aux at number 1, then f
    // with one aux at 3, then file B at 5, gives A the value 4.
    if (s->sclass == C_FILE) {
      if (openFile) openFile->value = number - 1;
      openFile = s;
    } else if (s->sclass == C_EXT && openFile && !isFunctionType(s->type) && strcmp(s->name, ".text") != 0) {
      openFile->value = number - 1;
      openFile = nullptr;
    }
    number += 1 + s->naux;
  }
  // Counts symbols and aux entries alike.
  ldd->nsymsOut = (int32_t)(number - 1);
  return stroff > 0x7FFFFFFF ? -1 : (int32_t)stroff;
}

// The 1-based number of the surviving symbol; written records use it minus one.
uint32_t symIndex(symbol *sym) { return symFinal(sym)->index; }

namespace {

/* Runs of zeros this long or longer are kept as counts. */
const uint64_t kZeroRun = 4096;

// Builds the image as chunks, where data[k] is followed by zeros[k] zero bytes. A zero run shorter
// than kZeroRun is stored literally only while the current chunk has no pending count. Once a
// count is pending, new zeros join that count and the next put opens a new chunk, so byte order is
// kept. For example, zeros(5000) after data becomes a count.
struct Out {
  ldimage *img;
  std::vector<uint8_t> &cur() { return img->data.back(); }
  void put(const uint8_t *p, size_t n) {
    if (img->zeros.back() != 0) {
      img->data.emplace_back();
      img->zeros.push_back(0);
    }
    cur().insert(cur().end(), p, p + n);
    img->size += n;
  }
  void byte(uint8_t v) { put(&v, 1); }
  void shrt(uint16_t v) {
    uint8_t b[2];
    bo_put_be16(b, v);
    put(b, 2);
  }
  void lng(uint32_t v) {
    uint8_t b[4];
    bo_put_be32(b, v);
    put(b, 4);
  }
  void bytes(const uint8_t *p, size_t n) { put(p, n); }
  void zeros(uint64_t n) {
    if (n == 0) return;
    if (n < kZeroRun && img->zeros.back() == 0) {
      cur().insert(cur().end(), (size_t)n, 0);
    } else {
      img->zeros.back() += n;
    }
    img->size += n;
  }
  uint64_t pos() const { return img->size; }
};

bool internal(const char *what) {
  fprintf(stderr, "internal error: %s; no output written\n", what);
  return false;
}

// Compares the current length with the offset computed for the next block.
bool at(const Out &o, int64_t want, const char *what) {
  if ((int64_t)o.pos() == want) return true;
  return internal(what);
}

// Writes the file header, two extra words only for a final link, then one header per section.
// Names are cut to 8 bytes and zero-padded, so a name of 8 or more characters has no terminating
// zero.
void emitHeaders(Out &o, lddata *ldd, const opt *op, int32_t symofft) {
  o.shrt(op->final ? COFF_MAGIC_EXEC : COFF_MAGIC_REL);
  o.shrt((uint16_t)ldd->ldsList.nel);
  o.lng(0);
  o.lng((uint32_t)symofft);
  o.lng((uint32_t)ldd->nsymsOut);
  o.shrt(op->final ? AOUTSZ : 0);
  o.shrt(op->final ? 0x4006 : 0x4004);
  if (op->final) {
    o.lng(ldd->entry);
    o.lng((uint32_t)op->mpe);
  }
  forSects(ldd, [&](ldsect *ls) {
    uint8_t name[8] = {};
    size_t n = strlen(ls->name);
    memcpy(name, ls->name, n < 8 ? n : 8);
    o.bytes(name, 8);
    o.lng(ls->addr);
    o.lng(ls->rta);
    o.lng((uint32_t)ls->size);
    o.lng((uint32_t)ls->datofft);
    o.lng((uint32_t)ls->relofft);
    o.lng((uint32_t)ls->lnnofft);
    o.lng((uint32_t)ls->nrel);
    o.lng((uint32_t)ls->nlnn);
    o.lng((uint32_t)ls->flags);
  });
}

// Each input section is preceded by sh->align zero bytes and written as its data, or as zeros when
// it has none or its data length differs from its size.
bool emitData(Out &o, ldsect *ls) {
  if (!at(o, ls->datofft, "section data out of place")) return false;
  for (list_item *it = ls->segList.first; it; it = it->right) {
    secthdr *sh = static_cast<secthdr *>(it);
    o.zeros((uint32_t)sh->align);
    if (sh->hasdata && sh->data.size() == (size_t)sh->size) o.bytes(sh->data.data(), sh->data.size());
    else o.zeros((uint32_t)sh->size);
  }
  /* A loaded section keeps its full size, also past the last input. */
  int64_t end = (int64_t)ls->datofft + (uint32_t)ls->size;
  if ((int64_t)o.pos() > end) return internal("section data overruns its size");
  o.zeros((uint64_t)(end - (int64_t)o.pos()));
  return true;
}

// Each record holds the address within the output section, a symbol or section number, the 16-bit
// type and an offset. R_SECT records name the output section and add the input section's offset.
// Kinds other than R_SYM and R_SECT are copied as read. R_SYM records use the surviving symbol's
// 0-based index.
bool emitReloc(Out &o, const secthdr *sh, const reloc &r) {
  o.lng(r.vaddr + (uint32_t)sh->offset);
  int low = r.type & 0xFF;
  if (low == R_SECT) {
    o.lng((uint32_t)r.sect->lds->index);
    o.shrt((uint16_t)r.type);
    o.lng((uint32_t)w32_add(r.sect->offset, r.offset));
    return true;
  }
  if (low != R_SYM) {
    o.lng(r.symx);
    o.shrt((uint16_t)r.type);
    o.lng((uint32_t)r.offset);
    return true;
  }
  symbol *s = symFinal(r.sym);
  if (s->flags & SYM_NUMBERED) {
    o.lng(s->index - 1);
    o.shrt((uint16_t)r.type);
    o.lng((uint32_t)r.offset);
    return true;
  }
  /* A compiler-local label is never written: its record becomes relative
  ** to the label's output section, which keeps the same meaning. */
  if ((s->flags & SYM_LOCAL) && (s->flags & SYM_SECT)) {
    o.lng((uint32_t)s->sect->lds->index);
    o.shrt((uint16_t)((r.type & 0xFF00) | R_SECT));
    // A label of value 0x10 in an input section at offset 0x200 with record offset 4 gives 0x214.
    o.lng((uint32_t)w32_add(w32_add(s->sect->offset, (int32_t)s->value), r.offset));
    return true;
  }
  // lddCheckOutput reports such relocations as input errors before writing, so this is reached
  // only when those checks and this function disagree.
  return internal("relocation against a symbol that is not written");
}

// The closing check confirms the records written match the count the layout reserved.
bool emitRelocs(Out &o, ldsect *ls) {
  if (ls->nrel == 0) return true;
  if (!at(o, ls->relofft, "relocation records out of place")) return false;
  for (list_item *it = ls->segList.first; it; it = it->right) {
    secthdr *sh = static_cast<secthdr *>(it);
    for (const reloc &r : sh->rel)
      if (!emitReloc(o, sh, r)) return false;
  }
  return at(o, (int64_t)ls->relofft + (int64_t)RELSZ * ls->nrel, "relocation count mismatch");
}

bool emitLines(Out &o, ldsect *ls) {
  if (ls->nlnn == 0) return true;
  if (!at(o, ls->lnnofft, "line records out of place")) return false;
  for (list_item *it = ls->segList.first; it; it = it->right) {
    secthdr *sh = static_cast<secthdr *>(it);
    for (lnrec &ln : sh->lnn) {
      // Keeps this record's file offset so a function's aux entry can point to it. This is why
      // emitLines runs before emitSymbols.
      ln.outofft = (uint32_t)o.pos();
      if (ln.lnno == 0) {
        /* The record must open a function or file of its own object; it
        ** is written as the symbol that one resolves to (the surviving
        ** definition, or symtrim's kept copy). */
        if (ln.sym->sclass != C_FILE && !isFunctionType(ln.sym->type))
          return internal("line record opens something other than a function");
        symbol *fn = symFinal(ln.sym);
        if (!(fn->flags & SYM_NUMBERED)) return internal("line record opens a symbol that is not written");
        o.lng(fn->index - 1);
      } else {
        // Other records store an address: the record's value plus the input section's offset and
        // the output section's address.
        o.lng(ln.symx + (uint32_t)sh->offset + ls->addr);
      }
      o.lng((uint32_t)ln.lnno);
      o.shrt((uint16_t)ln.size);
    }
  }
  return at(o, (int64_t)ls->lnnofft + (int64_t)LINESZ_LONG * ls->nlnn, "line count mismatch");
}

// Gives 0 for no tag or an unwritten tag. Only the generic form with an owner that is neither
// external nor static follows the tag to its surviving definition.
uint32_t tagIndex(const symbol *owner, const auxent &a, int form) {
  if (!a.tagptr) return 0;
  symbol *t = a.tagptr;
  if (form == AUX_GENERIC && owner->sclass != C_EXT && owner->sclass != C_STAT) t = symFinal(t);
  return (t->flags & SYM_NUMBERED) ? t->index - 1 : 0;
}

// Rebuilds each aux entry from zero, copying only the raw bytes its form keeps. Indexes are
// re-derived: endx is relative to this aux slot's 0-based index, so endx 5 at slot 10 becomes 15.
void emitAux(Out &o, const symbol *owner, const symbol &slot, uint32_t ownIndex, bool linesKept) {
  const auxent &a = slot.aux;
  int form = auxForm(owner->sclass, owner->type);
  uint8_t b[AUXESZ] = {};
  uint32_t endx = (uint32_t)w32_add(a.endx, (int32_t)ownIndex);
  switch (form) {
    case AUX_FILE: memcpy(b, a.raw, AUXESZ); break;
    case AUX_FUNCTION:
      bo_put_be32(b, tagIndex(owner, a, form));
      memcpy(b + 4, a.raw + 4, 4);
      bo_put_be32(b + 8, (linesKept && a.lnnrec) ? a.lnnrec->outofft : 0);
      bo_put_be32(b + 12, endx);
      break;
    case AUX_SECTION: memcpy(b, a.raw, 8); break;
    case AUX_TAG:
      memcpy(b + 6, a.raw + 6, 2);
      bo_put_be32(b + 12, endx);
      break;
    case AUX_BLOCK:
      memcpy(b + 4, a.raw + 4, 2);
      bo_put_be32(b + 12, endx);
      break;
    case AUX_EOS:
      bo_put_be32(b, tagIndex(owner, a, form));
      memcpy(b + 6, a.raw + 6, 2);
      break;
    default:
      bo_put_be32(b, tagIndex(owner, a, form));
      memcpy(b + 4, a.raw + 4, 12);
      break;
  }
  o.bytes(b, AUXESZ);
}

// Each entry has a zero name word and then a string offset, because every name lives in the string
// table. A common symbol holds its alignment in the top four bits of its value: size 0x40 with
// alignment 3 gives 0x30000040.
void emitSymbols(Out &o, lddata *ldd, const opt *op) {
  bool linesKept = !(op->strip & STRIP_LINES);
  for (list_item *it = ldd->symList.first; it; it = it->right) {
    symbol *s = static_cast<symbol *>(it);
    uint32_t value = symValue(s);
    if (s->flags & SYM_COMMON) value = (value & 0x0FFFFFFF) | (s->alignment << 28);
    // Special, common and sectionless symbols keep their input section number; others take their
    // output section's index.
    int16_t scn = (s->flags & (SYM_SPECIAL | SYM_COMMON)) || !s->sect ? s->sectx : s->sect->lds->index;
    o.lng(0);
    o.lng((uint32_t)s->xname);
    o.lng(value);
    o.shrt((uint16_t)scn);
    o.shrt(s->type);
    o.byte(s->sclass);
    o.byte(s->naux);
    // The aux slots follow their symbol in storage, as s[1] through s[naux].
    for (int k = 1; k <= s->naux; k++) emitAux(o, s, s[k], s->index - 1 + (uint32_t)k, linesKept);
  }
}

}  // namespace

// Counts only the literally stored bytes; size minus this is the number of counted zeros.
uint64_t ldimage::held() const {
  uint64_t n = 0;
  for (const std::vector<uint8_t> &d : data) n += d.size();
  return n;
}

// Needs the earlier results: symofft from lddSetOffsets and strtabsize from lddSymEnum. Names are
// written in symList order, the same order lddSymEnum gave their offsets.
bool lddEmitImage(lddata *ldd, const opt *op, int32_t symofft, int32_t strtabsize, ldimage *out) {
  *out = ldimage();
  // One empty chunk with no zero count keeps cur() and zeros.back() valid from the first write.
  out->data.emplace_back();
  out->zeros.push_back(0);
  Out o{out};
  // The -1 that either earlier pass returns on overflow arrives here as a negative value.
  if (symofft < 0 || strtabsize < 0) return internal("output larger than 2 GiB");
  emitHeaders(o, ldd, op, symofft);
  // Once one block fails, the walks skip every later section, since forSects cannot stop early.
  bool ok = true;
  forSects(ldd, [&](ldsect *ls) {
    if (ok && !isNoload(ls)) ok = emitData(o, ls);
  });
  if (!(op->strip & STRIP_RELOC))
    forSects(ldd, [&](ldsect *ls) {
      if (ok) ok = emitRelocs(o, ls);
    });
  if (!(op->strip & STRIP_LINES))
    forSects(ldd, [&](ldsect *ls) {
      if (ok) ok = emitLines(o, ls);
    });
  if (!ok) return false;
  if (!at(o, symofft, "symbol table out of place")) return false;
  emitSymbols(o, ldd, op);
  o.lng((uint32_t)strtabsize);
  for (list_item *it = ldd->symList.first; it; it = it->right) {
    const char *n = it->name;
    o.bytes((const uint8_t *)n, strlen(n) + 1);
  }
  return at(o, (int64_t)symofft + (int64_t)ldd->nsymsOut * SYMESZ + strtabsize, "string table size mismatch");
}

// Flattens the image into one buffer, expanding each zero count. It reserves the full size first,
// so the buffer grows once. On failure the buffer is left empty.
bool lddEmit(lddata *ldd, const opt *op, int32_t symofft, int32_t strtabsize, std::vector<uint8_t> *out) {
  out->clear();
  ldimage img;
  if (!lddEmitImage(ldd, op, symofft, strtabsize, &img)) return false;
  out->reserve((size_t)img.size);
  for (size_t k = 0; k < img.data.size(); k++) {
    out->insert(out->end(), img.data[k].begin(), img.data[k].end());
    out->insert(out->end(), (size_t)img.zeros[k], 0);
  }
  return true;
}
