/*
** Symbol resolution.  External symbols live in one hashed name space; a
** name has at most one symbol that others resolve to through `def`.  The
** lists of lddata keep the output order: symList (functions, ".text" and
** every non-external symbol), symXdefList (external data, absolutes and
** commons) and symXrefList (references still undefined).
*/
#include <cstring>
#include <functional>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "objlink/lddata.h"
#include "platform/byteorder.h"

lddata *lddNew() { return new lddata; }

void lddFree(lddata *ldd) {
  if (!ldd) return;
  for (list_item *it = ldd->ldsList.first; it;) {
    list_item *next = it->right;
    delete static_cast<ldsect *>(it);
    it = next;
  }
  for (coff *c : ldd->objs) coffFree(c);
  for (secthdr *s : ldd->extraSects) delete s;
  delete ldd;
}

uint32_t hash(const char *name) {
  uint32_t h = 0;
  for (const char *p = name; *p; p++) {
    h = (h << 4) + (uint32_t)(int32_t)(signed char)*p;
    uint32_t g = h & 0xF00;
    if (g) h = h ^ (g >> 4) ^ g;
  }
  return h & 0xFFF;
}

uint32_t nameHash(const lddata *ldd, const char *name) {
  return (uint32_t)hb_Hash(ldd->hashSeed, name, strlen(name));
}

namespace {

/* XXH3's bits are mixed throughout: the low ones pick the bucket. */
uint32_t bucket(uint32_t namehash) { return namehash & (HASH_SIZE - 1); }

}  // namespace

symbol *symFinal(symbol *sym) {
  while (sym->def) sym = sym->def;
  return sym;
}

bool symIsUndef(symbol *sym) {
  sym = symFinal(sym);
  return (sym->flags & SYM_SPECIAL) && sym->sectx == 0;
}

void symHashAdd(lddata *ldd, symbol *sym) {
  uint32_t b = bucket(sym->namehash);
  sym->chain = ldd->hashTab[b];
  ldd->hashTab[b] = sym;
}

namespace {

symbol *lookup(lddata *ldd, const char *name, uint32_t nh) {
  for (symbol *s = ldd->hashTab[bucket(nh)]; s; s = s->chain)
    if (s->namehash == nh && strcmp(s->name, name) == 0) return symFinal(s);
  return nullptr;
}

}  // namespace

symbol *symHashFind(lddata *ldd, const char *name) { return lookup(ldd, name, nameHash(ldd, name)); }

symbol *symHashLkup(lddata *ldd, symbol *sym) { return lookup(ldd, sym->name, sym->namehash); }

namespace {

const char *fileOf(const symbol *s) { return s->owner ? s->owner->filename.c_str() : "no file"; }

/* An undefined reference: no section, no value, not absolute. */
bool isXref(const symbol *s) { return (s->flags & SYM_SPECIAL) && s->sectx == 0; }

/* A second definition is reported and dropped; it resolves to the one
** that stays, so its own object's relocations and line records reach the
** surviving definition and never name a symbol the output lacks. */
void symRedef(symbol *sym, symbol *found) {
  fprintf(stderr, "Symbol %s redefined in %s (first seen in %s)\n", sym->name, fileOf(sym),
          fileOf(found));
  sym->def = found;
}

void symLinkUniq(lddata *ldd, struct list *l, symbol *sym, symbol *found) {
  if (!found) {
    symHashAdd(ldd, sym);
    listAppend(l, sym);
  } else if (isXref(found)) {
    listUnlink(found);
    found->def = sym;
    listAppend(l, sym);
  } else {
    symRedef(sym, found);
  }
}

void symLinkCommon(lddata *ldd, symbol *sym, symbol *found) {
  if (!found) {
    symHashAdd(ldd, sym);
    listAppend(&ldd->symXdefList, sym);
  } else if (isXref(found)) {
    listUnlink(found);
    found->def = sym;
    listAppend(&ldd->symXdefList, sym);
  } else if (found->flags & SYM_COMMON) {
    sym->def = found;
    if (sym->value > found->value) found->value = sym->value;
    if (sym->alignment > found->alignment) found->alignment = sym->alignment;
  } else {
    symRedef(sym, found);
  }
}

void symLinkXref(lddata *ldd, symbol *sym, symbol *found) {
  if (found) {
    sym->def = found;
  } else {
    symHashAdd(ldd, sym);
    listAppend(&ldd->symXrefList, sym);
  }
}

}  // namespace

