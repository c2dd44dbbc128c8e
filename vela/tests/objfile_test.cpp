// Object files: the encoding of each value, the reader's checks on hostile
// input, the run-time checks on code that passed them, and compiling to a
// file.  The seeded mutation run here is the short form of the libFuzzer
// target in vela/fuzz.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"
#include "velaexec_testutil.h"
#include "velaopcodes.h"

namespace objfile_test {

namespace {

// Builds encoded values by hand.
struct Enc {
  std::string b;
  Enc &Byte(int v) {
    b.push_back((char)v);
    return *this;
  }
  Enc &U32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) Byte((int)(v >> s) & 0xFF);
    return *this;
  }
  Enc &Bytes(const std::string &s) {
    b += s;
    return *this;
  }
  Enc &Text(int tag, const std::string &s) { return Byte(tag).U32((uint32_t)s.size()).Bytes(s); }
  Enc &Int(int32_t v) { return Byte(6).U32((uint32_t)v); }
  Enc &Nil() { return Byte(0); }
  // A code object: byte code, no name, then the literals already encoded.
  Enc &Code(const std::string &bytecode, const std::vector<std::string> &literals = {}) {
    Byte(1).U32((uint32_t)(2 + literals.size())).Text(5, bytecode).Nil();
    for (const auto &l : literals) b += l;
    return *this;
  }
};

std::string Ops(std::initializer_list<int> bytes) {
  std::string s;
  for (int v : bytes) s.push_back((char)v);
  return s;
}

std::string Header(uint32_t version = 4) { return Enc().Bytes("VELO").U32(version).b; }

class ObjFileTest : public ExecTest {
 protected:
  // Loads object code held in memory; the load's result.
  bool LoadBytes(const std::string &bytes) {
    VelaStringStream s;
    VelaInitStringStream(&s, bytes.data(), (int32_t)bytes.size());
    bool ok = false;
    EXPECT_EQ(Run([&] { ok = VelaLoadObjectStream(in, &s); }), 0);
    return ok;
  }

  // Reads one value from bytes; 0 when the read fails.
  VelaValue Read(const std::string &bytes) {
    VelaStringStream s;
    VelaInitStringStream(&s, bytes.data(), (int32_t)bytes.size());
    VelaValue v = 0;
    bool ok = false;
    EXPECT_EQ(Run([&] { ok = VelaReadValue(in, &v, &s); }), 0);
    return ok ? v : 0;
  }

  std::string Written(VelaValue v, bool *ok = nullptr) {
    char buf[256];
    VelaBufferStream s;
    VelaInitBufferStream(&s, buf, sizeof buf);
    bool r = VelaWriteValue(in, v, &s);
    if (ok) *ok = r;
    return std::string(buf, (size_t)s.count);
  }

  // An item that prints the value of its literal 2 and returns.
  std::string PrintItem(const std::string &literal) {
    // stdout.Print(literal 2) as the compiler emits a send
    return Enc()
        .Byte(1)
        .U32(6)
        .Text(5, Ops({VOP_AFRAME, 2, 0, VOP_GREF, 3, 0, VOP_PUSH, VOP_LIT, 4, 0, VOP_PUSH, VOP_OVER, VOP_LIT, 2,
                      0, VOP_PUSH, VOP_SEND, 3, VOP_RETURN}))
        .Nil()
        .Bytes(literal)
        .Text(4, "stdout")
        .Text(4, "Print")
        .Text(4, "unused")
        .b;
  }
};

