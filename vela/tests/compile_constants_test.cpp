// The constants true and false win over every variable of the same name.
#include <gtest/gtest.h>

#include <string>

#include "velac_testutil.h"

namespace compile_constants_test {

using velatest::CompileOne;
using velatest::Hex;
using velatest::Inner;

namespace {

TEST(CompileConstants, LocalsAndArgumentsNamedLikeConstantsAreShadowed) {
  struct Case {
    const char *src;
    std::string want;
  } cases[] = {
      // CFRAME 1; T; UNFRAME -- the local is never read
      {"{ local true; true; }", "31 02 00 2F 01 04 24 1E"},
      {"{ local false; false; }", "31 02 00 2F 01 05 24 1E"},
  };
  for (const auto &c : cases) {
    auto r = CompileOne(c.src);
    ASSERT_TRUE(r.ok) << c.src << ": " << r.message;
    EXPECT_EQ(Hex(r.image.bytes), c.want) << c.src;
  }
  // An argument named true: the body still reads T.
  auto r = CompileOne("define f(true) { return true; }");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Hex(Inner(r.image).bytes), "31 03 00 04 1E 1E");
  // And storing into it is still storing into a constant.
  r = CompileOne("{ local true; true = 1; }");
  EXPECT_TRUE(r.fault);
  EXPECT_EQ(r.code, 0x1001);
}

}  // namespace

}  // namespace compile_constants_test