void linkSym(coff *obj, lddata *ldd) {
  int32_t i = 0;
  while (i < obj->nsyms) {
    symbol *sym = &obj->symptr[i];
    i += 1 + sym->naux;
    if (sym->flags & SYM_LOCAL) continue;
    if (sym->sclass != C_EXT) {
      sym->list_item::flags |= ITEM_HIDDEN;
      listAppend(&ldd->symList, sym);
      continue;
    }
    sym->hash = hash(sym->name);
    sym->namehash = nameHash(ldd, sym->name);
    symbol *found = symHashLkup(ldd, sym);
    if (isFunctionType(sym->type) || strcmp(sym->name, ".text") == 0)
      symLinkUniq(ldd, &ldd->symList, sym, found);
    else if ((sym->flags & SYM_SECT) || sym->sectx < 0)
      symLinkUniq(ldd, &ldd->symXdefList, sym, found);
    else if (sym->value != 0)
      symLinkCommon(ldd, sym, found);
    else
      symLinkXref(ldd, sym, found);
  }
}

void link(lddata *ldd, coff *obj, int prepend) {
  ldd->objs.push_back(obj);
  for (secthdr &sh : obj->sect) linkSectHdr(&sh, ldd, prepend);
  linkSym(obj, ldd);
  if (obj->magic == COFF_MAGIC_EXEC) {
    if (ldd->entryFromInput) fprintf(stderr, "warning: entry point redefined\n");
    ldd->entry = obj->entry;
    ldd->entryFromInput = true;
  }
}

namespace {

/* Loads and links one member; false when nothing was linked. */
bool linkMember(lddata *ldd, FILE *ar, const AR_TOC *toc, uint32_t offset, const char *symname,
                const char *arname, long total) {
  char hdr[60];
  if (offset > (uint64_t)total || fseek(ar, (long)offset, SEEK_SET) != 0 || fread(hdr, 1, 60, ar) != 60)
    return false; /* no member there: the entry is skipped */
  if ((unsigned char)hdr[58] != 0x60 || hdr[59] != 0x0A) return false;
  std::string mname;
  uint64_t size = 0;
  int i = 48;
  for (; i < 58 && hdr[i] >= '0' && hdr[i] <= '9'; i++) size = size * 10 + (uint64_t)(hdr[i] - '0');
  long at = (long)offset + 60;
  if (!arMemberName(toc, hdr, &mname) || size > (uint64_t)(total - at)) {
    fprintf(stderr, "bad member header at offset %lu in %s\n", (unsigned long)offset, arname);
    ldd->errcnt++;
    return false;
  }
  coff *obj = nullptr;
  int rc = load(mname.c_str(), arname, ar, at, (long)size, &obj);
  if (rc != LOAD_OK) {
    fprintf(stderr, "Failed to load %s(%s)\n", mname.c_str(), arname);
    if (rc == LOAD_BAD) ldd->errcnt++;
    return false;
  }
  if (ldd->buildMap) fprintf(stderr, "file %s need for %s\n", mname.c_str(), symname);
  link(ldd, obj, 0);
  return true;
}

}  // namespace

