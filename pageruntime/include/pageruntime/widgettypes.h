/*
** The widget types that hold a value or show text: the text container, the
** text widget, the slider, the select, the number and the image.  Each is a
** create function registered under its type name (WidgetTypesInit) and a
** handler; their records extend the Widget head and are laid out here so
** that tests and the script bindings can read them.
*/
#ifndef PAGERUNTIME_WIDGETTYPES_H
#define PAGERUNTIME_WIDGETTYPES_H

#include <cstddef>
#include <cstdint>

#include "pageruntime/widget.h"

struct Frame;

/* ---- text container ---- */

/* A positioned line; x and y are relative to the container's corner, y is
** the baseline.  A line without a usable style or content is never drawn. */
struct TextContainerLine {
  uint16_t x, y;
  const TextStyle *style; /* a style of the frame, or null */
  const char *content;    /* in the page, or null */
};

struct TextContainer {
  Widget widget;
  int32_t scrollOffset; /* pixels the lines are moved up */
  int32_t scrollStep;
  int32_t lineCount;    /* fixed at creation */
  int32_t selectedLine; /* 1-based; 0 none; always within 0..lineCount */
  const TextStyle *selectStyle;
  /* lineCount records, shared with every container listing the same
  ** table (read only; the frame frees them with the page). */
  const TextContainerLine *lines;
};

/* The lines of one "children" table, made once per page. */
struct TextLineBlock {
  TextLineBlock *next; /* the frame's list */
  uint32_t count;
  TextContainerLine lines[1]; /* count of them */
};

const TextContainerLine *TextContainerLines(const TextContainer *tc);
/* Frees the frame's line blocks (its page's containers are gone). */
void TextLineBlocksFree(Frame *frame);
Widget *TextContainerCreate(Frame *frame, Widget *owner, const uint8_t *object);
bool TextContainerHandler(EventTarget *target, const Event *event);
void TextContainerDraw(TextContainer *tc);
/* Moves the selection by delta lines, scrolling the old line to the edge of
** the window when the new one is not visible.  Ignored without a selection
** or for a target outside the lines. */
void TextContainerSelectLine(TextContainer *tc, int32_t delta);

/* ---- text widget ---- */

enum : uint32_t {
  TEXT_OWNED = 1,     /* value is the widget's buffer */
  TEXT_MULTILINE = 2,
  TEXT_HAS_STYLE = 4,
  TEXT_HAS_HIGHLIGHT_STYLE = 8,
  TEXT_EDITABLE = 16, /* maxLength given: digits and Delete edit it */
  TEXT_FROM_RIGHT = 64
};

/* The largest maxLength a page may give a text widget; more is cut to it. */
enum { TEXT_MAX_LENGTH = 65535 };

struct TextWidget {
  Widget widget;
  uint32_t textFlags;
  TextStyle style;
  TextStyle highlightStyle;
  uint32_t align;       /* WidgetGetAlignFlags bits */
  int32_t length;       /* bytes of the value */
  int32_t capacity;     /* maxLength when editable, else the length */
  int32_t echo;         /* echo character, 0 none */
  /* Bytes of the owned buffers, grown as the text grows up to capacity;
  ** bytes from here to capacity read as zero. */
  int32_t allocated;
  const char *value;    /* not NUL-terminated; owned with TEXT_OWNED */
  char *display;        /* echo characters, allocated bytes, or null */
};

Widget *TextWidgetCreate(Frame *frame, Widget *owner, const uint8_t *object);
bool TextWidgetHandler(EventTarget *target, const Event *event);
void TextWidgetSetValue(TextWidget *tw, const PekValue *v);
void TextWidgetDraw(TextWidget *tw);

/* ---- slider and number ---- */

struct Slider {
  Widget widget;
  int32_t min, max, value;
  uint32_t fgColor, bgColor;
};

enum : uint32_t { NUMBER_HAS_STYLE = 1, NUMBER_HAS_HIGHLIGHT_STYLE = 2 };

