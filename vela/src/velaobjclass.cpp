/*
** The Object class and the Method type object with their methods.
*/
#include "vela.h"
#include "velaexec.h"
#include "velaint.h"

// There is no separate false object: SetUp makes falseValue nil, so a false result is nil.
static VelaValue Yes(VelaInterpreter *in, bool b) { return b ? in->trueValue : in->nil; }

static VelaValue ObjectInitialize(VelaInterpreter *in) {
  // argc must be exactly 2. The receiver is read at argv[-1] and returned unchanged once it is
  // checked to be an Object.
  if (in->argc < 2) VelaTooFewArguments(in);
  if (in->argc > 2) VelaTooManyArguments(in);
  VelaValue self = in->argv[-1];
  if (!VelaIsA(self, &VelaObjectDispatch)) VelaTypeError(in, self);
  return self;
}

static VelaValue ObjectClassOf(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaObjectDispatch);
  // The result is whatever klass holds; the Object class itself was made with nil there.
  return VelaAsObject(self)->klass;
}

static VelaValue ObjectClone(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaObjectDispatch);
  return VelaCloneObject(in, self);
}

static VelaValue ObjectExists(VelaInterpreter *in) {
  VelaValue self, key;
  VelaParseArguments(in, "V=*V", &self, &VelaObjectDispatch, &key);
  // Walks the same chain VelaFindVariable walks (the object, then its klass, and so on while each
  // is a plain Object) and answers trueValue on the first hit or nil when none matches.
  for (VelaValue o = self; o && !VelaIsSmall(o) && VelaIsA(o, &VelaObjectDispatch); o = VelaAsObject(o)->klass)
    if (VelaFindProperty(in, o, key, nullptr, nullptr)) return in->trueValue;
  return in->nil;
}

static VelaValue ObjectExistsLocally(VelaInterpreter *in) {
  VelaValue self, key;
  VelaParseArguments(in, "V=*V", &self, &VelaObjectDispatch, &key);
  // Searches only the receiver's own store; inherited properties answer nil.
  return Yes(in, VelaFindProperty(in, self, key, nullptr, nullptr) != 0);
}

static void ShowChain(VelaInterpreter *in, VelaValue p, VelaStream *s) {
  // Chains end at nil or 0. Each property prints as "  key: value" on its own line, in chain
  // order, which for a short chain is newest first.
  for (; p && p != in->nil; p = VelaAsProperty(p)->next) {
    VelaStreamPutString("  ", s);
    VelaPrint(in, VelaAsProperty(p)->key, s);
    VelaStreamPutString(": ", s);
    VelaPrint(in, VelaAsProperty(p)->value, s);
    VelaStreamPutString("\n", s);
  }
}

static VelaValue ObjectShow(VelaInterpreter *in) {
  VelaValue self;
  void *file = nullptr;
  // The file argument is optional, so argc >= 3 decides whether it was given; without it the
  // output goes to the interpreter's standard output stream. A null stream prints nothing and
  // returns self.
  VelaParseArguments(in, "V=*|P=", &self, &VelaObjectDispatch, &file, in->fileRecord);
  VelaStream *s = in->argc >= 3 ? (VelaStream *)file : in->stdoutStream;
  if (!s) return self;
  VelaStreamPutString("Class: ", s);
  VelaPrint(in, VelaAsObject(self)->klass, s);
  VelaStreamPutString("\n", s);
  // An object with no properties prints only its class line and no "Properties:" header.
  if (VelaAsObject(self)->count) {
    VelaStreamPutString("Properties:\n", s);
    VelaValue store = VelaAsObject(self)->properties;
    if (VelaIsExactly(store, &VelaHashTableDispatch)) {
      // A table prints bucket by bucket, so the order follows hashes rather than insertion.
      for (uintptr_t b = 0; b < VelaAsBasic(store)->count; b++) ShowChain(in, VelaAsBasic(store)->values[b], s);
    } else {
      ShowChain(in, store, s);
    }
  }
  return in->argv[-1];
}

/* Send, Apply and Decode live with the execution loop (velabuiltins.cpp). */
static const VelaCMethod objectMethods[] = {
    {&VelaCMethodDispatch, "initialize", ObjectInitialize},
    {&VelaCMethodDispatch, "Class", ObjectClassOf},
    {&VelaCMethodDispatch, "Clone", ObjectClone},
    {&VelaCMethodDispatch, "Exists", ObjectExists},
    {&VelaCMethodDispatch, "ExistsLocally", ObjectExistsLocally},
    {&VelaCMethodDispatch, "Send", VelaObjectSend},
    {&VelaCMethodDispatch, "Show", ObjectShow},
    {nullptr, nullptr, nullptr},
};

void VelaInitObjectClass(VelaInterpreter *in) {
  // Object is made with nil as its klass and bound in the interpreter's scope. The name "Object"
  // is interned inside VelaEnterClass, so this call needs nil and the symbol table to exist
  // already.
  in->objectClass = VelaEnterClass(in, "Object", in->nil, objectMethods);
}

static const VelaCMethod methodMethods[] = {
    {&VelaCMethodDispatch, "Decode", VelaMethodDecode},
    {&VelaCMethodDispatch, "Apply", VelaMethodApply},
    {nullptr, nullptr, nullptr},
};
static const VelaVPMethod methodProperties[] = {{nullptr, nullptr, nullptr, nullptr}};

void VelaInitMethodType(VelaInterpreter *in) {
  in->methodType = VelaEnterTypeObject(&in->global, "Method", &VelaMethodDispatch);
  VelaEnterMethods(in, in->methodType, methodMethods);
  VelaEnterProperties(in, in->methodType, methodProperties);
}
