/* Objects and their property store, scopes, native classes and CObjects. */
#include <regex>

#include "velatest.h"

namespace object_test {

namespace {

// Fixture whose helpers reach properties through each value's dispatch record, as other callers of
// setProperty and getProperty do, and count hash buckets so tests can see when the store changes
// form.
class Objects : public VelaTest {
 protected:
  // Stores value under key on obj, passing the stack slots rather than the arguments to
  // setProperty: sp[2] holds obj, sp[1] key, sp[0] value, and the three are dropped afterwards.
  void Set(const VelaValue &obj, VelaValue key, VelaValue value) {
    // Reserves room for the three unchecked pushes that follow.
    VelaCheckStack(in, 3);
    VelaPushUnchecked(in, obj);
    VelaPushUnchecked(in, key);
    VelaPushUnchecked(in, value);
    VelaValue o = in->sp[2];
    VelaTypeOf(o)->setProperty(in, o, in->sp[1], in->sp[0]);
    VelaDrop(in, 3);
  }
  // Answers false when neither the object nor its class chain holds key, leaving r as it was.
  bool Get(const VelaValue &obj, VelaValue key, VelaValue *r) { return VelaTypeOf(obj)->getProperty(in, obj, key, r); }
  VelaValue Sym(const char *s) { return VelaInternCString(in, s); }
  // Bucket count of a hash table store, or 0 while the store is in any other form, as it is for
  // the first four properties.
  uint32_t Buckets(VelaValue obj) {
    VelaValue st = VelaAsObject(obj)->properties;
    return VelaIsExactly(st, &VelaHashTableDispatch) ? (uint32_t)VelaAsBasic(st)->count : 0;
  }
};

// Tracks the store's form: properties 1 to 4 stay out of a table, the fifth makes 4 buckets, and
// after that the count doubles each time the property count passes a power of two.
TEST_F(Objects, StoreGoesFromChainToTableAndGrows) {
  // Static so its address stays valid for VelaProtectPointer; the collector can then update o when
  // objects move.
  static VelaValue o;
  ASSERT_TRUE(VelaProtectPointer(in, &o));
  o = VelaNewObject(in, in->nil);
  for (int i = 0; i < 200; i++) {
    Set(o, Sym(("p" + std::to_string(i)).c_str()), VelaSmall(i));
    // Worked case: after 9 properties (i = 8) want is 8; after 200 (i = 199) it is 128.
    uint32_t want = i < 4 ? 0 : i < 8 ? 4 : i < 16 ? 8 : i < 32 ? 16 : i < 64 ? 32 : i < 128 ? 64 : 128;
    EXPECT_EQ(Buckets(o), want) << "after property " << i + 1;
  }
  EXPECT_EQ(VelaAsObject(o)->count, 200u);
  // A collection between the stores and the reads shows the table survives objects moving.
  VelaCollectGarbage(in);
  for (int i = 0; i < 200; i++) {
    VelaValue r = 0;
    ASSERT_TRUE(Get(o, Sym(("p" + std::to_string(i)).c_str()), &r)) << i;
    EXPECT_EQ(r, VelaSmall(i));
  }
  /* Replacing a value keeps the count. */
  Set(o, Sym("p7"), VelaSmall(-1));
  EXPECT_EQ(VelaAsObject(o)->count, 200u);
  VelaValue r = 0;
  EXPECT_TRUE(Get(o, Sym("p7"), &r));
  EXPECT_EQ(r, VelaSmall(-1));
  /* Keys match by value: a String key finds an equal String. */
  Set(o, VelaMakeCString(in, "k"), VelaSmall(1));
  EXPECT_TRUE(Get(o, VelaMakeCString(in, "k"), &r));
  EXPECT_EQ(r, VelaSmall(1));
}

// A property set on an instance shadows the class's copy without changing it.
TEST_F(Objects, InheritanceThroughTheClassChain) {
  static VelaValue klass, obj;
  ASSERT_TRUE(VelaProtectPointer(in, &klass));
  ASSERT_TRUE(VelaProtectPointer(in, &obj));
  klass = VelaNewObject(in, in->objectClass);
  Set(klass, Sym("x"), VelaSmall(1));
  // The class object's dispatch makes an instance whose class is klass.
  obj = VelaTypeOf(klass)->newInstance(in, klass);
  VelaValue r = 0;
  EXPECT_TRUE(Get(obj, Sym("x"), &r));
  EXPECT_EQ(r, VelaSmall(1));
  EXPECT_EQ(Send(obj, "Exists", {Sym("x")}), in->trueValue);
  // ExistsLocally answers nil while only the class holds x.
  EXPECT_EQ(Send(obj, "ExistsLocally", {Sym("x")}), in->nil);
  EXPECT_EQ(Send(obj, "Class", {}), klass);
  Set(obj, Sym("x"), VelaSmall(2));
  EXPECT_TRUE(Get(klass, Sym("x"), &r));
  EXPECT_EQ(r, VelaSmall(1));
  EXPECT_EQ(Send(obj, "ExistsLocally", {Sym("x")}), in->trueValue);
  EXPECT_FALSE(Get(obj, Sym("nothing"), &r));
  // initialize answers its receiver.
  EXPECT_EQ(Send(obj, "initialize", {}), obj);
}

// Show lists the newest property first (c, b, a); the copy from Clone lists them oldest first, so
// cloning this small store reverses its order.
TEST_F(Objects, CloneListsPropertiesInReverseInShow) {
  static VelaValue obj;
  ASSERT_TRUE(VelaProtectPointer(in, &obj));
  obj = VelaNewObject(in, in->objectClass);
  Set(obj, Sym("a"), VelaSmall(1));
  VelaValue b = Sym("b"); /* interning may collect: made before the String */
  Set(obj, b, VelaMakeCString(in, "two"));
  Set(obj, Sym("c"), VelaSmall(3));
  out.text.clear();
  Send(obj, "Show", {});
  std::regex shown("Class: <Object-[0-9a-f]+>\nProperties:\n  c: 3\n  b: \"two\"\n  a: 1\n");
  EXPECT_TRUE(std::regex_match(out.text, shown)) << out.text;
  VelaValue copy = Send(obj, "Clone", {});
  out.text.clear();
  Send(copy, "Show", {});
  std::regex reversed("Class: <Object-[0-9a-f]+>\nProperties:\n  a: 1\n  b: \"two\"\n  c: 3\n");
  EXPECT_TRUE(std::regex_match(out.text, reversed)) << out.text;

  /* A table store clones bucket by bucket and keeps every property. */
  for (int i = 0; i < 20; i++) Set(obj, Sym(("q" + std::to_string(i)).c_str()), VelaSmall(i));
  copy = Send(obj, "Clone", {});
  // 3 plus 20 properties: with 23 the store is a table of 16 buckets, and the copy keeps that
  // size.
  EXPECT_EQ(VelaAsObject(copy)->count, 23u);
  EXPECT_EQ(Buckets(copy), Buckets(obj));
  for (int i = 0; i < 20; i++) {
    VelaValue r = 0;
    EXPECT_TRUE(Get(copy, Sym(("q" + std::to_string(i)).c_str()), &r));
    EXPECT_EQ(r, VelaSmall(i));
  }
}

// in->scopes heads the list of live scopes: making a scope puts it first, freeing it puts the
// interpreter back, and freeing the interpreter or the global scope leaves the list as it was.
TEST_F(Objects, ScopesAndVariables) {
  /* The interpreter stands for its current scope. */
  VelaEnterVariable(in, "g", VelaSmall(5));
  VelaValue r = 0;
  EXPECT_TRUE(VelaFindVariable(&in->global, Sym("g"), &r));
  EXPECT_EQ(r, VelaSmall(5));
  VelaScope *s = VelaMakeScope(in, &in->global);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(in->scopes, s);
  VelaEnterVariable(s, "local", VelaSmall(6));
  EXPECT_TRUE(VelaFindVariable(s, Sym("g"), &r));
  EXPECT_EQ(r, VelaSmall(5));
  EXPECT_FALSE(VelaFindVariable(&in->global, Sym("local"), &r));
  VelaCollectGarbage(in);
  EXPECT_TRUE(VelaFindVariable(s, Sym("local"), &r));
  // Clearing removes the scope's own variables but keeps its link to the global scope, so g is
  // still found.
  VelaClearScope(s);
  EXPECT_FALSE(VelaFindVariable(s, Sym("local"), &r));
  EXPECT_TRUE(VelaFindVariable(s, Sym("g"), &r));
  VelaFreeScope(s);
  EXPECT_EQ(in->scopes, (VelaScope *)in);
  VelaFreeScope(in);
  VelaFreeScope(&in->global);
  EXPECT_EQ(in->scopes, (VelaScope *)in);
  EXPECT_EQ(in->next, &in->global);
}

// Callbacks for the Widget type: GetSecret answers the CObject's data pointer as a small integer,
// and SetSecret stores an integer back as that pointer.
static VelaValue Answer(VelaInterpreter *) { return VelaSmall(42); }
static VelaValue GetSecret(VelaInterpreter *, VelaValue obj) {
  return VelaSmall((int32_t)(intptr_t)VelaCObjectPointer(obj));
}
static void SetSecret(VelaInterpreter *, VelaValue obj, VelaValue v) {
  VelaAsCObject(obj)->data.pointer = (void *)(intptr_t)VelaIntegerValue(v);
}
static void SetOnly(VelaInterpreter *, VelaValue, VelaValue) {}

// A null entry ends each table.
static const VelaCMethod widgetMethods[] = {
    {&VelaCMethodDispatch, "Answer", Answer},
    {nullptr, nullptr, nullptr},
};
static const VelaVPMethod widgetProps[] = {
    {&VelaVPMethodDispatch, "secret", GetSecret, SetSecret},
    {&VelaVPMethodDispatch, "readOnly", GetSecret, nullptr},
    {&VelaVPMethodDispatch, "writeOnly", nullptr, SetOnly},
    {nullptr, nullptr, nullptr, nullptr},
};
// The first entry has no name, so the entry after it is never reached.
static const VelaCMethod emptyTable[] = {{&VelaCMethodDispatch, nullptr, Answer}, {&VelaCMethodDispatch, "never", Answer}};

// Registration binds the type object to the global Widget, and each method and property record
// becomes a property of that type object whose value is the record's address.
TEST_F(Objects, NativeClassRegistration) {
  VelaDispatch *t = VelaEnterCObjectType(in, nullptr, "Widget", widgetMethods, widgetProps);
  ASSERT_NE(t, nullptr);
  VelaValue typeObj = Global("Widget");
  EXPECT_EQ(t->classObject, typeObj);
  EXPECT_EQ(VelaTypeObjectRecord(typeObj), t);
  EXPECT_EQ(t->identity, t);
  EXPECT_STREQ(t->name, "Widget");
  EXPECT_EQ(Printed(typeObj), "<Type-Widget>");
  VelaValue r = 0;
  EXPECT_TRUE(Get(typeObj, Sym("Answer"), &r));
  EXPECT_EQ(r, (VelaValue)&widgetMethods[0]);
  EXPECT_TRUE(Get(typeObj, Sym("secret"), &r));
  EXPECT_EQ(r, (VelaValue)&widgetProps[0]);
  EXPECT_EQ(Printed(r), "<VPMethod-secret>");

  static VelaValue w;
  ASSERT_TRUE(VelaProtectPointer(in, &w));
  // The data pointer holds 7, which the secret property reads back as an integer.
  w = VelaMakeCObject(in, t, (void *)(intptr_t)7);
  EXPECT_TRUE(std::regex_match(Printed(w), std::regex("<Widget-[0-9a-f]{8,}>")));
  EXPECT_EQ(Send(w, "Answer", {}), VelaSmall(42));
  EXPECT_TRUE(Get(w, Sym("secret"), &r));
  EXPECT_EQ(r, VelaSmall(7));
  Set(w, Sym("secret"), VelaSmall(9));
  EXPECT_EQ(VelaCObjectPointer(w), (void *)(intptr_t)9);
  /* A property no class declares lands on the object itself. */
  Set(w, Sym("own"), VelaSmall(1));
  EXPECT_TRUE(Get(w, Sym("own"), &r));
  EXPECT_EQ(r, VelaSmall(1));
  // Only own is counted: declared properties are answered by the type and never stored on the
  // object.
  EXPECT_EQ(VelaAsCObject(w)->count, 1u);
  VelaCollectGarbage(in);
  EXPECT_TRUE(Get(w, Sym("own"), &r));
  EXPECT_EQ(VelaCObjectPointer(w), (void *)(intptr_t)9);

  // Run returns the unwind code; the message goes to the error stream.
  EXPECT_EQ(Run([&] { Set(w, Sym("readOnly"), VelaSmall(1)); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Attempt to set a read-only property\n");
  err.text.clear();
  EXPECT_EQ(Run([&] { Get(w, Sym("writeOnly"), &r); }), VELA_UNWIND_ERROR);
  EXPECT_EQ(ErrText(), "Error: Attempt to get a write-only property\n");

  /* new on the type object makes an instance with zeroed data. */
  VelaValue n = VelaTypeOf(Global("Widget"))->newInstance(in, Global("Widget"));
  EXPECT_EQ(VelaTypeOf(n), t);
  EXPECT_EQ(VelaCObjectPointer(n), nullptr);

  /* Registering the name again binds the later type object. */
  VelaDispatch *t2 = VelaEnterCObjectType(in, nullptr, "Widget", emptyTable, nullptr);
  EXPECT_EQ(VelaTypeObjectRecord(Global("Widget")), t2);
  /* A table whose first entry has no name registers nothing.  The key is
  ** interned first: interning may collect, which would move the class
  ** object were it fetched before. */
  VelaValue never = Sym("never");
  EXPECT_FALSE(Get(Global("Widget"), never, &r));
  EXPECT_EQ(VelaAsCObject(Global("Widget"))->count, 0u);
}

TEST_F(Objects, DerivedNativeClassFindsParentMethods) {
  VelaDispatch *base = VelaEnterCObjectType(in, nullptr, "Base", widgetMethods, nullptr);
  // Derived asks for 24 bytes of data: they start zeroed, and Answer is found through Base's
  // table.
  VelaDispatch *derived = VelaEnterCObjectTypeWithSize(in, base, "Derived", nullptr, nullptr, 24);
  VelaValue d = VelaMakeCObjectWithData(in, derived);
  const unsigned char *data = (const unsigned char *)VelaCObjectData(d);
  for (int i = 0; i < 24; i++) EXPECT_EQ(data[i], 0) << i;
  EXPECT_EQ(Send(d, "Answer", {}), VelaSmall(42));
}

TEST_F(Objects, EnterClassAndSetObjectProperty) {
  // Binds Point globally as a subclass of the object class, with the Widget method table as its
  // methods.
  VelaValue k = VelaEnterClass(in, "Point", in->objectClass, widgetMethods);
  EXPECT_EQ(Global("Point"), k);
  EXPECT_EQ(VelaAsObject(k)->klass, in->objectClass);
  VelaSetObjectProperty(in, Global("Point"), "x", VelaSmall(3));
  VelaValue r = 0, x = Sym("x");
  EXPECT_TRUE(Get(Global("Point"), x, &r));
  EXPECT_EQ(r, VelaSmall(3));
  EXPECT_EQ(Send(Global("Point"), "Answer", {}), VelaSmall(42));
  /* Object methods are inherited through the class chain. */
  EXPECT_EQ(Send(Global("Point"), "Exists", {Sym("Clone")}), in->trueValue);
}

TEST_F(Objects, FunctionsPrintAndLookUp) {
  // A three-element code object: element 0 is the byte code, element 1 the name, and element 2
  // stays nil.
  VelaValue code = VelaMakeCompiledCode(in, 3, VelaMakeString(in, "\x31\x02\x00\x1e", 4));
  VelaPush(in, code);
  VelaValue name = VelaMakeCString(in, "fib");
  // With a String in the name slot both the method and its code print by that name; once it is
  // nil, the method prints its address.
  VelaAsBasic(VelaTop(in))->values[1] = name;
  VelaValue m = VelaMakeMethod(in, VelaTop(in), in->nil, in->global.object);
  EXPECT_EQ(Printed(m), "<Method-fib>");
  EXPECT_EQ(Printed(VelaAsMethod(m)->code), "<CompiledCode-fib>");
  EXPECT_EQ(VelaCodeCount(VelaAsMethod(m)->code), 3u);
  EXPECT_EQ(VelaCodeElement(VelaAsMethod(m)->code, 2), in->nil);
  VelaAsBasic(VelaTop(in))->values[1] = in->nil;
  EXPECT_TRUE(std::regex_match(Printed(m), std::regex("<Method-[0-9a-f]{8,}>")));
  EXPECT_EQ(Printed((VelaValue)&widgetMethods[0]), "<CMethod-Answer>");
  EXPECT_TRUE(VelaIsA((VelaValue)&widgetMethods[0], &VelaMethodDispatch));
  VelaDrop(in, 1);
  EXPECT_STREQ(VelaTypeName(VelaMakeEnvironment(in, 2)), "Environment");
  // Each built-in type is bound as a global.
  for (const char *t : {"CObject", "Symbol", "CMethod", "Property", "CompiledCode", "Environment",
                        "StackEnvironment", "MovedEnvironment", "Method", "Object", "Type", "File"})
    EXPECT_NE(Global(t), 0u) << t;
}

// Without a limit, 140000 properties would reach 131072 buckets, the largest power of two not
// above 139999; the table stops at 65536, so each bucket chain grows instead.
TEST(ObjectStore, TableStopsGrowingAt65536Buckets) {
  VelaInterpreter *in = VelaMakeInterpreter(32 << 20, 0, VELA_STACK_WORDS);
  ASSERT_NE(in, nullptr);
  // Under GC stress every store collects, which is too slow here.
  if (in->gcStress) {
    VelaFreeInterpreter(in);
    GTEST_SKIP() << "a collection per property over a 32 MiB heap";
  }
  static VelaValue o;
  ASSERT_TRUE(VelaProtectPointer(in, &o));
  o = VelaNewObject(in, in->nil);
  const int32_t n = 140000;
  for (int32_t i = 0; i < n; i++) VelaObjectSetProperty(in, o, VelaSmall(i), VelaSmall(-i));
  EXPECT_EQ(VelaAsBasic(VelaAsObject(o)->properties)->count, 65536u);
  VelaCollectGarbage(in);
  // Checks every 997th key after a collection, not all 140000.
  for (int32_t i = 0; i < n; i += 997) {
    VelaValue r = 0;
    ASSERT_TRUE(VelaObjectGetProperty(in, o, VelaSmall(i), &r));
    EXPECT_EQ(r, VelaSmall(-i));
  }
  VelaFreeInterpreter(in);
}

}  // namespace

}  // namespace object_test
