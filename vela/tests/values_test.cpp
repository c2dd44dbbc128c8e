/* Small and boxed integers, Floats, Strings, Symbols, hashing, printing. */
#include <regex>

#include "velatest.h"

namespace values_test {

namespace {

class Values : public VelaTest {};

// The small range runs from -0x40000000 to 0x3FFFFFFF; one past either end, and the int32
// extremes, are boxed. Either way the value, type name and printed form are the same, and the hash
// is the value's bits as uint32_t, so -1 hashes to 0xFFFFFFFF.
TEST_F(Values, SmallIntegerRangeIsExactly31Bits) {
  struct Case { int32_t v; bool small; } cases[] = {
      {0x3FFFFFFF, true}, {-0x40000000, true}, {0x40000000, false}, {-0x40000001, false},
      {INT32_MAX, false}, {INT32_MIN, false}, {0, true}, {-1, true},
  };
  for (auto c : cases) {
    VelaValue v = VelaMakeInteger(in, c.v);
    EXPECT_EQ(VelaIsSmall(v), c.small) << c.v;
    EXPECT_TRUE(VelaIsInteger(v));
    EXPECT_EQ(VelaIntegerValue(v), c.v);
    EXPECT_STREQ(VelaTypeName(v), "Integer");
    EXPECT_EQ(Printed(v), std::to_string(c.v));
    EXPECT_EQ(VelaHashValue(v), (uint32_t)c.v);
  }
}

TEST_F(Values, SmallAndBoxedBehaveTheSame) {
  /* The same number made twice is equal whether small or boxed, equal to
  ** the Float of it, a property key that finds itself, and formats alike. */
  for (int32_t x : {0x3FFFFFFF, -0x40000000, 0x40000000, -0x40000001}) {
    VelaValue a = VelaMakeInteger(in, x);
    // a is kept on the stack while b is made, so it stays reachable during that allocation, and is
    // then taken back from the stack.
    VelaPush(in, a);
    VelaValue b = VelaMakeInteger(in, x);
    a = VelaPop(in);
    EXPECT_TRUE(VelaValuesEqual(a, b));
    VelaPush(in, a);
    VelaValue f = VelaMakeFloat(in, (double)x);
    a = VelaPop(in);
    EXPECT_TRUE(VelaValuesEqual(a, f));
    EXPECT_TRUE(VelaValuesEqual(f, a));

    VelaValue obj = VelaNewObject(in, in->nil);
    VelaPush(in, obj);
    // The key is made inside Run and the object is reached through VelaTop, because the object is
    // held only by the stack.
    ASSERT_EQ(Run([&] {
                VelaValue key = VelaMakeInteger(in, x);
                VelaObjectSetProperty(in, VelaTop(in), key, in->trueValue);
              }),
              0);
    VelaValue r = 0;
    VelaValue key = VelaMakeInteger(in, x);
    // A second, separately made integer finds the property, so integer keys match by value, boxed
    // ones included.
    EXPECT_TRUE(VelaObjectGetProperty(in, VelaTop(in), key, &r));
    EXPECT_EQ(r, in->trueValue);
    VelaDrop(in, 1);

    VelaValue s = Send(VelaMakeInteger(in, x), "toString", {});
    EXPECT_EQ(Str(s), std::to_string(x));
    VelaValue fl = Send(VelaMakeInteger(in, x), "toFloat", {});
    EXPECT_EQ(VelaAsFloat(fl)->value, (double)x);
  }
}

TEST_F(Values, FalseIsNilAndInternedNilIsNot) {
  // false is the very value nil, while the symbol spelled "nil" is a different value that prints
  // the same; interning "true" gives the true value itself.
  EXPECT_EQ(in->falseValue, in->nil);
  EXPECT_EQ(Printed(in->falseValue), "nil");
  VelaValue s = VelaInternCString(in, "nil");
  EXPECT_NE(s, in->nil);
  EXPECT_EQ(Printed(s), "nil");
  EXPECT_EQ(VelaInternCString(in, "true"), in->trueValue);
  EXPECT_EQ(Global("true"), in->trueValue);
  EXPECT_EQ(Global("false"), in->nil);
}

TEST_F(Values, ByteHash) {
  // The expected hashes are fixed values, so any change to the byte hash shows here.
  EXPECT_EQ(VelaHashBytes("abc", 3), 0x3C5Fu);
  EXPECT_EQ(VelaHashBytes("", 0), 0xFFFFu);
  /* A NUL byte takes part in the hash. */
  EXPECT_NE(VelaHashBytes("a\0b", 3), VelaHashBytes("ab", 2));
  VelaValue s = VelaMakeString(in, "a\0b", 3);
  // A String hashes all its bytes through the same function, and its length counts the NUL.
  EXPECT_EQ(VelaHashValue(s), VelaHashBytes("a\0b", 3));
  EXPECT_EQ(VelaStringLength(s), 3u);
}

TEST_F(Values, InterningGivesOneSymbolPerByteSequence) {
  VelaValue a = VelaInternBytes(in, "abc", 3);
  VelaValue b = VelaInternCString(in, "abc");
  EXPECT_EQ(a, b);
  // A trailing NUL makes a four-byte name, so it interns to a different symbol.
  EXPECT_NE(VelaInternBytes(in, "abc\0", 4), a);
  VelaValue str = VelaMakeCString(in, "abc");
  // String's Intern answers the existing symbol, and printName gives its bytes back as a String.
  EXPECT_EQ(Send(str, "Intern", {}), a);
  EXPECT_EQ(Str(Send(a, "printName", {})), "abc");
}

TEST_F(Values, ThousandSymbolsFoundAfterTableGrows) {
  std::vector<VelaValue> syms;
  for (int i = 0; i < 1000; i++) syms.push_back(VelaInternCString(in, ("sym" + std::to_string(i)).c_str()));
  // After 1000 symbols the table's property store is expected to be a hash table; after a
  // collection every name must still intern to the symbol it first gave.
  EXPECT_TRUE(VelaIsExactly(VelaAsObject(in->symbolTable)->properties, &VelaHashTableDispatch));
  VelaCollectGarbage(in);
  for (int i = 0; i < 1000; i++)
    EXPECT_EQ(VelaInternCString(in, ("sym" + std::to_string(i)).c_str()), syms[i]) << i;
}

TEST_F(Values, LongSymbolGetsItsOwnBlock) {
  std::string name(20000, 'x');
  // A 20000-byte name interns to one symbol both times, and its length field holds the whole size.
  VelaValue s = VelaInternBytes(in, name.data(), name.size());
  EXPECT_EQ(VelaInternBytes(in, name.data(), name.size()), s);
  EXPECT_EQ(VelaAsSymbol(s)->length, 20000u);
}

TEST_F(Values, PrintForms) {
  // Floats print with ".0" appended when the text has no point, so 1e20 prints as "1e+20.0".
  struct Case { double d; const char *text; } floats[] = {
      {3.0, "3.0"}, {2.5, "2.5"}, {1e20, "1e+20.0"}, {0.5, "0.5"}, {-1.0, "-1.0"},
  };
  for (auto c : floats) EXPECT_EQ(Printed(VelaMakeFloat(in, c.d)), c.text);

  VelaValue v = VelaMakeVector(in, 3);
  // The vector stays on the stack while the string stored in it is made.
  VelaPush(in, v);
  VelaVectorSet(VelaTop(in), 0, VelaSmall(1));
  VelaVectorSet(VelaTop(in), 1, VelaSmall(2));
  VelaValue a = VelaMakeCString(in, "a");
  VelaVectorSet(VelaTop(in), 2, a);
  v = VelaPop(in);
  // Inside a vector, strings are quoted for both Print and Display; a top-level string is
  // displayed raw, and Print quotes it without escaping the inner quote.
  EXPECT_EQ(Printed(v), "[1,2,\"a\"]");
  EXPECT_EQ(Displayed(v), "[1,2,\"a\"]");
  EXPECT_EQ(Printed(VelaMakeVector(in, 0)), "[]");
  EXPECT_EQ(Displayed(VelaMakeCString(in, "a\"b")), "a\"b");
  EXPECT_EQ(Printed(VelaMakeCString(in, "a\"b")), "\"a\"b\"");

  // An Object prints its address in at least eight hex digits, so only the shape is checked.
  std::regex shape("<Object-[0-9a-f]{8,}>");
  EXPECT_TRUE(std::regex_match(Printed(VelaNewObject(in, in->nil)), shape));
  EXPECT_EQ(Printed(Global("String")), "<Type-String>");
  EXPECT_EQ(Printed(Global("Type")), "<Type-Type>");
}

TEST_F(Values, DisplayKeepsNulBytes) {
  VelaValue s = VelaMakeString(in, "a\0b", 3);
  EXPECT_EQ(Displayed(s), std::string("a\0b", 3));
}

TEST_F(Values, NestedVectorsPrintNested) {
  VelaValue outer = VelaMakeVector(in, 2);
  VelaPush(in, outer);
  VelaValue inner = VelaMakeVector(in, 0);
  VelaVectorSet(VelaTop(in), 0, inner);
  VelaVectorSet(VelaTop(in), 1, VelaSmall(7));
  EXPECT_EQ(Printed(VelaPop(in)), "[[],7]");
}

TEST_F(Values, SelfContainingVectorRaisesStackOverflow) {
  VelaValue v = VelaMakeVector(in, 1);
  // The vector holds itself, so printing recurses until the depth limit raises Stack overflow; the
  // unwind must restore sp and reset printDepth to 0, or later printing would start too deep.
  VelaVectorSet(v, 0, v);
  VelaPush(in, v);
  VelaValue *sp = in->sp;
  TextStream s;
  EXPECT_EQ(Run([&] { VelaPrint(in, VelaTop(in), &s); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(in->sp, sp);
  EXPECT_EQ(in->printDepth, 0);
  EXPECT_EQ(ErrText(), "Error: Stack overflow\n");
  /* Printing works again afterwards. */
  EXPECT_EQ(Printed(VelaMakeVector(in, 0)), "[]");
  VelaDrop(in, 1);
}

TEST_F(Values, IntegerToStringFormats) {
  // A toString format may hold one integer conversion with flags, width, precision or a length
  // modifier, plus literal text and %%; %u of -1 prints its 32 bits as 4294967295.
  struct Case { int32_t v; const char *fmt; const char *want; } good[] = {
      {2, "%04x", "0002"}, {42, "%d", "42"}, {-5, "%+.3d!", "-005!"}, {65, "%c", "A"},
      {255, "%X", "FF"}, {8, "%#o", "010"}, {7, "n=%ld %%", "n=7 %"}, {-1, "%u", "4294967295"},
  };
  for (auto c : good) {
    VelaValue r = 0;
    ASSERT_EQ(Run([&] { r = Send(VelaMakeInteger(in, c.v), "toString", {VelaMakeCString(in, c.fmt)}); }), 0)
        << c.fmt;
    EXPECT_EQ(Str(r), c.want) << c.fmt;
  }
  // Each is refused with a Wrong type error naming the format: a non-integer conversion, two
  // conversions, %n, none at all, a * width, or a width or precision of 100 or more.
  const char *bad[] = {"%s", "%d %d", "%n", "no conversion", "%*d", "%f", "%100d", "%.120d", "%"};
  for (const char *f : bad) {
    err.text.clear();
    EXPECT_EQ(Run([&] { Send(VelaSmall(1), "toString", {VelaMakeCString(in, f)}); }), VELA_UNWIND_ERROR) << f;
    EXPECT_EQ(ErrText().rfind("Error: Wrong type - \"", 0), 0u) << f;
  }
}

TEST_F(Values, FloatToIntegerTruncatesAndSaturates) {
  // toInteger truncates toward zero, clamps anything past the int32 range to its nearest end, and
  // turns NaN into 0.
  struct Case { double d; int32_t want; } cases[] = {
      {2.9, 2}, {-2.9, -2}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {2147483647.0, INT32_MAX},
      {-2147483648.0, INT32_MIN}, {0.0 / 0.0, 0},
  };
  for (auto c : cases) {
    VelaValue r = Send(VelaMakeFloat(in, c.d), "toInteger", {});
    EXPECT_EQ(VelaIntegerValue(r), c.want) << c.d;
  }
}

TEST_F(Values, StringConversions) {
  // toInteger skips leading whitespace of the six C kinds, takes one sign and stops at the first
  // non-digit; "4294967297" is 2^32 + 1 and comes back as 1, and no digits give 0.
  struct ICase { const char *s; int32_t want; } ints[] = {
      {"  42xyz", 42}, {"-17", -17}, {"+5", 5}, {"abc", 0}, {"4294967297", 1}, {"", 0},
      {"\t5", 5}, {"\n5", 5}, {"\v5", 5}, {"\f5", 5}, {"\r5", 5}, {"\r\n\t -6", -6},
  };
  for (auto c : ints) EXPECT_EQ(VelaIntegerValue(Send(VelaMakeCString(in, c.s), "toInteger", {})), c.want) << c.s;
  // toFloat reads decimal only: "1e" stops before the e and gives 1.0, while "0x10" and "inf" give
  // 0.0.
  struct FCase { const char *s; double want; } floats[] = {
      {" 2.5e2x", 250.0}, {"-.5", -0.5}, {"1e", 1.0}, {"abc", 0.0}, {"0x10", 0.0}, {"inf", 0.0},
  };
  for (auto c : floats)
    EXPECT_EQ(VelaAsFloat(Send(VelaMakeCString(in, c.s), "toFloat", {}))->value, c.want) << c.s;
}

TEST_F(Values, StringIndexing) {
  VelaValue s = VelaMakeCString(in, "abc");
  VelaPush(in, s);
  VelaValue r = 0;
  // An integer index reads a byte as an Integer: index 1 of "abc" gives 98 ('b'), and index 3, the
  // length, is out of bounds.
  EXPECT_TRUE(VelaTypeOf(s)->getProperty(in, s, VelaSmall(1), &r));
  EXPECT_EQ(r, VelaSmall(98));
  EXPECT_EQ(Run([&] { VelaTypeOf(VelaTop(in))->getProperty(in, VelaTop(in), VelaSmall(3), &r); }),
            VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Index out of bounds - 3\n");
  // Storing 300 keeps only the low byte, 300 - 256 = 44; a non-integer such as nil is refused.
  EXPECT_EQ(Run([&] { VelaTypeOf(VelaTop(in))->setProperty(in, VelaTop(in), VelaSmall(0), VelaSmall(300)); }), 0);
  EXPECT_EQ(VelaStringBytes(VelaTop(in))[0], 44);
  err.text.clear();
  EXPECT_EQ(Run([&] { VelaTypeOf(VelaTop(in))->setProperty(in, VelaTop(in), VelaSmall(0), in->nil); }),
            VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Wrong type - nil\n");
  VelaValue size = 0;
  // size reads as the length, and writing it raises the read-only error.
  EXPECT_TRUE(VelaTypeOf(VelaTop(in))->getProperty(in, VelaTop(in), VelaInternCString(in, "size"), &size));
  EXPECT_EQ(size, VelaSmall(3));
  err.text.clear();
  EXPECT_EQ(Run([&] {
              VelaTypeOf(VelaTop(in))->setProperty(in, VelaTop(in), VelaInternCString(in, "size"), VelaSmall(1));
            }),
            VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Attempt to set a read-only property\n");
  VelaDrop(in, 1);
}

TEST_F(Values, NewStringAndNegativeSize) {
  VelaValue stringType = Global("String");
  // String's newInstance gives an empty String, and initialize(3) answers three NUL bytes; a
  // negative size is out of bounds, and Integer refuses newInstance outright.
  VelaValue s = VelaTypeOf(stringType)->newInstance(in, stringType);
  EXPECT_TRUE(VelaIsString(s));
  EXPECT_EQ(VelaStringLength(s), 0u);
  VelaValue r = Send(s, "initialize", {VelaSmall(3)});
  EXPECT_EQ(Str(r), std::string(3, '\0'));
  EXPECT_EQ(Run([&] { Send(VelaMakeCString(in, ""), "initialize", {VelaSmall(-1)}); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Index out of bounds - -1\n");
  err.text.clear();
  VelaValue intType = Global("Integer");
  EXPECT_EQ(Run([&] { VelaTypeOf(intType)->newInstance(in, Global("Integer")); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Can't create an instance\n");
}

TEST_F(Values, EqualityAndStringOrder) {
  // Strings compare byte by byte as unsigned values, so "\xC0" sorts after "z", and a proper
  // prefix sorts first.
  struct Case { const char *a, *b; int order; } cases[] = {
      {"abc", "abd", -1}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"\xC0", "z", 1}, {"", "", 0}, {"ab", "ab", 0},
  };
  for (auto c : cases) {
    auto v = Strings({c.a, c.b});
    EXPECT_EQ(VelaCompareStrings(v[0], v[1]), c.order) << c.a << " " << c.b;
    EXPECT_EQ(VelaValuesEqual(v[0], v[1]), c.order == 0);
  }
  VelaValue sym = VelaInternCString(in, "ab");
  // A String and the symbol with the same bytes are unequal, 1 equals 1.0, and two separate empty
  // Objects are unequal.
  EXPECT_FALSE(VelaValuesEqual(VelaMakeCString(in, "ab"), sym));
  EXPECT_TRUE(VelaValuesEqual(VelaSmall(1), VelaMakeFloat(in, 1.0)));
  VelaPush(in, VelaNewObject(in, in->nil));
  VelaValue o2 = VelaNewObject(in, in->nil);
  EXPECT_FALSE(VelaValuesEqual(VelaPop(in), o2));
}

}  // namespace

}  // namespace values_test
