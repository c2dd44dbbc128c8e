// The page walker of the reader's tests and fuzz target: shared tables
// and objects that lead back to themselves are walked once, so a small
// page can no longer make the walk take longer than the fuzzer allows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "pagebuilder.h"
#include "pagewalk.h"
#include "testsupport/testsupport.h"

namespace pagewalk_test {
namespace {

using pagebuilder::PageBuilder;
using pagebuilder::Value;

int WalkExact(const std::vector<uint8_t> &b) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[b.size()]);
  std::memcpy(copy.get(), b.data(), b.size());
  ts::CaptureFd quiet(2);
  return pagewalk::WalkPage(copy.get(), (uint32_t)b.size());
}

// Nine levels, each an object whose table lists the next level 64 times
// and whose object attribute names it once more: every path through them
// used to be walked (65 to the 8th).
TEST(PageWalk, SharedObjectsAreWalkedOnce) {
  PageBuilder b;
  std::vector<int> level;
  for (int i = 0; i < 9; i++) level.push_back(b.NewLabel());
  for (int i = 0; i < 9; i++) {
    PageBuilder::Object o(0, 0, 10, 10);
    o.Str("type", "group");
    if (i + 1 < 9) {
      o.Table("children", Value(b.Table(std::vector<Value>(64, Value::Label(level[i + 1])))));
      o.Obj("next", Value::Label(level[i + 1]));
    }
    b.Put(o, std::nullopt, level[i]);
  }
  b.Root(Value::Label(level[0]));
  EXPECT_EQ(WalkExact(b.Build()), 9);
}

// An object listing itself, and a string table of 64 copies of one long
// string: each is read once.
TEST(PageWalk, CyclesAndRepeatedStringsEnd) {
  PageBuilder b;
  int self = b.NewLabel();
  uint32_t text = b.String(std::string(200000, 's'));
  PageBuilder::Object root(0, 0, 720, 480);
  root.Table("children", Value(b.Table(std::vector<Value>(64, Value::Label(self)))))
      .Table("scripts", Value(b.Table(std::vector<Value>(64, Value(text)))))
      .Obj("me", Value::Label(self));
  b.Put(root, std::nullopt, self);
  b.Root(Value::Label(self));
  EXPECT_EQ(WalkExact(b.Build()), 1);
}

}  // namespace
}  // namespace pagewalk_test
