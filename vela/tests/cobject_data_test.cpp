/* Inline data of CObjects made by `new`, the one pointer a type object
** carries, and finalisers that only ever see real pointers. */
#include "velatest.h"

namespace cobject_data_test {

namespace {

class CObjectData : public VelaTest {};

static int freed;
static void CountFree(VelaInterpreter *, VelaValue) { freed++; }

/* Leaves the space above the free pointer full of 0xFF bytes: strings are
** made until a collection has run over them and the heap is reused. */
static void DirtyTheHeap(VelaInterpreter *in) {
  uint32_t start = in->collections;
  while (in->collections < start + 2) VelaMakeString(in, std::string(400, '\xff').data(), 400);
}

TEST_F(CObjectData, NewInstanceDataIsZeroedOverADirtyHeap) {
  static const size_t sizes[] = {1, sizeof(void *), 24, 100};
  for (size_t size : sizes) {
    std::string name = "Blob" + std::to_string(size);
    VelaDispatch *t = VelaEnterCObjectTypeWithSize(in, nullptr, name.c_str(), nullptr, nullptr, size);
    ASSERT_NE(t, nullptr);
    t->freeHandler = CountFree;
    DirtyTheHeap(in);
    VelaValue type = Global(name.c_str());
    VelaValue obj = VelaTypeOf(type)->newInstance(in, type);
    ASSERT_EQ(VelaTypeOf(obj), t);
    const unsigned char *d = (const unsigned char *)VelaCObjectData(obj);
    for (size_t i = 0; i < size; i++) ASSERT_EQ(d[i], 0) << name << " byte " << i;
    EXPECT_EQ(VelaTypeOf(obj)->size(obj) % VELA_WORD, 0u);
  }
  /* None of them was initialised, so no finaliser ran when they died. */
  freed = 0;
  VelaCollectGarbage(in);
  VelaCollectGarbage(in);
  EXPECT_EQ(freed, 0);
}

TEST_F(CObjectData, FinaliserRunsOnceForADeadObjectWithAPointer) {
  VelaDispatch *t = VelaEnterCObjectType(in, nullptr, "Handle", nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  t->freeHandler = CountFree;
  static int payload;
  static VelaValue kept;
  ASSERT_TRUE(VelaProtectPointer(in, &kept));
  freed = 0;
  VelaMakeCObject(in, t, &payload);
  kept = VelaMakeCObject(in, t, &payload);
  VelaCollectGarbage(in);
  /* In the stress mode the dropped one may already have died earlier. */
  EXPECT_EQ(freed, 1);
  VelaCollectGarbage(in);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(VelaCObjectPointer(kept), &payload);
  kept = in->nil;
  VelaCollectGarbage(in);
  EXPECT_EQ(freed, 2);
}

TEST_F(CObjectData, TypeObjectsKeepTheirRecordThroughCollections) {
  EXPECT_EQ(in->typeRecord->dataSize, sizeof(void *));
  VelaDispatch *t = VelaEnterCObjectType(in, nullptr, "Widgetish", nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 3; i++) {
    DirtyTheHeap(in);
    VelaCollectGarbage(in);
  }
  VelaValue type = Global("Widgetish");
  EXPECT_EQ(VelaTypeObjectRecord(type), t);
  EXPECT_EQ(t->classObject, type);
  EXPECT_EQ(Printed(type), "<Type-Widgetish>");
  VelaValue obj = VelaTypeOf(type)->newInstance(in, type);
  EXPECT_EQ(VelaTypeOf(obj), t);
  EXPECT_EQ(VelaTypeObjectRecord(Global("Type")), in->typeRecord);
}

}  // namespace

}  // namespace cobject_data_test
