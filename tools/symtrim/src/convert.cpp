/*
** -D: relocation records against symbols become records against the
** symbols' sections, so the output needs no symbols to be loaded.  A
** symbol's value, as the loader keeps it, is already its offset inside its
** section (an executable's values are taken relative to the section's
** runtime address when read), so that value is what the addend gains.
*/
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/hashbytes.h"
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

bool checkInput(const coff *obj, const char *input) {
  /* Sections of one name are merged by the link, the second placed after
  ** the first: in an executable that moves code and symbols from where
  ** they were linked. */
  if (obj->magic != COFF_MAGIC_EXEC) return true;
  /* Each name with the first section that bears it (the names are the
  ** file's, so the table is seeded: hashbytes.h). */
  std::unordered_map<std::string_view, size_t, hb_TextHash> first;
  for (size_t j = 0; j < obj->sect.size(); j++) {
    auto [at, fresh] = first.emplace(obj->sect[j].name, j);
    if (!fresh) {
      fprintf(stderr, "%s: sections %zu and %zu are both named %s\n", input, at->second + 1, j + 1,
              obj->sect[j].name);
      return false;
    }
  }
  return true;
}

bool checkKeptDefinitions(const coff *obj, const char *input) {
  /* Two kept external definitions of one name would become one in the
  ** link, and records against the second would move to the first.  The
  ** names are the file's: a seeded table (hashbytes.h). */
  std::unordered_set<std::string_view, hb_TextHash> seen;
  for (const symbol &s : obj->symptr)
    if (!s.isaux && s.sclass == C_EXT && (s.flags & SYM_SECT) && !seen.insert(s.name).second) {
      fprintf(stderr, "%s: external symbol %s is defined twice\n", input, s.name);
      return false;
    }
  return true;
}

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
    for (size_t k = 0; k < sh.lnn.size(); k++) {
      const lnrec &ln = sh.lnn[k];
      if (ln.lnno != 0 || !ln.sym) continue;
      /* A record may open only a function or a file entry the output
      ** writes as a symbol; anything else is a broken input. */
      if (ln.sym->sclass != C_FILE && !isFunctionType(ln.sym->type)) {
        fprintf(stderr, "line record %zu of section %s opens %s, which is not a function\n", k + 1, sh.name,
                ln.sym->name);
        return false;
      }
      if (written(ln.sym)) continue;
      if (ln.sym->sclass == C_FILE)
        fprintf(stderr, "line record %zu of section %s opens file entry %s, which cannot be written\n", k + 1,
                sh.name, ln.sym->name);
      else
        fprintf(stderr, "function %s opens line-number records and cannot be removed%s\n", ln.sym->name,
                removedWhy(o, ln.sym));
      return false;
    }
  return true;
}
