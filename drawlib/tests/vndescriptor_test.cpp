/*
 * Tests vnDescriptor, a block with a 12-byte header, whose word at offset 4 is the checksum,
 * followed by tagged records. Each record is an 8-byte tag-and-length header plus its data padded
 * to 4 bytes. Records are added in place up to the block's capacity, found by tag with the first
 * match winning, removed, copied, compared and checksummed. A failed check reports an "Assert
 * Failed <reason>" line and throws code 1, and ExpectAssert checks both. The last tests corrupt
 * lengths, counts and single words to see that every operation either works or fails its check.
 */
#include "vndescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "vntest_util.h"

namespace vndescriptor_test {

namespace {

const uint32_t kTRec = vnDescTag('T', 'R', 'e', 'c');
const uint32_t kOther = vnDescTag('o', 't', 'h', 'r');

/* Runs f, expecting it to fail the named assertion and throw {1, 0}. */
template <class F>
void ExpectAssert(F f, const char *reason) {
  // seen is filled inside the inner block while lines still exists; the checks on it run after the
  // block ends.
  std::vector<std::string> seen;
  bool threw = false;
  {
    ReportLines lines;
    try {
      f();
    } catch (vnException &e) {
      threw = true;
      EXPECT_EQ(e.fCode, 1);
    }
    seen = lines.lines();
  }
  EXPECT_TRUE(threw) << reason;
  ASSERT_FALSE(seen.empty()) << reason;
  // rfind from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(seen[0].rfind(std::string("Assert Failed ") + reason + " :: Line:", 0), 0u) << seen[0];
}

TEST(Descriptor, Sizes) {
  EXPECT_EQ(vnDescriptor::ComputeSize(0, nullptr), 12u);
  uint32_t lengths[2] = {5, 8};
  // Each record takes 8 header bytes plus its data rounded up to 4: 5 becomes 16 and 8 becomes 16,
  // so 12 + 16 + 16 = 44.
  EXPECT_EQ(vnDescriptor::ComputeSize(2, lengths), 44u);
  EXPECT_EQ(vnDescriptor::ComputeRecordSize(0), 8u);
  EXPECT_EQ(vnDescriptor::ComputeRecordSize(5), 16u);
  // The first tag character lands in the top byte.
  EXPECT_EQ(kTRec, 0x54526563u);
}

TEST(Descriptor, CreateChecksSize) {
  vnDescriptor *d = vnDescriptor::Create(12);
  EXPECT_EQ(vnDescriptor::GetLength(d), 12u);
  EXPECT_EQ(d->fCount, 0u);
  vnDescriptor::Delete(d);
  // 10 is smaller than the 12-byte header; 14 is refused as well.
  ExpectAssert([] { vnDescriptor::Create(10); }, "bad size");
  ExpectAssert([] { vnDescriptor::Create(14); }, "bad size");
}

TEST(Descriptor, RecordPaddingIsZero) {
  uint32_t lengths[1] = {5};
  vnDescriptor *d = vnDescriptor::CreateFor(1, lengths);
  /* Garbage in the unused part of the block first. */
  std::memset((uint8_t *)d + 12, 0xAB, vnDescriptor::GetCapacity(d) - 12);
  uint8_t *data = vnDescriptor::AddRecord(d, kTRec, 5);
  std::memset(data, 0x11, 5);
  // 12 header bytes + 8 record header bytes + 5 data bytes padded to 8 = 28.
  EXPECT_EQ(d->fLength, 28u);
  EXPECT_EQ(data[5], 0);
  EXPECT_EQ(data[6], 0);
  EXPECT_EQ(data[7], 0);
  uint32_t len = 0;
  uint8_t copy[5];
  EXPECT_EQ(vnDescriptor::Find(d, kTRec, &len, copy), data);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(copy[4], 0x11);
  // An absent tag gives null.
  EXPECT_EQ(vnDescriptor::Find(d, kOther, &len, nullptr), nullptr);
  vnDescriptor::Delete(d);
}

TEST(Descriptor, FindFirstAndRemove) {
  uint32_t lengths[3] = {4, 4, 4};
  vnDescriptor *d = vnDescriptor::CreateFor(3, lengths);
  uint32_t one = 1, two = 2, three = 3;
  std::memcpy(vnDescriptor::AddRecord(d, kTRec, 4), &one, 4);
  std::memcpy(vnDescriptor::AddRecord(d, kOther, 4), &two, 4);
  std::memcpy(vnDescriptor::AddRecord(d, kTRec, 4), &three, 4);
  // Two records share kTRec: Find32 returns the first, and RemoveRecord removes only that one.
  EXPECT_EQ(vnDescriptor::Find32(d, kTRec), 1u);
  vnDescriptor::RemoveRecord(d, kTRec);
  EXPECT_EQ(d->fCount, 2u);
  // Three 12-byte records less one leave 12 + 24.
  EXPECT_EQ(d->fLength, 12u + 24u);
  EXPECT_EQ(vnDescriptor::Find32(d, kTRec), 3u);
  EXPECT_EQ(vnDescriptor::FindScalar(d, kOther), 2);
  // Removing an absent tag changes nothing, but Find32 on one fails its check.
  vnDescriptor::RemoveRecord(d, vnDescTag('n', 'o', 'n', 'e'));
  EXPECT_EQ(d->fCount, 2u);
  ExpectAssert([d] { vnDescriptor::Find32(d, vnDescTag('n', 'o', 'n', 'e')); }, "bad Find32");
  vnDescriptor::Delete(d);
}

TEST(Descriptor, EqualCopyAndChecksum) {
  uint32_t lengths[2] = {3, 8};
  vnDescriptor *a = vnDescriptor::CreateFor(2, lengths);
  std::memcpy(vnDescriptor::AddRecord(a, kTRec, 3), "abc", 3);
  std::memcpy(vnDescriptor::AddRecord(a, kOther, 8), "12345678", 8);
  vnDescriptor::ComputeChecksum(a);
  /* The checksum is the sum of all words with the checksum word as 0. */
  uint32_t sum = 0, w;
  for (uint32_t off = 0; off < a->fLength; off += 4) {
    std::memcpy(&w, (uint8_t *)a + off, 4);
    if (off != 4) sum += w;
  }
  EXPECT_EQ(a->fChecksum, sum);

  vnDescriptor *b = vnDescriptor::Copy(a, nullptr);
  EXPECT_TRUE(vnDescriptor::Equal(a, b));
  // Copying a descriptor onto itself returns the same block.
  EXPECT_EQ(vnDescriptor::Copy(a, a), a);
  // Changing one data byte and recomputing the checksum makes the two unequal.
  vnDescriptor::FindWritable(b, kOther, nullptr, nullptr)[0] = 'X';
  vnDescriptor::ComputeChecksum(b);
  EXPECT_FALSE(vnDescriptor::Equal(a, b));

  /* A copy into a given block that has room; a shorter descriptor differs
  ** at once. */
  vnDescriptor *c = vnDescriptor::Create(64);
  vnDescriptor::Copy(a, c);
  EXPECT_TRUE(vnDescriptor::Equal(a, c));
  vnDescriptor *e = vnDescriptor::Create(12);
  // Equal is checked in both orders against the empty 12-byte descriptor.
  EXPECT_FALSE(vnDescriptor::Equal(e, a));
  EXPECT_FALSE(vnDescriptor::Equal(a, e));
  ExpectAssert([a, e] { vnDescriptor::Copy(a, e); }, "descriptor too small");
  // The failed copy leaves the destination's length as it was.
  EXPECT_EQ(e->fLength, 12u);
  for (vnDescriptor *d : {a, b, c, e}) vnDescriptor::Delete(d);
}

TEST(Descriptor, AddRecordChecksCapacity) {
  uint32_t lengths[1] = {4};
  vnDescriptor *d = vnDescriptor::CreateFor(1, lengths);
  vnDescriptor::AddRecord(d, kTRec, 4);
  // CreateFor sizes the block for the listed records only, so even one more byte, which needs 12,
  // is refused and the descriptor is left unchanged.
  ExpectAssert([d] { vnDescriptor::AddRecord(d, kTRec, 1); }, "no room for record");
  EXPECT_EQ(d->fLength, 24u);
  EXPECT_EQ(d->fCount, 1u);
  // 0xFFFFFFFF plus header and padding does not fit in 32 bits; it is still refused as no room.
  ExpectAssert([d] { vnDescriptor::AddRecord(d, kTRec, 0xFFFFFFFFu); }, "no room for record");
  vnDescriptor::Delete(d);
}

TEST(Descriptor, SixtyFourRecordsFailBadCount) {
  // There is room for 64 empty records, so capacity does not stop the 64th; the count limit does.
  vnDescriptor *d = vnDescriptor::Create(12 + 64 * 8);
  for (int i = 0; i < 63; i++) vnDescriptor::AddRecord(d, kTRec, 0);
  vnDescriptor::Validate(d);
  ExpectAssert([d] { vnDescriptor::AddRecord(d, kTRec, 0); }, "bad count");
  EXPECT_EQ(d->fCount, 63u);
  /* A count forced to 64 fails validation. */
  d->fCount = 64;
  d->fLength += 8;
  ExpectAssert([d] { vnDescriptor::Validate(d); }, "bad count");
  // Count and length are put back so that Delete gets a valid descriptor.
  d->fCount = 63;
  d->fLength -= 8;
  vnDescriptor::Delete(d);
}

TEST(Descriptor, ValidateStaysInsideTheBlock) {
  uint32_t lengths[2] = {4, 4};
  vnDescriptor *d = vnDescriptor::CreateFor(2, lengths);
  vnDescriptor::AddRecord(d, kTRec, 4);
  vnDescriptor::AddRecord(d, kOther, 4);
  // Record headers start at 12 with the tag, so the first record's length word is at 16.
  uint8_t *rec0len = (uint8_t *)d + 16;
  uint32_t saved, huge = 0x7FFFFFF0;
  std::memcpy(&saved, rec0len, 4);
  std::memcpy(rec0len, &huge, 4);
  ExpectAssert([d] { vnDescriptor::Validate(d); }, "bad length");
  // The oversized first length is caught while walking to the second record.
  ExpectAssert([d] { vnDescriptor::Find(d, kOther, nullptr, nullptr); }, "bad length");
  std::memcpy(rec0len, &saved, 4);
  /* A length beyond the block, or beyond the records. */
  d->fLength = vnDescriptor::GetCapacity(d) + 4;
  ExpectAssert([d] { vnDescriptor::Validate(d); }, "bad length");
  d->fLength = 12 + 12; /* the second record would pass the length */
  ExpectAssert([d] { vnDescriptor::Validate(d); }, "bad length");
  // 12 + 20 cuts off the second record's 4 data bytes; 12 + 24, two 12-byte records, is exact.
  d->fLength = 12 + 20;
  ExpectAssert([d] { vnDescriptor::Validate(d); }, "bad length");
  d->fLength = 12 + 24;
  vnDescriptor::Validate(d);
  ExpectAssert([] { vnDescriptor::Validate(nullptr); }, "vnDescriptor is nil");
  /* A block not made by Create is refused, not trusted for its size. */
  alignas(16) uint8_t local[64] = {0};
  // A stack buffer that Create never made is refused even though its header length is well formed.
  vnDescriptor *fake = (vnDescriptor *)(local + 16);
  fake->fLength = 12;
  ExpectAssert([fake] { vnDescriptor::Validate(fake); }, "not a vnDescriptor block");
  ExpectAssert([d, fake] { vnDescriptor::Copy(d, fake); }, "not a vnDescriptor block");
  vnDescriptor::Delete(d);
}

/* Random corruption of a valid descriptor: every operation either works
** or fails its check, and none reads or writes outside the block (ASan). */
TEST(Descriptor, CorruptionNeverLeavesTheBlock) {
  ts::Random rnd(0xDE5C);
  vnDebugSink old = vnSetDebugSink([](const char *) {});
  for (int iter = 0; iter < 2000; iter++) {
    // Two random sizes from 0 to 8 and a fixed 4-byte third record move where the headers fall.
    uint32_t lengths[3] = {(uint32_t)rnd.Range(0, 9), (uint32_t)rnd.Range(0, 9), 4};
    vnDescriptor *d = vnDescriptor::CreateFor(3, lengths);
    for (int i = 0; i < 3; i++) std::memset(vnDescriptor::AddRecord(d, kTRec + (uint32_t)i, lengths[i]), i, lengths[i]);
    uint32_t length = d->fLength;
    int words = (int)(length / 4);
    // One word anywhere in the used length, headers included, is overwritten.
    int victim = (int)rnd.Range(0, words - 1);
    uint32_t saved;
    std::memcpy(&saved, (uint8_t *)d + 4 * victim, 4);
    // Half the time the word is fully random; otherwise it is a small value that can pass for a
    // length or count.
    uint32_t junk = rnd.Bool() ? rnd.U32() : (uint32_t)rnd.Range(0, 80);
    std::memcpy((uint8_t *)d + 4 * victim, &junk, 4);
    try {
      vnDescriptor::Find(d, kTRec + 2, nullptr, nullptr);
      vnDescriptor::ComputeChecksum(d);
      vnDescriptor *c = vnDescriptor::Copy(d, nullptr);
      vnDescriptor::Equal(c, d);
      vnDescriptor::RemoveRecord(c, kTRec);
      vnDescriptor::Delete(c);
    } catch (vnException &e) {
      // Any throw must carry the failed-check code 1.
      EXPECT_EQ(e.fCode, 1);
    }
    // The word and the length are restored so Delete sees the descriptor as it was built.
    std::memcpy((uint8_t *)d + 4 * victim, &saved, 4);
    d->fLength = length;
    vnDescriptor::Delete(d);
  }
  vnSetDebugSink(old);
}

}  // namespace

}  // namespace vndescriptor_test
