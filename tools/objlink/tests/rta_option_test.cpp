/*
** -R and -R+ through the driver: their messages, that a malformed spec
** is refused, and that an unknown name leaves the link going (a warning
** with -W, not a counted error).
*/
#include "testutil.h"

namespace rta_option_test {

using namespace cb;

namespace {

struct LinkRun {
  int status;
  std::string err;
  uint32_t textRta = 0, dataRta = 0;
  bool wrote = false;
};

/* Links one object of .text (16 bytes) and .data (8 bytes, alignment 8)
** with the given -R options; reads the runtime addresses back. */
LinkRun link(const std::vector<std::string> &opts) {
  ts::TempDir d;
  tu::InDir in(d.path());
  Object o;
  o.sects = {{".text", 0x20, Bytes(16, 0)}, {".data", 0x40 | 8 << 16, Bytes(8, 1)}};
  o.syms = {func("_start", 1, 0)};
  ts::WriteFile(d / "a.o", o.build());
  std::vector<std::string> args = {"-e", "_start", "a.o"};
  args.insert(args.end(), opts.begin(), opts.end());
  args.insert(args.end(), {"-o", "out"});
  LinkRun r;
  r.status = tu::runLd(args, &r.err);
  r.wrote = std::filesystem::exists(d / "out");
  if (r.status == 0) {
    Bytes b = ts::ReadFile(d / "out");
    r.textRta = get32(b, 28 + 12);
    r.dataRta = get32(b, 28 + 44 + 12);
  }
  return r;
}

/* A malformed spec (no '=', or a name missing from the list) is refused:
** named as given, then "errors found", nothing written, status 1. */
TEST(RtaOption, MalformedSpecIsRefused) {
  for (const char *opt : {"-R", "-R+"}) {
    for (const char *spec : {".data", ".data:0x100", "=0x100", ".text,=0x100"}) {
      LinkRun r = link({opt, spec});
      EXPECT_EQ(r.status, 1) << opt << " " << spec;
      EXPECT_EQ(r.err, std::string("Malformed option -R ") + spec + "\nerrors found\n") << opt << " " << spec;
      EXPECT_FALSE(r.wrote) << opt << " " << spec;
    }
  }
}

TEST(RtaOption, UnknownSectionWarnsOnlyWithW) {
  LinkRun r = link({"-R", ".nope,.data=0x20000000"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.dataRta, 0x80000010u); /* the list stopped at the unknown name */
  r = link({"-W", "-R", ".nope,.data=0x20000000"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "warning: runtime address requested for unknown section .nope\n");
}

TEST(RtaOption, SecondAddressOverridesWithItsMessage) {
  LinkRun r = link({"-R", ".data=0x20000000", "-R", ".data=0x20100000"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "origin for section .data is overridden\n");
  EXPECT_EQ(r.dataRta, 0x20100000u);
}

TEST(RtaOption, PlusIsSequentialAndAligned) {
  LinkRun r = link({"-R+", ".text,.data=0x20000004"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.textRta, 0x20000004u);
  EXPECT_EQ(r.dataRta, 0x20000018u); /* 0x20000014 rounded up to 8 */
  r = link({"-R", ".text,.data=0x20000004"});
  EXPECT_EQ(r.textRta, 0x20000004u);
  EXPECT_EQ(r.dataRta, 0x20000004u);
}

TEST(RtaOption, LimitIsALengthFromTheStart) {
  LinkRun r = link({"-R+", ".text,.data=0x20000000:0x10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "section .data [20000010 + 8] grows beyond the limit 20000010\nerrors found\n");
}

}  // namespace

}  // namespace rta_option_test
