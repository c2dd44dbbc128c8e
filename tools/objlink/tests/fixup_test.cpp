/*
 * Checks the relocation fixer `doFixup` in two ways: directly on field buffers, and through the
 * library's link pipeline. The direct tests run each case with fd 2 captured, so the return code,
 * the stderr text and the written bytes can all be compared. The pipeline tests use `Fixed`, which
 * parses built objects, links them, places sections from 0x20000000 and runs `lddFixup`. They then
 * compare the captured messages, `errcnt` and the fixed section bytes. Relocation types put the
 * kind in the high byte, so 0x0302 is kind 3.
 */
#include "testutil.h"

namespace fixup_test {

using namespace cb;

namespace {

// One direct case: `ok` is whether `doFixup` must return 0, and `field` holds the leading bytes it
// must leave in a zeroed 8-byte buffer. `field` is empty when the call must fail.
struct FixCase {
  int kind;
  uint32_t value;
  bool ok;
  std::vector<uint8_t> field;
};

/* Expected fields worked out from the bit layouts of each kind; failing
** cases cover both edges of every data and jump window. */
const FixCase kCases[] = {
      {0, 0x12345678, true, {0x12, 0x34, 0x56, 0x78}},
      {0, 0xA5C3E1F7, true, {0xA5, 0xC3, 0xE1, 0xF7}},
      {1, 0x20300040, true, {0x00, 0x00, 0x01, 0x01}},
      {1, 0x20200000, true, {0x00, 0x00, 0x00, 0x00}},
      {1, 0x202FFFFE, true, {0x00, 0x1F, 0x00, 0xFF}},
      {1, 0x203FFFFF, true, {0x00, 0x1F, 0x01, 0xFF}},
      {1, 0x201FFFFF, false, {}},
      {1, 0x20400000, false, {}},
      {1, 0x80200000, false, {}},
      {2, 0x12345678, true, {0x00, 0x91, 0xA2, 0xB3, 0x03, 0x00}},
      {2, 0xA5C3E1F7, true, {0x05, 0x2E, 0x1F, 0x0F, 0x02, 0xE0}},
      {3, 0x20000000, true, {0x00, 0x00, 0x00, 0x00}},
      {3, 0x200007FF, true, {0x03, 0xE0, 0x00, 0x3F}},
      {3, 0x20000800, false, {}},
      {3, 0x1FFFFFFF, false, {}},
      {3, 0x20100123, true, {0x00, 0x60, 0x00, 0x49}},
      {3, 0x20200000, false, {}},
      {3, 0x204FFFFF, false, {}},
      {3, 0x20500000, true, {0x00, 0x00, 0x00, 0x80}},
      {3, 0x205007FF, true, {0x03, 0xE0, 0x00, 0xBF}},
      {3, 0x20600000, false, {}},
      {3, 0x80000000, false, {}},
      {4, 0x200007FE, true, {0x03, 0xE0, 0x00, 0x1F}},
      {4, 0x20000FFF, true, {0x03, 0xE0, 0x00, 0x3F}},
      {4, 0x20001000, false, {}},
      {5, 0x20501FFC, true, {0x03, 0xE0, 0x00, 0xBF}},
      {5, 0x20502000, false, {}},
      {6, 0x20103FF8, true, {0x03, 0xE0, 0x00, 0x7F}},
      {6, 0x20104000, false, {}},
      {7, 0x20007FF0, true, {0x03, 0xE0, 0x00, 0x3F}},
      {7, 0x20008000, false, {}},
      {8, 0x12345678, true, {0x00, 0x91, 0xA2, 0xB3, 0x00, 0x18}},
      {8, 0xA5C3E1F7, true, {0x05, 0x2E, 0x1F, 0x0F, 0x00, 0x17}},
      {9, 0x12345678, true, {0x00, 0x91, 0xA2, 0xA0, 0x00, 0x18, 0x00, 0x13}},
      {9, 0xA5C3E1F7, true, {0x05, 0x2E, 0x1F, 0x00, 0x00, 0x17, 0x00, 0x0F}},
      {11, 0x12345678, true, {0x00, 0x91, 0xA2, 0x00, 0x00, 0x1C, 0x00, 0x59}},
      {11, 0xA5C3E1F7, true, {0x05, 0x2E, 0x1E, 0x00, 0x00, 0x1B, 0x00, 0x87}},
      {12, 0xA5C3E1F7, true, {0x05, 0x2E, 0x1F, 0x0F, 0x00, 0x17}},
      {13, 0x12345678, true, {0x00, 0x91, 0xA2, 0xB3, 0x00, 0x00, 0x00, 0x18}},
      {13, 0xA5C3E1F7, true, {0x05, 0x2E, 0x1F, 0x0F, 0x00, 0x00, 0x00, 0x17}},
      {14, 0x12345678, true, {0x00, 0x91, 0xA2, 0xB0, 0x00, 0x3C}},
      {14, 0xA5C3E1F7, true, {0x05, 0x2E, 0x1F, 0x08, 0x00, 0x7B}},
      {10, 0x00000000, false, {}},
      {15, 0x00000000, false, {}},
      {255, 0x00000000, false, {}},
};

// The capture is started before the call and stopped right after it, so `err` holds only what this
// one call printed. ASSERT on the return code ends the test at the first case that passes or fails
// wrongly.
TEST(Fixup, EveryKindAndWindowEdge) {
  for (const FixCase &c : kCases) {
    uint8_t field[8] = {};
    ts::CaptureFd cap(2);
    int rc = doFixup(c.kind, field, sizeof field, (int32_t)c.value);
    std::string err = cap.Stop();
    char what[64];
    snprintf(what, sizeof what, "kind %d value 0x%08X", c.kind, c.value);
    // `c.value` is cast to int32_t because `doFixup` takes a signed value, so a case such as
    // 0x80200000 reaches it as a negative number.
    ASSERT_EQ(rc == 0, c.ok) << what << " " << err;
    if (!c.ok) continue;
    EXPECT_EQ(err, "") << what;
    std::vector<uint8_t> got(field, field + c.field.size());
    EXPECT_EQ(got, c.field) << what;
    // Bytes past the expected field must still be zero, so a kind may not write beyond its own
    // width.
    for (size_t i = c.field.size(); i < 8; i++) EXPECT_EQ(field[i], 0) << what << " byte " << i;
  }
}

// Kind 0 (dc32) replaces all four 0xFF bytes. Kind 3 with 0x20000000 yields an all-zero field in
// the table, so `g[0]` stays 0x80 only if the kind ORs into what is already there.
TEST(Fixup, OrIntoExistingBitsButDc32Overwrites) {
  uint8_t f[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  ASSERT_EQ(doFixup(0, f, 8, 0x01020304), 0);
  EXPECT_EQ(std::vector<uint8_t>(f, f + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  uint8_t g[4] = {0x80, 0, 0, 0};
  ASSERT_EQ(doFixup(3, g, 4, 0x20000000), 0);
  EXPECT_EQ(g[0], 0x80);
}

// For kind 3 at 0x20000800 the message shows 0x800, not the value passed in, while 0x80000000 is
// shown as it is. Kind 10 is reported by name and other unknown kinds by number.
TEST(Fixup, Messages) {
  struct {
    int kind;
    uint32_t value;
    const char *msg;
  } cases[] = {
      {3, 0x20000800, "Data address 0x800 out of range\n"},
      {5, 0x20502000, "Data address 0x2000 out of range\n"},
      {3, 0x80000000, "Data address 0x80000000 out of range\n"},
      {1, 0x20400000, "Jump address 0x20400000 out of range\n"},
      {10, 0, "Unknown relocation mvr48\n"},
      {15, 0, "Unknown relocation kind 15\n"},
      {255, 0, "Unknown relocation kind 255\n"},
  };
  for (auto &c : cases) {
    uint8_t f[8] = {};
    ts::CaptureFd cap(2);
    EXPECT_EQ(doFixup(c.kind, f, 8, (int32_t)c.value), -1);
    EXPECT_EQ(cap.Stop(), c.msg);
  }
}

// Giving one byte less than `fixupFieldSize` must fail with the section-end message. `f[0]`
// keeping 0x11 shows that nothing was written before the size check.
TEST(Fixup, FieldPastTheSectionIsRefused) {
  for (int kind : {0, 2, 9}) {
    uint8_t f[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    size_t need = (size_t)fixupFieldSize(kind);
    ts::CaptureFd cap(2);
    EXPECT_EQ(doFixup(kind, f, need - 1, 0x12345678), -1);
    EXPECT_NE(cap.Stop().find("runs past the end of its section"), std::string::npos);
    EXPECT_EQ(f[0], 0x11);
  }
}

/* Links objects through the library, places them and fixes up. */
struct Fixed {
  // Each `Fixed` owns one fresh `lddata`, and the destructor frees it, so every test case starts
  // from an empty link.
  lddata *ldd = lddNew();
  std::string err;
  ~Fixed() { lddFree(ldd); }
  // Objects are named o0.o, o1.o, … in the order given, and those names appear in the location
  // lines. The steps after `link` follow the order a link uses: commons are normalized, flags
  // fixed, sections placed in 0x20000000..0xFFFFFFFF, and only then fixed up. This way symbol
  // values are final before any field is written.
  void run(std::vector<Object> objs) {
    ts::CaptureFd cap(2);
    int n = 0;
    for (Object &o : objs) {
      coff *c = nullptr;
      std::string name = "o" + std::to_string(n++) + ".o";
      ASSERT_EQ(coffParse(name.c_str(), nullptr, o.build().data(), o.build().size(), &c), LOAD_OK);
      link(ldd, c, 0);
    }
    symCommNormalize(ldd);
    sectFixFlags(ldd);
    lddSectLocate(ldd, 0x20000000, 0xFFFFFFFF);
    lddFixup(ldd);
    err = cap.Stop();
  }
  // Walks `input` steps along the section's list of input parts by `right`. The section must exist
  // and have more than `input` parts.
  const std::vector<uint8_t> &data(const char *sect, int input = 0) {
    list_item *it = ldsByName(ldd, sect)->segList.first;
    while (input--) it = it->right;
    return static_cast<secthdr *>(it)->data;
  }
};

// Each record that refers to an undefined symbol gets its own line, so `_u` is reported twice and
// `errcnt` is 3. The kind 3 record is reported as undefined, not as out of range.
TEST(Fixup, UndefinedSymbolsGiveOneLinePerRecord) {
  Object o;
  Section t{".text", 0x20, Bytes(16, 0)};
  t.relocs = {{0, 1, 0x0002, 0}, {4, 1, 0x0302, 0}, {8, 2, 0x0002, 0}};
  o.sects = {t};
  o.syms = {func("_f", 1, 0), undef("_u"), undef("_v")};
  Fixed f;
  f.run({o});
  EXPECT_EQ(f.err,
            "Undefined symbol `_u' referred from    .text + 0 (o0.o)\n"
            "Undefined symbol `_u' referred from    .text + 4 (o0.o)\n"
            "Undefined symbol `_v' referred from    .text + 8 (o0.o)\n");
  EXPECT_EQ(f.ldd->errcnt, 3);
}

TEST(Fixup, SectionAndSymbolBasesWithAddends) {
  Object a, b;
  Section t{".text", 0x20, Bytes(12, 0)};
  // Worked: record 0 resolves to the base of .data, 0x20000010, plus addend 4, giving 0x20000014.
  // Record 1 is `_g` at 0x20000020 plus 8, giving 0x20000028. Record 2 is kind 4 at `_g` + 2,
  // which is 0x20000022.
  t.relocs = {{0, 2, 0x0001, 4}, {4, 1, 0x0002, 8}, {8, 1, 0x0402, 2}};
  a.sects = {t, {".data", 0x40, Bytes(8, 0)}};
  a.syms = {func("_f", 1, 0), undef("_g")};
  b.sects = {{".data", 0x40 | 16 << 16, Bytes(4, 0)}};
  b.syms = {ext("_g", 1, 0)};
  Fixed f;
  f.run({a, b});
  ASSERT_EQ(f.err, "");
  /* .text at 0x20000000 (12 bytes); .data takes its inputs' largest
  ** alignment, 16, so it starts at 0x20000010: a's 8 bytes, then b's
  ** input aligned to offset 16, so _g = 0x20000020. */
  EXPECT_EQ(symValue(symHashFind(f.ldd, "_g")), 0x20000020u);
  const auto &d = f.data(".text");
  EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + 8),
            (std::vector<uint8_t>{0x20, 0x00, 0x00, 0x14, 0x20, 0x00, 0x00, 0x28}));
  /* ldw of 0x20000022: scaled offset 0x11 in window 0. */
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 8, d.end()), (std::vector<uint8_t>{0x02, 0x20, 0x00, 0x00}));
}

/* Every relocation kind in a link, against an address outside every data
** and jump window, with exactly what it prints: nothing for the kinds
** that check no window, else the fault, then the location line. */
TEST(Fixup, EveryKindInALinkWithItsExactMessages) {
  // Every case places its only record at offset 0 of o0.o's .text, so each message ends with this
  // same location line.
  const std::string at = "\t.text + 0x0 (o0.o)\n";
  const std::string data = "Data address 0x80000000 out of range\n" + at;
  const struct {
    int kind;
    std::string err;
  } cases[] = {
      {0, ""},     {1, "Jump address 0x80000000 out of range\n" + at},
      {2, ""},     {3, data},
      {4, data},   {5, data},
      {6, data},   {7, data},
      {8, ""},     {9, ""},
      {10, "Unknown relocation mvr48\n" + at},
      {11, ""},    {12, ""},
      {13, ""},    {14, ""},
      {15, "Unknown relocation kind 15\n" + at},
      {16, "Unknown relocation kind 16\n" + at},
      {127, "Unknown relocation kind 127\n" + at},
      {255, "Unknown relocation kind 255\n" + at},
  };
  for (const auto &c : cases) {
    Object o;
    Section t{".text", 0x20, Bytes(8, 0)};
    // Kind 0..255 goes in the high byte with low byte 2, against symbol 1. `_far` sits at
    // 0x80000000 with section -1, outside every window.
    t.relocs = {{0, 1, (uint16_t)(c.kind << 8 | 2), 0}};
    o.sects = {t};
    o.syms = {func("_f", 1, 0), ext("_far", -1, 0x80000000u)};
    Fixed f;
    f.run({o});
    EXPECT_EQ(f.err, c.err) << "kind " << c.kind;
    // Exactly one error is counted for each record that prints, and none for the kinds that check
    // no window.
    EXPECT_EQ(f.ldd->errcnt, c.err.empty() ? 0 : 1) << "kind " << c.kind;
  }
}

TEST(Fixup, BadRecordsAreCountedAndReported) {
  Object o;
  Section t{".text", 0x20, Bytes(6, 0)};
  // Worked: a dc32 at 4 needs bytes 4..7 of a 6-byte section. Low byte 3 is reported as an unknown
  // relocation with no kind. 0x0A02 is kind 10 (mvr48) and 0x1002 is kind 16. The fixup goes on
  // past each bad record, so all four are reported and counted.
  t.relocs = {{4, 0, 0x0002, 0}, {0, 0, 0x0003, 0}, {0, 0, 0x0A02, 0}, {0, 0, 0x1002, 0}};
  o.sects = {t};
  o.syms = {func("_f", 1, 0)};
  Fixed f;
  f.run({o});
  EXPECT_EQ(f.err,
            "Relocation dc32 runs past the end of its section\n\t.text + 0x4 (o0.o)\n"
            "Unknown relocation in .text: 1 (o0.o)\n"
            "Unknown relocation mvr48\n\t.text + 0x0 (o0.o)\n"
            "Unknown relocation kind 16\n\t.text + 0x0 (o0.o)\n");
  EXPECT_EQ(f.ldd->errcnt, 4);
}

}  // namespace

}  // namespace fixup_test
