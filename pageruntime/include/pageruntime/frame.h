/*
** Frames: widgets that hold a loaded page with its widget tree, its named
** text styles, its scripting language and its script scope.  The runtime
** has one top frame (720 x 480, no owner, no frame of its own) that the
** host loads pages into; a page's "frame" widgets load pages of their own.
**
** Lifetime: releasing a page unlinks every widget from the frame (the
** widget list and the focus never name a destroyed widget) before the
** page's onUnload runs.  Page bytes and widget records released inside a
** runtime entry stay readable until the outermost entry returns, and
** script code always runs from a copy, so a script may unload the very
** page it runs in (the usual way to change page).
*/
#ifndef PAGERUNTIME_FRAME_H
#define PAGERUNTIME_FRAME_H

#include <cstdint>

#include "pageruntime/nametable.h"
#include "pageruntime/page.h"
#include "pageruntime/widget.h"

struct ScriptLanguageOps;
struct VelaScope;

struct TextStyleEntry {
  const char *name; /* in the page, or "default" */
  TextStyleEntry *next;
  TextStyle style;
};

/* Frames inside frames deeper than this load no page ("src"). */
enum { FRAME_MAX_DEPTH = 16 };

/* Bits of Frame::frameState. */
enum : uint32_t {
  FRAME_RELEASING = 1, /* its page is being released: no load meanwhile */
  FRAME_BUILDING = 2   /* its widget tree is being created: no load or unload meanwhile */
};

/* Widgets nested deeper than this, or more widgets than this in one page,
** make the page fail to load (a group may list itself or share children). */
enum { WIDGET_MAX_DEPTH = 64, WIDGET_MAX_PER_PAGE = 32768 };
/* More text styles than this in one page make it fail to load (a style
** object may be listed any number of times). */
enum { TEXTSTYLE_MAX_PER_PAGE = 32768 };

/* A page's loading makes what its objects describe once per object (or
** table) and shares it where the page lists it again; what distinct
** objects make is counted against what the page's bytes can hold, so a
** page whose objects or tables overlap cannot make more:
** - style attributes read: at most the records the page can hold
**   (size / 8), or the page fails to load ("Too many text style
**   attributes in page: more than N");
** - text container lines made: at most the table elements the page can
**   hold (size / 4), or it fails ("Too many text lines in page: more
**   than N"). */
struct TextLineBlock;
struct ChoiceList;

struct Frame {
  Widget widget;
  bool pageOwned;
  Page page;            /* bytes null when no page is loaded */
  const uint8_t *root;
  Widget *widgets;      /* creation order: children before their container */
  Widget *widgetsTail;
  Widget *focus;
  TextStyleEntry *textStyles;
  const ScriptLanguageOps *language;
  VelaScope *scope;
  uint32_t frameState;
  uint32_t widgetCount; /* widgets created for the current page */
  /* The page's widgets and styles by name (first in list order), while
  ** widgetsNamed and stylesNamed say the tables follow the lists. */
  NameTable widgetNames, styleNames;
  bool widgetsNamed, stylesNamed;
  /* Text container lines, made once per table and shared by every
  ** container listing it; freed with the page. */
  TextLineBlock *lineBlocks;
  /* Select choices, made once per "choices" string and pair of styles as
  ** they measure and shared likewise; what they cost (the string's bytes
  ** read, their array, their drawing index and the list) is counted
  ** against the page's size.  choiceSlots is a table of them keyed by the
  ** string's place and the styles, hashed under choiceSeed, with room for
  ** twice choiceListsMade at least (a power of two, 0 before the first). */
  ChoiceList *choiceLists;
  ChoiceList **choiceSlots;
  uint32_t choiceSlotCount, choiceListsMade;
  uint64_t choiceSeed;
  uint64_t styleRecordsRead, linesMade, choiceBytesMade;
  uint64_t choiceListsPassed; /* lists a select compared its styles with */
};

bool PekCreateTopFrame(int32_t width, int32_t height);
Frame *PekGetTopFrame();
/* Releases and destroys the top frame (tests; the program keeps it). */
void PekDestroyTopFrame();

Widget *FrameCreate(Frame *frame, Widget *owner, const uint8_t *object);
bool FrameHandler(EventTarget *target, const Event *event);
bool FrameHandleKey(Frame *frame, const Event *event);
bool PekLoadPage(Frame *frame, const char *name);
bool PekUnloadPage(Frame *frame);
void FrameReleasePage(Frame *frame);
bool PageReadTextStyles(Frame *frame, const uint8_t *table);
bool FrameInvokeScript(Frame *frame, const char *name);
Widget *FrameFindWidget(Frame *frame, const char *name);
TextStyle *FrameFindTextStyle(Frame *frame, const char *name);
/* FrameFindTextStyle for a widget or a line that uses the style: "Unknown
** text style 'NAME'" when there is none, once per load for a name in the
** page (while its tree is built, a name in the page is looked up once). */
TextStyle *FrameUseTextStyle(Frame *frame, const char *name);
/* True the first time it is asked about a string of the frame's page (and
** always for another string): a message naming a page string is printed
** once per load however often the page lists the object holding it. */
bool FrameFirstReport(Frame *frame, const char *text);
Widget *FrameGetFocus(Frame *frame);
void FrameSetFocus(Frame *frame, Widget *w);
void WidgetTakeFocus(Widget *w);
/* The nearest enclosing frame along the owner chain (not w itself). */
Frame *WidgetFindFrame(Widget *w);
/* Runs a script block of the frame's page through the frame's language,
** from a private copy of its code, inside a runtime entry; false when the
** frame has no language or memory is short. */
bool PekRunScriptCode(Frame *frame, const uint8_t *script);
/* Appends to the frame's widget list. */
void FrameAppendWidget(Frame *frame, Widget *w);
inline bool WidgetIsFrame(const Widget *w) { return w->target.handler == FrameHandler; }

#endif
