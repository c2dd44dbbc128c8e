/*
** CObjects (objects of native classes), VPMethod entries, the Type type
** whose instances are the type objects, and the File class with the three
** global files.
**
** Every CObject is linked into the list of the heap space it lives in.  A
** collection rebuilds the list of the new space while it scans; what is
** left on the old space's list did not survive and is finalised.
*/
#include <cstring>

#include "vela.h"
#include "velaint.h"

/* ---- class lookup ------------------------------------------------------ */

/* A VPMethod entry found in a class object: its getter gives the value. */
static VelaValue GetThrough(VelaInterpreter *in, VelaValue entry, VelaValue obj, VelaValue key) {
  // Runs the getter with the instance rather than the class object, so one entry in a class serves
  // every instance. An entry without a getter raises VELA_ERR_WRITE_ONLY naming the key.
  VelaVPMethod *vp = VelaAsVPMethod(entry);
  if (!vp->getter) VelaRaiseValue(in, VELA_ERR_WRITE_ONLY, key);
  return vp->getter(in, obj);
}

// Looks only in typeObject's own properties. A plain value found there is the answer as it stands,
// while a VPMethod entry is read through its getter with obj. A zero typeObject or a missing key
// answers false and leaves *result untouched.
bool VelaClassGetProperty(VelaInterpreter *in, VelaValue obj, VelaValue typeObject, VelaValue key,
                          VelaValue *result) {
  if (!typeObject) return false;
  VelaValue p = VelaFindProperty(in, typeObject, key, nullptr, nullptr);
  if (!p) return false;
  VelaValue v = VelaAsProperty(p)->value;
  *result = VelaIsExactly(v, &VelaVPMethodDispatch) ? GetThrough(in, v, obj, key) : v;
  return true;
}

// Only a VPMethod entry takes the assignment, through its setter with obj. A plain value in the
// class object answers false and is never overwritten through obj. An entry with no setter raises
// VELA_ERR_READ_ONLY.
bool VelaClassSetProperty(VelaInterpreter *in, VelaValue obj, VelaValue typeObject, VelaValue key,
                          VelaValue value) {
  if (!typeObject) return false;
  VelaValue p = VelaFindProperty(in, typeObject, key, nullptr, nullptr);
  if (!p) return false;
  VelaValue v = VelaAsProperty(p)->value;
  if (!VelaIsExactly(v, &VelaVPMethodDispatch)) return false;
  VelaVPMethod *vp = VelaAsVPMethod(v);
  if (!vp->setter) VelaRaiseValue(in, VELA_ERR_READ_ONLY, key);
  vp->setter(in, obj, value);
  return true;
}

/* ---- CObject ----------------------------------------------------------- */

static size_t CObjectSize(VelaValue v) {
  // A CObject is its fixed header words plus the dataSize its type asks for, sized by
  // VelaObjectBytes exactly as NewCObject allocates it.
  return VelaObjectBytes(VELA_COBJECT_HEAD / VELA_WORD, ((VelaHeader *)v)->type->dataSize);
}

// Each object scanned is linked onto the list of in->active, while VelaFinalizeCObjects walks only
// the lists of in->idle spaces.
static void CObjectScan(VelaInterpreter *in, VelaValue obj) {
  VelaCObject *c = VelaAsCObject(obj);
  c->next = in->active->cobjects;
  in->active->cobjects = obj;
  VelaObjectScan(in, obj);
}

// The instance's own properties win. After them, each type from the object's own up through parent
// is tried, skipping types without a class object, and the first class object holding the key
// answers. Example: a property a script set on a File hides File's Close.
static bool CObjectGet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result) {
  VelaValue p = VelaFindProperty(in, obj, key, nullptr, nullptr);
  if (p) {
    *result = VelaAsProperty(p)->value;
    return true;
  }
  for (VelaDispatch *t = VelaTypeOf(obj); t; t = t->parent) {
    if (!t->classObject) continue;
    p = VelaFindProperty(in, t->classObject, key, nullptr, nullptr);
    if (!p) continue;
    VelaValue v = VelaAsProperty(p)->value;
    *result = VelaIsExactly(v, &VelaVPMethodDispatch) ? GetThrough(in, v, obj, key) : v;
    return true;
  }
  return false;
}

