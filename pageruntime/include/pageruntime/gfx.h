/*
** The drawing glue: the only way the page runtime draws.  It owns the
** emulated screen (a raster device whose pixels are in the target's format:
** 8-bit palette indexes or 16-bit Y6:Cr5:Cb5 words), the notifier that
** collects the rectangle each drawing call touches, the named colour tables
** (CLUT files) and the font files, each in a cache that lives as long as
** the program, and the translation of the runtime's colour words and text
** styles into the graphics library's drawing attribute.
**
** Colour words: on the 8-bit screen a palette index, drawn as a forced
** index; on the 16-bit screen a YCrCb word (Y bits 31-24, Cr 23-16, Cb
** 15-8) whose three bytes travel through the library's red, green and
** blue channels.
**
** Every drawing call ends with GfxFlushScreen: only the touched rectangle
** is converted and shown by the host; a call that touched nothing shows the
** whole screen.
*/
#ifndef PAGERUNTIME_GFX_H
#define PAGERUNTIME_GFX_H

#include <cstdint>

#include "vngbitmap.h"
#include "vngcolor.h"
#include "vngrasterdevice.h"
#include "vnscan.h"

class vnGAttribute;
class vnGColorTable;
class vnGTextContext;

/* A rectangle of the runtime: corner and size in pixels. */
struct PekRect {
  int32_t x, y, w, h;
};

/* A font file held in memory, made into a font of the library's font list.
** The entry, the name and the file's bytes are one allocation. */
struct FontCacheEntry {
  FontCacheEntry *next;
  char *name;
  uint32_t fontId;
  uint32_t size;
  uint8_t *bytes;
};

/* Text style flag bits. */
enum {
  TEXTSTYLE_BACKGROUND = 1, /* fill the run's box with bgColor first */
  TEXTSTYLE_UNDERLINE = 2,  /* carried, not drawn */
  TEXTSTYLE_ANTIALIAS = 4,
  TEXTSTYLE_GRIDFIT = 8
};

/* How text is drawn.  A style without a font draws nothing and measures
** 0. */
struct TextStyle {
  FontCacheEntry *font;
  uint32_t flags;
  uint32_t color;      /* colour word */
  int32_t horScale;    /* 16.16; 0x10000 leaves the face alone */
  int32_t letterExtra; /* 16.16 pixels after each letter */
  int32_t spaceExtra;  /* 16.16 pixels after each space */
  uint16_t size;       /* pixels */
  uint16_t encoding;   /* 0 one byte per character, 1 UTF-8, 2 16-bit units */
  uint32_t bgColor;    /* colour word of the background box */
};

/* A colour table: named (loaded from a CLUT file, cached and shared for
** the life of the program) or an image's own (no name, freed with the
** image).  Record, words, converted colours and name are one allocation. */
struct Clut {
  char *name;                /* null for an image's own table */
  uint32_t count;            /* entries, at most 256 */
  uint32_t *words;           /* YCrCb words in host order */
  Clut *next;                /* link of the CLUT cache */
  vnGColorTable *colorTable; /* one reference, holding the converted colours */
  vnGColor32 *converted;
};

enum { CLUT_MAX_FILE_ENTRIES = 240, CLUT_TRANSPARENT_ENTRY = 237 };

/* Standard colour codes of GfxStandardColor. */
enum { GFX_BLACK = 1, GFX_WHITE = 2, GFX_TRANSPARENT = 3 };

/* The notifier of the screen: unites the device rectangles of every
** drawing operation since the last reset. */
class TavoBounder : public VNScanHandler {
 public:
  TavoBounder();
  ~TavoBounder() override;
  /* Never stops the draw (false). */
  bool HandleRect(const vnIntRect *bounds, const vnRegion *clip) override;
  void Reset() { fEmpty = 1; }
  /* Copies the rectangle; false (out untouched) when nothing was drawn. */
  bool GetBounds(vnIntRect *out) const;

  int32_t fLeft, fTop, fRight, fBottom;
  uint8_t fEmpty;
};