struct NumberWidget {
  Widget widget;
  uint32_t numberFlags;
  TextStyle style, highlightStyle;
  int32_t size; /* digits shown, zero-padded; 0 as many as needed */
  int32_t min, max, value;
};

/* The text of the number: "%0*d" with the size, or "%d" for size 0, cut
** to outSize - 1 characters; answers its length. */
int32_t NumberFormat(const NumberWidget *n, char *out, size_t outSize);

Widget *SliderCreate(Frame *frame, Widget *owner, const uint8_t *object);
bool SliderHandler(EventTarget *target, const Event *event);
Widget *NumberCreate(Frame *frame, Widget *owner, const uint8_t *object);
bool NumberHandler(EventTarget *target, const Event *event);

/* ---- select ---- */

enum : uint32_t { SELECT_SHOW_ALL = 1, SELECT_VERTICAL = 2, SELECT_HAS_STYLE = 4, SELECT_HAS_HIGHLIGHT_STYLE = 8 };

/* A choice: length bytes at offset at of its list's text, and the measures
** of its first drawing (kept in either style). */
struct Choice {
  uint32_t at;
  uint32_t length : 31, measured : 1;
  int32_t width, height, ascent;
};

/* The drawing index of a list, one record for every CHOICE_BLOCK choices:
** where the block starts (the widths and the heights of the choices
** before it, summed).  A row or a column finds from it the choices that
** can show without passing over the others. */
enum { CHOICE_BLOCK = 64 };
struct ChoiceBlock {
  int64_t width, height;
};

/* Where a list's choices ink as drawn in one style and state (the walk's,
** selectwalk.cpp). */
struct ChoiceInk;
struct ChoiceBounds;

/* Choices in one array over one text: the page's bytes for the list a
** "choices" string makes (made once per string and pair of styles as they
** measure, shared by every select naming that string in those styles,
** freed by the frame with the page), or a buffer of one select's own that
** holds the choices a script added to it. */
struct ChoiceList {
  ChoiceList *next; /* the frame's list (shared lists only) */
  /* A shared list: its string and the styles its choices are measured in
  ** (those of the selects sharing it), the key of the frame's table. */
  const char *string;
  TextStyle style, highlightStyle;
  const char *text;
  Choice *at;
  ChoiceBlock *blocks;     /* one per CHOICE_BLOCK choices held or room for */
  int32_t count, room;     /* choices held, and room for (own lists) */
  char *own;               /* text, for an own list; null for a shared one */
  uint32_t used, ownRoom;  /* own text bytes held, and room for */
  /* The first summed choices are measured and their blocks filled;
  ** widthSum and heightSum are their widths and heights added up. */
  int32_t summed, tallest;
  int64_t widthSum, heightSum;
  bool unordered; /* a negative width or height summed: no block is skipped */
  /* The ink of its choices in the first few styles and states rows and
  ** columns drew them in: inkCount kept (none until the first such
  ** drawing, one more for each new style or state, up to a few).  Its
  ** bounds in others, a table keyed by the style and state whose room
  ** follows the characters it holds (null until the first). */
  ChoiceInk *inks;
  ChoiceBounds *bounds;
  uint32_t inkCount;
  /* What bounds its ink in any other style and state, whatever the
  ** state: the first classed choices' characters, each once, the most
  ** characters one of them holds, and their least and greatest ascent. */
  int32_t classed, longest;
  int32_t ascentLow, ascentHigh;
  GfxCharClasses classes;
};

inline const char *ChoiceText(const ChoiceList *l, const Choice *c) { return l->text + c->at; }

struct SelectWidget {
  Widget widget;
  uint32_t selectFlags;
  TextStyle style, highlightStyle;
  uint32_t align;
  /* The choices are those of the page's list (shared, read only but for
  ** the measures, null without one), then those a script added (the
  ** select's own, null before the first). */
  ChoiceList *choices;
  ChoiceList *added;
  int32_t current; /* the current choice's index; -1 only without choices */
};

