/*
** The font registry: population, lookups by id and name, the two name
** caches and the character converter.
*/
#include "vnfontregistry.h"

#include <cstdio>
#include <cstring>

#include "vnfolder.h"
#include "vnmemory.h"
#include "vnstring.h"

/* {font id, name}; entries of the missing-name cache carry -1. */
struct vnFontNameEntry {
  // The font id, or -1 for entries in the missing-name cache.
  int32_t fFontID;
  // Points into the owning cache's fNames storage, not into the caller's string.
  char *fName;
};

/* One list per name kind 0..3 and the storage of the copied names. */
class vnFontNameCache {
 public:
  // Four lists of vnFontNameEntry records, indexed by name kind. All copied names live in fNames.
  vnFontNameCache()
      : fLists{{sizeof(vnFontNameEntry), 16}, {sizeof(vnFontNameEntry), 16}, {sizeof(vnFontNameEntry), 16},
               {sizeof(vnFontNameEntry), 16}},
        fNames(4096) {}

  /* The first entry whose name equals, ASCII case ignored. */
  const vnFontNameEntry *FindName(int kind, const char *name) const {
    // A linear scan in insertion order, so the earliest matching entry wins.
    vnAppender::Iterator it(fLists[kind]);
    while (uint8_t *p = it.Next()) {
      const vnFontNameEntry *e = (const vnFontNameEntry *)p;
      if (vnStrCaseCompare(e->fName, name) == 0) return e;
    }
    return nullptr;
  }
  // Exact id match. The kind must already be in 0..3, because nothing here checks it.
  const vnFontNameEntry *FindID(int kind, int32_t id) const {
    vnAppender::Iterator it(fLists[kind]);
    while (uint8_t *p = it.Next()) {
      const vnFontNameEntry *e = (const vnFontNameEntry *)p;
      if (e->fFontID == id) return e;
    }
    return nullptr;
  }
  /* Not added when the copy cannot be allocated. */
  void Add(int kind, int32_t id, const char *name) {
    // n includes the terminator; for example, "Serif" copies 6 bytes.
    size_t n = std::strlen(name) + 1;
    if (n > (size_t)INT32_MAX) return;
    char *copy = (char *)fNames.SoftAllocate((int32_t)n, name);
    if (!copy) return;
    vnFontNameEntry e = {id, copy};
    fLists[kind].PushTail(&e);
  }

 private:
  vnAppender fLists[4];
  vnChunkAllocator fNames;
};

namespace {

// The single list, created and populated by Get.
vnGFontList *gInstance = nullptr;
// Nil-terminated pointer copies made by SetFontFileList and SetMemoryFontList. Populate reads the
// file list when both are set.
const vnGFontFileRecord **gFileList = nullptr;
const vnGFontMemoryRecord **gMemoryList = nullptr;
bool gUseSystemFonts = false;
/* Preferred full names of the default font, nil-terminated; none here. */
const char *const kDefaultNames[] = {nullptr};
// Names known to match a font, and names searched for without success. Both are discarded whenever
// the font set changes.
vnFontNameCache *gFound = nullptr;
vnFontNameCache *gMissing = nullptr;
vnGCharConverter *gConverter = nullptr;
// Counts only searches that missed both caches and scanned the fonts.
uint32_t gNameSearches = 0;

// The order in which kinds are tried for kFontName_Any.
const int kAnyOrder[4] = {kFontName_Full, kFontName_PostScript, kFontName_Family, kFontName_Style};

void DeleteCaches() {
  delete gFound;
  delete gMissing;
  gFound = gMissing = nullptr;
}

void MakeCaches() {
  // Created lazily, because Append, RemoveFont and DeleteAll delete them.
  if (!gFound) gFound = new vnFontNameCache;
  if (!gMissing) gMissing = new vnFontNameCache;
}

/* A copy of the record pointers with a nil terminator (nil for none). */
template <class R>
const R **CopyList(const R *const records[], uint32_t count) {
  // A count of 0xFFFFFFFF means count up to the first nil; for example, {a, b, nil} gives count 2
  // and a 3-slot copy. Nil records or a count of 0 give nil, which the setters treat as keeping
  // the old list.
  if (!records || count == 0) return nullptr;
  if (count == 0xFFFFFFFF) {
    count = 0;
    while (records[count]) count++;
  }
  const R **copy = new const R *[(size_t)count + 1];
  for (uint32_t i = 0; i < count; i++) copy[i] = records[i];
  copy[count] = nullptr;
  return copy;
}

// The file is closed before returning, whether or not the read succeeded.
vnGRAMSfntFont *ReadFontFile(const char *path, uint32_t format) {
  FILE *f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return nullptr;
  vnGRAMSfntFont *font = MakeRAMSfntFontFromFile(f, format);
  std::fclose(f);
  return font;
}

// Callers pass 3 where kFontName_Any is not allowed and 4 where it is.
void CheckKind(int kind, int most) { vnThrowIfBadParam(kind < 0 || kind > most); }

}  // namespace