class TavoRasterBase : public vnGRasterDevice {
 public:
  TavoRasterBase() {}
  ~TavoRasterBase() override;
};

/* The emulated screen. */
class TavoRaster : public TavoRasterBase {
 public:
  TavoRaster(int32_t width, int32_t height, int32_t depth);
  ~TavoRaster() override;

  /* 8 or 16: a fresh zeroed buffer in that format.  False for another
  ** depth, or after "Out of memory\n" (the old buffer stays). */
  bool SetDepth(int32_t depth);
  /* At depth 8 only: the bitmap drawn into gets this table; true when
  ** that changed it. */
  bool SetColorTable(vnGColorTable *table);
  int32_t GetDepth() const { return fDepth; }
  vnGColorTable *GetColorTable() const { return fColorTable; }
  /* Shows what was drawn since the last flush; nothing when nothing was. */
  void Flush();

  int32_t fWidth, fHeight;
  int32_t fDepth;  /* 0 until the first SetDepth */
  uint8_t *fPixels;
  vnGBitmap fBitmap;
  vnGColorTable *fColorTable; /* the library's default 256 colours */
  TavoBounder *fBounder;
};

/* ---- screen ---- */
void GfxOpenScreen(int32_t width, int32_t height, int32_t depth);
/* Tests only: destroys the screen device and the host's frame buffer, and
** puts the text glue back as a run starts (no style, a fresh attribute),
** so that what one test's styles left behind reaches no later test. */
void GfxCloseScreen();
TavoRaster *GfxScreen();
int32_t GfxScreenDepth();
bool GfxSetScreenDepth(int32_t depth);
void GfxFlushScreen();
uint32_t GfxStandardColor(int32_t code);
void GfxFillRect(const PekRect *r, uint32_t color);
/* Draws the part src of an 8-bit image (pixels rows of stride bytes,
** width x height) with its top-left corner at (x, y).  src is clipped to
** the image first.  The image's own table is used when it has one,
** otherwise at depth 8 the screen's default table; at depth 16 an image
** without a table is not drawn. */
void GfxDrawImage(const uint8_t *pixels, int32_t width, int32_t height, int32_t stride, const Clut *clut,
                  const PekRect *src, int32_t x, int32_t y);
/* GfxDrawImage without the flush, for callers that draw many pieces and
** flush once (GfxFlushScreen). */
void GfxBlitImage(const uint8_t *pixels, int32_t width, int32_t height, int32_t stride, const Clut *clut,
                  const PekRect *src, int32_t x, int32_t y);
/* The screen's rectangle {0, 0, width, height}; false without a screen. */
bool GfxScreenRect(PekRect *out);

/* ---- colour tables ---- */
vnGColor32 GfxColorFromWord(uint32_t word);
/* A Clut of count entries (at most 256) with a new colour table; name is
** copied when given.  Null when memory is short. */
Clut *GfxMakeCLUT(const char *name, uint32_t count);
/* Brings the words to host order (from big-endian when bigEndian) and
** fills the colour table from them. */
void GfxSetCLUTColors(Clut *clut, bool bigEndian);
void GfxFreeCLUT(Clut *clut);
/* A named table from the CLUT cache (names compared without regard to
** case) or from the file; null after "Can't find: %s\n". */
Clut *GfxLoadCLUT(const char *name);
/* Makes the table the screen's; the host palette follows when it changed. */
void GfxSelectCLUT(Clut *clut);

