/*
 * Tests vnGPathEffectApplier. While it lives, it detaches the attribute's path effect and holds an
 * extra reference on the attribute. Apply hands the current frame width to Filter: the frame size
 * when framed, or -0x10000 when filled. The width Filter returns switches the attribute between
 * fill and frame. When the applier goes away, including during unwinding, it restores the flags,
 * the frame size, the effect and the reference counts.
 */
#include "vngpatheffect.h"

#include <gtest/gtest.h>

#include "vngattribute.h"
#include "vntest_util.h"

namespace vngpatheffect_test {

namespace {

/* Answers as told, writing one line into the destination. */
struct FakeEffect : vnGPathEffect {
  // answer is Filter's return value; width is written back through w, where the negative default
  // asks for a filled result.
  bool answer = true;
  vnFixed width = -0x10000;
  bool raise = false;
  vnFixed seenWidth = 0;
  // The incoming width is saved before the optional throw, so the tests can check what Apply
  // passed.
  bool Filter(const vnMatrix *, vnFixed *w, const vnPath &, vnPath *dst) override {
    seenWidth = *w;
    if (raise) throw vnException{4, 0};
    dst->MoveTo(0, 0);
    dst->LineTo(0x10000, 0x10000);
    *w = width;
    return answer;
  }
};

// The attribute and the effect each start with one reference held by the test; SetPathEffect adds
// the attribute's own, bringing the effect to 2, and the destructor drops the test's references.
struct EffectSetup {
  vnGAttribute *attr = new vnGAttribute(0);
  FakeEffect *effect = new FakeEffect;
  vnPath src;
  EffectSetup() {
    attr->SetPathEffect(effect);
    src.MoveTo(0, 0);
    src.LineTo(0x50000, 0);
  }
  ~EffectSetup() {
    attr->UnRef();
    effect->UnRef();
  }
};

// A false answer leaves the flags alone; during the scope the effect is detached and the applier
// holds the attribute's second reference.
TEST(GPathEffectApplier, FalseLeavesEverything) {
  EffectSetup s;
  s.attr->SetFlags(kAttrFlag_Frame);
  s.attr->SetFrameSize(0x20000);
  s.effect->answer = false;
  {
    vnGPathEffectApplier ap(nullptr, s.attr);
    EXPECT_EQ(s.attr->GetPathEffect(), nullptr);
    EXPECT_EQ(s.attr->GetRefCnt(), 2);
    EXPECT_FALSE(ap.Apply(s.src));
    EXPECT_EQ(s.effect->seenWidth, 0x20000);
    EXPECT_EQ(s.attr->GetFlags(), (uint32_t)kAttrFlag_Frame);
  }
  EXPECT_EQ(s.attr->GetPathEffect(), s.effect);
  EXPECT_EQ(s.attr->GetRefCnt(), 1);
  EXPECT_EQ(s.effect->GetRefCnt(), 2);
}

// A negative result width clears the Frame flag only while the applier lives.
TEST(GPathEffectApplier, FilledResultForOneCall) {
  EffectSetup s;
  s.attr->SetFlags(kAttrFlag_Frame);
  s.attr->SetFrameSize(0x20000);
  {
    vnGPathEffectApplier ap(nullptr, s.attr);
    EXPECT_TRUE(ap.Apply(s.src));
    EXPECT_FALSE(ap.GetPath()->IsEmpty());
    EXPECT_EQ(s.attr->GetFlags() & kAttrFlag_Frame, 0u);
  }
  EXPECT_EQ(s.attr->GetFlags(), (uint32_t)kAttrFlag_Frame);
  EXPECT_EQ(s.attr->GetFrameSize(), 0x20000);
}

// An unframed attribute passes -0x10000; a result of 0x30000 turns framing on with that size until
// the scope ends.
TEST(GPathEffectApplier, FramedResultForOneCall) {
  EffectSetup s;
  s.attr->SetFrameSize(0x10000);
  s.effect->width = 0x30000;
  {
    vnGPathEffectApplier ap(nullptr, s.attr);
    EXPECT_TRUE(ap.Apply(s.src));
    EXPECT_EQ(s.effect->seenWidth, -0x10000); /* a filled request */
    EXPECT_TRUE(s.attr->GetFlags() & kAttrFlag_Frame);
    EXPECT_EQ(s.attr->GetFrameSize(), 0x30000);
  }
  EXPECT_EQ(s.attr->GetFlags() & kAttrFlag_Frame, 0u);
  EXPECT_EQ(s.attr->GetFrameSize(), 0x10000);
}

// The first Apply changes the state and the second throws code 4; unwinding still restores every
// value.
TEST(GPathEffectApplier, RestoresWhenFilterThrows) {
  EffectSetup s;
  s.attr->SetFlags(kAttrFlag_AntiAlias);
  s.attr->SetFrameSize(0x18000);
  s.effect->width = 0x40000;
  bool caught = false;
  try {
    vnGPathEffectApplier ap(nullptr, s.attr);
    EXPECT_TRUE(ap.Apply(s.src)); /* changes frame flag and size */
    s.effect->raise = true;
    ap.Apply(s.src);
  } catch (const vnException &e) {
    caught = e.fCode == 4;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(s.attr->GetFlags(), (uint32_t)kAttrFlag_AntiAlias);
  EXPECT_EQ(s.attr->GetFrameSize(), 0x18000);
  EXPECT_EQ(s.attr->GetPathEffect(), s.effect);
  EXPECT_EQ(s.attr->GetRefCnt(), 1);
  EXPECT_EQ(s.effect->GetRefCnt(), 2);
}

// Without an effect the constructor asserts "nil effect" and throws with the attribute's count
// still 1, so no reference was taken.
TEST(GPathEffectApplier, NilEffectTakesNoReference) {
  vnGAttribute *attr = new vnGAttribute(0);
  ReportLines lines;
  EXPECT_EQ(ThrownBy([&] { vnGPathEffectApplier ap(nullptr, attr); }), (vnException{1, 0}));
  EXPECT_TRUE(IsAssertLine(lines.lines().back(), "nil effect"));
  EXPECT_EQ(attr->GetRefCnt(), 1);
  attr->UnRef();
}

TEST(GPathEffect, DefaultFlags) {
  FakeEffect *e = new FakeEffect;
  EXPECT_EQ(e->GetFlags(), 0u);
  e->UnRef();
}

}  // namespace

}  // namespace vngpatheffect_test
