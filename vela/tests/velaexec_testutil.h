// Test support for the execution loop: an interpreter with the built-ins
// and the compiler, and helpers that evaluate source text in memory.
#ifndef VELA_TESTS_VELAEXEC_TESTUTIL_H
#define VELA_TESTS_VELAEXEC_TESTUTIL_H

#include <cstring>
#include <string>
#include <vector>

#include "velacompile.h"
#include "velaexec.h"
#include "velatest.h"

class ExecTest : public VelaTest {
 protected:
  void SetUp() override {
    VelaTest::SetUp();
    ASSERT_EQ(Run([&] {
                VelaEnterBuiltinFunctions(in);
                VelaEnterCompiler(in);
              }),
              0);
    VelaRandSeed = 1;
  }

  // Runs every statement of the text in turn, as the console would; the
  // value of the last one, or 0 when it raised an error.  A syntax error
  // ends the text.
  VelaValue Eval(const std::string &text) {
    VelaStream *s = VelaMakeStringStream(text.data(), (int32_t)text.size());
    auto *c = static_cast<VelaCompiler *>(in->compiler);
    VelaInitScanner(c, s);
    VelaValue last = in->nil;
    for (;;) {
      VelaValue v = 0;
      bool compiling = true, end = false;
      int code = Run([&] {
        VelaValue f = VelaCompileExpression(in);
        compiling = false;
        if (!f) {
          end = true;
          return;
        }
        v = VelaCallFunction(in, f, 0);
      });
      if (code != 0) {
        last = 0;
        if (compiling) break;
        continue;
      }
      if (end) break;
      last = v;
    }
    VelaStreamClose(s);
    return last;
  }

  // The printed form of the value of the text's last statement, or
  // "error" when it raised one.
  std::string Value(const std::string &text) {
    VelaValue v = Eval(text);
    return v ? Printed(v) : std::string("error");
  }

  // Error output without collection lines, then cleared.
  std::string TakeErr() {
    std::string r = ErrText();
    err.text.clear();
    return r;
  }
  std::string TakeOut() {
    std::string r = out.text;
    out.text.clear();
    return r;
  }
};

#endif
