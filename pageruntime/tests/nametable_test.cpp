// Name tables: the names are a page's (its widgets' and text styles'), so
// no choice of names may make them fall together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pageruntime/nametable.h"

namespace nametable_test {
namespace {

// Names alike but for their last two bytes (or, in the twin, but for their
// second and third) are added and each found again: both sets visit about
// as many slots, a few for each add or look-up, and the absent name is
// absent.
TEST(NameTable, NamesChosenToCollideCostWhatSpreadNamesCost) {
  const uint32_t n = 30000;
  uint64_t probes[2];
  for (int spread = 0; spread < 2; spread++) {
    SCOPED_TRACE(spread ? "spread" : "alike but for the last two bytes");
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; i++) {
      const char x = (char)(0x20 + i / 224), y = (char)(0x20 + i % 224);
      names.push_back(spread ? std::string("w") + x + y + std::string(29, 'w') : std::string(30, 'w') + x + y);
    }
    NameTable t{};
    const uint64_t before = NameTableProbes();
    for (const std::string &name : names) ASSERT_TRUE(NameTableAdd(&t, name.c_str(), (void *)&name));
    for (const std::string &name : names) ASSERT_EQ(NameTableFind(&t, name.c_str()), &name);
    EXPECT_EQ(NameTableFind(&t, std::string(33, 'w').c_str()), nullptr);
    probes[spread] = NameTableProbes() - before;
    NameTableClear(&t);
  }
  EXPECT_LE(probes[0], 2 * probes[1]) << "alike " << probes[0] << ", spread " << probes[1];
  EXPECT_LE(probes[1], 8ull * 2 * n) << "a few slots per add or look-up";
}

}  // namespace
}  // namespace nametable_test
