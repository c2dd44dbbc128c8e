/*
** The TextStyle and StringTable script classes.
**
** A TextStyle object's pointer word is either the address of a private
** record that the object owns (made by initialize or a style getter) or a
** handle naming one of a page's styles (the frame owns those and frees them
** with the page, after which the handle names nothing).
**
** A StringTable object holds the whole file in one block.  Every count,
** offset and length read from it is checked against the file's size.
*/
#include <cstring>
#include <string>

#include "pageruntime/gfx.h"
#include "pageruntime/glyphcache.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/scripthost.h"
#include "platform/byteorder.h"
#include "scriptlocal.h"
#include "winhost/hostfile.h"
#include "winhost/log.h"


/* ---- TextStyle ---- */

/* The option keys, interned at set-up and kept as collection roots. */
static VelaValue keyFont, keySize, keyColor, keyBgColor, keyTracking, keyUnderline, keyAliasCount;
// Pairs each option name with the symbol that ScriptInitTextStyleClass interns for it, so
// TextStyleInitialize can look options up by symbol.
static const struct {
  const char *name;
  VelaValue *symbol;
} styleKeys[] = {{"font", &keyFont},         {"size", &keySize},           {"color", &keyColor},
                 {"bgColor", &keyBgColor},   {"tracking", &keyTracking},   {"underline", &keyUnderline},
                 {"aliasCount", &keyAliasCount}};

// The object owns the style record it is given, and TextStyleObjectFree releases it when the
// object is collected.
VelaValue ScriptMakeTextStyle(VelaInterpreter *in, TextStyle *style) {
  return VelaMakeCObject(in, scriptClassTextStyle, style);
}

// Only the page style's handle is stored, so the object never frees it, and it reads nothing once
// the page is gone.
VelaValue ScriptMakePageTextStyle(VelaInterpreter *in, TextStyle *style) {
  return VelaMakeCObject(in, scriptClassTextStyle, (void *)ScriptHandleOf(style));
}

// The type is checked only for a value that is neither null nor small.
bool ScriptIsTextStyle(VelaValue v) { return v && !VelaIsSmall(v) && VelaTypeOf(v) == scriptClassTextStyle; }

TextStyle *ScriptTextStyleOf(VelaValue object) {
  void *p = VelaCObjectPointer(object);
  // A handle goes through ScriptHandleRecord, which may give null once the page has freed the
  // style; any other pointer is the owned record itself.
  return ScriptIsHandle(p) ? (TextStyle *)ScriptHandleRecord((uintptr_t)p) : (TextStyle *)p;
}

static void TextStyleObjectFree(VelaInterpreter *, VelaValue obj) {
  void *p = VelaCObjectPointer(obj);
  // Handles are skipped because their records belong to the frame.
  if (!ScriptIsHandle(p)) PekFree(p);
}

/* The option's value, or false when the options object lacks it. */
static bool StyleOption(VelaInterpreter *in, VelaValue options, VelaValue key, VelaValue *out) {
  // Options that are missing or are a small value count as having no key.
  if (!options || VelaIsSmall(options)) return false;
  return VelaTypeOf(options)->getProperty(in, options, key, out);
}

static int32_t IntegerOption(VelaInterpreter *in, VelaValue v) {
  if (!VelaIsInteger(v)) VelaRaiseValue(in, VELA_ERR_WRONG_TYPE, v);
  return VelaIntegerValue(v);
}

