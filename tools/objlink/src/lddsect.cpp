/*
** Output sections: merging of input sections, the "comm" section of
** common symbols, anchor symbols, and placement by -T, -R, -R+ and -B.
** Addresses are 32-bit; sizes, cursors and limits are summed in 64 bits so
** a section growing past its largest size or running past 0xFFFFFFFF is
** refused with a message instead of wrapping around.
*/
#include <cstring>
#include <string>

#include "objlink/lddata.h"
#include "platform/wrap32.h"

namespace {

/* XXH3's bits are mixed throughout: the low ones pick the bucket. */
ldsect *&sectBucket(lddata *ldd, uint32_t namehash) {
  return ldd->sectTab[namehash & (ldd->sectTab.size() - 1)];
}

ldsect *sectLookup(lddata *ldd, const char *name, uint32_t nh) {
  for (ldsect *ls = sectBucket(ldd, nh); ls; ls = ls->chain) {
    ldd->sectProbes++;
    if (ls->namehash == nh && strcmp(ls->name, name) == 0) return ls;
  }
  return nullptr;
}

/* Doubles the buckets when the sections outnumber them, so a chain stays
** short on average whatever the number of sections. */
void sectIndexGrow(lddata *ldd) {
  if (ldd->sectCount <= ldd->sectTab.size()) return;
  std::vector<ldsect *> old(ldd->sectTab.size() * 2);
  old.swap(ldd->sectTab);
  for (ldsect *head : old) {
    while (head) {
      ldsect *next = head->chain;
      ldsect *&b = sectBucket(ldd, head->namehash);
      head->chain = b;
      b = head;
      head = next;
    }
  }
}

}  // namespace

ldsect *ldsByName(lddata *ldd, const char *name) {
  ldd->sectLookups++;
  return sectLookup(ldd, name, nameHash(ldd, name));
}

ldsect *ldsOpen(lddata *ldd, const char *name) {
  ldsect *ls = new ldsect;
  ls->name = name;
  ls->namehash = nameHash(ldd, name);
  listAppend(&ldd->ldsList, ls);
  if (sectLookup(ldd, name, ls->namehash)) return ls;
  ldsect *&b = sectBucket(ldd, ls->namehash);
  ls->chain = b;
  b = ls;
  ldd->sectCount++;
  sectIndexGrow(ldd);
  return ls;
}

/* The padding that takes `at` to a multiple of `a`.  `at` is a size or a
** 32-bit address and is taken unsigned: an address at or above 0x80000000
** is no negative number, and its remainder by an alignment that is not a
** power of two depends on that. */
int32_t align(int32_t at, int32_t a) {
  if (a <= 0) return 0;
  uint32_t ua = (uint32_t)a;
  return (int32_t)((ua - (uint32_t)at % ua) % ua);
}

namespace {

int32_t alignOf(int32_t flags) { return (int32_t)((uint32_t)flags >> 16); }

const char *ownerName(const secthdr *sh) { return sh->owner ? sh->owner->filename.c_str() : "no file"; }

}  // namespace

void linkSectHdr(secthdr *sh, lddata *ldd, int prepend) {
  ldsect *ls = ldsByName(ldd, sh->name);
  if (!ls) ls = ldsOpen(ldd, sh->name);
  if (prepend) listPrepend(&ls->segList, sh); else listAppend(&ls->segList, sh);
  sh->lds = ls;
  if (sh->paddr != 0) {
    if (ls->addr == 0) ls->addr = (uint32_t)sh->paddr;
    else if (ls->addr != (uint32_t)sh->paddr)
      fprintf(stderr, "origin for section %s redefined in %s\n", sh->name, ownerName(sh));
  }
  if (sh->rta != 0) {
    if (ls->rta == 0) ls->rta = (uint32_t)sh->rta;
    else if (ls->rta != (uint32_t)sh->rta)
      fprintf(stderr, "runtime address for section %s redefined in %s\n", sh->name, ownerName(sh));
  }
  int32_t a = alignOf(sh->flags);
  int32_t pad = prepend ? 0 : align(ls->size, a);
  if (a > alignOf(ls->flags)) ls->flags = (ls->flags & 0xFFFF) | (int32_t)((uint32_t)a << 16);
  ls->flags |= sh->flags & 0xFFFF;
  ls->nrel = w32_add(ls->nrel, sh->nrel);
  ls->nlnn = w32_add(ls->nlnn, sh->nlnn);
  /* Sizes are summed in 64 bits: a section that would pass the largest
  ** size a section can have is refused, not wrapped round. */
  uint64_t end = (uint64_t)(uint32_t)ls->size + (uint32_t)pad + (uint32_t)sh->size;
  if (sh->size < 0 || end > LDD_MAX_SIZE) {
    fprintf(stderr, "section %s grows beyond 0x%lx bytes with the input from %s\n", sh->name,
            (unsigned long)LDD_MAX_SIZE, ownerName(sh));
    ldd->errcnt++;
    sh->align = 0;
    sh->offset = prepend ? 0 : ls->size;
    return;
  }
  sh->align = pad;
  ls->size += pad;
  sh->offset = prepend ? 0 : ls->size;
  ls->size += sh->size;
}