TEST_F(ObjFileTest, EncodingOfEachValue) {
  EXPECT_EQ(Written(VelaMakeFloat(in, 1.5)), Ops({7, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Written(VelaMakeInteger(in, 0x40000000)), Ops({6, 0x40, 0, 0, 0}));
  EXPECT_EQ(Written(VelaSmall(-1)), Ops({6, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Written(in->nil), Ops({0}));
  EXPECT_EQ(Written(VelaInternCString(in, "ab")), Ops({4, 0, 0, 0, 2, 'a', 'b'}));
  EXPECT_EQ(Written(VelaMakeCString(in, "ab")), Ops({5, 0, 0, 0, 2, 'a', 'b'}));
  bool ok = true;
  Written(VelaMakeVector(in, 0), &ok);
  EXPECT_FALSE(ok);
  Written(VelaNewObject(in, in->nil), &ok);
  EXPECT_FALSE(ok);
}

TEST_F(ObjFileTest, ReadingEachValue) {
  VelaValue v = Read(Enc().Int(0x40000000).b);
  ASSERT_NE(v, 0u);
  EXPECT_FALSE(VelaIsSmall(v));
  EXPECT_EQ(VelaIntegerValue(v), 0x40000000);
  v = Read(Enc().Int(0x3FFFFFFF).b);
  EXPECT_TRUE(VelaIsSmall(v));
  EXPECT_EQ(Printed(Read(Enc().Int(-1).b)), "-1");
  EXPECT_EQ(Printed(Read(Ops({7, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}))), "1.5");
  v = Read(Enc().Text(4, "nil").b);
  EXPECT_TRUE(VelaIsSymbol(v));
  EXPECT_NE(v, in->nil);
  EXPECT_EQ(v, VelaInternCString(in, "nil"));
  EXPECT_EQ(Printed(Read(Enc().Byte(2).U32(2).Int(1).Text(5, "x").b)), "[1,\"x\"]");
  v = Read(Enc().Byte(3).Text(4, "Object").U32(2).Text(4, "k").Int(5).Text(4, "j").Text(5, "x").b);
  ASSERT_NE(v, 0u);
  EXPECT_EQ(VelaAsObject(v)->klass, in->objectClass);
  EXPECT_EQ(VelaAsObject(v)->count, 2u);
  // each key holds its own value
  VelaValue k = 0, j = 0;
  EXPECT_TRUE(VelaTypeOf(v)->getProperty(in, v, VelaInternCString(in, "k"), &k));
  EXPECT_EQ(Printed(k), "5");
  EXPECT_TRUE(VelaTypeOf(v)->getProperty(in, v, VelaInternCString(in, "j"), &j));
  EXPECT_EQ(Printed(j), "\"x\"");
  // unknown tag, unbound class, end of input
  EXPECT_EQ(Read(Ops({8})), 0u);
  EXPECT_EQ(Read(Enc().Byte(3).Text(4, "NoSuchClass").U32(0).b), 0u);
  EXPECT_EQ(Read(""), 0u);
  EXPECT_EQ(Read(Enc().Byte(5).U32(10).Bytes("abc").b), 0u);
}

TEST_F(ObjFileTest, ItemsRunInOrder) {
  TakeOut();
  EXPECT_TRUE(LoadBytes(PrintItem(Enc().Int(1).b) + PrintItem(Enc().Text(5, "two").b)));
  EXPECT_EQ(TakeOut(), "1\"two\"");
  // nothing at all, a clean end between items, a top-level tag other than 1
  EXPECT_TRUE(LoadBytes(""));
  EXPECT_TRUE(LoadBytes(PrintItem(Enc().Int(1).b) + Ops({2}) + PrintItem(Enc().Int(2).b)));
  EXPECT_EQ(TakeOut(), "1");
  EXPECT_EQ(TakeErr(), "");
}

TEST_F(ObjFileTest, ItemCutOffFailsWithAMessage) {
  std::string item = PrintItem(Enc().Int(1).b);
  for (size_t cut : {1ul, 5ul, 9ul, item.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(LoadBytes(PrintItem(Enc().Int(7).b) + item.substr(0, cut)));
    EXPECT_EQ(TakeErr(), "Error: Not an object file - object code: cut off inside an item\n");
  }
}

TEST_F(ObjFileTest, HostileCodeIsRefused) {
  const struct {
    std::string bytes;
    const char *why;
  } cases[] = {
      {Enc().Byte(1).U32(1).Text(5, Ops({VOP_AFRAME, 2, 0, VOP_RETURN})).b, "code object with fewer than 2 elements"},
      {Enc().Byte(1).U32(2).Int(5).Nil().b, "byte code is not a String"},
      {Enc().Code(Ops({VOP_RETURN})).b, "function without AFRAME"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_LIT, 2})).b, "instruction cut off by the end of the byte code"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_LIT, 2, 0, VOP_RETURN})).b, "literal number outside the code object"},
      // element 0 is the running byte code: a script that held it could
      // rewrite a branch under the running loop
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_LIT, 0, 0, VOP_RETURN})).b, "literal number names the byte code"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_GREF, 0, 0, VOP_RETURN})).b, "literal number names the byte code"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_SWITCH, 1, 0, 0, 0, 3, 0, 3, 0, VOP_RETURN})).b,
       "case literal names the byte code"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_BR, 0x40, 0, VOP_RETURN})).b, "branch target outside the byte code"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_BR, 4, 0, VOP_RETURN})).b, "branch target outside the byte code"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_SWITCH, 1, 0, 1, 0, 3, 0, 99, 0, VOP_RETURN})).b,
       "default target outside the byte code"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_SWITCH, 1, 0, 7, 0, 3, 0, 3, 0, VOP_RETURN})).b,
       "case literal outside the code object"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_CALL, 1, VOP_RETURN})).b, "call without this and _next"},
      {Enc().Byte(1).U32(0x7FFFFFFF).b, "code object too long"},
      {Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_RETURN}), {Enc().Byte(2).U32(0xFFFFFFF0).b}).b, "vector too long"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(LoadBytes(c.bytes));
    EXPECT_EQ(TakeErr(), std::string("Error: Not an object file - object code: ") + c.why + "\n");
  }
  // unbounded nesting
  std::string deep;
  for (int i = 0; i < 200; i++) deep += Enc().Byte(2).U32(1).b;
  deep += Enc().Nil().b;
  EXPECT_FALSE(LoadBytes(Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_RETURN}), {deep}).b));
  EXPECT_EQ(TakeErr(), "Error: Not an object file - object code: values nested too deeply\n");
}

