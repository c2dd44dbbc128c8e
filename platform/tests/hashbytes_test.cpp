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

/* Every byte of a name reaches the hash, wherever it stands and however
** long the name: a name and its copy with any one byte changed hash apart,
** as do runs of zero bytes of different lengths. */
TEST(HashBytes, EveryByteOfANameReachesItsHash) {
  uint64_t seed = hb_Seed();
  for (size_t n = 1; n <= 80; n++) {
    std::string name(n, 'a');
    uint64_t h = hb_Hash(seed, name.data(), n);
    for (size_t at = 0; at < n; at++) {
      std::string other = name;
      other[at] = 'b';
      EXPECT_NE(hb_Hash(seed, other.data(), n), h) << "byte " << at << " of " << n;
    }
    std::string zeros(n, '\0'), fewer(n - 1, '\0');
    EXPECT_NE(hb_Hash(seed, zeros.data(), n), hb_Hash(seed, fewer.data(), n - 1)) << n << " zero bytes";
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