void sectFixFlags(lddata *ldd) {
  for (list_item *it = ldd->ldsList.first; it; it = it->right) {
    ldsect *ls = static_cast<ldsect *>(it);
    if (ls->flags & (STYP_TEXT | STYP_DATA)) ls->flags &= ~STYP_NOLOAD;
    if (!(ls->flags & STYP_NOLOAD)) continue;
    uint64_t size = (uint64_t)(uint32_t)ls->size + (uint32_t)align(ls->size, 16);
    if (size > LDD_MAX_SIZE) {
      fprintf(stderr, "section %s grows beyond 0x%lx bytes\n", ls->name, (unsigned long)LDD_MAX_SIZE);
      ldd->errcnt++;
      continue;
    }
    ls->size = (int32_t)size;
  }
}

namespace {

/* Offsets are computed in 64 bits; a symbol that would take "comm" past
** the largest section size is refused and keeps no room.  *maxlog grows
** to the largest alignment (log2) of the commons walked. */
void commWalk(lddata *ldd, struct list *l, secthdr *comm, uint32_t *maxlog) {
  for (list_item *it = l->first; it; it = it->right) {
    symbol *s = static_cast<symbol *>(it);
    if (!(s->flags & SYM_COMMON)) continue;
    if (s->alignment > *maxlog) *maxlog = s->alignment;
    uint64_t mask = s->alignment >= 31 ? 0x7FFFFFFFu : (1u << s->alignment) - 1;
    uint64_t off = ((uint64_t)(uint32_t)comm->size + mask) & ~mask;
    uint64_t end = off + s->value;
    if (end > LDD_MAX_SIZE) {
      fprintf(stderr, "common symbol %s does not fit: section comm grows beyond 0x%lx bytes\n", s->name,
              (unsigned long)LDD_MAX_SIZE);
      ldd->errcnt++;
      off = (uint32_t)comm->size;
    } else {
      comm->size = (int32_t)end;
    }
    s->value = (uint32_t)off;
    s->sect = comm;
    s->flags &= ~SYM_COMMON;
    s->flags |= SYM_SECT;
  }
}

}  // namespace

void symCommNormalize(lddata *ldd) {
  secthdr *comm = new secthdr;
  ldd->extraSects.push_back(comm);
  strcpy(comm->sname, "comm");
  comm->name = comm->sname;
  uint32_t maxlog = 0;
  commWalk(ldd, &ldd->symList, comm, &maxlog);
  commWalk(ldd, &ldd->symXdefList, comm, &maxlog);
  /* A common's offset is a multiple of its alignment, so its address is
  ** one when "comm" starts on the largest of them: the section carries
  ** it, and placement and joining honour it as any section's.  Commons
  ** give at most 2^15, which the 16 bits of the field hold; byte
  ** alignment is written as none (0), as before any common asked more. */
  if (maxlog > 15) maxlog = 15;
  uint32_t bytes = maxlog ? (uint32_t)1 << maxlog : 0;
  comm->flags = STYP_NOLOAD | (int32_t)(bytes << 16);
  linkSectHdr(comm, ldd, 0);
}