static VelaValue TextStyleInitialize(VelaInterpreter *in) {
  VelaValue self, options, v;
  VelaParseArguments(in, "V=*V", &self, scriptClassTextStyle, &options);
  TextStyle style = {};
  // These are the defaults for options that are left out; horScale 0x10000 is the plain scale that
  // the drawing code leaves alone.
  style.color = GfxStandardColor(GFX_WHITE);
  style.horScale = 0x10000;
  // Font and size are both required, and leaving out either one gives nil with the object
  // unchanged.
  if (!StyleOption(in, options, keyFont, &v)) return in->nil;
  if (!VelaIsString(v)) VelaRaiseValue(in, VELA_ERR_WRONG_TYPE, v);
  /* A font that cannot be loaded gives nil before the other options are
  ** read, whatever they hold. */
  style.font = GfxLoadFontFile(std::string((const char *)VelaStringBytes(v), VelaStringLength(v)).c_str());
  if (!style.font) return in->nil;
  if (!StyleOption(in, options, keySize, &v)) return in->nil;
  // Only the low 16 bits are kept, so a size of 70000 (0x11170) becomes 4464.
  style.size = (uint16_t)(IntegerOption(in, v) & 0xFFFF);
  if (StyleOption(in, options, keyColor, &v)) style.color = (uint32_t)IntegerOption(in, v);
  if (StyleOption(in, options, keyBgColor, &v)) {
    style.bgColor = (uint32_t)IntegerOption(in, v);
    // The background flag is set only when bgColor is given.
    style.flags |= TEXTSTYLE_BACKGROUND;
  }
  if (StyleOption(in, options, keyAliasCount, &v)) style.bgColor = (uint32_t)IntegerOption(in, v);
  // The underline key only needs to be present; its value is not read.
  if (StyleOption(in, options, keyUnderline, &v)) style.flags |= TEXTSTYLE_UNDERLINE;
  TextStyle *record = (TextStyle *)PekAlloc(sizeof(TextStyle));
  // If allocation fails, the result is nil and the object keeps any record it had.
  if (!record) return in->nil;
  *record = style;
  /* An object initialized again lets go of its earlier record. */
  TextStyleObjectFree(in, self);
  // The object now owns the new record.
  VelaAsCObject(self)->data.pointer = record;
  return self;
}