// A VPMethod entry in the first class object that holds the key takes the value through its
// setter. A plain value there stops the search, and the instance gets its own property, hiding the
// class value. A key that no class holds is added to the instance the same way. The hash and
// bucket from the first lookup are handed on to VelaAddProperty.
static bool CObjectSet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value) {
  uint32_t hash;
  int32_t bucket;
  VelaValue p = VelaFindProperty(in, obj, key, &hash, &bucket);
  if (p) {
    VelaAsProperty(p)->value = value;
    return true;
  }
  for (VelaDispatch *t = VelaTypeOf(obj); t; t = t->parent) {
    if (!t->classObject) continue;
    VelaValue q = VelaFindProperty(in, t->classObject, key, nullptr, nullptr);
    if (!q) continue;
    VelaValue v = VelaAsProperty(q)->value;
    if (!VelaIsExactly(v, &VelaVPMethodDispatch)) break;
    VelaVPMethod *vp = VelaAsVPMethod(v);
    if (!vp->setter) VelaRaiseValue(in, VELA_ERR_READ_ONLY, key);
    vp->setter(in, obj, value);
    return true;
  }
  VelaAddProperty(in, obj, key, value, hash, bucket);
  return true;
}

/* `new` on a type object of a native class.  Only a type object holds a
** type record; any other CObject's pointer word means something else. */
static VelaValue CObjectNew(VelaInterpreter *in, VelaValue v) {
  // Example: new on the File type object makes a fresh File whose data is zeroed, so it has no
  // stream until initialize opens one.
  if (VelaTypeOf(v) != in->typeRecord) VelaRaiseValue(in, VELA_ERR_NO_INSTANCE, v);
  return VelaMakeCObjectWithData(in, VelaTypeObjectRecord(v));
}

VELA_STATIC_RECORD(VelaCObjectDispatch, "CObject", &VelaObjectDispatch, CObjectGet, CObjectSet, CObjectNew,
                   VelaDefaultPrint, CObjectSize, VelaStandardCopy, CObjectScan, VelaNoHash);

static VelaValue NewCObject(VelaInterpreter *in, VelaDispatch *type) {
  VelaCObject *c = (VelaCObject *)VelaAllocate(in, VelaObjectBytes(VELA_COBJECT_HEAD / VELA_WORD, type->dataSize));
  size_t data = VelaObjectBytes(0, type->dataSize);
  // The whole rounded data area is zeroed, so a fresh object's pointer word is null. FileStream
  // and the finaliser both read null as having no stream.
  memset(&c->data, 0, data);
  c->type = type;
  c->klass = in->nil;
  c->properties = in->nil;
  c->count = 0;
  // in->active is read after VelaAllocate returns, so the object joins the list of the space
  // active at that point.
  c->next = in->active->cobjects;
  in->active->cobjects = (VelaValue)c;
  return (VelaValue)c;
}

VelaValue VelaMakeCObject(VelaInterpreter *in, VelaDispatch *type, void *pointer) {
  VelaValue c = NewCObject(in, type);
  // A type whose data is smaller than a pointer ignores pointer, and its data stays zeroed.
  if (type->dataSize >= sizeof(void *)) VelaAsCObject(c)->data.pointer = pointer;
  return c;
}

VelaValue VelaMakeCObjectWithData(VelaInterpreter *in, VelaDispatch *type) { return NewCObject(in, type); }

// Returns null when VelaMakeRuntimeType fails, which both callers here turn into
// VelaInsufficientMemory. parent is the chain that CObjectGet and CObjectSet follow to reach class
// objects.
VelaDispatch *VelaMakeCObjectType(VelaInterpreter *in, VelaDispatch *parent, const char *name, size_t dataSize) {
  VelaDispatch *t = VelaMakeRuntimeType(in, name, &VelaCObjectDispatch);
  if (!t) return nullptr;
  t->parent = parent;
  t->dataSize = dataSize;
  return t;
}

// Each idle space's list is detached before it is walked. Objects whose type became the
// broken-heart record were copied and are skipped. Every other object goes to its type's
// freeHandler, but only when the data is pointer-sized and the pointer is non-null. next is read
// before the handler runs.
void VelaFinalizeCObjects(VelaInterpreter *in) {
  for (VelaMemorySpace *ms = in->idle; ms; ms = ms->next) {
    VelaValue c = ms->cobjects;
    ms->cobjects = 0;
    while (c) {
      VelaCObject *co = VelaAsCObject(c);
      VelaValue next = co->next;
      if (co->type != &VelaBrokenHeartDispatch && co->type->freeHandler && co->type->dataSize >= sizeof(void *) &&
          co->data.pointer)
        co->type->freeHandler(in, c);
      c = next;
    }
  }
}

/* ---- VPMethod ---------------------------------------------------------- */

static void VPMethodPrint(VelaInterpreter *, VelaValue v, VelaStream *s) {
  VelaStreamPutString("<VPMethod-", s);
  VelaStreamPutString(VelaAsVPMethod(v)->name, s);
  VelaStreamPutString(">", s);
}
// Every VPMethod has the same size, whatever its name.
static size_t VPMethodSize(VelaValue) { return sizeof(VelaVPMethod); }

