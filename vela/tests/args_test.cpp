/* The native argument parser, as a table of cases. */
#include <cstring>
#include <functional>

#include "velatest.h"

namespace args_test {

namespace {

static std::function<void(VelaInterpreter *)> body;
// The static CMethod record below points here, so the parse under test runs as a real native
// method with the call's receiver and argument words in place; each case's outcome is its error
// text, and the returned nil is never looked at.
static VelaValue Trampoline(VelaInterpreter *in) {
  body(in);
  return in->nil;
}
// The name "m" is why the argument-count messages end in <CMethod-m>.
static const VelaCMethod tramp = {&VelaCMethodDispatch, "m", Trampoline};

class Args : public VelaTest {
 protected:
  void SetUp() override {
    VelaTest::SetUp();
    base = VelaEnterCObjectType(in, nullptr, "Base", nullptr, nullptr);
    // Derived has Base as its parent and Other is unrelated, so the P= cases can tell subclass
    // acceptance from rejection.
    derived = VelaEnterCObjectType(in, base, "Derived", nullptr, nullptr);
    other = VelaEnterCObjectType(in, nullptr, "Other", nullptr, nullptr);
  }
  /* Parses with `parse` for a call whose this and arguments are given;
  ** returns the error text ("" when none). */
  std::string Parse(VelaValue self, std::initializer_list<VelaValue> args,
                    std::function<void(VelaInterpreter *)> parse) {
    body = parse;
    // Clearing first makes ErrText report only this call's error, so an empty result means the
    // parse raised nothing.
    err.text.clear();
    Run([&] { Call((VelaValue)&tramp, self, args); });
    return ErrText();
  }
  VelaDispatch *base, *derived, *other;
  // Its address is the CObject pointer that a passing P= must store into p, checked after the
  // table.
  int marker = 0;
};

TEST_F(Args, Cases) {
  VelaValue s = VelaMakeCString(in, "hey");
  static VelaValue str;
  // Registering str as a root keeps it pointing at the string after any collection that a case's
  // allocations cause; the local s is not updated that way.
  ASSERT_TRUE(VelaProtectPointer(in, &str));
  str = s;
  VelaValue obj;
  int32_t i = -7;
  int8_t c = 0;
  int16_t sh = 0;
  float f = 0;
  double d = 0;
  const char *text = "preset";
  int32_t len = -1;
  void *p = nullptr;
  VelaValue v = 0;

  // Case.want is a prefix, so messages that carry an object address are matched only up to it; an
  // empty want also demands an empty result.
  struct Case {
    const char *what;
    std::function<std::string()> run;
    const char *want;
  } cases[] = {
      {"optional int left as preset",
       [&] { return Parse(in->nil, {}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*|i", &obj, &VelaSymbolDispatch, &i); }); },
       ""},
      {"S given an Integer", [&] { return Parse(str, {VelaSmall(9)}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*S", &obj, &VelaStringDispatch, &text); }); },
       "Error: Wrong type - 9\n"},
      {"one argument too many", [&] { return Parse(str, {VelaSmall(1)}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*", &obj, &VelaStringDispatch); }); },
       "Error: Too many arguments - <CMethod-m>\n"},
      {"required argument missing", [&] { return Parse(str, {}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*V", &obj, &VelaStringDispatch, &v); }); },
       "Error: Too few arguments - <CMethod-m>\n"},
      {"this of the wrong type", [&] { return Parse(VelaSmall(3), {}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*", &obj, &VelaStringDispatch); }); },
       "Error: Wrong type - 3\n"},
      {"d given a small integer", [&] { return Parse(str, {VelaSmall(3)}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*d", &obj, &VelaStringDispatch, &d); }); },
       "Error: Wrong type - 3\n"},
      {"bad letter", [&] { return Parse(str, {VelaSmall(3)}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*x", &obj, &VelaStringDispatch); }); },
       "Error: Bad parse code\n"},
      {"P= of a derived class", [&] { return Parse(VelaMakeCObject(in, derived, &marker), {VelaSmall(4)}, [&](VelaInterpreter *in) { VelaParseArguments(in, "P=*i", &p, base, &i); }); },
       ""},
      {"P= of an unrelated class", [&] { return Parse(VelaMakeCObject(in, other, &marker), {VelaSmall(4)}, [&](VelaInterpreter *in) { VelaParseArguments(in, "P=*i", &p, base, &i); }); },
       "Error: Wrong type - <Other-"},
      {"P= of a plain Object", [&] { return Parse(in->objectClass, {VelaSmall(4)}, [&](VelaInterpreter *in) { VelaParseArguments(in, "P=*i", &p, base, &i); }); },
       "Error: Wrong type - <Object-"},
      {"P without a type on a non-CObject", [&] { return Parse(in->objectClass, {}, [&](VelaInterpreter *in) { VelaParseArguments(in, "P*", &p); }); },
       "Error: Wrong type - <Object-"},
  };
  for (auto &k : cases) {
    std::string got = k.run();
    EXPECT_EQ(got.substr(0, strlen(k.want)), k.want) << k.what;
    if (!*k.want) {
      EXPECT_EQ(got, "") << k.what;
    }
  }
  // Only the derived-class case writes i and p, and the later failing P= cases must leave them as
  // it set them, so i is 4 rather than the preset -7.
  EXPECT_EQ(i, 4);
  EXPECT_EQ(p, &marker);

  /* Widths and conversions. */
  static VelaValue big, small;
  ASSERT_TRUE(VelaProtectPointer(in, &big));
  ASSERT_TRUE(VelaProtectPointer(in, &small));
  // c and sh keep only the low 8 and 16 bits, 0x78 and 0x5678, while l reads a full 32-bit value.
  big = VelaMakeInteger(in, 0x12345678);
  small = VelaMakeInteger(in, -0x40000001);
  EXPECT_EQ(Parse(str, {big, big, small},
                  [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*csl", &obj, &VelaStringDispatch, &c, &sh, &i); }),
            "");
  EXPECT_EQ(c, 0x78);
  EXPECT_EQ(sh, 0x5678);
  EXPECT_EQ(i, -0x40000001);
  VelaValue flt = VelaMakeFloat(in, 1.25);
  EXPECT_EQ(Parse(str, {flt, flt}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*fd", &obj, &VelaStringDispatch, &f, &d); }), "");
  EXPECT_EQ(f, 1.25f);
  EXPECT_EQ(d, 1.25);

  /* S, S?, # */
  EXPECT_EQ(Parse(str, {str, in->nil}, [&](VelaInterpreter *in) {
              // The same text pointer goes to S and S?: S stores "hey" and # stores its length 3,
              // then S? given nil stores nullptr and its # stores 0 into i.
              VelaParseArguments(in, "V=*S#S?#", &obj, &VelaStringDispatch, &text, &len, &text, &i);
            }),
            "");
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(Parse(str, {in->nil}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*S", &obj, &VelaStringDispatch, &text); }),
            "Error: Wrong type - nil\n");

  /* B: only nil is false; the Integer 0 is true. */
  int32_t b1 = -1, b2 = -1;
  // Code B gives 1 for the Integer 0 and 0 for nil, because only nil is false.
  EXPECT_EQ(Parse(str, {VelaSmall(0), in->nil}, [&](VelaInterpreter *in) { VelaParseArguments(in, "V=*BB", &obj, &VelaStringDispatch, &b1, &b2); }), "");
  EXPECT_EQ(b1, 1);
  EXPECT_EQ(b2, 0);

  /* "=" checks identity: a CMethod is a Method, a grown Vector a Vector. */
  VelaValue vec = VelaMakeVector(in, 3);
  // GrownCapacity(3, 20) is max(3 + 8, 20) = 20, more than the capacity of 3, so the old object
  // becomes a MovedVector and the returned reference still points at it.
  vec = VelaResizeVector(in, vec, 20);
  EXPECT_EQ(Parse((VelaValue)&tramp, {vec}, [&](VelaInterpreter *in) {
              VelaParseArguments(in, "V=*V=", &obj, &VelaMethodDispatch, &v, &VelaVectorDispatch);
            }),
            "");
  // v is the reference that was passed in, and VelaVectorSize follows its link to the new Vector
  // of 20 elements.
  EXPECT_EQ(VelaVectorSize(v), 20u);
}

/* A native method that reads its argument again after allocating sees the
** moved object, because the argument words are collector roots. */
static VelaValue Rereads(VelaInterpreter *in) {
  // argv[-3] is the first argument's word, the slot that VectorPush also rereads after allocating.
  VelaValue before = in->argv[-3];
  VelaNewObject(in, in->nil);
  // Allocating and then collecting moves the argument string, and the collector rewrites the
  // argument word to the new address.
  VelaCollectGarbage(in);
  VelaValue after = in->argv[-3];
  // The result is true only when the word changed and still holds a String.
  return (after != before && VelaIsString(after)) ? in->trueValue : in->nil;
}

TEST_F(Args, ArgumentWordsAreUpdatedByACollection) {
  static const VelaCMethod m = {&VelaCMethodDispatch, "Rereads", Rereads};
  // The string is made inside the call expression, so the argument word is its only reference.
  EXPECT_EQ(Call((VelaValue)&m, in->nil, {VelaMakeCString(in, "x")}), in->trueValue);
}

}  // namespace

}  // namespace args_test
