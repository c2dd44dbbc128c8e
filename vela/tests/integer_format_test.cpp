/* Integer toString with a script-given format: one integer conversion and
** a result of at most 99 characters, whatever the format asks for. */
#include "velatest.h"

namespace integer_format_test {

namespace {

class IntegerFormat : public VelaTest {
 protected:
  /* The formatted text, or "!" and the error report when it was refused. */
  std::string Format(int32_t v, const std::string &fmt) {
    err.text.clear();
    VelaValue r = 0;
    int code = Run([&] {
      VelaPush(in, VelaMakeInteger(in, v));
      VelaValue f = VelaMakeString(in, fmt.data(), fmt.size());
      VelaValue n = VelaPop(in);
      r = Send(n, "toString", {f});
    });
    return code ? "!" + ErrText() : Str(r);
  }
};

TEST_F(IntegerFormat, ResultLengthLimit) {
  std::string text99(97, 'x');
  EXPECT_EQ(Format(12, text99 + "%d"), text99 + "12");
  EXPECT_EQ(Format(123, text99 + "%d").rfind("!Error: Wrong type - \"xxx", 0), 0u);
  EXPECT_EQ(Format(7, "%99d"), std::string(98, ' ') + "7");
  EXPECT_EQ(Format(7, "%.99d"), std::string(98, '0') + "7");
}

TEST_F(IntegerFormat, HugeWidthsAndPrecisionsAreRefused) {
  /* Widths that printf could only reject by overflowing its count, or by
  ** producing gigabytes of padding, are refused like any too long result. */
  const char *formats[] = {"%2147483647d", "%2147483648d", "%.2147483648d", "%99999999999999999999d",
                           "%-4294967296x", "%0999999999u"};
  for (const char *f : formats) EXPECT_EQ(Format(1, f).rfind("!Error: Wrong type - ", 0), 0u) << f;
}

TEST_F(IntegerFormat, BoxedAndSmallFormatAlike) {
  struct Case { int32_t v; const char *fmt; const char *want; } cases[] = {
      {0x3FFFFFFF, "%x", "3fffffff"}, {0x40000000, "%x", "40000000"},
      {-0x40000000, "%d", "-1073741824"}, {-0x40000001, "%d", "-1073741825"},
      {-0x40000001, "%X", "BFFFFFFF"}, {INT32_MIN, "%o", "20000000000"},
      {-1, "%lu", "4294967295"}, {0x141, "%c", "A"}, {5, "[%-3i]", "[5  ]"},
  };
  for (auto c : cases) EXPECT_EQ(Format(c.v, c.fmt), c.want) << c.fmt;
}

}  // namespace

}  // namespace integer_format_test
