/*
** vnGFontList: the font registry.  It owns every font of the process and
** hands fonts out by id; id 0, and any id no font has, stands for the
** default font (the first font unless a preferred name is found).  One
** instance, made on first use by Get() and populated then from the font
** file list, else the memory font list, then (when the switch is on) the
** ".ttf" files of the system fonts folder.
**
** Names: lookups by name and the names of fonts are answered through two
** caches (found names, names no font has).  Both are dropped whenever a
** font is added or removed, so a name cached as missing is found once a
** font with it arrives, and a name cached for an unknown id is not
** inherited by a later font.
**
** RemoveFont refuses a font that is still in use (accessed, or held by an
** outline-scaler entry) after the glyph cache has been purged.
**
** Name buffers: GetFontName copies at most capacity - 1 bytes and a zero
** byte; its answer is the name's whole length.
*/
#ifndef VNFONTREGISTRY_H
#define VNFONTREGISTRY_H

#include <cstdint>

#include "vnfont.h"
#include "vntarray.h"
#include "vntypes.h"

struct vnGFontFileRecord {
  const char *fPath;
  uint32_t fFormat;
};

struct vnGFontMemoryRecord {
  const void *fData;
  uint32_t fSize;
  uint32_t fFormat;
};

/* Converts 16-bit characters into the one-byte codes of a font's byte
** character map. */
class vnGCharConverter {
 public:
  virtual ~vnGCharConverter() {}
  virtual bool ConvertChars(uint32_t fontID, int32_t count, const uint16_t chars[], uint8_t out[]) = 0;
};

class vnFontNameCache;

class vnGFontList {
 public:
  static vnGFontList *Get();
  /* count 0xFFFFFFFF: records is nil-terminated. */
  static void SetFontFileList(const vnGFontFileRecord *const records[], uint32_t count);
  static void SetMemoryFontList(const vnGFontMemoryRecord *const records[], uint32_t count);
  /* The switch that adds the system fonts folder's ".ttf" files. */
  static void SetUseSystemFonts(bool on);
  static uint32_t AddMemoryFont(uint32_t size, const void *data, bool ownsData, uint32_t format);
  static uint32_t AddMemoryFontRecord(const vnGFontMemoryRecord *record, bool ownsData);
  static uint32_t AddFontFile(const char *path, uint32_t format);
  static bool RemoveFont(uint32_t fontID);
  static void DeleteAll();
  static void Terminate();

  static int32_t CountFonts();
  static uint32_t GetFontIDAt(int32_t index);
  static vnGFont *FindByID(uint32_t fontID);
  /* {4,0} ("bad param") with no font at all. */
  static vnGFont *GetDefaultFont();
  static vnGFont *FontByID(uint32_t fontID);
  static uint32_t ResolveFontID(uint32_t fontID);
  static bool IsValidFontID(uint32_t fontID);
  static int32_t GetFontType(uint32_t fontID);
  static vnGFont *FindByName(int kind, const char *name);
  static uint32_t FindFontIDByName(int kind, const char *name);
  static uint32_t GetFontName(uint32_t fontID, int kind, char *buffer, uint32_t capacity);
  static bool MatchFontName(uint32_t fontID, int kind, const char *name);

  static vnGCharConverter *GetCharConverter();
  static void SetCharConverter(vnGCharConverter *converter);
  static bool ConvertChars(uint32_t fontID, int32_t count, const uint16_t chars[], uint8_t out[]);

  /* Number of font searches FindFontIDByName made (the caches' misses). */
  static uint32_t GetNameSearchCount();

  vnTArray<vnGFont *> fFonts;
  vnGFont *fDefaultFont = nullptr;

 private:
  vnGFontList() {}
  ~vnGFontList();
  void Populate();
  void Append(vnGFont *font);
};

/* The glyph cache's purge (empties the cache of idle strikes).  The glyph
** cache provides it; until one is linked in it does nothing. */
void vnGGlyphCachePurgeAll();

/* True while an outline-scaler entry holds the font (vnoutlinecontext). */
bool vnGScalerContextT2K_FontInUse(const vnGFont *font);

#endif
