/*
** Checks made once the output's symbols are numbered, before anything is
** written.  An input can ask for an object the format cannot express: a
** line record opening a function whose name has been taken by a data
** symbol, or a relocation against a compiler label that has no section
** (undefined, absolute or common).  Each is the input's fault and is reported
** as such; the writer's own checks then only ever catch its own mistakes,
** and every object objlink writes is one its loader reads back.
*/
#include <string>

#include "objlink/lddata.h"
#include "platform/wrap32.h"

namespace {

const char *ownerOf(const secthdr *sh) { return sh->owner ? sh->owner->filename.c_str() : "no file"; }

/* A line record of line number 0 opens the function it names; the
** output names the symbol that function resolves to, which must be a
** written function with an auxiliary entry (or a written file symbol). */
void checkLines(lddata *ldd, secthdr *sh) {
  for (const lnrec &ln : sh->lnn) {
    if (ln.lnno != 0) continue;
    symbol *own = ln.sym;
    symbol *fn = symFinal(own);
    const char *why = nullptr;
    if (own->sclass != C_FILE && !isFunctionType(own->type))
      why = "it opens a symbol that is not a function";
    else if (fn != own && fn->sclass != C_FILE && (!isFunctionType(fn->type) || fn->naux < 1))
      why = "the surviving definition is not a function with an auxiliary entry";
    else if (!(fn->flags & SYM_NUMBERED))
      why = "it opens a symbol that is not written";
    if (!why) continue;
    fprintf(stderr, "line records of %s in section %s of %s cannot be written: %s", own->name, sh->sname,
            ownerOf(sh), why);
    if (fn != own) {
      std::string where = fn->owner ? coffDisplayName(fn->owner->filename.c_str(), fn->owner->libname.c_str())
                                    : std::string("no file");
      fprintf(stderr, " (%s)", where.c_str());
    }
    fputc('\n', stderr);
    ldd->errcnt++;
  }
}

/* Relocations are written unless stripped; a symbol-relative one must
** name a written symbol, or a compiler label inside a section (written as
** relative to that section).  A final link reports undefined symbols in
** its fixups already. */
void checkRelocs(lddata *ldd, secthdr *sh, bool final) {
  for (const reloc &r : sh->rel) {
    if ((r.type & 0xFF) != R_SYM) continue;
    symbol *s = symFinal(r.sym);
    if ((s->flags & SYM_NUMBERED) || ((s->flags & SYM_LOCAL) && (s->flags & SYM_SECT))) continue;
    if (final && symIsUndef(s)) continue;
    unsigned long at = (unsigned long)(uint32_t)w32_add(sh->offset, (int32_t)r.vaddr);
    if (symIsUndef(s))
      fprintf(stderr, "Undefined symbol `%s' referred from %8.8s + %lx ", s->name, sh->sname, at);
    else
      fprintf(stderr, "Relocation against label `%s' outside any section, referred from %8.8s + %lx ", s->name,
              sh->sname, at);
    printCoffFilename(sh->owner);
    ldd->errcnt++;
  }
}

}  // namespace

void lddCheckOutput(lddata *ldd, const opt *o) {
  for (list_item *it = ldd->ldsList.first; it; it = it->right) {
    ldsect *ls = static_cast<ldsect *>(it);
    for (list_item *s = ls->segList.first; s; s = s->right) {
      secthdr *sh = static_cast<secthdr *>(s);
      /* A section that is not loaded keeps no records in the output. */
      if (ls->flags & STYP_NOLOAD) continue;
      if (!(o->strip & STRIP_LINES)) checkLines(ldd, sh);
      if (!(o->strip & STRIP_RELOC)) checkRelocs(ldd, sh, o->final != 0);
    }
  }
}