coff *coffAnchor(lddata *ldd) {
  static const char *const suffix[3] = {"start", "rta", "size"};
  coff *obj = new coff;
  obj->filename = "no file";
  obj->nsect = (int32_t)ldd->ldsList.nel;
  obj->sect.resize(obj->nsect);
  obj->nsyms = 3 * obj->nsect;
  obj->symptr.resize(obj->nsyms);
  /* All names go into one string table, built before any pointer into it
  ** is taken. */
  std::string names(4, '\0');
  std::vector<size_t> at;
  int k = 0;
  for (list_item *it = ldd->ldsList.first; it; it = it->right, k++) {
    for (int j = 0; j < 3; j++) {
      char buf[64];
      snprintf(buf, sizeof buf, "_%.8s_%s", it->name, suffix[j]);
      at.push_back(names.size());
      names += buf;
      names += '\0';
    }
  }
  obj->strtab.assign(names.begin(), names.end());
  obj->strtabsize = (int32_t)names.size();
  k = 0;
  for (list_item *it = ldd->ldsList.first; it; it = it->right, k++) {
    ldsect *ls = static_cast<ldsect *>(it);
    secthdr &sh = obj->sect[k];
    snprintf(sh.sname, sizeof sh.sname, "%s", ls->name);
    sh.name = ls->name; /* full name, so it joins its section */
    sh.owner = obj;
    for (int j = 0; j < 3; j++) {
      symbol &s = obj->symptr[3 * k + j];
      s.owner = obj;
      s.index = (uint32_t)(3 * k + j);
      s.xname = (int32_t)at[3 * k + j];
      s.name = obj->strtab.data() + s.xname;
      s.sclass = C_EXT;
      s.sectx = -1;
      s.flags = SYM_SPECIAL;
      s.value = (uint32_t)ls->size;
    }
    ls->anchor = &obj->symptr[3 * k];
  }
  return obj;
}

namespace {

/* One number with the base prefix rules (0x hexadecimal, a leading 0
** octal, else decimal), ending at the first character it cannot take;
** NUM_BAD when it has no digit, NUM_RANGE when it passes 32 bits. */
NumRead readNumber(const char *s, const char **end, uint32_t *out) {
  int base = 10;
  const char *p = s;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  uint64_t v = 0;
  const char *start = p;
  for (;; p++) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    if (d >= base) break;
    v = v * (uint64_t)base + (uint64_t)d;
    if (v > 0xFFFFFFFFu) {
      if (end) *end = p;
      return NUM_RANGE;
    }
  }
  if (end) *end = p;
  if (p == start && base != 8) return NUM_BAD;
  *out = (uint32_t)v;
  return NUM_OK;
}

}  // namespace

bool parseNumber(const char *s, const char **end, uint32_t *out) { return readNumber(s, end, out) == NUM_OK; }

namespace {

/* A refused spec is an error, and the run ends once every spec is read. */
void specRefused(lddata *ldd) {
  ldd->errcnt++;
  ldd->refused++;
}

}  // namespace

void lddOptionError(lddata *ldd, const char *opt, const char *arg, NumRead r) {
  fprintf(stderr, r == NUM_RANGE ? "number out of range in option -%s %s\n" : "bad number in option -%s %s\n", opt,
          arg);
  specRefused(ldd);
}