vnGFontList::~vnGFontList() {
  // The list owns its fonts and deletes each one.
  for (int32_t i = 0; i < fFonts.Count(); i++) delete fFonts[i];
}

vnGFontList *vnGFontList::Get() {
  // The list is populated only when it is created. Changes to the record lists take effect after
  // DeleteAll, on the next Get.
  if (!gInstance) {
    gInstance = new vnGFontList;
    gInstance->Populate();
  }
  return gInstance;
}

void vnGFontList::Append(vnGFont *font) {
  fFonts.Append(font);
  // Both caches are dropped, since a name recorded as missing may now belong to the new font.
  DeleteCaches();
}

void vnGFontList::Populate() {
  // File records take precedence over memory records, and unreadable files are skipped.
  // Memory-record fonts do not own their data. System fonts are added on top of either when
  // enabled.
  if (gFileList) {
    for (const vnGFontFileRecord **r = gFileList; *r; r++)
      if (vnGRAMSfntFont *f = ReadFontFile((*r)->fPath, (*r)->fFormat)) Append(f);
  } else if (gMemoryList) {
    for (const vnGFontMemoryRecord **r = gMemoryList; *r; r++)
      Append(new vnGRAMSfntFont((*r)->fSize, (*r)->fData, false, (*r)->fFormat));
  }
  if (gUseSystemFonts) {
    vnFolderIterator it(nullptr);
    it.UseWindowsFontsPath("Fonts");
    char path[kFolderIterator_MaxPath];
    while (it.NextFileSuffix(".ttf")) {
      // A folder whose name ends in ".ttf" is not added as a font.
      if (it.IsFolder()) continue;
      try {
        it.GetPathAndName(path);
      } catch (const vnException &) {
        continue; /* reported: the path does not fit */
      }
      Append(new vnGFileSfntFont(path, kvnFontFormat_TrueType));
    }
  }
}

void vnGFontList::SetFontFileList(const vnGFontFileRecord *const records[], uint32_t count) {
  // Only the pointers are copied, so the records themselves must stay valid until Populate reads
  // them. A nil or empty list keeps the previous one.
  const vnGFontFileRecord **copy = CopyList(records, count);
  if (!copy) return;
  delete[] gFileList;
  gFileList = copy;
}

void vnGFontList::SetMemoryFontList(const vnGFontMemoryRecord *const records[], uint32_t count) {
  const vnGFontMemoryRecord **copy = CopyList(records, count);
  if (!copy) return;
  delete[] gMemoryList;
  gMemoryList = copy;
}

void vnGFontList::SetUseSystemFonts(bool on) { gUseSystemFonts = on; }

uint32_t vnGFontList::AddMemoryFont(uint32_t size, const void *data, bool ownsData, uint32_t format) {
  // A format of 0 means TrueType. Returns 0 when creating or appending the font throws; the font
  // is then deleted, taking owned data with it.
  if (format == 0) format = kvnFontFormat_TrueType;
  vnGFontList *list = Get();
  vnGFont *font = nullptr;
  try {
    font = new vnGRAMSfntFont(size, data, ownsData, format);
    list->Append(font);
  } catch (...) {
    delete font;
    return 0;
  }
  return font->GetFontID();
}

uint32_t vnGFontList::AddMemoryFontRecord(const vnGFontMemoryRecord *record, bool ownsData) {
  // A nil record returns 0.
  if (!record) return 0;
  return AddMemoryFont(record->fSize, record->fData, ownsData, record->fFormat);
}