TEST_F(ObjFileTest, CheckedCodeFailsCleanlyAtRunTime) {
  const struct {
    std::string code;
    const char *error;
  } cases[] = {
      {Ops({VOP_AFRAME, 2, 0, VOP_EREF, 5, 1, VOP_RETURN}), "Error: Wrong type - nil\n"},
      {Ops({VOP_AFRAME, 2, 0, VOP_EREF, 0, 9, VOP_RETURN}), "Error: Index out of bounds - 9\n"},
      {Ops({VOP_AFRAME, 2, 0, VOP_ESET, 0, 0, VOP_RETURN}), "Error: Index out of bounds - 0\n"},
      {Ops({VOP_AFRAME, 2, 0, VOP_DROP, VOP_RETURN}), "Error: Stack empty - <CompiledCode-"},
      {Ops({VOP_AFRAME, 2, 0, VOP_ADD, VOP_RETURN}), "Error: Stack empty - <CompiledCode-"},
      {Ops({VOP_AFRAME, 2, 0, VOP_PUSH, VOP_CALL, 2, VOP_RETURN}), "Error: Stack empty - <CompiledCode-"},
      {Ops({VOP_AFRAME, 2, 0, VOP_FRAME, 3, VOP_RETURN}), "Error: Stack empty - <CompiledCode-"},
      {Ops({VOP_AFRAME, 2, 0, VOP_SETP, VOP_RETURN}), "Error: Stack empty - <CompiledCode-"},
      {Ops({VOP_AFRAME, 2, 0, VOP_BR, 0, 0}), "Error: Bad opcode\n"},
      {Ops({VOP_AFRAME, 2, 0, VOP_NIL}), "Error: Bad opcode\n"},
      {Ops({VOP_AFRAME, 2, 0, 0x39, VOP_RETURN}), "Error: Bad opcode\n"},
      {Ops({VOP_AFRAME, 3, 0, VOP_RETURN}), "Error: Too few arguments - <Method-"},
      {Ops({VOP_AFRAME, 2, 0, VOP_CLOSE, VOP_RETURN}), "Error: Wrong type - nil\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_FALSE(LoadBytes(Enc().Code(c.code).b));
    EXPECT_EQ(TakeErr().substr(0, strlen(c.error)), c.error);
    EXPECT_EQ(in->sp, in->stackTop);
  }
  // leaving more frames than the item made ends the item, nothing else
  EXPECT_TRUE(LoadBytes(Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_UNFRAME, VOP_UNFRAME, VOP_RETURN})).b));
  EXPECT_EQ(in->sp, in->stackTop);
  // the interpreter is still usable
  TakeOut();
  EXPECT_TRUE(LoadBytes(PrintItem(Enc().Text(5, "x").b)));
  EXPECT_EQ(TakeOut(), "\"x\"");
}