namespace {

/* n[+n...], ending where the sum does; NUM_RANGE when a number is beyond
** 32 bits, or the sum is: it is taken in 64 bits and checked after each
** term, so an address never wraps round to a low one (or to 0, which
** means none).  The caller checks what follows. */
NumRead parseSum(const char *s, const char **end, uint64_t *out) {
  uint64_t sum = 0;
  for (;;) {
    uint32_t v;
    NumRead r = readNumber(s, &s, &v);
    if (r != NUM_OK) return r;
    sum += v;
    if (sum > 0xFFFFFFFFu) return NUM_RANGE;
    if (*s != '+') break;
    s++;
  }
  *end = s;
  *out = sum;
  return NUM_OK;
}

/* A sum, or with `single` one number, that must be followed by `stop` or
** end the argument: a number that stops at a character it cannot take
** (the letter O typed for a zero, a '+' where no sum goes) is refused,
** never read up to that character. */
NumRead parseTerm(const char *s, const char **end, uint64_t *out, bool single, char stop) {
  NumRead r;
  if (single) {
    uint32_t v = 0;
    r = readNumber(s, end, &v);
    *out = v;
  } else {
    r = parseSum(s, end, out);
  }
  if (r == NUM_OK && **end != 0 && (stop == 0 || **end != stop)) return NUM_BAD;
  return r;
}

struct PlaceSpec {
  std::string names;
  uint32_t start = 0;
  bool hasLimit = false;
  uint64_t limit = 0;
};

/* True when the comma-separated list names a section in every place:
** "=A", ".text,=A" and ".text,,.data=A" are typos, not lists. */
bool namesEverySection(const std::string &names) {
  if (names.empty() || names.front() == ',' || names.back() == ',') return false;
  return names.find(",,") == std::string::npos;
}

/* sect[,sect...]=addr[+offset...][:limit]; the limit is one number, a
** length counted from the start, addr plus the offsets.  NUM_BAD with
** `malformed` set when there is no '=' (".text:0x100", ".text") or a name
** is missing from the list. */
NumRead parsePlace(const char *arg, PlaceSpec *ps, bool *malformed) {
  *malformed = false;
  const char *eq = strchr(arg, '=');
  if (eq) ps->names.assign(arg, (size_t)(eq - arg));
  if (!eq || !namesEverySection(ps->names)) {
    *malformed = true;
    return NUM_BAD;
  }
  const char *p = eq + 1;
  uint64_t start;
  NumRead r = parseTerm(p, &p, &start, false, ':');
  if (r != NUM_OK) return r;
  ps->start = (uint32_t)start;
  if (*p == ':') {
    uint64_t len;
    r = parseTerm(p + 1, &p, &len, true, 0);
    if (r != NUM_OK) return r;
    ps->hasLimit = true;
    ps->limit = (uint64_t)ps->start + len;
  }
  return NUM_OK;
}

bool checkLimit(lddata *ldd, const PlaceSpec &ps, ldsect *ls, uint64_t cursor) {
  if (!ps.hasLimit || cursor + (uint32_t)ls->size <= ps.limit) return true;
  fprintf(stderr, "section %s [%lx + %lx] grows beyond the limit %lx\n", ls->name,
          (unsigned long)cursor, (unsigned long)(uint32_t)ls->size, (unsigned long)ps.limit);
  ldd->errcnt++;
  return false;
}

const uint64_t kSpaceEnd = 0x100000000ull; /* end of the 32-bit address space */

/* A range [start, start + size) must end inside the address space; `which`
** (SPACE_LOAD or SPACE_RTA) records that it was checked.  An empty section
** holds no byte, so it fits wherever it ends inside the space, even at
** 4 GiB itself, just past a section that fills the space (its address,
** taken in 32 bits, is then 0).  It starts further only behind a section
** refused here. */
bool checkSpace(lddata *ldd, ldsect *ls, uint64_t start, int which) {
  ls->spaceChecked |= which;
  uint64_t end = start + (uint32_t)ls->size;
  if (end <= kSpaceEnd && (start < kSpaceEnd || ls->size == 0)) return true;
  fprintf(stderr, "section %s [%lx + %lx] grows beyond the 32-bit address space\n", ls->name,
          (unsigned long)start, (unsigned long)(uint32_t)ls->size);
  ldd->errcnt++;
  return false;
}

/* The cursor rounded up to the section's alignment.  The padding is the
** one `align` gives for the unsigned 32-bit address; the sum stays in 64
** bits so a cursor pushed past 4 GiB is seen, not wrapped round. */
uint64_t alignUp(uint64_t cursor, int32_t flags) {
  return cursor + (uint32_t)align((int32_t)(uint32_t)cursor, alignOf(flags));
}

/* Walks the comma-separated names; stops at the first unknown one. */
template <typename F>
void forEachSection(lddata *ldd, const std::string &names, const char *unknownFmt, F f) {
  size_t at = 0;
  for (;;) {
    size_t comma = names.find(',', at);
    std::string n = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    ldsect *ls = ldsByName(ldd, n.c_str());
    if (!ls) {
      if (ldd->warning) fprintf(stderr, unknownFmt, n.c_str());
      return;
    }
    f(ls);
    if (comma == std::string::npos) return;
    at = comma + 1;
  }
}

bool specOrReport(lddata *ldd, const char *opt, const char *arg, PlaceSpec *ps) {
  bool malformed;
  NumRead r = parsePlace(arg, ps, &malformed);
  if (r == NUM_OK) return true;
  if (!malformed) {
    lddOptionError(ldd, opt, arg, r);
    return false;
  }
  /* Linking on without this placement would give a program at addresses
  ** nobody asked for that looks built: the option is refused as a bad
  ** number is. */
  fprintf(stderr, "Malformed option -%s %s\n", opt, arg);
  specRefused(ldd);
  return false;
}

}  // namespace

