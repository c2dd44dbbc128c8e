/*
** -D: relocation records against symbols become records against the
** symbols' sections, so the output needs no symbols to be loaded.  A
** symbol's value, as the loader keeps it, is already its offset inside its
** section (an executable's values are taken relative to the section's
** runtime address when read), so that value is what the addend gains.
*/
#include "platform/wrap32.h"
#include "symtrim/strip.h"

void convertReloc(coff *obj) {
  for (secthdr &sh : obj->sect) {
    std::vector<reloc> kept;
    kept.reserve(sh.rel.size());
    for (reloc r : sh.rel) {
      if ((r.type & 0xFF) == R_SYM) {
        const symbol *s = r.sym;
        if (s->sectx == -1) continue; /* absolute: nothing to relocate */
        if ((s->flags & SYM_SECT) && s->sect) {
          r.offset = w32_add(r.offset, (int32_t)s->value);
          r.type = (int16_t)((r.type & 0xFF00) | R_SECT);
          r.sect = s->sect;
          r.sym = nullptr;
          r.symx = (uint32_t)s->sectx;
        } else {
          fprintf(stderr, "warning: relocation against %s, which has no section, stays symbol-relative\n",
                  s->name);
        }
      }
      kept.push_back(r);
    }
    sh.rel = std::move(kept);
    sh.nrel = (int32_t)sh.rel.size();
  }
}

namespace {

/* Whether the writer will emit a record naming `s` (or its copy). */
bool written(const symbol *s) {
  while (s->def) s = s->def;
  if (s->owner == nullptr) return false;
  /* Copies live in the object's current table; an old symbol does not. */
  const coff *obj = s->owner;
  bool inTable = !obj->symptr.empty() && s >= &obj->symptr.front() && s <= &obj->symptr.back();
  if (!inTable) return false;
  /* Compiler-local labels are written as section-relative records. */
  if (s->flags & SYM_LOCAL) return (s->flags & SYM_SECT) != 0;
  return true;
}

const char *removedWhy(const stripOptions &o, const symbol *s) {
  return listByName(&o.remove, s->name) ? " (named by -r)" : "";
}

}  // namespace

bool checkKeptReferences(const coff *obj, const stripOptions &o) {
  for (const secthdr &sh : obj->sect)
    for (const reloc &r : sh.rel)
      if ((r.type & 0xFF) == R_SYM && !written(r.sym)) {
        fprintf(stderr, "symbol %s is used by a relocation record and cannot be removed%s\n", r.sym->name,
                removedWhy(o, r.sym));
        return false;
      }
  if (!o.retainLnrec) return true;
  for (const secthdr &sh : obj->sect)
    for (const lnrec &ln : sh.lnn)
      if (ln.lnno == 0 && ln.sym && ln.sym->sclass != C_FILE && !written(ln.sym)) {
        fprintf(stderr, "function %s opens line-number records and cannot be removed%s\n", ln.sym->name,
                removedWhy(o, ln.sym));
        return false;
      }
  return true;
}
