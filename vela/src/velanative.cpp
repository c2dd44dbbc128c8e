/*
** Binding native code into an interpreter: variables and functions in
** scopes, classes, method and property tables, native classes with their
** run-time type records.
**
** Interning a name may collect, so each operation holds the values it still
** needs on the value stack while it interns.
*/
#include <cstring>

#include "vela.h"
#include "velaint.h"

bool VelaFindVariable(VelaScope *scope, VelaValue symbol, VelaValue *result) {
  VelaInterpreter *in = scope->interp;
  VelaValue obj = scope->object;
  while (obj && !VelaIsSmall(obj) && VelaIsA(obj, &VelaObjectDispatch)) {
    VelaValue p = VelaFindProperty(in, obj, symbol, nullptr, nullptr);
    if (p) {
      *result = VelaAsProperty(p)->value;
      return true;
    }
    obj = VelaAsObject(obj)->klass;
  }
  return false;
}

// Always writes to the scope's own object through its type's setProperty, so a name found only on
// a class further up the chain is shadowed here, never overwritten there.
void VelaSetVariable(VelaScope *scope, VelaValue symbol, VelaValue value) {
  VelaInterpreter *in = scope->interp;
  VelaValue obj = scope->object;
  VelaTypeOf(obj)->setProperty(in, obj, symbol, value);
}

// The value is pushed before the name is interned, because interning may collect and move it. Both
// are read back from the stack afterwards: Top(0) is the Symbol and Top(1) is the value.
void VelaEnterVariable(VelaScope *scope, const char *name, VelaValue value) {
  VelaInterpreter *in = scope->interp;
  VelaCheckStack(in, 2);
  VelaPushUnchecked(in, value);
  VelaPushUnchecked(in, VelaInternCString(in, name));
  VelaSetVariable(scope, VelaTop(in, 0), VelaTop(in, 1));
  VelaDrop(in, 2);
}

// The table entry's own address is bound as the value. The CMethod record copies a value as
// itself, so the collector never moves it, and the entry must stay valid for as long as the
// binding can be reached.
void VelaEnterFunction(VelaScope *scope, const VelaCMethod *entry) {
  VelaInterpreter *in = scope->interp;
  VelaCheckStack(in, 1);
  VelaPushUnchecked(in, VelaInternCString(in, entry->name));
  VelaSetVariable(scope, VelaTop(in, 0), (VelaValue)entry);
  VelaDrop(in, 1);
}

// Stops at the first entry whose name is null, so every table needs that terminating entry.
void VelaEnterFunctions(VelaScope *scope, const VelaCMethod *table) {
  for (; table->name; table++) VelaEnterFunction(scope, table);
}

// Works for any entry layout: stride steps from one entry to the next, and nameOf reads an entry's
// name, with a null name ending the table. The target object is held at Top(1) and read again
// after each intern, since interning may move it. Two stack slots suffice because each name is
// dropped before the next one is pushed.
static void EnterEntries(VelaInterpreter *in, VelaValue object, const void *table, size_t stride,
                         const char *(*nameOf)(const void *)) {
  VelaCheckStack(in, 2);
  VelaPushUnchecked(in, object);
  for (const char *p = (const char *)table; nameOf(p); p += stride) {
    VelaPushUnchecked(in, VelaInternCString(in, nameOf(p)));
    VelaValue obj = VelaTop(in, 1);
    VelaTypeOf(obj)->setProperty(in, obj, VelaTop(in, 0), (VelaValue)p);
    VelaDrop(in, 1);
  }
  VelaDrop(in, 1);
}

static const char *CMethodName(const void *e) { return ((const VelaCMethod *)e)->name; }
static const char *VPMethodName(const void *e) { return ((const VelaVPMethod *)e)->name; }

void VelaEnterMethods(VelaInterpreter *in, VelaValue object, const VelaCMethod *table) {
  if (table) EnterEntries(in, object, table, sizeof(VelaCMethod), CMethodName);
}

void VelaEnterProperties(VelaInterpreter *in, VelaValue object, const VelaVPMethod *table) {
  if (table) EnterEntries(in, object, table, sizeof(VelaVPMethod), VPMethodName);
}

// The new object, whose klass is parent, stays on the stack while its name is bound and its
// methods entered. The binding goes into the interpreter's own scope, whose object is the global
// object made at creation.
VelaValue VelaEnterClass(VelaInterpreter *in, const char *name, VelaValue parent, const VelaCMethod *table) {
  VelaPush(in, VelaNewObject(in, parent));
  if (name) VelaEnterVariable(in, name, VelaTop(in, 0));
  if (table) VelaEnterMethods(in, VelaTop(in, 0), table);
  return VelaPop(in);
}

// The class object is a CObject of the type record, wrapping t. It is bound under name and stored
// in t->classObject before methods and properties are entered on it. Returns null only when the
// type record itself cannot be made.
VelaDispatch *VelaEnterCObjectTypeWithSize(VelaInterpreter *in, VelaDispatch *parent, const char *name,
                                           const VelaCMethod *methods, const VelaVPMethod *props,
                                           size_t dataSize) {
  VelaDispatch *t = VelaMakeCObjectType(in, parent, name, dataSize);
  if (!t) return nullptr;
  VelaCheckStack(in, 2);
  VelaPushUnchecked(in, VelaMakeCObject(in, in->typeRecord, t));
  VelaEnterVariable(in, name, VelaTop(in, 0));
  t->classObject = VelaTop(in, 0);
  if (methods) VelaEnterMethods(in, t->classObject, methods);
  if (props) VelaEnterProperties(in, t->classObject, props);
  VelaDrop(in, 1);
  return t;
}

VelaDispatch *VelaEnterCObjectType(VelaInterpreter *in, VelaDispatch *parent, const char *name,
                                   const VelaCMethod *methods, const VelaVPMethod *props) {
  // One pointer of data is the size that lets VelaFreeInterpreter call a type's freeHandler on
  // live objects (it requires dataSize >= sizeof(void *)).
  return VelaEnterCObjectTypeWithSize(in, parent, name, methods, props, sizeof(void *));
}

void VelaSetObjectProperty(VelaInterpreter *in, VelaValue object, const char *name, VelaValue value) {
  VelaCheckStack(in, 3);
  VelaPushUnchecked(in, object);
  VelaPushUnchecked(in, value);
  // After this push the stack holds the object at Top(2), the value at Top(1) and the interned key
  // at Top(0).
  VelaPushUnchecked(in, VelaInternCString(in, name));
  VelaValue obj = VelaTop(in, 2);
  VelaTypeOf(obj)->setProperty(in, obj, VelaTop(in, 0), VelaTop(in, 1));
  VelaDrop(in, 3);
}

VelaDispatch *VelaMakeRuntimeType(VelaInterpreter *in, const char *name, const VelaDispatch *templ) {
  size_t n = strlen(name);
  // A single allocation holds the record followed by its NUL-terminated name. Freeing the record
  // from the runtimeTypes list therefore frees the name with it.
  VelaDispatch *t = (VelaDispatch *)VelaAlloc(in, sizeof(VelaDispatch) + n + 1);
  if (!t) return nullptr;
  *t = *templ;
  char *copy = (char *)(t + 1);
  memcpy(copy, name, n + 1);
  t->name = copy;
  // The copy takes its own identity and no class object, even when the template had either, and
  // goes to the head of the interpreter's list of runtime types.
  t->identity = t;
  t->classObject = 0;
  t->next = in->runtimeTypes;
  in->runtimeTypes = t;
  return t;
}
