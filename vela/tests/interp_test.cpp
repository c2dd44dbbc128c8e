/* Creating and releasing interpreters. */
#include <gtest/gtest.h>

#include "vela.h"

namespace interp_test {

namespace {

TEST(Interp, CreatesWithThePageRuntimeSizesAndReleases) {
  VelaInterpreter *in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->sp, in->stackTop);
  EXPECT_EQ(in->stackTop - in->stackBase, VELA_STACK_WORDS);
  EXPECT_EQ(in->code, 0u);
  EXPECT_EQ(in->val, in->nil);
  EXPECT_EQ(in->stdoutStream, &VelaNullStream);
  EXPECT_EQ(in->errorHook, nullptr);
  EXPECT_EQ(in->unwind, nullptr);
  /* The interpreter is its current scope, whose next is the global scope. */
  VelaScope *scope = in;
  EXPECT_EQ(scope->interp, in);
  EXPECT_EQ(scope->object, in->global.object);
  EXPECT_EQ(scope->next, &in->global);
  VelaFreeInterpreter(in);
}

}  // namespace

}  // namespace interp_test
