/*
** -R and -R+ through the driver: their messages, and that a malformed or
** unknown name leaves the link going (a message, not a counted error).
*/
#include "testutil.h"

namespace rta_option_test {

using namespace cb;

namespace {

struct LinkRun {
  int status;
  std::string err;
  uint32_t textRta = 0, dataRta = 0;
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
  if (r.status == 0) {
    Bytes b = ts::ReadFile(d / "out");
    r.textRta = get32(b, 28 + 12);
    r.dataRta = get32(b, 28 + 44 + 12);
  }
  return r;
}

TEST(RtaOption, MalformedSpecIsReportedAndIgnored) {
  for (const char *opt : {"-R", "-R+"}) {
    LinkRun r = link({opt, ".data"});
    EXPECT_EQ(r.status, 0) << opt << r.err;
    EXPECT_EQ(r.err, "Malformed option -R .data\n") << opt;
    EXPECT_EQ(r.dataRta, 0x80000010u) << opt; /* runtime address = load address */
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