VELA_STATIC_RECORD(VelaVPMethodDispatch, "VPMethod", &VelaVPMethodDispatch, VelaNoGetProperty, VelaNoSetProperty,
                   VelaNoNewInstance, VPMethodPrint, VPMethodSize, VelaCopyItself, VelaNoScan, VelaNoHash);

/* ---- Type -------------------------------------------------------------- */

/* A type object stands in for its type with `new`.  The Type type object
** holds the Type record itself, whose answer would be to ask itself. */
static VelaValue TypeNew(VelaInterpreter *in, VelaValue typeObject) {
  // Example: Type.new is refused because the held record is the Type record itself.
  VelaDispatch *held = VelaTypeObjectRecord(typeObject);
  if (!held || held == in->typeRecord || held->newInstance == TypeNew)
    VelaRaiseValue(in, VELA_ERR_NO_INSTANCE, typeObject);
  return held->newInstance(in, typeObject);
}

// Prints "<Type-File>" for the File type object, and "<Type->" when no record is held.
static void TypePrint(VelaInterpreter *, VelaValue v, VelaStream *s) {
  VelaDispatch *held = VelaTypeObjectRecord(v);
  VelaStreamPutString("<Type-", s);
  VelaStreamPutString(held ? held->name : "", s);
  VelaStreamPutString(">", s);
}

// in->typeRecord must be set before VelaEnterTypeObject, which builds the object from it. The Type
// type object then becomes both its record's class object and its own klass.
void VelaInitTypeType(VelaInterpreter *in) {
  /* One pointer of data: a type object holds its record, which a
  ** collection must copy along with the object. */
  VelaDispatch *t = VelaMakeCObjectType(in, nullptr, "Type", sizeof(void *));
  if (!t) VelaInsufficientMemory(in);
  t->newInstance = TypeNew;
  t->print = TypePrint;
  in->typeRecord = t;
  VelaValue obj = VelaEnterTypeObject(&in->global, "Type", t);
  t->classObject = obj;
  VelaAsCObject(obj)->klass = obj;
}

// The new object stays on the value stack while VelaEnterVariable runs. The value returned is
// popped from there rather than taken from the local copy.
VelaValue VelaEnterTypeObject(VelaScope *scope, const char *name, VelaDispatch *record) {
  VelaInterpreter *in = scope->interp;
  VelaValue obj = VelaMakeCObject(in, in->typeRecord, record);
  VelaPush(in, obj);
  VelaEnterVariable(scope, name, obj);
  return VelaPop(in);
}

// Each record is entered as a global variable under the record's own name.
void VelaEnterTypeObjects(VelaInterpreter *in) {
  static VelaDispatch *const records[] = {
      &VelaCObjectDispatch,     &VelaSymbolDispatch,      &VelaCMethodDispatch,
      &VelaPropertyDispatch,    &VelaCompiledCodeDispatch, &VelaEnvironmentDispatch,
      &VelaStackEnvironmentDispatch, &VelaMovedEnvironmentDispatch,
  };
  for (VelaDispatch *r : records) VelaEnterTypeObject(&in->global, r->name, r);
}

/* ---- File -------------------------------------------------------------- */

static VelaStream *FileStream(VelaValue file) { return (VelaStream *)VelaCObjectPointer(file); }

// The pointer is cleared before the close, so a later Close or finalisation sees no stream and
// does not close it a second time.
static void FileFree(VelaInterpreter *, VelaValue file) {
  VelaStream *s = FileStream(file);
  if (s) {
    VelaAsCObject(file)->data.pointer = nullptr;
    VelaStreamClose(s);
  }
}

/* The modes of buffered standard files: r, w or a, then at most one "+"
** and one "b" in either order.  Anything else is refused before it can
** reach the library's extensions. */
static bool ValidMode(const char *m) {
  // Examples: "r", "w+", "ab", "rb+" and "r+b" pass, while "rr", "r++", "rbb", "x" and the empty
  // string fail.
  if (*m != 'r' && *m != 'w' && *m != 'a') return false;
  bool plus = false, binary = false;
  for (m++; *m; m++) {
    if (*m == '+' && !plus)
      plus = true;
    else if (*m == 'b' && !binary)
      binary = true;
    else
      return false;
  }
  return true;
}

// A bad mode or a failed open answers nil and leaves the file's current stream in place. On
// success the new stream is installed before the old one is closed, and self is the answer.
static VelaValue FileInitialize(VelaInterpreter *in) {
  VelaValue self;
  const char *name, *mode;
  VelaParseArguments(in, "V=*SS", &self, in->fileRecord, &name, &mode);
  if (!ValidMode(mode)) return in->nil;
  VelaStream *s = VelaOpenScriptFileStream(name, mode);
  if (!s) return in->nil;
  self = in->argv[-1];
  VelaStream *old = FileStream(self);
  VelaAsCObject(self)->data.pointer = s;
  if (old) VelaStreamClose(old);
  return self;
}

