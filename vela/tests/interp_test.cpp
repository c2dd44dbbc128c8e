#include <gtest/gtest.h>

#include "vela.h"

TEST(Interp, Creates) {
  VelaInterpreter *in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  ASSERT_NE(in, nullptr);
}
