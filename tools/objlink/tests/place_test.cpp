#include <map>
#include <unordered_map>

#include "testutil.h"

namespace place_test {

using namespace cb;

namespace {

Section sect(const char *name, uint32_t size, uint32_t alignment, uint32_t kind = 0x20) {
  Section s{name, kind | alignment << 16};
  if (kind & 0x80) s.size = size;
  else s.data.assign(size, 0);
  return s;
}

struct Link {
  lddata *ldd = lddNew();
  ~Link() { lddFree(ldd); }
  void add(std::vector<Section> sects, std::vector<Sym> syms = {}) {
    Object o;
    o.sects = sects;
    o.syms = syms;
    coff *c = tu::mustParse(o);
    ASSERT_TRUE(c);
    link(ldd, c, 0);
  }
  ldsect *sect(const char *n) { return ldsByName(ldd, n); }
  std::string err;
  /* Runs f with the error stream captured into err. */
  template <typename F>
  void quiet(F f) {
    ts::CaptureFd cap(2);
    f();
    err = cap.Stop();
  }
};

TEST(Place, InputsAlignInsideTheirOutputSection) {
  Link l;
  l.add({sect(".text", 6, 1)});
  l.add({sect(".text", 10, 8)});
  l.add({sect(".text", 4, 4)});
  ldsect *t = l.sect(".text");
  ASSERT_TRUE(t);
  std::vector<int32_t> offs, pads;
  for (list_item *it = t->segList.first; it; it = it->right) {
    offs.push_back(static_cast<secthdr *>(it)->offset);
    pads.push_back(static_cast<secthdr *>(it)->align);
  }
  EXPECT_EQ(offs, (std::vector<int32_t>{0, 8, 20}));
  EXPECT_EQ(pads, (std::vector<int32_t>{0, 2, 2}));
  EXPECT_EQ(t->size, 24);
  EXPECT_EQ(t->flags >> 16, 8);
}

TEST(Place, AlignHelper) {
  EXPECT_EQ(align(5, 0), 0);
  EXPECT_EQ(align(5, 4), 3);
  EXPECT_EQ(align(8, 4), 0);
  EXPECT_EQ(align((int32_t)0x80000001, 8), 7);
}

/* The first address at or after `end` that is a multiple of `a`. */
uint64_t roundUp(uint64_t end, uint32_t a) { return (end + a - 1) / a * a; }

/* A section whose alignment is not a power of two starts on a multiple of
** it wherever the cursor lies, below or above 0x80000000: by default
** placement, by -T and by -R+, which share one rounding step. */
TEST(Place, AlignmentsThatAreNoPowerOfTwoHoldAtEveryAddress) {
  const uint32_t aligns[] = {3, 5, 6, 12, 24};
  const uint32_t bases[] = {0x00010000, 0x7FFF0000, 0x80010000, 0xC0000001};
  for (uint32_t a : aligns) {
    for (uint32_t base : bases) {
      SCOPED_TRACE("alignment " + std::to_string(a) + " base " + std::to_string(base));
      uint64_t want = roundUp((uint64_t)base + 0x8005, a);
      Link byDefault, byT, byR;
      for (Link *l : {&byDefault, &byT, &byR}) l->add({sect(".text", 0x8005, 1), sect(".data", 8, a, 0x40)});
      char spec[64];
      snprintf(spec, sizeof spec, ".text,.data=0x%x", base);
      lddSectLocate(byDefault.ldd, base, 0xFFFFFFFF);
      sectOrg(spec, byT.ldd);
      sectRta(spec, byR.ldd, 1);
      EXPECT_EQ(byDefault.sect(".data")->addr, want);
      EXPECT_EQ(byT.sect(".data")->addr, want);
      EXPECT_EQ(byR.sect(".data")->rta, want);
      EXPECT_EQ(byDefault.sect(".data")->addr % a, 0u);
      for (Link *l : {&byDefault, &byT, &byR}) EXPECT_EQ(l->ldd->errcnt, 0);
    }
  }
}

/* Near the top of the address space the rounded start either still holds
** the section or passes 2^32; then the section is refused with a message
** and its address is not wrapped round to the bottom unnoticed. */
TEST(Place, AlignmentPastTheAddressSpaceIsRefused) {
  for (uint32_t a : {3u, 5u, 6u, 12u, 24u}) {
    SCOPED_TRACE("alignment " + std::to_string(a));
    uint64_t want = roundUp(0xFFFFFFFEull, a);
    Link l;
    l.add({sect(".text", 0xE, 1), sect(".data", 1, a, 0x40)});
    l.quiet([&] { sectOrg(".text,.data=0xFFFFFFF0", l.ldd); });
    if (want < 0x100000000ull) {
      EXPECT_EQ(l.err, "");
      EXPECT_EQ(l.ldd->errcnt, 0);
      EXPECT_EQ(l.sect(".data")->addr, want);
      continue;
    }
    char msg[128];
    snprintf(msg, sizeof msg, "section .data [%llx + 1] grows beyond the 32-bit address space\n",
             (unsigned long long)want);
    EXPECT_EQ(l.err, msg);
    EXPECT_EQ(l.ldd->errcnt, 1);
  }
}

TEST(Place, NoLoadSectionsRoundToSixteenAndDataWins) {
  Link l;
  l.add({sect(".bss", 17, 0, 0x80), sect(".data", 8, 0, 0x80)});
  l.add({sect(".data", 4, 0, 0x40)});
  sectFixFlags(l.ldd);
  EXPECT_EQ(l.sect(".bss")->size, 32);
  EXPECT_TRUE(l.sect(".bss")->flags & STYP_NOLOAD);
  EXPECT_FALSE(l.sect(".data")->flags & STYP_NOLOAD);
  EXPECT_EQ(l.sect(".data")->size, 12);
}

TEST(Place, CommonsFillTheCommSection) {
  Link l;
  l.add({sect(".text", 4, 0)}, {common("a", 3, 0), common("b", 8, 3)});
  symCommNormalize(l.ldd);
  ldsect *comm = l.sect("comm");
  ASSERT_TRUE(comm);
  EXPECT_EQ(comm->size, 16);
  symbol *a = symHashFind(l.ldd, "a"), *b = symHashFind(l.ldd, "b");
  EXPECT_EQ(a->value, 0u);
  EXPECT_EQ(b->value, 8u);
  EXPECT_EQ(a->flags & (SYM_COMMON | SYM_SECT), (uint32_t)SYM_SECT);
  sectFixFlags(l.ldd);
  lddSectLocate(l.ldd, 0x1000, 0xFFFFFFFF);
  EXPECT_EQ(symValue(b), comm->rta + 8);
}

TEST(Place, EmptyCommSectionStillExists) {
  Link l;
  l.add({sect(".text", 4, 0)});
  symCommNormalize(l.ldd);
  ASSERT_TRUE(l.sect("comm"));
  EXPECT_EQ(l.sect("comm")->size, 0);
}

TEST(Place, DashTPlacesSequentiallyAndChecksTheLimit) {
  Link l;
  l.add({sect(".text", 0x800, 1), sect(".data", 0x900, 1, 0x40)});
  l.quiet([&] { sectOrg(".text,.data=0x80000000+0x100:0x1000", l.ldd); });
  EXPECT_EQ(l.sect(".text")->addr, 0x80000100u);
  EXPECT_EQ(l.sect(".data")->addr, 0x80000900u);
  EXPECT_EQ(l.err, "section .data [80000900 + 900] grows beyond the limit 80001100\n");
  EXPECT_EQ(l.ldd->errcnt, 1);
}

/* A spec without '=' or with a name missing from its list is malformed
** and refused as a bad number is (an error and a refusal counted, nothing
** placed); an unknown name is only a warning with -W. */
TEST(Place, DashTMessages) {
  struct {
    const char *spec;
    int warning;
    const char *err;
    uint32_t textAddr;
    int refused;
  } cases[] = {
      {".text", 0, "Malformed option -T .text\n", 0, 1},
      {".text:0x100", 0, "Malformed option -T .text:0x100\n", 0, 1},
      {"=0x100", 0, "Malformed option -T =0x100\n", 0, 1},
      {"=0x100", 1, "Malformed option -T =0x100\n", 0, 1},
      {".text,=0x100", 0, "Malformed option -T .text,=0x100\n", 0, 1},
      {",.text=0x100", 0, "Malformed option -T ,.text=0x100\n", 0, 1},
      {".text,,.data=0x100", 0, "Malformed option -T .text,,.data=0x100\n", 0, 1},
      {".nope,.text=0x100", 0, "", 0, 0},
      {".nope,.text=0x100", 1, "warning: placement requested for unknown section .nope\n", 0, 0},
      {".text,.nope=0x100", 0, "", 0x100, 0},
      {".text=0", 0, "", 0, 0},
      {".text=0x100+0x10+1", 0, "", 0x111, 0},
      {".text=010", 0, "", 8, 0},
      {".text=0x100000000", 0, "number out of range in option -T .text=0x100000000\n", 0, 1},
  };
  for (auto &c : cases) {
    Link l;
    l.ldd->warning = c.warning;
    l.add({sect(".text", 16, 0)});
    l.quiet([&] { sectOrg(c.spec, l.ldd); });
    EXPECT_EQ(l.err, c.err) << c.spec;
    EXPECT_EQ(l.sect(".text")->addr, c.textAddr) << c.spec;
    EXPECT_EQ(l.ldd->refused, c.refused) << c.spec;
    EXPECT_EQ(l.ldd->errcnt, c.refused) << c.spec;
  }
}

TEST(Place, SectionPlacedAtZeroIsPlacedByDefault) {
  Link l;
  l.add({sect(".text", 16, 0)});
  sectOrg(".text=0", l.ldd);
  lddSectLocate(l.ldd, 0x4000, 0xFFFFFFFF);
  EXPECT_EQ(l.sect(".text")->addr, 0x4000u);
}

TEST(Place, OverriddenOrigin) {
  Link l;
  l.add({sect(".text", 16, 0)});
  sectOrg(".text=0x100", l.ldd);
  l.quiet([&] { sectOrg(".text=0x200", l.ldd); });
  EXPECT_EQ(l.err, "origin for section .text is overridden\n");
  EXPECT_EQ(l.sect(".text")->addr, 0x200u);
}

TEST(Place, DashRGivesRuntimeAddresses) {
  Link l;
  l.add({sect(".text", 0x10, 0), sect(".data", 0x20, 0, 0x40)}, {ext("_d", 2, 4)});
  sectRta(".data=0x20100000", l.ldd, 0);
  lddSectLocate(l.ldd, 0x80000000, 0xFFFFFFFF);
  EXPECT_EQ(l.sect(".data")->rta, 0x20100000u);
  EXPECT_EQ(l.sect(".data")->addr, 0x80000010u);
  EXPECT_EQ(l.sect(".text")->rta, 0x80000000u);
  EXPECT_EQ(symValue(symHashFind(l.ldd, "_d")), 0x20100004u);
}

TEST(Place, DashRPlusIsSequentialPlainDashRIsNot) {
  Link a, b;
  for (Link *l : {&a, &b}) l->add({sect(".text", 0x10, 0), sect(".data", 0x20, 8, 0x40)});
  sectRta(".text,.data=0x1004", a.ldd, 0);
  sectRta(".text,.data=0x1004", b.ldd, 1);
  EXPECT_EQ(a.sect(".data")->rta, 0x1004u);
  EXPECT_EQ(b.sect(".text")->rta, 0x1004u);
  EXPECT_EQ(b.sect(".data")->rta, 0x1018u);
  b.quiet([&] { sectRta(".text,.data=0x2000:0x20", b.ldd, 1); });
  EXPECT_NE(b.err.find("section .data [2010 + 20] grows beyond the limit 2020"), std::string::npos) << b.err;
}

TEST(Place, DefaultRegionLimit) {
  for (uint32_t total : {0x10000u, 0x10001u}) {
    Link l;
    l.add({sect(".text", 0x8000, 0), sect(".data", total - 0x8000, 0, 0x40)});
    uint32_t base = 0, limit = 0xFFFFFFFF;
    ASSERT_EQ(parseBase("0x80000000:0x80000000+0x10000", &base, &limit), NUM_OK);
    EXPECT_EQ(base, 0x80000000u);
    EXPECT_EQ(limit, 0x80010000u);
    l.quiet([&] { lddSectLocate(l.ldd, base, limit); });
    if (total == 0x10000u) {
      EXPECT_EQ(l.err, "");
      EXPECT_EQ(l.ldd->errcnt, 0);
    } else {
      EXPECT_EQ(l.err, "default region grows beyond limit 0x80010000\n");
      EXPECT_EQ(l.ldd->errcnt, 1);
    }
  }
}

/* Adds to l two .text inputs whose address `field` is 0x100 and 0x200,
** the second with its messages caught in l.err. */
void AddConflicting(Link &l, uint32_t Section::*field) {
  Section a = sect(".text", 4, 0), b = sect(".text", 4, 0);
  a.*field = 0x100;
  b.*field = 0x200;
  l.add({a});
  l.quiet([&] { l.add({b}); });
}

TEST(Place, ConflictingInputOriginsWarn) {
  Link l;
  AddConflicting(l, &Section::paddr);
  EXPECT_EQ(l.err, "origin for section .text redefined in t.o\n");
  EXPECT_EQ(l.sect(".text")->addr, 0x100u);
}

/* The same for the runtime address, under its own name; the first stays. */
TEST(Place, ConflictingInputRuntimeAddressesWarn) {
  Link l;
  AddConflicting(l, &Section::vaddr);
  EXPECT_EQ(l.err, "runtime address for section .text redefined in t.o\n");
  EXPECT_EQ(l.sect(".text")->rta, 0x100u);
  EXPECT_EQ(l.ldd->errcnt, 0);
}

/* Sections are found by name through the index: joining an object of
** many sections looks at a number of sections that grows with the input,
** not with its square, whether the names are new or join sections made
** by an earlier object, and by -T and -R alike. */
TEST(Place, JoiningSectionsByNameGrowsWithTheInput) {
  const int n = 6000;
  std::vector<Section> sects;
  std::string list;
  for (int k = 0; k < n; k++) {
    char name[9];
    snprintf(name, sizeof name, "s%05d", k);
    sects.push_back(sect(name, 4, 1, 0x40));
    list += (k ? "," : "") + std::string(name);
  }
  Link l;
  l.add(sects);
  l.add(sects);
  ASSERT_EQ(l.ldd->ldsList.nel, (uint32_t)n);
  /* Every join asked the index (no walk of the list beside it)... */
  EXPECT_GE(l.ldd->sectLookups, 2u * n);
  /* ...and the index looked at few sections for each. */
  EXPECT_LT(l.ldd->sectProbes, 8u * n) << "sections looked at to join " << 2 * n;
  uint64_t before = l.ldd->sectProbes, asked = l.ldd->sectLookups;
  l.quiet([&] {
    sectOrg((list + "=0x1000").c_str(), l.ldd);
    sectRta((list + "=0x100000").c_str(), l.ldd, 1);
  });
  EXPECT_EQ(l.err, "");
  EXPECT_GE(l.ldd->sectLookups - asked, 2u * n);
  EXPECT_LT(l.ldd->sectProbes - before, 4u * n) << "sections looked at to place " << n << " twice";
  EXPECT_EQ(l.sect("s05999")->addr, 0x1000u + 8 * (n - 1));
  EXPECT_EQ(l.sect("s05999")->rta, 0x100000u + 8 * (n - 1));
}

/* Two names of the same hash under the link's seed (found by trying
** names in turn; some pair of 32-bit hashes meets after about 80000) are
** still two sections: the index compares whole names, not hashes. */
TEST(Place, NamesOfTheSameHashAreTwoSections) {
  Link l;
  std::unordered_map<uint32_t, uint32_t> seen;
  std::string a, b;
  for (uint32_t k = 0; k < (1u << 24) && a.empty(); k++) {
    char name[9];
    snprintf(name, sizeof name, "q%07x", k);
    auto [it, fresh] = seen.emplace(nameHash(l.ldd, name), k);
    if (fresh) continue;
    char first[9];
    snprintf(first, sizeof first, "q%07x", it->second);
    a = first;
    b = name;
  }
  ASSERT_FALSE(a.empty());
  l.add({sect(a.c_str(), 4, 1, 0x40), sect(b.c_str(), 8, 1, 0x40)});
  ASSERT_EQ(l.ldd->ldsList.nel, 2u) << a << " " << b;
  ASSERT_NE(l.sect(a.c_str()), l.sect(b.c_str()));
  EXPECT_EQ(l.sect(a.c_str())->size, 4);
  EXPECT_EQ(l.sect(b.c_str())->size, 8);
  sectOrg((a + "," + b + "=0x1000").c_str(), l.ldd);
  EXPECT_EQ(l.sect(a.c_str())->addr, 0x1000u);
  EXPECT_EQ(l.sect(b.c_str())->addr, 0x1004u);
}

/* On seeded random inputs of names that repeat within and across objects,
** the index finds for every name what a walk of the list in order finds,
** and the output sections keep the order in which their names first came. */
TEST(Place, TheIndexAgreesWithTheListAndKeepsItsOrder) {
  ts::Random rng(77);
  for (int round = 0; round < 20; round++) {
    std::vector<std::string> pool;
    int names = (int)rng.Range(1, 300);
    for (int k = 0; k < names; k++) {
      std::string nm;
      int len = (int)rng.Range(1, 8);
      for (int c = 0; c < len; c++) nm += "._abtx01"[rng.Range(0, 7)];
      pool.push_back(nm);
    }
    Link l;
    std::vector<std::string> order;
    std::map<std::string, int32_t> size;
    int objects = (int)rng.Range(1, 6);
    for (int o = 0; o < objects; o++) {
      std::vector<Section> sects;
      int count = (int)rng.Range(1, 200);
      for (int k = 0; k < count; k++) {
        const std::string &nm = pool[rng.Range(0, (int64_t)pool.size() - 1)];
        uint32_t bytes = (uint32_t)rng.Range(1, 9);
        sects.push_back(sect(nm.c_str(), bytes, 1, 0x40));
        if (!size.count(nm)) order.push_back(nm);
        size[nm] += (int32_t)bytes;
      }
      l.add(sects);
    }
    std::vector<std::string> got;
    for (list_item *it = l.ldd->ldsList.first; it; it = it->right) got.push_back(it->name);
    ASSERT_EQ(got, order) << "round " << round;
    for (const std::string &nm : pool) {
      ldsect *ls = l.sect(nm.c_str());
      EXPECT_EQ(ls, static_cast<ldsect *>(listByName(&l.ldd->ldsList, nm.c_str()))) << nm;
      if (ls) {
        EXPECT_EQ(ls->size, size.at(nm)) << nm;
      }
    }
    EXPECT_EQ(l.sect("absent"), nullptr);
    /* A second section opened under a name leaves the name to the first. */
    ldsect *again = ldsOpen(l.ldd, order[0].c_str());
    EXPECT_EQ(l.sect(order[0].c_str()), static_cast<ldsect *>(listByName(&l.ldd->ldsList, order[0].c_str())));
    EXPECT_NE(l.sect(order[0].c_str()), again);
  }
}

}  // namespace

}  // namespace place_test
