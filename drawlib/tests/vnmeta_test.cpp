/*
 * Tests flattenable objects and the field records built from them. A vnFlattenable flattens to its
 * std size as a little-endian int32, and reading one back at a requested size gives a 16.16 scale
 * of requested over stored size. Cloning at a new size flattens the object and rebuilds it through
 * its create proc. The std size also goes through vnMeta, where the tests check typed fields, the
 * order of fields in copies, deep copies of path and record fields, and a registry that creates
 * objects by name and kind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "vnflattenable.h"
#include "vnmeta.h"
#include "vnpath.h"
#include "vntest_util.h"

namespace vnmeta_test {

namespace {

// Collects field names in index order, passing null for the type, count and data outputs.
std::vector<std::string> FieldNames(const vnMeta &m) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < m.FieldCount(); i++) names.push_back(m.GetField(i, nullptr, nullptr, nullptr));
  return names;
}

/* A flattenable with one extra int32 of its own, re-creatable. */
class Ring : public vnFlattenable {
 public:
  Ring(int32_t stdSize, int32_t width) : vnFlattenable(stdSize), fWidth(width) {}
  // Reads the base fields first and then its own 4-byte little-endian width, leaving the cursor
  // after both.
  Ring(const uint8_t **cursor, int32_t size) : vnFlattenable(cursor, size) {
    fWidth = bo_get_le32s(*cursor);
    *cursor += 4;
  }
  static vnFlattenable *Create(const uint8_t **cursor, int32_t size) { return new Ring(cursor, size); }
  vnFlattenableCreateProc GetCreateProc() override { return Create; }
  // The base returns the number of bytes it writes. The width goes right after them only when
  // there is a buffer, and a null buffer just measures the size.
  uint32_t Flatten(void *buffer) override {
    uint32_t n = vnFlattenable::Flatten(buffer);
    if (buffer != nullptr) bo_put_le32((uint8_t *)buffer + n, (uint32_t)fWidth);
    return n + 4;
  }
  int32_t fWidth;
};

TEST(Flattenable, PlainFlattenMeasuresFour) {
  // A plain flattenable takes 4 bytes whether it is measuring or writing.
  vnFlattenable f(12);
  EXPECT_EQ(f.Flatten(nullptr), 4u);
  uint8_t buf[4];
  EXPECT_EQ(f.Flatten(buf), 4u);
  EXPECT_EQ(bo_get_le32s(buf), 12);
  // A negative std size is stored as 0, and its scale stays at one.
  vnFlattenable neg(-5);
  EXPECT_EQ(neg.GetStdSize(), 0);
  EXPECT_EQ(neg.GetScale(), 0x10000);
}

TEST(Flattenable, ScaleFromFlatForm) {
  uint8_t buf[4];
  bo_put_le32(buf, 12);
  // The scale is size over stored in 16.16: 24 / 12 gives 0x20000 and 6 / 12 gives 0x8000. A zero
  // on either side gives one.
  struct { int32_t stored, size; vnFixed scale; } cases[] = {{12, 24, 0x20000}, {12, 0, 0x10000}, {0, 24, 0x10000}, {12, 6, 0x8000}};
  for (auto c : cases) {
    bo_put_le32(buf, (uint32_t)c.stored);
    const uint8_t *cur = buf;
    vnFlattenable f(&cur, c.size);
    EXPECT_EQ(cur, buf + 4);
    EXPECT_EQ(f.GetStdSize(), c.stored);
    EXPECT_EQ(f.GetScale(), c.scale) << c.stored << " " << c.size;
  }
}

TEST(Flattenable, BadStdSizeAndMissingBuffer) {
  uint8_t buf[4];
  // Read as signed, 0xFFFFFFFF is -1, which fails the std-size check.
  bo_put_le32(buf, 0xFFFFFFFFu);
  const uint8_t *cur = buf;
  {
    ReportLines g;
    EXPECT_THROW(vnFlattenable(&cur, 10), vnException);
    ASSERT_FALSE(g.lines().empty());
    // rfind with position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(g.lines()[0].rfind("Assert Failed bad stdsize :: Line:", 0), 0u) << g.lines()[0];
  }
  {
    ReportLines g;
    EXPECT_THROW(vnFlattenable((const uint8_t **)nullptr, 10), vnException);
    ASSERT_FALSE(g.lines().empty());
    EXPECT_EQ(g.lines()[0].rfind("Assert Failed need storage buffer :: Line:", 0), 0u) << g.lines()[0];
  }
}