TEST_F(ObjFileTest, Files) {
  ts::TempDir dir;
  auto load = [&](const std::string &name) {
    bool ok = false;
    int code = Run([&] { ok = VelaLoadObjectFile(in, (dir / name).string().c_str()); });
    return code ? std::string("error: ") + TakeErr() : ok ? std::string("true") : std::string("false");
  };
  ts::WriteFile(dir / "empty.vo", Header());
  EXPECT_EQ(load("empty.vo"), "true");
  ts::WriteFile(dir / "v3.vo", Header(3));
  EXPECT_EQ(load("v3.vo"), "error: Error: Wrong object file version number - 3\n");
  ts::WriteFile(dir / "v5.vo", Header(5) + PrintItem(Enc().Int(1).b));
  EXPECT_EQ(load("v5.vo"), "error: Error: Wrong object file version number - 5\n");
  ts::WriteFile(dir / "short.vo", std::string("VELO\0\0", 6));
  EXPECT_EQ(load("short.vo"), "error: Error: Wrong object file version number - -1\n");
  ts::WriteFile(dir / "magic.vo", std::string("VEL"));
  EXPECT_EQ(load("magic.vo"), "error: Error: Not an object file - " + (dir / "magic.vo").string() + "\n");
  EXPECT_EQ(load("none.vo"), "error: Error: File not found - " + (dir / "none.vo").string() + "\n");
  ts::WriteFile(dir / "two.vo", Header() + PrintItem(Enc().Int(1).b) + PrintItem(Enc().Int(2).b));
  TakeOut();
  EXPECT_EQ(load("two.vo"), "true");
  EXPECT_EQ(TakeOut(), "12");
  // the built-in answers nil for a failed load
  ts::WriteFile(dir / "fails.vo", Header() + Enc().Code(Ops({VOP_AFRAME, 2, 0, VOP_DROP})).b);
  EXPECT_EQ(Value("LoadObjectFile(\"" + (dir / "fails.vo").string() + "\");"), "nil");
  EXPECT_EQ(Value("LoadObjectFile(\"" + (dir / "two.vo").string() + "\");"), "true");
}

TEST_F(ObjFileTest, CompileFile) {
  ts::TempDir dir;
  std::string src = (dir / "s.vs").string(), obj = (dir / "s.vo").string();
  ts::WriteFile(src, std::string("define outer(a) { return function(b) { return a + b; }; }\n"
                                 "x = outer(1.5)(2);\n"
                                 "stdout.Print(x, 0x40000000, 0xFFFFFFFF, \\sym, \"s\", nil);\n"));
  EXPECT_EQ(Value("CompileFile(\"" + src + "\", \"" + obj + "\");"), "true");
  auto bytes = ts::ReadFile(obj);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), Header());
  TakeOut();
  EXPECT_EQ(Value("LoadObjectFile(\"" + obj + "\");"), "true");
  EXPECT_EQ(TakeOut(), "3.51073741824-1sym\"s\"nil");
  // the nested function is a code object among the outer one's literals
  VelaStringStream s;
  std::string items(bytes.begin() + 8, bytes.end());
  VelaInitStringStream(&s, items.data(), (int32_t)items.size());
  VelaValue first = 0;
  ASSERT_EQ(Run([&] { ASSERT_TRUE(VelaReadValue(in, &first, &s)); }), 0);
  ASSERT_TRUE(VelaIsExactly(first, &VelaCompiledCodeDispatch));
  bool nested = false;
  for (uint32_t i = 2; i < VelaCodeCount(first); i++) {
    VelaValue e = VelaCodeElement(first, i);
    if (VelaIsExactly(e, &VelaCompiledCodeDispatch)) {
      for (uint32_t j = 2; j < VelaCodeCount(e); j++)
        nested = nested || VelaIsExactly(VelaCodeElement(e, j), &VelaCompiledCodeDispatch);
    }
  }
  EXPECT_TRUE(nested);
}

// The console's cycle: compile, load, change the source, compile again over
// the object file just loaded, and read a File before writing it.  What a
// script reads is the script's, not the run's inputs: only the source of
// the compile itself is refused as its object file.
TEST_F(ObjFileTest, AnObjectFileLoadedBeforeIsCompiledAgain) {
  ts::TempDir dir;
  std::string src = (dir / "c.vs").string(), obj = (dir / "c.vo").string(), txt = (dir / "t.txt").string();
  ts::WriteFile(src, std::string("stdout.Print(1);\n"));
  EXPECT_EQ(Value("CompileFile(\"" + src + "\", \"" + obj + "\");"), "true");
  TakeOut();
  EXPECT_EQ(Value("LoadObjectFile(\"" + obj + "\");"), "true");
  EXPECT_EQ(TakeOut(), "1");
  ts::WriteFile(src, std::string("stdout.Print(2);\n"));
  EXPECT_EQ(Value("Load(\"" + src + "\");"), "true");
  EXPECT_EQ(TakeOut(), "2nil\n");
  EXPECT_EQ(Value("CompileFile(\"" + src + "\", \"" + obj + "\");"), "true");
  EXPECT_EQ(Value("LoadObjectFile(\"" + obj + "\");"), "true");
  EXPECT_EQ(TakeOut(), "2");
  EXPECT_EQ(Value("CompileFile(\"" + src + "\", \"" + src + "\");"), "nil");
  ts::WriteFile(txt, std::string("old"));
  EXPECT_EQ(Value("f = new File(\"" + txt + "\", \"r\"); f.Close();"), "true");
  EXPECT_EQ(Value("CompileFile(\"" + src + "\", \"" + txt + "\");"), "true");
}

