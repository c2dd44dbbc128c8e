#include "platform/hashbytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hashbytes_test {

/* Names alike but for their last two bytes, the set a hostile page picks
** against a mix that lets a name's tail miss the slot bits: spread over
** 2^15 slots they must land about one to a slot, whatever the seed. */
TEST(HashBytes, NamesAlikeButForTheirLastBytesSpreadOverTheSlots) {
  for (int round = 0; round < 4; round++) {
    uint64_t seed = hb_Seed();
    std::vector<uint32_t> slots(1u << 15);
    std::string name = "echoCh??";
    for (int a = 0; a < 256; a++)
      for (int b = 0; b < 128; b++) {
        name[6] = (char)a, name[7] = (char)b;
        slots[hb_Hash(seed, name.data(), name.size()) & 0x7FFF]++;
      }
    EXPECT_LT(*std::max_element(slots.begin(), slots.end()), 16u) << "round " << round;
  }
}

TEST(HashBytes, EachTableDrawsItsOwnSeed) {
  hb_TextHash a, b;
  EXPECT_NE(a.seed, b.seed);
  EXPECT_NE(a("echoChar"), b("echoChar"));
  EXPECT_EQ(a("echoChar"), a(std::string("echoChar")));
  EXPECT_EQ(hb_Hash(7, "abc", 3), hb_Hash(7, "abc", 3));
  EXPECT_NE(hb_Hash(7, "abc", 3), hb_Hash(7, "abd", 3));
}

} // namespace hashbytes_test
