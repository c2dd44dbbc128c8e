/*
** Relocation fields that do not lie wholly inside their section's data are
** refused in a final link: every such record is reported, nothing is
** written, and no byte outside the section is touched.
*/
#include <filesystem>

#include "testutil.h"

namespace fixup_bounds_test {

using namespace cb;

namespace {

TEST(FixupBounds, FieldsPastTheSectionEndFailTheLink) {
  ts::TempDir d;
  tu::InDir in(d.path());
  Object o;
  Section t{".text", 0x20, Bytes(8, 0)};
  /* dc32 at 4 fits exactly; at 6 it runs 2 bytes past; at 0xFFFFFFFE the
  ** offset itself lies far outside (and offset + 4 wraps in 32 bits);
  ** st64 at 0 needs 8 bytes and fits; mv48 at 4 needs 6 and does not. */
  t.relocs = {{4, 0, 0x0002, 0}, {6, 0, 0x0002, 0}, {0xFFFFFFFEu, 0, 0x0002, 0},
              {0, 0, 0x0902, 0}, {4, 0, 0x0802, 0}};
  o.sects = {t};
  o.syms = {func("_start", 1, 0)};
  ts::WriteFile(d / "a.o", o.build());
  std::string err;
  EXPECT_EQ(tu::runLd({"-e", "_start", "a.o", "-o", "out"}, &err), 1);
  EXPECT_EQ(err,
            "Relocation dc32 runs past the end of its section\n\t.text + 0x6 (a.o)\n"
            "Relocation dc32 runs past the end of its section\n\t.text + 0xfffffffe (a.o)\n"
            "Relocation mv48 runs past the end of its section\n\t.text + 0x4 (a.o)\n"
            "errors found\n");
  EXPECT_FALSE(std::filesystem::exists(d / "out"));
}

TEST(FixupBounds, RelocatableLinkCarriesTheRecordsWithoutApplyingThem) {
  ts::TempDir d;
  tu::InDir in(d.path());
  Object o;
  Section t{".text", 0x20, Bytes(4, 0)};
  t.relocs = {{2, 0, 0x0002, 0}};
  o.sects = {t};
  o.syms = {func("_start", 1, 0)};
  ts::WriteFile(d / "a.o", o.build());
  std::string err;
  EXPECT_EQ(tu::runLd({"-r", "a.o", "-o", "out"}, &err), 0) << err;
  EXPECT_EQ(err, "");
  coff *c = nullptr;
  ASSERT_EQ(tu::parse(ts::ReadFile(d / "out"), &c, &err), LOAD_OK) << err;
  ASSERT_EQ(c->sect[0].rel.size(), 1u);
  EXPECT_EQ(c->sect[0].rel[0].vaddr, 2u);
  EXPECT_EQ(c->sect[0].data, Bytes(4, 0));
  coffFree(c);
}

}  // namespace

}  // namespace fixup_bounds_test