uint32_t vnGFontList::AddFontFile(const char *path, uint32_t format) {
  if (format == 0) format = kvnFontFormat_TrueType;
  vnGFontList *list = Get();
  // The whole file is read into memory now, so later changes to the file are not seen.
  vnGRAMSfntFont *font = ReadFontFile(path, format);
  if (!font) return 0;
  try {
    list->Append(font);
  } catch (...) {
    delete font;
    return 0;
  }
  return font->GetFontID();
}

bool vnGFontList::RemoveFont(uint32_t fontID) {
  // Id 0 and unknown ids are refused.
  if (fontID == 0) return false;
  vnGFontList *list = Get();
  vnGFont *f = FindByID(fontID);
  if (!f) return false;
  /* idle strikes go first; what still holds the font is in use */
  vnGGlyphCachePurgeAll();
  if (f->GetAccessCount() > 0 || vnGScalerContextT2K_FontInUse(f)) {
    vnDebugMessage("font in use", (int32_t)fontID);
    return false;
  }
  DeleteCaches();
  // Clearing the default makes GetDefaultFont choose again.
  if (list->fDefaultFont == f) list->fDefaultFont = nullptr;
  for (int32_t i = 0; i < list->fFonts.Count(); i++) {
    if (list->fFonts[i] == f) {
      list->fFonts.Remove(i);
      break;
    }
  }
  delete f;
  return true;
}

void vnGFontList::DeleteAll() {
  // Glyph caches are purged before the fonts go. The record lists and settings survive, so the
  // next Get repopulates from them.
  vnGGlyphCachePurgeAll();
  DeleteCaches();
  delete gInstance;
  gInstance = nullptr;
}

void vnGFontList::Terminate() {
  // Also drops the record lists. gUseSystemFonts and the converter are kept.
  DeleteAll();
  delete[] gFileList;
  delete[] gMemoryList;
  gFileList = nullptr;
  gMemoryList = nullptr;
}

int32_t vnGFontList::CountFonts() { return Get()->fFonts.Count(); }

// The index is not checked here.
uint32_t vnGFontList::GetFontIDAt(int32_t index) { return Get()->fFonts[index]->GetFontID(); }

vnGFont *vnGFontList::FindByID(uint32_t fontID) {
  vnGFontList *list = Get();
  for (int32_t i = 0; i < list->fFonts.Count(); i++)
    if (list->fFonts[i]->GetFontID() == fontID) return list->fFonts[i];
  return nullptr;
}

vnGFont *vnGFontList::GetDefaultFont() {
  vnGFontList *list = Get();
  if (list->fDefaultFont) return list->fDefaultFont;
  // With no fonts this throws. kDefaultNames holds no names, so the loop ends at once and the
  // first listed font becomes the default; the choice is kept until RemoveFont clears it or the
  // list is deleted.
  vnThrowIfBadParam(list->fFonts.Count() == 0);
  for (const char *const *name = kDefaultNames; *name && !list->fDefaultFont; name++)
    list->fDefaultFont = FindByName(kFontName_Full, *name);
  if (!list->fDefaultFont) list->fDefaultFont = list->fFonts[0];
  return list->fDefaultFont;
}

vnGFont *vnGFontList::FontByID(uint32_t fontID) {
  vnGFont *f = FindByID(fontID);
  // Unknown ids, including 0, fall back to the default font.
  return f ? f : GetDefaultFont();
}

uint32_t vnGFontList::ResolveFontID(uint32_t fontID) { return FontByID(fontID)->GetFontID(); }

// 0 counts as valid because it resolves to the default font.
bool vnGFontList::IsValidFontID(uint32_t fontID) { return fontID == 0 || FindByID(fontID) != nullptr; }

int32_t vnGFontList::GetFontType(uint32_t fontID) {
  vnGFont *f = FindByID(fontID);
  // Unknown ids give 0, as do formats other than the three listed.
  if (!f) return 0;
  switch (f->GetFormat()) {
    case kvnFontFormat_TrueType: return 1;
    case kvnFontFormat_MemorySfnt:
    case kvnFontFormat_Type1: return 2;
    default: return 0;
  }
}

vnGFont *vnGFontList::FindByName(int kind, const char *name) {
  CheckKind(kind, 3);
  vnGFontList *list = Get();
  // A linear search in list order; the first font whose name matches wins.
  for (int32_t i = 0; i < list->fFonts.Count(); i++)
    if (list->fFonts[i]->NameEquals(kind, name)) return list->fFonts[i];
  return nullptr;
}

