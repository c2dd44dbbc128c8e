/*
** A vnTArray whose growth cannot be allocated keeps its storage, its
** counts and its elements: the heap's failure passes to the caller only
** after nothing has been freed.
*/
#include "vntarray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace vntarray_alloc_failure_test {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VN_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VN_TEST_ASAN 1
#endif

namespace {

/* 2^31 elements of a megabyte are 2^51 bytes: more than any address space,
** so the allocation fails whatever the system's overcommit policy. */
struct Blob {
  uint8_t bytes[1 << 20];
};

TEST(TArrayAllocFailure, GrowthThatCannotBeAllocatedChangesNothing) {
#ifdef VN_TEST_ASAN
  GTEST_SKIP() << "the address sanitizer ends the program on a failed allocation";
#else
  vnTArray<Blob> a;
  for (int i = 0; i < 3; i++) a.Push()->bytes[0] = (uint8_t)(10 + i);
  const Blob *storage = a.AcquireArray();
  ASSERT_EQ(a.Reserve(), 4);

  auto unchanged = [&](const char *what) {
    EXPECT_EQ(a.Count(), 3) << what;
    EXPECT_EQ(a.Reserve(), 4) << what;
    EXPECT_EQ(a.AcquireArray(), storage) << what;
    for (int i = 0; i < 3; i++) EXPECT_EQ(a[i].bytes[0], 10 + i) << what;
  };
  EXPECT_THROW(a.SetCount(INT32_MAX), std::bad_alloc);
  unchanged("SetCount");
  EXPECT_THROW(a.AppendCount(INT32_MAX - 3), std::bad_alloc);
  unchanged("AppendCount");
  EXPECT_THROW(a.SetReserve(INT32_MAX), std::bad_alloc);
  unchanged("SetReserve");

  /* The array still works afterwards. */
  a.Push()->bytes[0] = 13;
  EXPECT_EQ(a.Count(), 4);
  EXPECT_EQ(a[3].bytes[0], 13);
  a.SetCount(2);
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(a[1].bytes[0], 11);
#endif
}

}  // namespace

}  // namespace vntarray_alloc_failure_test