// Answers false when the file has no stream. Otherwise it answers whether VelaStreamClose returned
// 0, with the pointer cleared before the close either way.
static VelaValue FileClose(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, in->fileRecord);
  VelaStream *s = FileStream(self);
  if (!s) return in->falseValue;
  VelaAsCObject(self)->data.pointer = nullptr;
  return VelaStreamClose(s) == 0 ? in->trueValue : in->falseValue;
}

// Writes the arguments from argv[-3] down to argv[-argc] in order. The stream is fetched again for
// each value, and writing stops at the first value that finds none. Print and Display differ only
// in this flag.
static VelaValue FileWrite(VelaInterpreter *in, bool display) {
  if (in->argc < 2) VelaTooFewArguments(in);
  if (VelaTypeOf(in->argv[-1]) != in->fileRecord) VelaTypeError(in, in->argv[-1]);
  for (int32_t i = 3; i <= in->argc; i++) {
    VelaStream *s = FileStream(in->argv[-1]);
    if (!s) break;
    if (display)
      VelaDisplay(in, in->argv[-i], s);
    else
      VelaPrint(in, in->argv[-i], s);
  }
  return in->nil;
}

static VelaValue FilePrint(VelaInterpreter *in) { return FileWrite(in, false); }
static VelaValue FileDisplay(VelaInterpreter *in) { return FileWrite(in, true); }

// Answers the byte read as a small integer from 0 to 255. It answers nil when the file has no
// stream or the input has ended.
static VelaValue FileGetC(VelaInterpreter *in) {
  void *p = nullptr;
  VelaParseArguments(in, "P=*", &p, in->fileRecord);
  if (!p) return in->nil;
  int c = VelaStreamGetc((VelaStream *)p);
  if (c >= 0) return VelaSmall(c & 0xFF);
  /* nil is the end only: a read that failed is an error, never an end */
  if (VelaStreamReadError((VelaStream *)p)) VelaRaiseReadError(in, (VelaStream *)p);
  return in->nil;
}

// Only the low byte is written, so PutC(321) writes 65. Answers false when the file has no stream
// or the write returned -1.
static VelaValue FilePutC(VelaInterpreter *in) {
  void *p = nullptr;
  int32_t c = 0;
  VelaParseArguments(in, "P=*i", &p, in->fileRecord, &c);
  if (!p) return in->falseValue;
  return VelaStreamPutc(c & 0xFF, (VelaStream *)p) == -1 ? in->falseValue : in->trueValue;
}

static const VelaCMethod fileMethods[] = {
    {&VelaCMethodDispatch, "initialize", FileInitialize},
    {&VelaCMethodDispatch, "Close", FileClose},
    {&VelaCMethodDispatch, "Print", FilePrint},
    {&VelaCMethodDispatch, "Display", FileDisplay},
    {&VelaCMethodDispatch, "GetC", FileGetC},
    {&VelaCMethodDispatch, "PutC", FilePutC},
    {nullptr, nullptr, nullptr},
};
// File has no VPMethod properties, so the table holds only its null terminator.
static const VelaVPMethod fileProperties[] = {{nullptr, nullptr, nullptr, nullptr}};

VelaValue VelaMakeFile(VelaInterpreter *in, VelaStream *stream) { return VelaMakeCObject(in, in->fileRecord, stream); }

// Each global file gets a forwarding stream built on the address of an interpreter stream field,
// not on the stream that field holds now. fileRecord is set before VelaMakeFile needs it. The File
// and the interned name stay on the value stack until VelaSetVariable has stored them.
void VelaInitFileType(VelaInterpreter *in) {
  VelaDispatch *t = VelaEnterCObjectType(in, nullptr, "File", fileMethods, fileProperties);
  if (!t) VelaInsufficientMemory(in);
  t->freeHandler = FileFree;
  in->fileRecord = t;
  static const char *const names[] = {"stdin", "stdout", "stderr"};
  VelaStream **slots[] = {&in->stdinStream, &in->stdoutStream, &in->stderrStream};
  for (int i = 0; i < 3; i++) {
    VelaStream *s = VelaMakeForwardingStream(slots[i]);
    if (!s) VelaInsufficientMemory(in);
    VelaCheckStack(in, 2);
    VelaPushUnchecked(in, VelaMakeFile(in, s));
    VelaPushUnchecked(in, VelaInternCString(in, names[i]));
    VelaSetVariable(&in->global, VelaTop(in, 0), VelaTop(in, 1));
    VelaDrop(in, 2);
  }
}
