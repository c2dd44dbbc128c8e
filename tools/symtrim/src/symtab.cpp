/*
** Choosing the symbols symtrim keeps.  The old table is never freed while
** the object lives: relocation and line records hold pointers into it, and
** a kept old symbol reaches its copy in the new table through `def`, the
** same link the linker's writer follows for resolved symbols.
*/
#include <cstring>

#include "symtrim/strip.h"

namespace {

/* A kept copy: no auxiliary entries, type 0, no resolution, its new
** index.  List links are cleared, since the copy joins lists of its own. */
symbol copyOf(const symbol &s, uint32_t newIndex) {
  symbol c = s;
  c.list = nullptr;
  c.left = c.right = nullptr;
  c.chain = nullptr;
  c.def = nullptr;
  c.index = newIndex;
  c.naux = 0;
  c.type = 0;
  c.isaux = false;
  return c;
}

/* The function auxiliary entry of a copy kept for its line records: only
** the size and the line pointer survive; the tag is dropped and the end
** index names the entry right after it, since the rest of the function's
** debugging entries are gone. */
symbol functionAux(const symbol &slot, uint32_t newIndex) {
  symbol a = copyOf(slot, newIndex);
  a.isaux = true;
  a.aux.tagptr = nullptr;
  a.aux.endx = 1;
  return a;
}

bool opensLines(const symbol &s) {
  return s.naux >= 1 && isFunctionType(s.type) && (&s)[1].aux.lnnrec != nullptr;
}

}  // namespace

void markReferredSymbols(coff *obj) {
  for (secthdr &sh : obj->sect)
    for (reloc &r : sh.rel) {
      if ((r.type & 0xFF) != R_SYM) continue;
      if (r.sym->def) r.sym = r.sym->def;
      r.sym->flags |= SYM_REFERRED;
      if (r.sym->sectx == -1) printf("relocation relative to %s\n", r.sym->name);
    }
}

void clearReloc(coff *obj) {
  for (secthdr &sh : obj->sect) {
    sh.rel.clear();
    sh.nrel = 0;
  }
}

void markLineFunctions(coff *obj) {
  for (secthdr &sh : obj->sect)
    for (lnrec &ln : sh.lnn)
      if (ln.lnno == 0 && ln.sym && ln.sym->sclass != C_FILE) ln.sym->flags |= SYM_REFERRED;
}

int32_t symtabReplace(coff *obj, const stripOptions &o, std::vector<symbol> *old) {
  *old = std::move(obj->symptr);
  std::vector<symbol> &ot = *old;
  std::vector<symbol> nt;
  nt.reserve(ot.size());
  std::vector<std::pair<size_t, size_t>> copies; /* old index, new index */
  int64_t strsize = 4;
  for (size_t i = 0; i < ot.size(); i += 1 + (size_t)ot[i].naux) {
    symbol &s = ot[i];
    if (s.sclass == C_EXT || s.sclass == C_STAT) {
      if (s.sclass == C_EXT && o.retainExtern) s.flags |= SYM_REFERRED;
      if (listByName(&o.retain, s.name)) s.flags |= SYM_REFERRED;
      if (listByName(&o.remove, s.name)) s.flags &= ~SYM_REFERRED;
      if (!(s.flags & SYM_REFERRED)) continue;
      copies.emplace_back(i, nt.size());
      nt.push_back(copyOf(s, (uint32_t)nt.size()));
      if (o.retainLnrec && opensLines(s)) {
        symbol &c = nt.back();
        c.type = s.type;
        c.naux = 1;
        nt.push_back(functionAux(ot[i + 1], (uint32_t)nt.size()));
      }
    } else if (s.sclass == C_FILE) {
      copies.emplace_back(i, nt.size());
      symbol c = copyOf(s, (uint32_t)nt.size());
      c.type = s.type;
      c.naux = s.naux;
      nt.push_back(c);
      for (int k = 1; k <= s.naux; k++) nt.push_back(copyOf(ot[i + k], (uint32_t)nt.size()));
      for (int k = 1; k <= s.naux; k++) nt[nt.size() - s.naux - 1 + k].isaux = true;
    } else {
      continue;
    }
    strsize += (int64_t)strlen(s.name) + 1;
  }
  /* The new table is complete: only now are pointers into it taken. */
  obj->symptr = std::move(nt);
  obj->nsyms = (int32_t)obj->symptr.size();
  for (auto [from, to] : copies) ot[from].def = &obj->symptr[to];
  return strsize > 0x7FFFFFFF ? -1 : (int32_t)strsize;
}