// Used when CacheGlyphs is called without text.
static const char defaultGlyphs[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

static VelaValue TextStyleCacheGlyphs(VelaInterpreter *in) {
  VelaValue self;
  const char *text = defaultGlyphs;
  VelaParseArguments(in, "V=*|S", &self, scriptClassTextStyle, &text);
  TextStyle *s = ScriptTextStyleOf(self);
  // There is no record when the object was never initialized or its page style has been freed.
  if (!s) return in->falseValue;
  return ScriptBool(in, GlyphCacheQueueText(s, text, (int32_t)strlen(text)));
}

static VelaValue TextStyleCacheGlyphsFromFile(VelaInterpreter *in) {
  VelaValue self;
  const char *name = nullptr;
  VelaParseArguments(in, "V=*S", &self, scriptClassTextStyle, &name);
  // The name is copied before anything else runs, so the later calls work from the copy rather
  // than from the argument's bytes.
  std::string copy(name);
  TextStyle *s = ScriptTextStyleOf(self);
  if (!s) return in->falseValue;
  return ScriptBool(in, GlyphCacheQueueFile(s, copy.c_str()));
}

static const VelaCMethod textStyleMethods[] = {
    {&VelaCMethodDispatch, "initialize", TextStyleInitialize},
    {&VelaCMethodDispatch, "CacheGlyphs", TextStyleCacheGlyphs},
    {&VelaCMethodDispatch, "CacheGlyphsFromFile", TextStyleCacheGlyphsFromFile},
    {nullptr, nullptr, nullptr},
};

bool ScriptInitTextStyleClass(VelaInterpreter *in) {
  scriptClassTextStyle = VelaEnterCObjectType(in, nullptr, "TextStyle", textStyleMethods, nullptr);
  if (!scriptClassTextStyle) return false;
  // With the free handler set, collecting an object releases the record it owns.
  scriptClassTextStyle->freeHandler = TextStyleObjectFree;
  for (const auto &k : styleKeys) {
    // If any key fails, set-up stops and returns false, and the keys after it stay unset.
    if (!VelaProtectPointer(in, k.symbol)) return false;
    *k.symbol = VelaInternCString(in, k.name);
  }
  return true;
}

/* ---- string-table files ---- */

WholeFile *LoadWholeFile(const char *name) {
  HostFile *f = HostFileOpen(name);
  if (!f) {
    LogPrintf("Can't open '%s'\n", name);
    return nullptr;
  }
  int32_t size = HostFileSize(f);
  // A negative size allocates nothing, so the read check below fails and the load reports a read
  // failure.
  WholeFile *file = size >= 0 ? (WholeFile *)PekAlloc(sizeof(WholeFile) + (size_t)size) : nullptr;
  // An allocation failure returns null without logging.
  if (size >= 0 && !file) {
    HostFileClose(f);
    return nullptr;
  }
  // A short read counts as a failure, just as a failed read does.
  bool ok = file && HostFileRead(f, file->bytes, (uint32_t)size) == (uint32_t)size;
  HostFileClose(f);
  if (!ok) {
    LogPrintf("Read failed\n");
    PekFree(file);
    return nullptr;
  }
  // The size is stored only after the whole file has been read, and it bounds every read made by
  // StringTableGet.
  file->size = (uint32_t)size;
  return file;
}

bool FreeWholeFile(WholeFile *file) {
  PekFree(file);
  // This always returns true, so Close reports only whether a file was held.
  return true;
}

// These are byte positions in the file: a big-endian count at 20, then 12-byte entries from 36,
// each starting with a big-endian length and then an offset.
enum { STRINGS_COUNT = 20, STRINGS_ENTRIES = 36, STRINGS_ENTRY_SIZE = 12 };

bool StringTableGet(const uint8_t *bytes, uint32_t size, uint32_t n, const uint8_t **text, uint32_t *length) {
  *text = nullptr;
  *length = 0;
  // The file must hold at least the count's 24 bytes.
  if (size < STRINGS_COUNT + 4) return false;
  uint32_t count = bo_get_be32(bytes + STRINGS_COUNT);
  // n is 1-based.
  if (n < 1 || n > count) return false;
  // The arithmetic is done in 64 bits so a large n cannot wrap; for example, n = 3 gives 36 + 12 *
  // 2 = 60, which needs a size of at least 68.
  uint64_t entry = STRINGS_ENTRIES + (uint64_t)STRINGS_ENTRY_SIZE * (n - 1);
  if (entry + 8 > size) return false;
  uint32_t len = bo_get_be32(bytes + entry), offset = bo_get_be32(bytes + entry + 4);
  // The sum is taken in 64 bits, so an offset plus a length cannot wrap past size.
  if ((uint64_t)offset + len > size) return false;
  *text = bytes + offset;
  *length = len;
  // An empty entry still sets text but returns false.
  return len > 0;
}

/* ---- StringTable ---- */

static void StringTableObjectFree(VelaInterpreter *, VelaValue obj) {
  // Also runs on the null left behind by Close or by a failed load.
  FreeWholeFile((WholeFile *)VelaCObjectPointer(obj));
}

static VelaValue StringTableInitialize(VelaInterpreter *in) {
  VelaValue self;
  const char *name = nullptr;
  VelaParseArguments(in, "V=*S", &self, scriptClassStringTable, &name);
  std::string copy(name);
  /* A second initialize lets go of the file held before. */
  StringTableObjectFree(in, self);
  // The pointer is cleared before loading, so a failed load leaves no freed file in the object.
  VelaAsCObject(self)->data.pointer = nullptr;
  WholeFile *file = LoadWholeFile(copy.c_str());
  if (!file) return in->nil;
  VelaAsCObject(self)->data.pointer = file;
  return self;
}

static VelaValue StringTableClose(VelaInterpreter *in) {
  VelaValue self;
  VelaParseArguments(in, "V=*", &self, scriptClassStringTable);
  WholeFile *file = (WholeFile *)VelaCObjectPointer(self);
  if (!file) return in->falseValue;
  // The pointer is cleared before freeing, so a second Close returns false.
  VelaAsCObject(self)->data.pointer = nullptr;
  return ScriptBool(in, FreeWholeFile(file));
}

/* The string's bytes up to its first zero byte, zeros after: the string
** keeps the entry's length. */
static VelaValue StringTableString(VelaInterpreter *in) {
  VelaValue self;
  int32_t n = 0;
  VelaParseArguments(in, "V=*i", &self, scriptClassStringTable, &n);
  WholeFile *file = (WholeFile *)VelaCObjectPointer(self);
  const uint8_t *text;
  uint32_t length;
  // n is checked before the cast, so a negative n cannot become a large index.
  if (!file || n < 1 || !StringTableGet(file->bytes, file->size, (uint32_t)n, &text, &length)) return in->nil;
  VelaValue s = VelaMakeString(in, text, length);
  uint8_t *b = (uint8_t *)VelaStringBytes(s);
  uint8_t *zero = (uint8_t *)memchr(b, 0, length);
  // For example, the entry bytes "ab\0cd" come back as "ab\0\0\0", and the length of 5 stays the
  // same.
  if (zero) memset(zero, 0, length - (size_t)(zero - b));
  return s;
}

static const VelaCMethod stringTableMethods[] = {
    {&VelaCMethodDispatch, "initialize", StringTableInitialize},
    {&VelaCMethodDispatch, "Close", StringTableClose},
    {&VelaCMethodDispatch, "String", StringTableString},
    {nullptr, nullptr, nullptr},
};

bool ScriptInitStringTableClass(VelaInterpreter *in) {
  scriptClassStringTable = VelaEnterCObjectType(in, nullptr, "StringTable", stringTableMethods, nullptr);
  if (!scriptClassStringTable) return false;
  // Collecting an object frees the file it holds.
  scriptClassStringTable->freeHandler = StringTableObjectFree;
  return true;
}
