/*
** Strings, Symbols, the byte hash and interning.
**
** Symbols live in blocks outside the collected heap, so they never move and
** compare by address; the symbol table is an Object whose keys are the
** interned Symbols, kept in hash buckets once it has become a table.  A
** name is looked up in the symbol index beside it (velasymindex.cpp).
*/
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wrap32.h"
#include "vela.h"
#include "velaint.h"

/* ---- byte hash --------------------------------------------------------- */

/* T[i]: remainder of i * 2^8 by the polynomial 0x1021, most significant bit
** first.  The update shifts right although the table shifts left; the hash
** is kept exactly so, since symbol order in tables depends on it. */
static uint16_t hashTable[256];
static bool hashReady;

static void BuildHashTable() {
  for (int i = 0; i < 256; i++) {
    uint16_t r = (uint16_t)(i << 8);
    for (int k = 0; k < 8; k++) r = (r & 0x8000) ? (uint16_t)((r << 1) ^ 0x1021) : (uint16_t)(r << 1);
    hashTable[i] = r;
  }
  hashReady = true;
}

uint32_t VelaHashBytes(const void *bytes, size_t length) {
  if (!hashReady) BuildHashTable();
  const uint8_t *p = (const uint8_t *)bytes;
  uint32_t h = 0xFFFF;
  for (size_t i = 0; i < length; i++) h = (hashTable[(h ^ p[i]) & 0xFF] ^ (h >> 8)) & 0xFFFF;
  return h;
}

/* ---- String ------------------------------------------------------------ */

static size_t StringSize(VelaValue s) { return VelaObjectBytes(2, VelaAsString(s)->length + 1); }
static uint32_t StringHash(VelaValue s) { return VelaHashBytes(VelaStringBytes(s), VelaStringLength(s)); }

static void StringPrint(VelaInterpreter *, VelaValue v, VelaStream *s) {
  VelaStreamPutString("\"", s);
  VelaStreamPutBytes(VelaStringBytes(v), VelaStringLength(v), s);
  VelaStreamPutString("\"", s);
}

static bool StringGet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result) {
  if (VelaIsInteger(key)) {
    int32_t i = VelaIntegerValue(key);
    if (i < 0 || (uint32_t)i >= VelaStringLength(obj)) VelaRaiseValue(in, VELA_ERR_INDEX, key);
    *result = VelaSmall(VelaStringBytes(obj)[i]);
    return true;
  }
  return VelaClassGetProperty(in, obj, in->stringType, key, result);
}

static bool StringSet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value) {
  if (VelaIsInteger(key)) {
    if (!VelaIsInteger(value)) VelaTypeError(in, value);
    int32_t i = VelaIntegerValue(key);
    if (i < 0 || (uint32_t)i >= VelaStringLength(obj)) VelaRaiseValue(in, VELA_ERR_INDEX, key);
    VelaAsString(obj)->bytes[i] = (uint8_t)(VelaIntegerValue(value) & 0xFF);
    return true;
  }
  return VelaClassSetProperty(in, obj, in->stringType, key, value);
}

static VelaValue StringNew(VelaInterpreter *in, VelaValue) { return VelaMakeString(in, nullptr, 0); }

VELA_STATIC_RECORD(VelaStringDispatch, "String", &VelaStringDispatch, StringGet, StringSet, StringNew, StringPrint,
                   StringSize, VelaStandardCopy, VelaNoScan, StringHash);

static bool InActiveHeap(VelaInterpreter *in, const void *p) {
  for (VelaMemorySpace *ms = in->active; ms; ms = ms->next)
    if ((const uint8_t *)p >= ms->base && (const uint8_t *)p < ms->top) return true;
  return false;
}

VelaValue VelaMakeString(VelaInterpreter *in, const void *bytes, size_t length) {
  if (length > UINT32_MAX) VelaInsufficientMemory(in);
  /* Source bytes inside the heap would move with the allocation. */
  std::string keep;
  if (bytes && length && InActiveHeap(in, bytes)) {
    keep.assign((const char *)bytes, length);
    bytes = keep.data();
  }
  VelaString *s = (VelaString *)VelaAllocate(in, VelaObjectBytes(2, length + 1));
  s->type = &VelaStringDispatch;
  s->length = length;
  if (bytes)
    memcpy(s->bytes, bytes, length);
  else
    memset(s->bytes, 0, length);
  s->bytes[length] = 0;
  return (VelaValue)s;
}

