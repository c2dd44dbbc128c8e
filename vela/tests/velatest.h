/*
** Test support for the Vela runtime: an interpreter whose standard streams
** write into strings, with the default error hook installed, and helpers
** that call native methods the way the execution loop does.
*/
#ifndef VELA_TESTS_VELATEST_H
#define VELA_TESTS_VELATEST_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "vela.h"

/* A stream that appends what is written to a string. */
struct TextStream : VelaStream {
  std::string text;
  TextStream();
};

inline int TextClose(VelaStream *) { return 0; }
inline int TextGetc(VelaStream *) { return -1; }
inline int TextPutc(int c, VelaStream *s) {
  static_cast<TextStream *>(s)->text.push_back((char)c);
  return c;
}
inline const VelaStreamOps textOps = {TextClose, TextGetc, TextPutc};
inline TextStream::TextStream() { ops = &textOps; }

inline bool StressMode(VelaInterpreter *in) { return in->gcStress; }

class VelaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
    ASSERT_NE(in, nullptr);
    in->stdoutStream = &out;
    in->stderrStream = &err;
    in->errorHook = VelaDefaultErrorHook;
  }

  void TearDown() override { VelaFreeInterpreter(in); }

  /* Runs f under a catch point; returns 0 or the unwind code. */
  template <class F>
  int Run(F &&f) {
    return VelaTry(in, f);
  }

  /* Calls a native function value (a CMethod entry) with this, _next and
  ** the arguments laid on the value stack as a call would. */
  VelaValue Call(VelaValue f, const VelaValue &self, std::initializer_list<VelaValue> args) {
    VelaCheckStack(in, args.size() + 3);
    VelaPushUnchecked(in, f);
    VelaPushUnchecked(in, self);
    VelaPushUnchecked(in, in->nil);
    for (VelaValue a : args) VelaPushUnchecked(in, a);
    return CallLaid((int32_t)args.size() + 2);
  }

  /* Looks a method up through the receiver's type and calls it.  The
  ** receiver and arguments go on the stack before the name is interned. */
  VelaValue Send(const VelaValue &self, const char *name, std::initializer_list<VelaValue> args) {
    VelaCheckStack(in, args.size() + 3);
    VelaPushUnchecked(in, in->nil);
    VelaPushUnchecked(in, self);
    VelaPushUnchecked(in, in->nil);
    for (VelaValue a : args) VelaPushUnchecked(in, a);
    int32_t n = (int32_t)args.size() + 2;
    VelaValue key = VelaInternCString(in, name);
    VelaValue recv = in->sp[n - 1];
    VelaValue m = 0;
    bool found = VelaTypeOf(recv)->getProperty(in, recv, key, &m);
    EXPECT_TRUE(found) << name;
    if (!found || !VelaIsExactly(m, &VelaCMethodDispatch)) {
      in->sp += n + 1;
      return m;
    }
    in->sp[n] = m;
    return CallLaid(n);
  }

  /* The function n words above sp, the n words below it its arguments. */
  VelaValue CallLaid(int32_t n) {
    VelaValue *savedArgv = in->argv;
    int32_t savedArgc = in->argc;
    VelaValue *slot = in->sp + n;
    in->argv = slot;
    in->argc = n;
    VelaValue r = VelaAsCMethod(*slot)->handler(in);
    in->sp = slot + 1;
    in->argv = savedArgv;
    in->argc = savedArgc;
    return r;
  }

  /* Strings made one after another, each held while the next is made. */
  std::vector<VelaValue> Strings(std::initializer_list<const char *> texts) {
    for (const char *t : texts) VelaPush(in, VelaMakeCString(in, t));
    std::vector<VelaValue> r(texts.size());
    for (size_t i = 0; i < texts.size(); i++) r[i] = in->sp[texts.size() - 1 - i];
    VelaDrop(in, texts.size());
    return r;
  }

  VelaValue Global(const char *name) {
    VelaValue v = 0;
    EXPECT_TRUE(VelaFindVariable(in, VelaInternCString(in, name), &v)) << name;
    return v;
  }

  std::string Printed(VelaValue v) {
    TextStream s;
    VelaPrint(in, v, &s);
    return s.text;
  }
  std::string Displayed(VelaValue v) {
    TextStream s;
    VelaDisplay(in, v, &s);
    return s.text;
  }
  /* What went to the error stream, without collection lines (there is
  ** one per allocation in the stress mode). */
  std::string ErrText() {
    std::string r;
    size_t pos = 0;
    while (pos < err.text.size()) {
      size_t gc = err.text.find("[GC", pos);
      if (gc == std::string::npos) {
        r += err.text.substr(pos);
        break;
      }
      r += err.text.substr(pos, gc - pos);
      size_t end = err.text.find("]\n", gc);
      pos = end == std::string::npos ? err.text.size() : end + 2;
    }
    return r;
  }

  std::string Str(VelaValue s) { return std::string((const char *)VelaStringBytes(s), VelaStringLength(s)); }

  VelaInterpreter *in = nullptr;
  TextStream out, err;
};

#endif