TEST(Flattenable, CloneWithStdSize) {
  Ring ring(12, 7);
  // CloneWithStdSize returns nullptr when the size already matches, when the source is null, or
  // when the object has no create proc.
  EXPECT_EQ(vnFlattenable::CloneWithStdSize(&ring, 12), nullptr) << "already that size";
  EXPECT_EQ(vnFlattenable::CloneWithStdSize(nullptr, 12), nullptr);
  vnFlattenable plain(12);
  EXPECT_EQ(vnFlattenable::CloneWithStdSize(&plain, 24), nullptr) << "no create function";
  // The clone is read at size 36 against the stored 12, so its scale is 0x30000, its std size
  // stays 12 and its width is copied. The caller owns its one reference.
  vnFlattenable *clone = vnFlattenable::CloneWithStdSize(&ring, 36);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetRefCnt(), 1);
  EXPECT_EQ(clone->GetStdSize(), 12);
  EXPECT_EQ(clone->GetScale(), 0x30000);
  EXPECT_EQ(static_cast<Ring *>(clone)->fWidth, 7);
  clone->UnRef();
}

TEST(Flattenable, MetaStdSize) {
  vnFlattenable f(16);
  vnMetaDesc desc;
  vnMeta meta("ring");
  // The description lists stdSize as an int32 with range 0 to 0x7FFFFFFF, and the record gets the
  // value 16.
  EXPECT_EQ(f.WriteMeta(&desc, &meta), nullptr);
  uint32_t type = 9, flags = 9;
  bool hasRange = false;
  int32_t range[2] = {-1, -1};
  ASSERT_TRUE(desc.FindField("stdSize", &type, &flags, &hasRange, range));
  EXPECT_EQ(type, (uint32_t)kvnMetaInt32);
  EXPECT_EQ(flags, 0u);
  EXPECT_TRUE(hasRange);
  EXPECT_EQ(range[0], 0);
  EXPECT_EQ(range[1], 0x7FFFFFFF);
  int32_t v = 0;
  ASSERT_TRUE(meta.FindInt32("stdSize", &v));
  EXPECT_EQ(v, 16);
  vnFlattenable back(&meta);
  EXPECT_EQ(back.GetStdSize(), 16);
  vnMeta none("x");
  // A null description is accepted, and a zero std size adds no field.
  vnFlattenable(0).WriteMeta(nullptr, &none);
  EXPECT_EQ(none.FieldCount(), 0) << "a zero size is not written";
  // Reading back a negative stored value gives 0.
  none.AddInt32("stdSize", -4);
  EXPECT_EQ(vnFlattenable(&none).GetStdSize(), 0);
}