VelaValue VelaMakeCString(VelaInterpreter *in, const char *text) { return VelaMakeString(in, text, strlen(text)); }

/* ---- Symbol ------------------------------------------------------------ */

static size_t SymbolSize(VelaValue s) { return VelaObjectBytes(2, VelaAsSymbol(s)->length + 1); }
static uint32_t SymbolHash(VelaValue s) { return VelaAsSymbol(s)->hash; }
static void SymbolPrint(VelaInterpreter *, VelaValue v, VelaStream *s) {
  VelaStreamPutBytes(VelaAsSymbol(v)->name, VelaAsSymbol(v)->length, s);
}
static bool SymbolGet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue *result) {
  return VelaClassGetProperty(in, obj, in->symbolType, key, result);
}
static bool SymbolSet(VelaInterpreter *in, VelaValue obj, VelaValue key, VelaValue value) {
  return VelaClassSetProperty(in, obj, in->symbolType, key, value);
}

VELA_STATIC_RECORD(VelaSymbolDispatch, "Symbol", &VelaSymbolDispatch, SymbolGet, SymbolSet, VelaNoNewInstance,
                   SymbolPrint, SymbolSize, VelaCopyItself, VelaNoScan, SymbolHash);

/* Carves n bytes from the newest symbol block; a name longer than a block
** gets a block of its own. */
static void *SymbolSpace(VelaInterpreter *in, size_t n) {
  VelaSymbolBlock *b = in->symbolBlocks;
  if (!b || b->free < n) {
    size_t room = n > VELA_SYMBOL_BLOCK ? n : VELA_SYMBOL_BLOCK;
    size_t head = VelaObjectBytes(0, sizeof(VelaSymbolBlock));
    uint8_t *block = (uint8_t *)VelaAlloc(in, head + room);
    if (!block) VelaInsufficientMemory(in);
    b = (VelaSymbolBlock *)block;
    b->next = in->symbolBlocks;
    b->free = room;
    b->pos = block + head;
    in->symbolBlocks = b;
  }
  void *p = b->pos;
  b->pos += n;
  b->free -= n;
  return p;
}

VelaValue VelaMakeSymbol(VelaInterpreter *in, const void *bytes, size_t length) {
  if (length > UINT32_MAX / 2) VelaInsufficientMemory(in);
  VelaSymbol *s = (VelaSymbol *)SymbolSpace(in, VelaObjectBytes(2, length + 1));
  s->type = &VelaSymbolDispatch;
  s->hash = VelaHashBytes(bytes, length);
  s->length = (uint32_t)length;
  if (length) memcpy(s->name, bytes, length);
  s->name[length] = 0;
  return (VelaValue)s;
}

/* The index answers which Symbol a name has; the symbol table still takes
** each new Symbol in its bucket as before, so its chains, its growth and
** the heap it takes stay what they were.  With the index off, the bucket's
** chain is searched, comparing lengths before bytes: a name that begins
** with another (a bucket may hold both) is a Symbol of its own. */
VelaValue VelaInternBytes(VelaInterpreter *in, const void *bytes, size_t length) {
  uint32_t h = VelaHashBytes(bytes, length);
  VelaValue store = VelaAsObject(in->symbolTable)->properties;
  int32_t bucket = -1;
  VelaValue p = store;
  if (store && VelaIsExactly(store, &VelaHashTableDispatch)) {
    bucket = (int32_t)(h & (uint32_t)(VelaAsBasic(store)->count - 1));
    p = VelaAsBasic(store)->values[bucket];
  }
  uint64_t key = 0;
  VelaValue found = 0;
  if (VelaSymbolIndexFind(in, bytes, length, &key, &found)) {
    if (found) return found;
  } else {
    for (; p && p != in->nil; p = VelaAsProperty(p)->next) {
      in->internProbes++;
      VelaSymbol *s = VelaAsSymbol(VelaAsProperty(p)->key);
      if (s->length == length && memcmp(s->name, bytes, length) == 0) return (VelaValue)s;
    }
  }
  VelaValue sym = VelaMakeSymbol(in, bytes, length);
  VelaPush(in, sym);
  VelaAddProperty(in, in->symbolTable, sym, in->nil, h, bucket);
  VelaSymbolIndexAdd(in, sym, key);
  return VelaPop(in);
}

