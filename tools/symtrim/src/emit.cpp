/*
** Writing the trimmed object through the linker: one object is merged into
** an empty link, which keeps its sections' addresses (nothing is placed or
** fixed up), then numbered and written like any link output.
*/
#include "objlink/lddata.h"
#include "platform/wrap32.h"
#include "symtrim/strip.h"

namespace {

/* The writer adds the output section's address to the address of every
** line record, as a link of relocatable inputs needs; an object read here
** already carries its section's address in them, so it is taken out first.
** The stored addresses come out unchanged. */
void unbaseLines(coff *obj) {
  for (secthdr &sh : obj->sect)
    for (lnrec &ln : sh.lnn)
      if (ln.lnno != 0) ln.symx = (uint32_t)w32_sub((int32_t)ln.symx, sh.paddr);
}

/* The writer gives a symbol its section's runtime address plus its
** offset.  An executable's loader takes that address out of every value;
** a relocatable object's loader keeps the values as stored, so without
** this each run would add the address again.  Only symbols written as
** symbols change: a compiler-local label becomes a section-relative
** record and keeps the meaning the linker gives its value. */
void unbaseSymbols(coff *obj) {
  if (obj->magic == COFF_MAGIC_EXEC) return;
  for (symbol &s : obj->symptr)
    if (!s.isaux && (s.flags & SYM_SECT) && s.sect && !(s.flags & (SYM_LOCAL | SYM_SPECIAL | SYM_COMMON)))
      s.value = (uint32_t)w32_sub((int32_t)s.value, s.sect->rta);
}

}  // namespace

bool objEmit(coff *obj, const stripOptions &so, std::vector<uint8_t> *out) {
  opt o;
  o.final = obj->magic == COFF_MAGIC_EXEC ? 1 : 0;
  o.strip = so.retainLnrec ? 0 : STRIP_LINES;
  if (obj->mpe_specified) o.mpe = obj->mpe;
  o.createAnchors = 0;
  if (so.retainLnrec) unbaseLines(obj);
  unbaseSymbols(obj);
  lddata *ldd = lddNew();
  if (o.final) ldd->entry = obj->entry;
  /* The link owns the object from here on. */
  link(ldd, obj, 0);
  lddSectEnum(ldd);
  int32_t symofft = lddSetOffsets(ldd, &o);
  listJoin(&ldd->symList, &ldd->symXdefList);
  listJoin(&ldd->symList, &ldd->symXrefList);
  int32_t strsize = lddSymEnum(ldd);
  /* The link's own errors (a section grown past its largest size, say)
  ** were reported; writing on would give a wrong object. */
  bool ok = ldd->errcnt == 0 && lddEmit(ldd, &o, symofft, strsize, out);
  lddFree(ldd);
  return ok;
}