TEST(Meta, FieldOrderOfCopies) {
  vnMeta m("rec");
  // Each new field goes in at index 0, so the latest field is listed first.
  m.AddInt32("one", 1);
  m.AddInt32("two", 2);
  m.AddInt32("three", 3);
  EXPECT_EQ(FieldNames(m), (std::vector<std::string>{"three", "two", "one"}));
  // The copy constructor reverses the order, a second copy restores it, and assignment also
  // reverses it. Equal ignores order but compares names.
  vnMeta copy(m);
  EXPECT_EQ(FieldNames(copy), (std::vector<std::string>{"one", "two", "three"}));
  vnMeta copy2(copy);
  EXPECT_EQ(FieldNames(copy2), (std::vector<std::string>{"three", "two", "one"}));
  vnMeta assigned;
  assigned = m;
  EXPECT_EQ(FieldNames(assigned), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_STREQ(assigned.GetName(), "rec");
  EXPECT_TRUE(vnMeta::Equal(m, copy)) << "order does not matter";
  copy.SetName("other");
  EXPECT_FALSE(vnMeta::Equal(m, copy));
}

TEST(Meta, ScalarAndStringFields) {
  vnMeta m("alphaMode");
  m.AddBool("flag", true);
  m.AddUInt32("u", 0xFFFFFFFFu);
  int32_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  m.AddIntField("transform", 9, nine);
  uint32_t us[2] = {5, 6};
  m.AddUInt32s("us", 2, us);
  m.AddStringField("mode", "srcOver");
  // A null string adds no field, which is why the count is 5.
  m.AddStringField("nothing", nullptr);
  EXPECT_EQ(m.FieldCount(), 5);
  bool b = false;
  EXPECT_TRUE(m.FindBool("flag", &b));
  EXPECT_TRUE(b);
  uint32_t u = 0;
  EXPECT_TRUE(m.FindUInt32("u", &u));
  EXPECT_EQ(u, 0xFFFFFFFFu);
  int32_t v = 0;
  // FindInt32 succeeds only for an int32 field with exactly one entry.
  EXPECT_FALSE(m.FindInt32("transform", &v)) << "nine entries are not one";
  EXPECT_FALSE(m.FindInt32("u", &v)) << "wrong type";
  int32_t count = 0, out[9];
  ASSERT_NE(m.FindIntField("transform", &count, out), nullptr);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(out[8], 9);
  // With a null output array it still reports the count.
  ASSERT_NE(m.FindUInt32s("us", &count, nullptr), nullptr);
  EXPECT_EQ(count, 2);
  uint32_t len = 0;
  EXPECT_STREQ(m.FindStringField("mode", &len), "srcOver");
  EXPECT_EQ(len, 7u);
  EXPECT_TRUE(m.StringEquals("mode", "srcOver"));
  EXPECT_FALSE(m.StringEquals("mode", "src"));
  EXPECT_TRUE(m.NameEquals("alphaMode"));
  EXPECT_FALSE(m.NameEquals(nullptr));
  EXPECT_TRUE(m.RemoveField("mode", kvnMetaString));
  EXPECT_FALSE(m.RemoveField("mode", kvnMetaString));
  EXPECT_EQ(m.FindStringField("mode", nullptr), nullptr);

  // Adding a string through AddScalarField, using a null name, or giving a zero count each throws.
  // The count stays at 4, so index 4 is out of range.
  ReportLines g;
  try {
    m.AddScalarField("s", kvnMetaString, 1, nullptr);
    FAIL();
  } catch (vnException &e) {
    EXPECT_EQ(e.fCode, 1);
    EXPECT_EQ(e.fParam, 0);
  }
  EXPECT_THROW(m.AddField(nullptr, kvnMetaInt32, 1, nullptr, 4), vnException);
  EXPECT_THROW(m.AddField("z", kvnMetaInt32, 0, nullptr, 4), vnException);
  EXPECT_THROW(m.GetField(4, nullptr, nullptr, nullptr), vnException);
  EXPECT_EQ(m.FieldCount(), 4);
}

TEST(Meta, DeepCopiesOutliveTheirSource) {
  vnPath path;
  path.MoveTo(0, 0);
  path.LineTo(0x10000, 0x20000);
  vnMeta inner("inner");
  inner.AddInt32("depth", 2);

  // Fields are copied in, so resetting the path and clearing the inner record afterwards leaves
  // outer's fields intact.
  vnMeta *outer = new vnMeta("outer");
  outer->AddPath("outline", &path);
  outer->AddMeta("child", &inner);
  path.Reset();
  inner.ClearFields();

  const vnPath *stored = outer->FindPath("outline", nullptr);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->CountPoints(), 2) << "the field holds its own copy";
  uint32_t type = 0;
  int32_t count = 0;
  const void *data = nullptr;
  // The child was added last and sits at index 0, so index 1 is the path field, holding one path.
  outer->GetField(1, &type, &count, &data);
  EXPECT_EQ(type, (uint32_t)kvnMetaPath);
  EXPECT_EQ(count, 1);

  // Both copies are made before outer is deleted, so the loop checks that they own their path and
  // record.
  vnMeta copy(*outer);
  vnMeta assigned;
  assigned = *outer;
  delete outer;

  for (vnMeta *m : {&copy, &assigned}) {
    vnPath p;
    ASSERT_NE(m->FindPath("outline", &p), nullptr);
    EXPECT_EQ(p.CountPoints(), 2);
    EXPECT_EQ(p.Points()[1].fY, 0x20000);
    vnMeta child;
    ASSERT_NE(m->FindMeta("child", &child), nullptr);
    int32_t depth = 0;
    EXPECT_TRUE(child.FindInt32("depth", &depth));
    EXPECT_EQ(depth, 2);
    EXPECT_STREQ(child.GetName(), "inner");
  }
  /* Path and record fields compare by their object pointers: two deep
  ** copies hold different objects. */
  EXPECT_FALSE(vnMeta::Equal(copy, assigned));
  // Removing the path makes FindPath return nullptr.
  EXPECT_TRUE(copy.RemoveField("outline", kvnMetaPath));
  EXPECT_EQ(copy.FindPath("outline", nullptr), nullptr);
}

// The create proc builds a plain flattenable from the record, and the describe proc adds only the
// stdSize field.
vnMetaAble *CreateRing(const vnMeta *meta) { return new vnFlattenable(meta); }
void DescribeRing(vnMetaDesc *desc) { vnFlattenable::DescribeStdSize(desc); }

TEST(Meta, Registry) {
  vnMetaRegistry reg;
  reg.RegisterClass("alphaMode", 6, DescribeRing, CreateRing);
  uint32_t kind = 0;
  vnMetaDesc desc;
  EXPECT_TRUE(reg.Describe("alphaMode", &kind, &desc));
  EXPECT_EQ(kind, 6u);
  EXPECT_TRUE(desc.FindField("stdSize", nullptr, nullptr, nullptr, nullptr));
  // An unknown name fails even with a null description.
  EXPECT_FALSE(reg.Describe("nope", &kind, nullptr));
  vnMeta meta("alphaMode");
  meta.AddInt32("stdSize", 20);
  EXPECT_EQ(reg.Create("nope", 0, &meta), nullptr);
  // Kind 5 does not match the registered 6. Kind 0 matches, as does 6, and each created object is
  // released with UnRef.
  EXPECT_EQ(reg.Create("alphaMode", 5, &meta), nullptr);
  for (uint32_t k : {0u, 6u}) {
    vnMetaAble *obj = reg.Create("alphaMode", k, &meta);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(static_cast<vnFlattenable *>(obj)->GetStdSize(), 20);
    obj->UnRef();
  }
}

}  // namespace

}  // namespace vnmeta_test