VelaValue VelaInternString(VelaInterpreter *in, VelaValue string) {
  /* The Symbol is made (outside the heap) before anything allocates there. */
  return VelaInternBytes(in, VelaStringBytes(string), VelaStringLength(string));
}

VelaValue VelaInternCString(VelaInterpreter *in, const char *text) { return VelaInternBytes(in, text, strlen(text)); }

/* ---- String and Symbol type objects ------------------------------------ */

static VelaValue StringInitialize(VelaInterpreter *in) {
  VelaValue self;
  int32_t size = 0;
  VelaParseArguments(in, "V=*|i", &self, &VelaStringDispatch, &size);
  if (size < 0) VelaRaiseValue(in, VELA_ERR_INDEX, VelaMakeInteger(in, size));
  return VelaMakeString(in, nullptr, (size_t)size);
}

static VelaValue StringIntern(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaStringDispatch);
  return VelaInternString(in, self);
}

static VelaValue StringToInteger(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaStringDispatch);
  const uint8_t *p = VelaStringBytes(self), *end = p + VelaStringLength(self);
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) p++;
  bool neg = false;
  if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
  uint32_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') v = v * 10u + (uint32_t)(*p++ - '0');
  if (neg) v = 0u - v;
  return VelaMakeInteger(in, (int32_t)v);
}

/* Length of the longest prefix that reads as a decimal floating number. */
static size_t FloatPrefix(const uint8_t *p, size_t n) {
  size_t i = 0;
  if (i < n && (p[i] == '+' || p[i] == '-')) i++;
  size_t digits = 0;
  while (i < n && p[i] >= '0' && p[i] <= '9') i++, digits++;
  if (i < n && p[i] == '.') {
    size_t j = i + 1, frac = 0;
    while (j < n && p[j] >= '0' && p[j] <= '9') j++, frac++;
    if (digits + frac > 0) i = j, digits += frac;
  }
  if (digits == 0) return 0;
  if (i < n && (p[i] == 'e' || p[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (p[j] == '+' || p[j] == '-')) j++;
    size_t e = 0;
    while (j < n && p[j] >= '0' && p[j] <= '9') j++, e++;
    if (e) i = j;
  }
  return i;
}

static VelaValue StringToFloat(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, &VelaStringDispatch);
  const uint8_t *p = VelaStringBytes(self);
  size_t n = VelaStringLength(self), i = 0;
  while (i < n && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r'))) i++;
  size_t len = FloatPrefix(p + i, n - i);
  std::string text((const char *)p + i, len);
  return VelaMakeFloat(in, len ? strtod(text.c_str(), nullptr) : 0.0);
}

static VelaValue StringSizeGet(VelaInterpreter *in, VelaValue obj) {
  return VelaMakeInteger(in, (int32_t)VelaStringLength(obj));
}

static const VelaCMethod stringMethods[] = {
    {&VelaCMethodDispatch, "initialize", StringInitialize},
    {&VelaCMethodDispatch, "Intern", StringIntern},
    {&VelaCMethodDispatch, "toInteger", StringToInteger},
    {&VelaCMethodDispatch, "toFloat", StringToFloat},
    {nullptr, nullptr, nullptr},
};

static const VelaVPMethod stringProperties[] = {
    {&VelaVPMethodDispatch, "size", StringSizeGet, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void VelaInitStringType(VelaInterpreter *in) {
  in->stringType = VelaEnterTypeObject(&in->global, "String", &VelaStringDispatch);
  VelaEnterMethods(in, in->stringType, stringMethods);
  VelaEnterProperties(in, in->stringType, stringProperties);
}

static VelaValue SymbolPrintName(VelaInterpreter *in, VelaValue obj) {
  return VelaMakeString(in, VelaAsSymbol(obj)->name, VelaAsSymbol(obj)->length);
}

static const VelaCMethod symbolMethods[] = {{nullptr, nullptr, nullptr}};
static const VelaVPMethod symbolProperties[] = {
    {&VelaVPMethodDispatch, "printName", SymbolPrintName, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void VelaInitSymbolType(VelaInterpreter *in) {
  in->symbolType = VelaEnterTypeObject(&in->global, "Symbol", &VelaSymbolDispatch);
  VelaEnterMethods(in, in->symbolType, symbolMethods);
  VelaEnterProperties(in, in->symbolType, symbolProperties);
}