/* ---- fonts and text ---- */
/* A font file from the font cache or the file; null, silently, when it
** cannot be read or is not a font. */
FontCacheEntry *GfxLoadFontFile(const char *name);
void GfxStyleToAttribute(vnGAttribute *attribute, const TextStyle *style);
void GfxSetTextStyle(const TextStyle *style);
/* Forgets the text style last set and what it left in the text
** attribute, as a run starts; the screen's closing calls it, and tests
** that compare drawings start each from it. */
void GfxResetText();
const TextStyle *GfxCurrentTextStyle();
/* The horizontal scale (16.16) text is drawn at now.  A style of the
** plain scale (0x10000) leaves it as it is, so that such a style may draw
** wider than GfxMeasureText measures it. */
int32_t GfxTextScaleNow();
/* The size (16.16 pixels) text is drawn at now.  A style of a size the
** library refuses (0, or 32768 and up) leaves it as it is. */
int32_t GfxTextSizeNow();
/* The size (16.16) the text attribute has before any style sets one:
** what a style of a refused size is measured at. */
enum { GFX_FIRST_TEXT_SIZE = 12 << 16 };
void GfxTextMetrics(const TextStyle *style, int32_t *ascent, int32_t *descent);
void GfxMeasureText(const TextStyle *style, const void *text, int32_t length, int32_t *width, int32_t *height,
                    int32_t *ascent);
/* A run in the current text style, baseline origin at (x, y). */
void GfxDrawText(const void *text, int32_t length, int32_t x, int32_t y);

/* The pixels a run inks, counted from its pen and baseline (inclusive,
** the pen's own pixel always among them): its glyphs' images where the
** library places them and, for a style with a background box, the box. */
struct GfxInk {
  int64_t left, right, top, bottom;
};

/* The characters of runs, as the library decodes them in one encoding
** (that of the gauge that classed them), each held once: in encoding 0
** each byte, in the others each 16-bit unit.  Those below 256 (every byte
** of encoding 0, the units where Latin text lies in the others) are bits
** of first; the units past them are kept in codes (GfxCharClassesFree
** frees them), at most one for each unit classed, with a map of each page
** of 256 units held.  lost is set when memory was short: the set then
** stands for nothing and no bound is drawn from it.  All zero is empty. */
struct GfxCharCodes;
struct GfxCharClasses {
  uint32_t first[8];
  int32_t encoding;
  bool lost;
  GfxCharCodes *codes;
};

/* Frees what the set holds past its first 256 codes and empties it. */
void GfxCharClassesFree(GfxCharClasses *set);

/* The characters set holds, each counted once. */
int64_t GfxCharCount(const GfxCharClasses *set);

/* Gauges runs as GfxDrawText draws them once the text attribute holds the
** scale and size given (16.16, what GfxTextScaleNow and GfxTextSizeNow
** answer) and then style is set: the library's own glyph records,
** positions and spacing for that attribute, so a run's ink lies where it
** says whatever the font's tables claim.  The pixels hold while the run's
** pen plus what Run answers stays within -32768..32767 (the library's
** 16.16 sums do not wrap there). */
class GfxInkGauge {
 public:
  GfxInkGauge(const TextStyle *style, int32_t scale, int32_t size);
  ~GfxInkGauge();
  GfxInkGauge(const GfxInkGauge &) = delete;
  GfxInkGauge &operator=(const GfxInkGauge &) = delete;
  /* The run's ink; a style without a font inks nothing (the pen alone).
  ** False when the library cannot tell (it failed, or the screen draws
  ** through a matrix): the run may ink anywhere. */
  bool Run(const void *text, int32_t length, GfxInk *ink);
  /* Adds the characters of a run to set (emptied first when it holds
  ** another encoding's); answers the characters. */
  int64_t Classify(GfxCharClasses *set, const void *text, int32_t length);
  /* Bounds the ink of every run of at most units characters of those in
  ** set (classed by a gauge of this style): the library's glyph record
  ** and step for each character set holds, once, the steps summed at
  ** their least and greatest and the images placed over that span.
  ** False as for Run, when set is lost, and when spacing or kerning would
  ** make a run's steps other than its characters' own. */
  bool Bound(const GfxCharClasses *set, int64_t units, GfxInk *ink);

 private:
  TextStyle style_;
  vnGAttribute *attr_ = nullptr;
  vnGTextContext *context_ = nullptr;
  int32_t boxTop_ = 0, boxBottom_ = 0;
  bool ready_ = false;
};

/* 16.16 to whole pixels, to nearest: (v + 0x8000) >> 16. */
int32_t GfxRoundFixed(int64_t v);

#endif