namespace {

/* Seeded hashing of the member offsets an archive's index gives. */
struct OffsetHash {
  uint64_t seed = hb_Seed();
  size_t operator()(uint32_t off) const { return (size_t)hb_Hash(seed, &off, sizeof off); }
};

/* The archive search.  Passes walk the symbol table in order and link the
** member of every entry whose name is an undefined reference at that
** moment; passes repeat while one links something.  Rather than walking
** the whole table in every pass, the search keeps the entries whose names
** became undefined references: those the current pass has yet to reach,
** and those it has passed, for the next one.  Each entry joins once, when
** its name first becomes undefined, and a defined name never becomes
** undefined again; so the same members are linked in the same order as by
** whole-table passes, at a cost that grows with what the passes resolve. */
struct ArSearch {
  lddata *ldd = nullptr;
  FILE *ar = nullptr;
  const AR_TOC *toc = nullptr;
  const char *arname = nullptr;
  long total = 0;
  /* Both tables are keyed by what the archive holds, so both hash under
  ** seeds of their own; neither's order reaches the output. */
  std::unordered_map<std::string_view, std::vector<uint32_t>, hb_TextHash> byName; /* entries of each name */
  std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> thisPass;
  std::vector<uint32_t> nextPass;
  std::unordered_set<uint32_t, OffsetHash> done; /* member offsets linked or failed */
  int64_t cursor = -1;               /* entry the pass stands at */

  bool undefinedRef(const char *name) {
    symbol *s = symHashFind(ldd, name);
    return s && s->list == &ldd->symXrefList;
  }

  /* Queues the entries of a name that has just become undefined. */
  void queue(const char *name) {
    auto it = byName.find(name);
    if (it == byName.end()) return;
    for (uint32_t e : it->second) {
      if ((int64_t)e > cursor) thisPass.push(e);
      else nextPass.push_back(e);
    }
    byName.erase(it); /* a name becomes undefined at most once */
  }

  /* The undefined references the object just linked brought in. */
  void queueNewRefs(coff *obj) {
    for (int32_t i = 0; i < obj->nsyms; i += 1 + obj->symptr[i].naux) {
      symbol &s = obj->symptr[i];
      if (s.list == &ldd->symXrefList) queue(s.name);
    }
  }

  void run() {
    for (uint32_t e = 0; e < toc->symdefs.size(); e++) byName[toc->symdefs[e].name].push_back(e);
    /* Names undefined before the search, in table order. */
    for (uint32_t e = 0; e < toc->symdefs.size(); e++)
      if (undefinedRef(toc->symdefs[e].name)) queue(toc->symdefs[e].name);
    while (!thisPass.empty()) {
      while (!thisPass.empty()) {
        uint32_t e = thisPass.top();
        thisPass.pop();
        cursor = e;
        const symdef &sd = toc->symdefs[e];
        if (done.count(sd.file_offset) || !undefinedRef(sd.name)) continue;
        done.insert(sd.file_offset);
        size_t before = ldd->objs.size();
        if (linkMember(ldd, ar, toc, sd.file_offset, sd.name, arname, total) && ldd->objs.size() > before)
          queueNewRefs(ldd->objs.back());
      }
      /* A pass that linked nothing queued nothing for the next one. */
      cursor = -1;
      for (uint32_t e : nextPass) thisPass.push(e);
      nextPass.clear();
    }
  }
};

}  // namespace

int liblink(lddata *ldd, FILE *ar, const char *arname) {
  AR_TOC *toc = arTocLoad(ar);
  if (!toc) {
    if (!arLacksIndex(ar)) return -1;
    /* A library is searched through its index alone: without one, not a
    ** member could be found, and passing it over unsaid would leave only
    ** the undefined symbols to tell. */
    fprintf(stderr,
            "%s has no symbol index and is not searched: "
            "a library needs the index the target's archiver writes\n",
            arname);
    return 0;
  }
  fseek(ar, 0, SEEK_END);
  long total = ftell(ar);
  {
    ArSearch search;
    search.ldd = ldd;
    search.ar = ar;
    search.toc = toc;
    search.arname = arname;
    search.total = total;
    search.run();
  }
  arTocFree(toc);
  return 0;
}

void lddEntry(lddata *ldd, const char *name) {
  if (!name) return;
  list_item *it = listByName(&ldd->symList, name);
  if (!it) {
    fprintf(stderr, "entry point %s not found\n", name);
    ldd->errcnt++;
    return;
  }
  symbol *sym = static_cast<symbol *>(it);
  if (symIsUndef(sym)) {
    fprintf(stderr, "entry point %s undefined\n", name);
    ldd->errcnt++;
    return;
  }
  if (ldd->entryFromInput) fprintf(stderr, "warning: entry point redefined\n");
  ldd->entry = symValue(sym);
}