// The names in a folder, sorted: a failed compile leaves no temporary file.
std::vector<std::string> Names(const ts::TempDir &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A compile that fails (a syntax error on the third statement, a source
// without line ends, a source that cannot be read, an object file that is
// the source) leaves no object file, and an earlier one of that name as it
// was: it still loads and runs.
TEST_F(ObjFileTest, CompileFileThatFailsLeavesNoObjectFile) {
  ts::TempDir dir;
  std::string good = (dir / "good.vs").string(), bad = (dir / "bad.vs").string(), obj = (dir / "s.vo").string();
  ts::WriteFile(good, std::string("a = 1;\nstdout.Print(\"good \", a);\n"));
  ts::WriteFile(bad, std::string("a = 1;\nb = 2;\nc = = 3;\nd = 4;\n"));
  auto compile = [&](const std::string &src, const std::string &object) {
    return Value("CompileFile(\"" + src + "\", \"" + object + "\");");
  };
  EXPECT_EQ(compile(bad, obj), "nil");
  EXPECT_EQ(TakeErr().rfind("Error: Syntax error - ", 0), 0u);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"bad.vs", "good.vs"}));

  EXPECT_EQ(compile(good, obj), "true");
  auto before = ts::ReadFile(obj);
  std::string zeros = (dir / "zeros.vs").string();  // 2 MiB of zero bytes, no line end
  ts::WriteFile(zeros, std::string());
  std::filesystem::resize_file(zeros, 2 << 20);
  const std::string failing[] = {bad, zeros};
  for (const std::string &src : failing) {
    EXPECT_EQ(compile(src, obj), "nil") << src;
    TakeErr();
    EXPECT_EQ(ts::ReadFile(obj), before) << src;
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"bad.vs", "good.vs", "s.vo", "zeros.vs"})) << src;
  }
  TakeOut();
  EXPECT_EQ(Value("LoadObjectFile(\"" + obj + "\");"), "true");
  EXPECT_EQ(TakeOut(), "\"good \"1");

  // an unreadable source gives false and reports nothing
  EXPECT_EQ(compile((dir / "none.vs").string(), obj), "nil");
  EXPECT_EQ(TakeErr(), "");
  // nor is the source replaced by its object file, by any name: a hard
  // link, or an open descriptor's entry, which is written in place and
  // truncated at its open (so nothing of it may be opened first)
  std::filesystem::create_hard_link(good, dir / "hard.vs");
  int appender = open(good.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appender, 0);
  for (const std::string &object : {good, (dir / "hard.vs").string(), "/proc/self/fd/" + std::to_string(appender)}) {
    EXPECT_EQ(compile(good, object), "nil") << object;
    EXPECT_EQ(TakeErr(), "") << object;
  }
  close(appender);
  auto text = ts::ReadFile(good);
  EXPECT_EQ(std::string(text.begin(), text.end()), "a = 1;\nstdout.Print(\"good \", a);\n");
}

// A source without line ends, read to the end, would fill memory: its
// first line stops at the bound with a syntax error.
TEST_F(ObjFileTest, LoadOfAnEndlessSourceEnds) {
  ts::TempDir dir;
  std::string zeros = (dir / "zeros.vs").string();
  ts::WriteFile(zeros, std::string());
  std::filesystem::resize_file(zeros, 2 << 20);
  EXPECT_EQ(Value("Load(\"" + zeros + "\");"), "error");
  EXPECT_EQ(TakeErr(), "Error: Syntax error - line too long\n  in line 1\n\n");
}

}  // namespace

}  // namespace objfile_test