uint32_t vnGFontList::FindFontIDByName(int kind, const char *name) {
  CheckKind(kind, 4);
  vnThrowIfNilParam(name);
  // kFontName_Any tries full, PostScript, family and then style names, and returns the first hit.
  if (kind == kFontName_Any) {
    for (int k : kAnyOrder)
      if (uint32_t id = FindFontIDByName(k, name)) return id;
    return 0;
  }
  MakeCaches();
  // A cached hit returns its id, and a cached miss returns 0 without a scan. A fresh scan adds the
  // name to one cache or the other; for example, looking up an absent name twice scans the fonts
  // once and raises gNameSearches by 1.
  if (const vnFontNameEntry *e = gFound->FindName(kind, name)) return (uint32_t)e->fFontID;
  if (gMissing->FindName(kind, name)) return 0;
  gNameSearches++;
  vnGFont *f = FindByName(kind, name);
  if (!f) {
    gMissing->Add(kind, -1, name);
    return 0;
  }
  gFound->Add(kind, (int32_t)f->GetFontID(), name);
  return f->GetFontID();
}

// Returns the full length of the name whether or not it fits, or 0 when the font has none. For
// example, a 12-byte name with capacity 8 copies 7 bytes and a terminator.
uint32_t vnGFontList::GetFontName(uint32_t fontID, int kind, char *buffer, uint32_t capacity) {
  CheckKind(kind, 4);
  if (kind == kFontName_Any) {
    for (int k : kAnyOrder)
      if (uint32_t n = GetFontName(fontID, k, buffer, capacity)) return n;
    return 0;
  }
  MakeCaches();
  const char *name = nullptr;
  char *scratch = nullptr;
  uint32_t n;
  if (const vnFontNameEntry *e = gFound->FindID(kind, (int32_t)fontID)) {
    name = e->fName;
    n = (uint32_t)std::strlen(name);
  } else {
    // An unknown id falls back to the default font, but the cache entry is keyed by the requested
    // id.
    vnGFont *f = FontByID(fontID);
    n = f->GetName(kind, nullptr, 0);
    // With a nil buffer the length is returned without caching the name.
    if (n == 0 || !buffer) return n;
    /* the whole name goes into the cache, whatever the caller's capacity */
    scratch = (char *)vnMemory::New((int32_t)n + 1);
    f->GetName(kind, scratch, n + 1);
    gFound->Add(kind, (int32_t)fontID, scratch);
    name = scratch;
  }
  if (buffer && capacity > 0) {
    uint32_t cut = n < capacity ? n : capacity - 1;
    std::memcpy(buffer, name, cut);
    buffer[cut] = 0;
  }
  vnMemory::Delete(scratch);
  return n;
}

bool vnGFontList::MatchFontName(uint32_t fontID, int kind, const char *name) {
  CheckKind(kind, 4);
  vnThrowIfNilParam(name);
  if (kind == kFontName_Any) {
    for (int k : kAnyOrder)
      if (MatchFontName(fontID, k, name)) return true;
    return false;
  }
  MakeCaches();
  // A cached name is compared with strcmp, so case must match; otherwise the font's own NameEquals
  // decides.
  if (const vnFontNameEntry *e = gFound->FindID(kind, (int32_t)fontID)) return std::strcmp(e->fName, name) == 0;
  return FontByID(fontID)->NameEquals(kind, name);
}

vnGCharConverter *vnGFontList::GetCharConverter() { return gConverter; }

void vnGFontList::SetCharConverter(vnGCharConverter *converter) { gConverter = converter; }

bool vnGFontList::ConvertChars(uint32_t fontID, int32_t count, const uint16_t chars[], uint8_t out[]) {
  // Without a converter, or when it declines, each char keeps only its low 8 bits (0x0141 becomes
  // 0x41) and false is returned. out must hold count bytes.
  if (gConverter && gConverter->ConvertChars(fontID, count, chars, out)) return true;
  for (int32_t i = 0; i < count; i++) out[i] = (uint8_t)chars[i];
  return false;
}

uint32_t vnGFontList::GetNameSearchCount() { return gNameSearches; }