void sectOrg(const char *arg, lddata *ldd) {
  PlaceSpec ps;
  if (!specOrReport(ldd, "T", arg, &ps)) return;
  uint64_t cursor = ps.start;
  forEachSection(ldd, ps.names, "warning: placement requested for unknown section %s\n", [&](ldsect *ls) {
    if (ls->addr != 0) fprintf(stderr, "origin for section %s is overridden\n", ls->name);
    cursor = alignUp(cursor, ls->flags);
    ls->addr = (uint32_t)cursor;
    checkLimit(ldd, ps, ls, cursor);
    checkSpace(ldd, ls, cursor, SPACE_LOAD);
    cursor += (uint32_t)ls->size;
  });
}

void sectRta(const char *arg, lddata *ldd, int plus) {
  PlaceSpec ps;
  if (!specOrReport(ldd, "R", arg, &ps)) return;
  uint64_t cursor = ps.start;
  forEachSection(ldd, ps.names, "warning: runtime address requested for unknown section %s\n", [&](ldsect *ls) {
    if (ls->rta != 0) fprintf(stderr, "origin for section %s is overridden\n", ls->name);
    uint64_t at = plus ? alignUp(cursor, ls->flags) : cursor;
    ls->rta = (uint32_t)at;
    checkLimit(ldd, ps, ls, at);
    checkSpace(ldd, ls, at, SPACE_RTA);
    if (plus) cursor = at + (uint32_t)ls->size;
  });
}

NumRead parseBase(const char *arg, uint32_t *base, uint32_t *limit) {
  const char *p = arg;
  uint64_t b, l = *limit;
  NumRead r = parseTerm(p, &p, &b, false, ':');
  if (r == NUM_OK && *p == ':') r = parseTerm(p + 1, &p, &l, false, 0);
  if (r != NUM_OK) return r;
  *base = (uint32_t)b;
  *limit = (uint32_t)l;
  return NUM_OK;
}

void lddSectLocate(lddata *ldd, uint32_t defbase, uint32_t deflimit) {
  uint64_t cursor = defbase;
  for (list_item *it = ldd->ldsList.first; it; it = it->right) {
    ldsect *ls = static_cast<ldsect *>(it);
    if (ls->addr == 0) {
      /* The cursor is 64 bits wide: a section that would start or end
      ** past 4 GiB is refused instead of wrapping round to address 0. */
      cursor = alignUp(cursor, ls->flags);
      ls->addr = (uint32_t)cursor;
      checkSpace(ldd, ls, cursor, SPACE_LOAD);
      cursor += (uint32_t)ls->size;
    }
    if (ls->rta == 0) {
      ls->rta = ls->addr;
      ls->spaceChecked |= SPACE_RTA; /* the same range as the load one */
    }
    if (ls->anchor) {
      ls->anchor[0].value = ls->addr;
      ls->anchor[1].value = ls->rta;
      ls->anchor[2].value = (uint32_t)ls->size;
    }
  }
  if (deflimit != 0xFFFFFFFFu && cursor > deflimit) {
    fprintf(stderr, "default region grows beyond limit 0x%lx\n", (unsigned long)deflimit);
    ldd->errcnt++;
  }
  lddCheckSpace(ldd);
}

void lddCheckSpace(lddata *ldd) {
  for (list_item *it = ldd->ldsList.first; it; it = it->right) {
    ldsect *ls = static_cast<ldsect *>(it);
    /* Addresses given by the inputs themselves are checked here. */
    if (!(ls->spaceChecked & SPACE_LOAD) && !checkSpace(ldd, ls, ls->addr, SPACE_LOAD)) continue;
    if (!(ls->spaceChecked & SPACE_RTA)) checkSpace(ldd, ls, ls->rta, SPACE_RTA);
  }
}

uint32_t symValue(symbol *sym) {
  sym = symFinal(sym);
  if ((sym->flags & (SYM_SPECIAL | SYM_COMMON)) || !sym->sect) return sym->value;
  const secthdr *sh = sym->sect;
  return sh->lds->rta + (uint32_t)sh->offset + sym->value;
}