inline int32_t SelectChoiceCount(const SelectWidget *s) {
  return (s->choices ? s->choices->count : 0) + (s->added ? s->added->count : 0);
}

/* Choice i (0 <= i < SelectChoiceCount) and the list holding it. */
inline Choice *SelectChoice(const SelectWidget *s, int32_t i, ChoiceList **list) {
  ChoiceList *l = s->choices;
  if (!l || i >= l->count) {
    i -= l ? l->count : 0;
    l = s->added;
  }
  if (list) *list = l;
  return &l->at[i];
}

Widget *SelectCreate(Frame *frame, Widget *owner, const uint8_t *object);
bool SelectHandler(EventTarget *target, const Event *event);
/* Appends a choice of length bytes to the select's own additions, the
** page's list still shared; false when memory is short (the choices as
** they were). */
bool SelectAddChoice(SelectWidget *s, const char *text, int32_t length);
/* Frees the frame's choice lists and their table (its page's selects are
** gone). */
void ChoiceListsFree(Frame *frame);
/* Tests: the choices rows and columns have drawn, and whether they draw
** every choice (as a select did before its drawing index) rather than
** those that can show; and the choices whose ink they have gauged, one
** by one, in a state of the text attribute. */
uint64_t SelectChoicesDrawn();
uint64_t SelectChoicesGauged();
void SelectSetDrawEvery(bool every);
/* Tests: whether lists keep no ink of their own, so that every state is
** bounded from the characters alone. */
void SelectSetKeepNoInk(bool none);
/* Tests: the bounds lists have found from their characters, one for each
** style and state a list kept none for (or kept one found before it
** grew); and the bounds l keeps, and the most it may keep as it holds
** its characters now. */
uint64_t SelectBoundsFound();
uint32_t ChoiceListBoundsKept(const ChoiceList *l);
uint32_t ChoiceListBoundsRoom(const ChoiceList *l);
/* Tests: the bounds l keeps that a probe for their own style and state
** finds where they are. */
uint32_t ChoiceListBoundsFindable(const ChoiceList *l);

/* ---- image ---- */

enum : uint32_t { IMAGE_SRC_OWNED = 1, IMAGE_HIGHLIGHT_SRC_OWNED = 2 };

struct ImageWidget {
  Widget widget;
  uint32_t imageFlags;
  const char *src;          /* in the page, or owned */
  const char *highlightSrc; /* in the page, or owned */
};

Widget *ImageWidgetCreate(Frame *frame, Widget *owner, const uint8_t *object);
bool ImageWidgetHandler(EventTarget *target, const Event *event);

/* ---- helpers of the types ---- */

/* Copies the frame style named by the string attribute into out; false
** when the attribute is absent, or after "Unknown text style '%s'\n". */
bool WidgetReadTextStyle(Widget *w, const char *attribute, TextStyle *out);
/* The shift that places an extent in a space: mode 1 centres (half the
** positive difference, toward zero), 2 puts it at the far end, 0 none.  No
** shift when the extent does not fit. */
int32_t AlignShift(uint32_t mode, int32_t space, int32_t extent);
/* A change of value of slider, number or select: onChange at once when the
** widget is immediate (the handler may destroy the widget), then a content
** redraw. */
void WidgetValueChanged(Widget *w);
/* A direction for slider and number: steps the value by the navigate class
** (wrapping to min above max and to max below min); a direction that is
** not navigation goes to WidgetDefaultHandler. */
bool WidgetStepInteger(Widget *w, const Event *e, int32_t *value, int32_t min, int32_t max);
/* The value, minimum and maximum messages of slider and number; others go
** to WidgetDefaultHandler. */
bool WidgetIntegerMessage(Widget *w, const Event *e, int32_t *value, int32_t *min, int32_t *max);

#endif
