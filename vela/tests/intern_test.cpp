/* Interning names that share one byte hash: one Symbol per name, found in
** about one probe, with the symbol table, tables keyed by the Symbols and
** the heap exactly as the chains alone leave them. */
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/hashbytes.h"
#include "velaexec_testutil.h"
#include "velastream.h"

namespace intern_test {

namespace {

/* Names of `blocks` three-letter blocks that all share one byte hash.  The
** hash is a state machine over the bytes, so two blocks that leave it in
** one state after a prefix leave it so whatever follows: each position
** offers such a pair, and every choice of one block per position gives a
** name of the same hash (2^blocks names). */
std::vector<std::string> CollidingNames(int blocks) {
  std::string prefix;
  std::vector<std::string> pairs[2];
  for (int b = 0; b < blocks; b++) {
    std::map<uint32_t, std::string> seen;
    for (int c = 0; c < 26 * 26 * 26; c++) {
      std::string block = {(char)('a' + c % 26), (char)('a' + c / 26 % 26), (char)('a' + c / 676)};
      std::string name = prefix + block;
      auto [it, fresh] = seen.emplace(VelaHashBytes(name.data(), name.size()), block);
      if (!fresh) {
        pairs[0].push_back(it->second);
        pairs[1].push_back(block);
        prefix += it->second;
        break;
      }
    }
  }
  std::vector<std::string> names;
  for (uint32_t i = 0; i < (1u << blocks); i++) {
    std::string name;
    for (int b = 0; b < blocks; b++) name += pairs[(i >> b) & 1][b];
    names.push_back(name);
  }
  return names;
}

/* The name followed by the fewest letters that leave its byte hash as it
** was, so that both names fall in one bucket of the symbol table. */
std::string SameHashLonger(const std::string &name) {
  uint32_t h = VelaHashBytes(name.data(), name.size());
  for (int letters = 1, count = 26; letters <= 5; letters++, count *= 26)
    for (int c = 0; c < count; c++) {
      std::string longer = name;
      for (int k = 0, rest = c; k < letters; k++, rest /= 26) longer += (char)('a' + rest % 26);
      if (VelaHashBytes(longer.data(), longer.size()) == h) return longer;
    }
  return "";
}

using NameKey = std::function<uint64_t(const std::string &)>;

/* n names starting with `stem` whose keys by `key` agree in their low 11
** bits: in an index of up to 2048 slots, they all start at one slot. */
std::vector<std::string> NamesSharingASlot(const std::string &stem, const NameKey &key, size_t n) {
  std::vector<std::string> names;
  uint64_t first = 0;
  for (uint32_t i = 0; names.size() < n; i++) {
    std::string name = stem + std::to_string(i);
    uint64_t slot = key(name) & 2047;
    if (names.empty()) first = slot;
    if (slot == first) names.push_back(name);
  }
  return names;
}

class Intern : public VelaTest {
 protected:
  VelaValue Sym(const std::string &s) { return VelaInternBytes(in, s.data(), s.size()); }
  void Set(const VelaValue &obj, VelaValue key, VelaValue value) {
    VelaCheckStack(in, 2);
    VelaPushUnchecked(in, obj);
    VelaPushUnchecked(in, key);
    VelaValue o = in->sp[1];
    VelaTypeOf(o)->setProperty(in, o, in->sp[0], value);
    VelaDrop(in, 2);
  }
};

/* 4000 names of one byte hash, then 200000 look-ups of the first, which
** its bucket's chain lists behind most of the others: each look-up reads
** about one Symbol, where walking the chain reads thousands. */
TEST_F(Intern, CollidingNamesCostAboutOneProbeEach) {
  std::vector<std::string> names = CollidingNames(12);
  uint32_t h = VelaHashBytes(names[0].data(), names[0].size());
  for (const std::string &n : names) ASSERT_EQ(VelaHashBytes(n.data(), n.size()), h) << n;
  names.resize(4000);
  std::vector<VelaValue> syms;
  uint64_t before = in->internProbes;
  for (const std::string &n : names) syms.push_back(Sym(n));
  uint64_t made = in->internProbes - before;
  EXPECT_LE(made, 2u * names.size());
  before = in->internProbes;
  int same = 0;
  for (int i = 0; i < 200000; i++) same += Sym(names[0]) == syms[0];
  EXPECT_EQ(same, 200000);
  EXPECT_LE(in->internProbes - before, 2u * 200000);
  /* Every name still answers its own Symbol after collections. */
  VelaCollectGarbage(in);
  for (size_t i = 0; i < names.size(); i++) ASSERT_EQ(Sym(names[i]), syms[i]) << i;
  std::set<VelaValue> distinct(syms.begin(), syms.end());
  EXPECT_EQ(distinct.size(), names.size());
}

/* The index grows with the Symbols, by doubling: after each of 4000 new
** names it holds at most 64 bytes a Symbol beyond its first 4 KiB, and at
** least 16 (it holds them all). */
TEST_F(Intern, IndexMemoryFollowsTheSymbols) {
  for (int i = 0; i < 4000; i++) {
    Sym("name" + std::to_string(i));
    size_t symbols = VelaAsObject(in->symbolTable)->count;
    size_t bytes = VelaSymbolIndexBytes(in);
    ASSERT_LE(bytes, 4096u + 64u + 64u * symbols) << i;
    ASSERT_GE(bytes, 16u * symbols) << i;
  }
}

/* A table keyed by colliding and ordinary names lists them in the order it
** always did, and the heap holds what it always held: the figures are
** those of the symbol table searched by its chains alone. */
TEST_F(Intern, TablesAndHeapAsTheChainsLeaveThem) {
  std::vector<std::string> colliding = CollidingNames(6);
  static VelaValue obj;
  ASSERT_TRUE(VelaProtectPointer(in, &obj));
  obj = VelaNewObject(in, in->objectClass);
  for (int i = 0; i < 64; i++) {
    Set(obj, Sym(colliding[i]), VelaSmall(i));
    Set(obj, Sym("w" + std::to_string(i)), VelaSmall(100 + i));
  }
  for (int i = 0; i < 64; i++) EXPECT_EQ(Sym(colliding[i]), Sym(colliding[i]));
  out.text.clear();
  Send(obj, "Show", {});
  std::vector<int> order;
  std::regex line("\\n  [a-z0-9]+: ([0-9]+)");
  for (std::sregex_iterator m(out.text.begin(), out.text.end(), line), end; m != end; ++m)
    order.push_back(std::stoi((*m)[1]));
  const std::vector<int> want = {
      137, 110, 135, 112, 133, 158, 114, 131, 116, 154, 118, 156, 150, 139, 152, 125, 109, 127, 121, 148,
      123, 146, 103, 161, 63,  62,  61,  60,  59,  58,  57,  56,  55,  54,  53,  52,  51,  50,  49,  48,
      47,  46,  45,  144, 44,  43,  42,  41,  40,  39,  38,  37,  36,  35,  34,  33,  32,  15,  14,  13,
      12,  11,  10,  9,   8,   3,   2,   0,   1,   101, 4,   5,   6,   7,   16,  17,  18,  19,  20,  21,
      22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  163, 142, 107, 129, 140, 105, 111, 136, 113, 134,
      159, 115, 132, 117, 130, 155, 119, 157, 151, 153, 138, 124, 126, 108, 120, 122, 149, 160, 147, 102,
      162, 145, 100, 128, 143, 106, 141, 104};
  EXPECT_EQ(order, want);
  VelaCollectGarbage(in);
  EXPECT_EQ(VelaFreeBytes(in), 190464u);
  EXPECT_EQ(in->totalMemory, 943362u);
  EXPECT_EQ(in->allocations, 7u);
}

/* Names that differ only past a NUL byte, or only in length (each a prefix
** of the next), are each one Symbol of their own, found again as such and
** in about one probe: the index keys and compares every byte of a name and
** its length. */
TEST_F(Intern, NamesDifferingPastANulOrInLength) {
  std::string nuls(3, '\0');
  nuls[0] = 'q';
  std::string longest;
  for (int i = 0; i < 1500; i++) longest += (char)(i % 3 == 1 ? '\0' : 'a' + i % 26);
  const std::vector<std::vector<std::string>> families = {
      [&] {
        std::vector<std::string> v;
        for (int i = 0; i < 1500; i++) v.push_back(nuls + std::to_string(i));
        return v;
      }(),
      [&] {
        std::vector<std::string> v;
        for (size_t n = 1; n <= longest.size(); n++) v.push_back(longest.substr(0, n));
        return v;
      }(),
  };
  for (const std::vector<std::string> &names : families) {
    std::vector<VelaValue> syms;
    uint64_t before = in->internProbes;
    for (const std::string &n : names) syms.push_back(Sym(n));
    EXPECT_LE(in->internProbes - before, 2u * names.size());
    before = in->internProbes;
    /* Shortest last, so a name meets the longer ones sharing its bytes. */
    for (size_t i = names.size(); i-- > 0;) {
      VelaSymbol *s = VelaAsSymbol(Sym(names[i]));
      ASSERT_EQ((VelaValue)s, syms[i]) << i;
      ASSERT_EQ(std::string((const char *)s->name, s->length), names[i]) << i;
    }
    EXPECT_LE(in->internProbes - before, 2u * names.size());
    EXPECT_EQ(std::set<VelaValue>(syms.begin(), syms.end()).size(), names.size());
  }
}

/* The index keys names under a seed of its own, drawn by each interpreter:
** names chosen to start at one slot under keys without a seed, or under
** another interpreter's keys, still cost about one probe each here (under
** one shared seed each would pass every name before it). */
TEST_F(Intern, NamesCannotBeChosenToShareASlot) {
  VelaInterpreter *other = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(VelaSymbolIndexKey(other, "x", 1), 0u);
  const std::vector<std::pair<std::string, NameKey>> keys = {
      {"unseeded", [](const std::string &s) { return hb_Hash(0, s.data(), s.size()); }},
      {"other", [&](const std::string &s) { return VelaSymbolIndexKey(other, s.data(), s.size()); }},
  };
  for (const auto &[stem, key] : keys) {
    std::vector<std::string> names = NamesSharingASlot(stem, key, 100);
    std::vector<VelaValue> syms;
    uint64_t before = in->internProbes;
    for (const std::string &n : names) syms.push_back(Sym(n));
    EXPECT_LE(in->internProbes - before, 4u * names.size()) << stem;
    before = in->internProbes;
    for (size_t i = 0; i < names.size(); i++) ASSERT_EQ(Sym(names[i]), syms[i]) << stem << i;
    EXPECT_LE(in->internProbes - before, 4u * names.size()) << stem;
  }
  /* The index never passed 2048 slots: the names shared a slot at every
  ** size it took. */
  EXPECT_LE(VelaSymbolIndexBytes(in), 2048u * 16u + 64u);
  VelaFreeInterpreter(other);
}

/* Every way a name becomes a Symbol asks the index: a literal compiled from
** source, a Symbol read from an object file, String's Intern and a native's
** C string each answer the Symbol of a name its bucket's chain lists last,
** in a few probes where the chain would read every colliding name. */
class InternRoutes : public ExecTest {};

TEST_F(InternRoutes, EveryRouteAsksTheIndex) {
  std::vector<std::string> names = CollidingNames(11);
  VelaValue first = 0;
  ASSERT_EQ(Run([&] {
              for (const std::string &n : names) {
                VelaValue s = VelaInternBytes(in, n.data(), n.size());
                if (!first) first = s;
              }
            }),
            0);
  const std::string &name = names[0];
  std::string object = {4, 0, 0, 0, (char)name.size()};
  object += name;
  const std::vector<std::pair<const char *, std::function<VelaValue()>>> routes = {
      {"literal", [&] { return Eval("\\" + name + ";"); }},
      {"Intern", [&] { return Eval("\"" + name + "\".Intern();"); }},
      {"object file",
       [&] {
         VelaStringStream s;
         VelaInitStringStream(&s, object.data(), (int32_t)object.size());
         VelaValue v = 0;
         EXPECT_EQ(Run([&] { EXPECT_TRUE(VelaReadValue(in, &v, &s)); }), 0);
         return v;
       }},
      {"C string", [&] { return VelaInternCString(in, name.c_str()); }},
  };
  for (const auto &[route, intern] : routes) {
    Eval("\"warm\".Intern();");
    uint64_t before = in->internProbes;
    EXPECT_EQ(intern(), first) << route;
    EXPECT_LE(in->internProbes - before, 8u) << route;
  }
}

/* Memory short for the index, through its failure hook: when it fails at
** the index's first block, at its first slots, at its first growth or at a
** growth after names were interned, the index is off for good (memory
** coming back does not open it again) and the symbol table's chains
** answer: the names interned before keep their Symbols, names of one byte
** hash that are prefixes of one another stay apart in either order, and
** scripts run, reaching globals bound before the failure. */
class InternShort : public ExecTest {
 protected:
  void TearDown() override {
    VelaSymbolIndexFailAfter(-1);
    ExecTest::TearDown();
  }
  /* A fresh interpreter whose index may obtain `blocks` blocks. */
  void Remake(int32_t blocks) {
    ExecTest::TearDown();
    out.text.clear();
    err.text.clear();
    VelaSymbolIndexFailAfter(blocks);
    ExecTest::SetUp();
  }
  VelaValue Sym(const std::string &s) { return VelaInternBytes(in, s.data(), s.size()); }
};

TEST_F(InternShort, ChainsAnswerOnceTheIndexIsOff) {
  struct Case {
    const char *what;
    int32_t atStart; /* blocks the index may take from the start, -1: all */
    int32_t later;   /* blocks it may take once the names below are in */
  };
  const Case cases[] = {
      {"first block", 0, -1},
      {"first slots", 1, -1},
      {"first growth", 2, -1},
      {"later growth", -1, 0},
  };
  /* One case; a fatal failure ends only its own case. */
  auto run = [&](const Case &c) {
    Remake(c.atStart);
    ASSERT_FALSE(HasFatalFailure());
    /* The largest the index grew: it failed exactly where the case says. */
    size_t opened = VelaSymbolIndexBytes(in), peak = opened;
    auto intern = [&](const std::string &n) {
      VelaValue s = Sym(n);
      peak = std::max(peak, VelaSymbolIndexBytes(in));
      return s;
    };
    std::vector<std::string> names = {"stdout", "Display", "Object"};
    for (int i = 0; i < 300; i++) names.push_back("before" + std::to_string(i));
    std::vector<VelaValue> syms;
    for (const std::string &n : names) syms.push_back(intern(n));
    size_t had = VelaSymbolIndexBytes(in);
    if (c.later >= 0) VelaSymbolIndexFailAfter(c.later);
    for (int i = 0; i < 4000 && VelaSymbolIndexBytes(in); i++) intern("grow" + std::to_string(i));
    ASSERT_EQ(VelaSymbolIndexBytes(in), 0u);
    if (c.atStart == 0 || c.atStart == 1) {
      EXPECT_EQ(peak, 0u);
    }
    if (c.atStart == 2) {
      /* Opened with its first slots (the interpreter's own names fit). */
      EXPECT_GT(opened, 0u);
      EXPECT_LE(opened, 256u * 16u + 64u);
      EXPECT_EQ(peak, opened);
    }
    if (c.later == 0) {
      EXPECT_GT(had, opened);
      EXPECT_EQ(peak, had);
    }
    VelaSymbolIndexFailAfter(-1);

    size_t kept = 0;
    for (size_t i = 0; i < names.size(); i++) kept += Sym(names[i]) == syms[i];
    EXPECT_EQ(kept, names.size());
    /* Longer first, then shorter first. */
    const std::string total = "total", longTotal = SameHashLonger(total);
    const std::string count = "count", longCount = SameHashLonger(count);
    ASSERT_NE(longTotal, "");
    ASSERT_NE(longCount, "");
    const std::vector<std::string> pairs = {longTotal, total, count, longCount};
    std::vector<VelaValue> pairSyms;
    for (const std::string &n : pairs) pairSyms.push_back(Sym(n));
    for (size_t i = 0; i < pairs.size(); i++) {
      VelaSymbol *s = VelaAsSymbol(Sym(pairs[i]));
      EXPECT_EQ((VelaValue)s, pairSyms[i]) << pairs[i];
      EXPECT_EQ(std::string((const char *)s->name, s->length), pairs[i]);
    }
    EXPECT_EQ(std::set<VelaValue>(pairSyms.begin(), pairSyms.end()).size(), pairs.size());

    const std::string sum = "sum", longSum = SameHashLonger(sum);
    ASSERT_NE(longSum, "");
    Eval(longSum + " = 2; " + sum + " = 5; stdout.Display(" + longSum + ", \" \", " + sum + ", \"\\n\");");
    EXPECT_EQ(TakeErr(), "");
    EXPECT_EQ(TakeOut(), "2 5\n");
    EXPECT_EQ(VelaSymbolIndexBytes(in), 0u);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    run(c);
  }
}

/* Interpreters whose index keeps no key bits: every name has one key and
** starts at one slot, as if each pair of names met the 2^-64 chance. */
class InternOneKey : public ExecTest {
 protected:
  void SetUp() override {
    VelaSymbolIndexKeyMask(0);
    ExecTest::SetUp();
  }
  void TearDown() override {
    ExecTest::TearDown();
    VelaSymbolIndexKeyMask(~(uint64_t)0);
  }
  VelaValue Sym(const std::string &s) { return VelaInternBytes(in, s.data(), s.size()); }
};

/* A key names no Symbol by itself: names that begin with one another,
** names of one length, names differing past a NUL and the empty name are
** each their own Symbol, in either order, and scripts reach each name's
** own global. */
TEST_F(InternOneKey, LengthAndBytesTellNamesApart) {
  ASSERT_NE(VelaSymbolIndexBytes(in), 0u);
  ASSERT_EQ(VelaSymbolIndexKey(in, "total", 5), VelaSymbolIndexKey(in, "count", 5));
  const std::vector<std::string> names = {"totallblb",           "total", "tota", "count", "counu", "Count",
                                          std::string("q\0a", 3), std::string("q\0b", 3), "q", ""};
  std::vector<VelaValue> syms;
  for (const std::string &n : names) syms.push_back(Sym(n));
  EXPECT_EQ(std::set<VelaValue>(syms.begin(), syms.end()).size(), names.size());
  for (size_t i = names.size(); i-- > 0;) {
    VelaSymbol *s = VelaAsSymbol(Sym(names[i]));
    EXPECT_EQ((VelaValue)s, syms[i]) << i;
    EXPECT_EQ(std::string((const char *)s->name, s->length), names[i]) << i;
  }
  Eval("tot = 3; totallblb = 1; total = 2; stdout.Display(tot, \" \", total, \" \", totallblb, \"\\n\");");
  EXPECT_EQ(TakeErr(), "");
  EXPECT_EQ(TakeOut(), "3 2 1\n");
}

}  // namespace

}  // namespace intern_test
