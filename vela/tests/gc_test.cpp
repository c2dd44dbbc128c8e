/* The heap, the collector, protected pointers, finalisation of CObjects. */
#include <regex>

#include "velatest.h"

namespace gc_test {

namespace {

class Gc : public VelaTest {
 protected:
  /* Number of "[GC" lines written so far. */
  int GcLines() {
    int n = 0;
    for (size_t p = err.text.find("[GC"); p != std::string::npos; p = err.text.find("[GC", p + 1)) n++;
    return n;
  }
};

TEST_F(Gc, CollectionLineReportsFreeBytesTotalAndAllocations) {
  err.text.clear();
  VelaCollectGarbage(in);
  std::smatch m;
  std::regex line("\\[GC - (\\d+) bytes free, total memory (\\d+), allocations (\\d+)\\]\n");
  ASSERT_TRUE(std::regex_match(err.text, m, line)) << err.text;
  EXPECT_EQ(std::stoul(m[1]), VelaFreeBytes(in));
  EXPECT_EQ(std::stoul(m[2]), in->totalMemory);
  EXPECT_EQ(std::stoul(m[3]), in->allocations);
  /* Right after creation only the built-in roots are live. */
  EXPECT_GT(VelaFreeBytes(in), VELA_SEMISPACE_BYTES / 2);
}

TEST_F(Gc, ValueReachedTwiceIsCopiedOnce) {
  static VelaValue a, b;
  ASSERT_TRUE(VelaProtectPointer(in, &a));
  ASSERT_TRUE(VelaProtectPointer(in, &b));
  a = b = VelaMakeCString(in, "shared");
  VelaPush(in, a);
  VelaValue before = a;
  VelaCollectGarbage(in);
  EXPECT_EQ(a, b);
  EXPECT_EQ(VelaTop(in), a);
  EXPECT_NE(a, before);
  EXPECT_EQ(Str(a), "shared");
  VelaDrop(in, 1);
}

TEST_F(Gc, HundredAndOneProtectedVariables) {
  static VelaValue vars[101];
  for (auto &v : vars) v = VelaSmall(12345);
  VelaProtectBlock *before = in->protectBlocks;
  for (auto &v : vars) {
    ASSERT_TRUE(VelaProtectPointer(in, &v));
    EXPECT_EQ(v, in->nil);
  }
  /* The 101st registration opened a block of its own. */
  int blocks = 0;
  for (VelaProtectBlock *b = in->protectBlocks; b != before; b = b->next) blocks++;
  EXPECT_EQ(blocks, 2);
  for (int i = 0; i < 101; i++) vars[i] = VelaMakeCString(in, ("v" + std::to_string(i)).c_str());
  VelaCollectGarbage(in);
  VelaCollectGarbage(in);
  for (int i = 0; i < 101; i++) EXPECT_EQ(Str(vars[i]), "v" + std::to_string(i));
}

TEST_F(Gc, AllocationLargerThanSemispaceCollectsThenFailsCleanly) {
  VelaPush(in, VelaSmall(1));
  VelaValue *sp = in->sp;
  err.text.clear();
  int code = Run([&] {
    VelaPush(in, VelaSmall(2));
    VelaPush(in, VelaSmall(3));
    VelaMakeString(in, nullptr, VELA_SEMISPACE_BYTES + 1);
  });
  EXPECT_EQ(code, VELA_UNWIND_ERROR);
  EXPECT_EQ(in->sp, sp);
  EXPECT_EQ(VelaTop(in), VelaSmall(1));
  /* One collection (two in the stress mode, which collects first), then
  ** the error. */
  EXPECT_EQ(GcLines(), StressMode(in) ? 2 : 1);
  EXPECT_EQ(ErrText(), "Error: Insufficient memory\n");
  size_t errorAt = err.text.find("Error:");
  EXPECT_GT(errorAt, err.text.rfind("[GC"));
  VelaDrop(in, 1);
  /* The interpreter goes on working. */
  EXPECT_EQ(Str(VelaMakeCString(in, "after")), "after");
}

TEST_F(Gc, HeapFullOfLiveDataRaisesInsufficientMemory) {
  static VelaValue keep;
  ASSERT_TRUE(VelaProtectPointer(in, &keep));
  keep = VelaMakeVector(in, 0);
  int code = Run([&] {
    for (int i = 0; i < 100000; i++) {
      VelaPush(in, VelaMakeString(in, nullptr, 1000));
      VelaValue s = VelaPop(in);
      VelaValue *e = nullptr;
      uint32_t n = VelaVectorSize(keep);
      VelaPush(in, s);
      keep = VelaResizeVector(in, keep, n + 1);
      e = VelaVectorElements(keep);
      e[n] = VelaPop(in);
    }
  });
  EXPECT_EQ(code, VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Insufficient memory\n");
}

TEST_F(Gc, CreationFailsCleanlyWhenHeapOrStackCannotBeHad) {
  EXPECT_EQ(VelaMakeInterpreter(512, 0, 1024), nullptr);
  EXPECT_EQ(VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, SIZE_MAX / 4), nullptr);
  EXPECT_EQ(VelaMakeInterpreter(SIZE_MAX - 8, 0, 1024), nullptr);
  EXPECT_EQ(VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, 0), nullptr);
}

TEST_F(Gc, MovedVectorChainsSurviveACollection) {
  static VelaValue first, second;
  ASSERT_TRUE(VelaProtectPointer(in, &first));
  ASSERT_TRUE(VelaProtectPointer(in, &second));
  first = VelaMakeVector(in, 3);
  second = first;
  /* Three growths: 3 -> 11 -> 19 -> 28, each leaving a MovedVector link. */
  for (int i = 0; i < 25; i++) {
    uint32_t n = VelaVectorSize(first);
    VelaResizeVector(in, first, n + 1);
    VelaVectorSet(first, n, VelaSmall(i));
  }
  if (!StressMode(in)) {
    /* Growing again extends the chain by one more link. */
    VelaResizeVector(in, first, 40);
    EXPECT_EQ(VelaTypeOf(first), &VelaMovedVectorDispatch);
    EXPECT_EQ(VelaTypeOf(((VelaMovedVector *)first)->target), &VelaMovedVectorDispatch);
    VelaResizeVector(in, first, 28);
  }
  EXPECT_STREQ(VelaTypeName(first), "Vector");
  EXPECT_TRUE(VelaIsA(first, &VelaVectorDispatch));
  EXPECT_EQ(VelaVectorSize(second), 28u);
  EXPECT_EQ(VelaVectorRef(second, 27), VelaSmall(24));
  VelaCollectGarbage(in);
  EXPECT_EQ(first, second);
  EXPECT_EQ(VelaTypeOf(first), &VelaVectorDispatch);
  EXPECT_EQ(VelaVectorSize(first), 28u);
  for (int i = 0; i < 25; i++) EXPECT_EQ(VelaVectorRef(first, 3 + i), VelaSmall(i));
}

static VelaValue hostValue;
static void HostHook(VelaInterpreter *in, void *data) {
  *(int *)data += 1;
  VelaCopyInPlace(in, &hostValue);
}

TEST_F(Gc, HostHookCopiesWhatTheHostKeeps) {
  int calls = 0;
  VelaSetGcHook(in, HostHook, &calls);
  hostValue = VelaMakeCString(in, "host");
  VelaCollectGarbage(in);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(Str(hostValue), "host");
  VelaSetGcHook(in, nullptr, nullptr);
}

struct FlagStream : VelaStream {
  int closes = 0;
};
static int FlagClose(VelaStream *s) {
  static_cast<FlagStream *>(s)->closes++;
  return 0;
}
static int FlagGetc(VelaStream *) { return 'x'; }
static int FlagPutc(int c, VelaStream *) { return c; }
static const VelaStreamOps flagOps = {FlagClose, FlagGetc, FlagPutc};

TEST_F(Gc, DroppedOpenFileIsClosedByTheNextCollection) {
  FlagStream dropped, kept;
  dropped.ops = kept.ops = &flagOps;
  static VelaValue keep;
  ASSERT_TRUE(VelaProtectPointer(in, &keep));
  VelaMakeFile(in, &dropped);
  keep = VelaMakeFile(in, &kept);
  VelaCollectGarbage(in);
  EXPECT_EQ(dropped.closes, 1);
  EXPECT_EQ(kept.closes, 0);
  VelaCollectGarbage(in);
  EXPECT_EQ(dropped.closes, 1);
  EXPECT_EQ(kept.closes, 0);
  EXPECT_EQ(Send(keep, "Close", {}), in->trueValue);
  EXPECT_EQ(kept.closes, 1);
  EXPECT_EQ(Send(keep, "Close", {}), in->nil);
  EXPECT_EQ(Send(keep, "GetC", {}), in->nil);
  EXPECT_EQ(Send(keep, "PutC", {VelaSmall(65)}), in->nil);
  /* A closed File that dies is not closed again. */
  keep = in->nil;
  VelaCollectGarbage(in);
  EXPECT_EQ(kept.closes, 1);
}

TEST_F(Gc, NewFileInstanceHasZeroedData) {
  /* A File made by `new` but never initialised dies without its close
  ** handler seeing a pointer. */
  for (int i = 0; i < 50; i++) {
    VelaValue fileType = Global("File");
    VelaValue f = VelaTypeOf(fileType)->newInstance(in, fileType);
    EXPECT_EQ(VelaCObjectPointer(f), nullptr);
  }
  VelaCollectGarbage(in);
}

TEST_F(Gc, TypeObjectsSurviveCollections) {
  for (int i = 0; i < 3; i++) VelaCollectGarbage(in);
  VelaValue t = Global("String");
  EXPECT_EQ(Printed(t), "<Type-String>");
  EXPECT_EQ(VelaTypeObjectRecord(t), &VelaStringDispatch);
  VelaValue s = VelaTypeOf(t)->newInstance(in, t);
  EXPECT_TRUE(VelaIsString(s));
  EXPECT_EQ(Printed(Global("Vector")), "<Type-Vector>");
  EXPECT_EQ(Printed(Global("File")), "<Type-File>");
  EXPECT_EQ(Printed(Global("Symbol")), "<Type-Symbol>");
  /* Symbol values keep the first Symbol type object, which has printName. */
  EXPECT_EQ(Str(Send(VelaInternCString(in, "abc"), "printName", {})), "abc");
}

TEST_F(Gc, NewOnTheTypeTypeObjectIsAnError) {
  VelaValue t = Global("Type");
  EXPECT_EQ(VelaAsCObject(t)->klass, t);
  EXPECT_EQ(Run([&] { VelaTypeOf(Global("Type"))->newInstance(in, Global("Type")); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Can't create an instance\n");
  err.text.clear();
  /* Nor can a File object stand in for its class. */
  EXPECT_EQ(Run([&] {
              VelaValue f = Global("stdout");
              VelaTypeOf(f)->newInstance(in, f);
            }),
            VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Can't create an instance\n");
}

TEST_F(Gc, StackFramesAreScannedByTheirKind) {
  /* A call frame with a two-slot stack environment, built as a call does. */
  VelaValue code = VelaMakeCompiledCode(in, 2, VelaMakeString(in, "\x31\x02\x00\x1e", 4));
  VelaPush(in, code);
  VelaValue s = VelaMakeCString(in, "slot");
  VelaValue *fn = in->sp;  // the code object stands where the function would
  VelaCheckStack(in, 12);
  VelaPushUnchecked(in, s);                      // slot 1
  VelaPushUnchecked(in, in->nil);                // slot 0
  VelaPushUnchecked(in, 2);                      // size
  VelaPushUnchecked(in, (VelaValue)&VelaStackEnvironmentDispatch);
  VelaPushUnchecked(in, 5);                      // argc, raw
  VelaPushUnchecked(in, 3);                      // pc distance, raw
  VelaPushUnchecked(in, *fn);                    // saved code
  VelaPushUnchecked(in, in->global.object);      // saved scope
  VelaPushUnchecked(in, in->nil);                // saved env
  VelaPushUnchecked(in, (VelaValue)in->fp);      // saved fp
  VelaPushUnchecked(in, (VelaValue)&VelaCallFrameKind);
  VelaValue *frame = in->sp;
  in->fp = frame;
  VelaPushUnchecked(in, VelaMakeCString(in, "temp"));
  VelaCollectGarbage(in);
  EXPECT_EQ(frame[VELA_CF_ARGC], 5u);
  EXPECT_EQ(frame[VELA_CF_PC], 3u);
  EXPECT_EQ(frame[VELA_CF_CODE], *fn);
  EXPECT_EQ(frame[VELA_CF_SCOPE], in->global.object);
  EXPECT_EQ(Str(frame[VELA_CF_SLOTS + 1]), "slot");
  EXPECT_EQ(Str(VelaTop(in)), "temp");
  EXPECT_EQ(VelaTypeOf(VelaCodeElement(*fn, 0)), &VelaStringDispatch);

  /* The trace names the frame's code; without a name, its printed form. */
  out.text.clear();
  VelaStackTrace(in);
  EXPECT_TRUE(std::regex_match(out.text, std::regex("Called from:\n  <CompiledCode-[0-9a-f]{8,}>\n")))
      << out.text;
  VelaAsBasic(frame[VELA_CF_CODE])->values[1] = VelaMakeCString(in, "outer");
  in->code = frame[VELA_CF_CODE];
  out.text.clear();
  VelaStackTrace(in);
  EXPECT_EQ(out.text, "Happened in outer\nCalled from:\n  outer\n");

  /* Leaving the frame drops header, slots and the function word. */
  in->code = 0;
  VelaDrop(in, 1);
  VelaCallFrameKind.restore(in);
  EXPECT_EQ(in->sp, fn + 1);
  EXPECT_EQ(in->argc, 5);
  EXPECT_EQ(in->pc - in->cbase, 3);
  VelaResetStack(in);
}

TEST_F(Gc, RunningCodeMovesWithItsPc) {
  in->code = VelaMakeCompiledCode(in, 2, VelaMakeString(in, "\x31\x02\x00\x04\x05\x1e", 6));
  in->cbase = VelaCodeBytes(in->code);
  in->pc = in->cbase + 4;
  VelaValue before = in->code;
  VelaCollectGarbage(in);
  EXPECT_NE(in->code, before);
  EXPECT_EQ(in->cbase, VelaCodeBytes(in->code));
  EXPECT_EQ(in->pc - in->cbase, 4);
  EXPECT_EQ(*in->pc, 0x05);
  VelaResetStack(in);
}

TEST_F(Gc, MovedEnvironmentReachedTwiceIsCopiedOnce) {
  /* A block frame whose environment a closure moved to the heap: the
  ** header (MovedEnvironment) links to the heap copy, and both the frame's
  ** saved env and in->env refer to the header. */
  VelaValue heapEnv = VelaMakeEnvironment(in, 2);
  VelaAsBasic(heapEnv)->values[1] = VelaSmall(7);
  VelaCheckStack(in, 8);
  VelaPushUnchecked(in, in->nil);                  // slot 1
  VelaPushUnchecked(in, heapEnv);                  // slot 0: the heap copy
  VelaPushUnchecked(in, 2);                        // size
  VelaPushUnchecked(in, (VelaValue)&VelaMovedEnvironmentDispatch);
  VelaValue header = (VelaValue)in->sp;
  VelaPushUnchecked(in, header);                   // saved env
  VelaPushUnchecked(in, 0);                        // unset word
  VelaPushUnchecked(in, (VelaValue)in->fp);
  VelaPushUnchecked(in, (VelaValue)&VelaBlockFrameKind);
  VelaValue *frame = in->sp;
  in->fp = frame;
  in->env = header;
  VelaCollectGarbage(in);
  VelaValue moved = VelaAsBasic(header)->values[0];
  EXPECT_NE(moved, heapEnv);
  EXPECT_EQ(in->env, moved);
  EXPECT_EQ(VelaAsBasic(moved)->values[1], VelaSmall(7));
  /* No forwarding record was left inside the new space. */
  for (uint8_t *p = in->active->base; p < in->active->free;) {
    VelaHeader *h = (VelaHeader *)p;
    ASSERT_NE(h->type, &VelaBrokenHeartDispatch);
    p += h->type->size((VelaValue)p);
  }
  VelaBlockFrameKind.restore(in);
  EXPECT_EQ(in->env, moved);
  VelaResetStack(in);
}

}  // namespace

}  // namespace gc_test
