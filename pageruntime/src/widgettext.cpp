/*
** The text widget: a string in a text style, on one aligned line or laid
** out over several, and, with a maximum length, a digit-entry field that
** may echo a character in place of each digit.
**
** Buffers: an editable widget owns a value buffer (and, with an echo
** character, a display buffer) that grows with the text, doubling up to
** capacity (maxLength is a limit, not a size: a widget of maxLength 65535
** listed 32768 times reserved 2 GB, mostly never typed into).  New bytes
** are zero-filled, so every byte a getter can expose is defined; the
** fromRight getter, which reads the tail of a capacity-byte buffer, grows
** the buffer to capacity first.  A non-editable widget points at the page's string until a
** value is set, and then owns a copy of exactly the value's length.
*/
#include <cstring>

#include "pageruntime/frame.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/textlayout.h"
#include "pageruntime/widgettypes.h"
#include "winhost/log.h"

/* Makes the owned buffers hold at least n bytes (n <= capacity), the new
** bytes zero; false, both buffers as they were, when memory is short. */
static bool TextGrow(TextWidget *tw, int32_t n) {
  if (n <= tw->allocated) return true;
  int64_t size = tw->allocated > 0 ? (int64_t)tw->allocated * 2 : 16;
  if (size < n) size = n;
  if (size > tw->capacity) size = tw->capacity;
  char *value = (char *)PekAllocZero((size_t)size);
  char *display = tw->echo ? (char *)PekAllocZero((size_t)size) : nullptr;
  if (!value || (tw->echo && !display)) {
    PekFree(value);
    PekFree(display);
    return false;
  }
  std::memcpy(value, tw->value, (size_t)tw->allocated);
  if (display && tw->display) std::memcpy(display, tw->display, (size_t)tw->allocated);
  PekFree((void *)tw->value);
  PekFree(tw->display);
  tw->value = value;
  tw->display = display;
  tw->allocated = (int32_t)size;
  return true;
}

/* Copies n bytes of src, stopping at a zero byte; the rest of n is zeroed.
** With an echo character the display gets it at each of the n positions.
** When the buffers cannot grow to n the text stays as it was. */
static void TextCopyIn(TextWidget *tw, const char *src, int32_t n) {
  if (!TextGrow(tw, n)) return;
  char *value = (char *)tw->value;
  int32_t i = 0;
  for (; i < n && src[i]; i++) value[i] = src[i];
  for (; i < n; i++) value[i] = 0;
  if (tw->display)
    for (i = 0; i < n; i++) tw->display[i] = (char)tw->echo;
  tw->length = n;
}

/* The first buffers, of the page's value's n bytes (at least one, so value
** is never null). */
static bool TextMakeBuffers(TextWidget *tw, int32_t n) {
  if (n < 1) n = 1;
  tw->value = (const char *)PekAllocZero((size_t)n);
  if (!tw->value) return false;
  tw->textFlags |= TEXT_OWNED;
  if (tw->echo && !(tw->display = (char *)PekAllocZero((size_t)n))) return false;
  tw->allocated = n;
  return true;
}

static void TextFreeBuffers(TextWidget *tw) {
  if (tw->textFlags & TEXT_OWNED) PekFree((void *)tw->value);
  PekFree(tw->display);
  tw->value = nullptr;
  tw->display = nullptr;
  tw->textFlags &= ~TEXT_OWNED;
  tw->length = 0;
  tw->allocated = 0;
}

Widget *TextWidgetCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  TextWidget *tw = (TextWidget *)WidgetCreateCommon(frame, owner, object, sizeof(TextWidget));
  if (!tw) return nullptr;
  Widget *w = &tw->widget;
  w->target.handler = TextWidgetHandler;
  if (WidgetReadTextStyle(w, "textStyle", &tw->style)) tw->textFlags |= TEXT_HAS_STYLE;
  if (WidgetReadTextStyle(w, "highlightTextStyle", &tw->highlightStyle)) tw->textFlags |= TEXT_HAS_HIGHLIGHT_STYLE;
  bool b = false;
  if (WidgetGetBoolean(w, "multiline", &b) && b) tw->textFlags |= TEXT_MULTILINE;
  tw->align = WidgetGetAlignFlags(w);
  int32_t maxLength = 0;
  if (WidgetGetInteger(w, "maxLength", &maxLength)) {
    if (maxLength > TEXT_MAX_LENGTH) {
      LogPrintf("Text maxLength %d is above %d: %d is used\n", (int)maxLength, (int)TEXT_MAX_LENGTH,
                (int)TEXT_MAX_LENGTH);
      maxLength = TEXT_MAX_LENGTH;
    }
    tw->capacity = maxLength < 0 ? 0 : maxLength;
    tw->textFlags |= TEXT_EDITABLE;
  }
  const char *echo = WidgetGetString(w, "echoChar");
  if (echo) tw->echo = (int8_t)echo[0];
  const char *value = WidgetGetString(w, "value");
  if (tw->textFlags & TEXT_EDITABLE) {
    size_t n = value ? std::strlen(value) : 0;
    int32_t kept = n < (size_t)tw->capacity ? (int32_t)n : tw->capacity;
    if (!TextMakeBuffers(tw, kept)) {
      TextFreeBuffers(tw);
      WidgetDestroy(w);
      return nullptr;
    }
    if (value) TextCopyIn(tw, value, kept);
  } else if (value) {
    tw->value = value;
    /* A page string lies inside the page, far below 2 GiB. */
    tw->length = tw->capacity = (int32_t)std::strlen(value);
  }
  b = false;
  if (WidgetGetBoolean(w, "fromRight", &b) && b) tw->textFlags |= TEXT_FROM_RIGHT;
  return w;
}

void TextWidgetSetValue(TextWidget *tw, const PekValue *v) {
  if (v->kind != PEK_VALUE_STRING) {
    LogPrintf("Expecting string value\n");
    return;
  }
  const char *src = PekValueString(v);
  if (tw->textFlags & TEXT_EDITABLE) {
    uint32_t n = v->length < (uint32_t)tw->capacity ? v->length : (uint32_t)tw->capacity;
    TextCopyIn(tw, src, (int32_t)n);
  } else {
    if (v->length > INT32_MAX) return;
    /* The new buffer comes first: when it cannot be had the old value
    ** stays whole. */
    char *copy = (char *)PekAllocZero(v->length ? v->length : 1);
    if (!copy) return;
    if (v->length) std::memcpy(copy, src, v->length);
    if (tw->textFlags & TEXT_OWNED) PekFree((void *)tw->value);
    tw->value = copy;
    tw->length = tw->capacity = (int32_t)v->length;
    tw->textFlags |= TEXT_OWNED;
  }
  WidgetInvalidateContent(&tw->widget);
}

void TextWidgetDraw(TextWidget *tw) {
  Widget *w = &tw->widget;
  WidgetPaintBackground(w, false);
  const TextStyle *style = nullptr;
  if ((w->flags & WIDGET_HIGHLIGHTED) && (tw->textFlags & TEXT_HAS_HIGHLIGHT_STYLE))
    style = &tw->highlightStyle;
  else if (tw->textFlags & TEXT_HAS_STYLE)
    style = &tw->style;
  const char *text = tw->display ? tw->display : tw->value;
  if (!style || !text || tw->length < 1) return;
  PekRect r = WidgetRect(w);
  if (tw->textFlags & TEXT_MULTILINE) {
    TextLayoutDraw(style, text, tw->length, &r, tw->align);
    return;
  }
  int32_t width = 0, height = 0, ascent = 0;
  GfxMeasureText(style, text, tw->length, &width, &height, &ascent);
  int64_t x = (int64_t)r.x + AlignShift(tw->align & 3, r.w, width);
  int64_t y = (int64_t)r.y + AlignShift((tw->align >> 2) & 3, r.h, height) + ascent;
  if (x > INT32_MAX || y > INT32_MAX) return;
  GfxSetTextStyle(style);
  GfxDrawText(text, tw->length, (int32_t)x, (int32_t)y);
}

static void TextAppendDigit(TextWidget *tw, intptr_t param) {
  if (tw->length >= tw->capacity || !TextGrow(tw, tw->length + 1)) return;
  char c = (char)('0' + (param & 0xFFFF));
  if (tw->display) tw->display[tw->length] = (char)tw->echo;
  ((char *)tw->value)[tw->length] = c;
  tw->length++;
  WidgetInvalidateContent(&tw->widget);
}

/* Get and set of a style: the getter answers the address of the widget's
** copy and goes no further when the widget has none. */
static bool TextStyleMessage(TextWidget *tw, const Event *e, TextStyle *style, uint32_t flag, bool set) {
  if (set) {
    *style = *(const TextStyle *)e->param0;
    tw->textFlags |= flag;
    return true;
  }
  if (!(tw->textFlags & flag)) return false;
  *(TextStyle **)e->param0 = style;
  return true;
}

bool TextWidgetHandler(EventTarget *t, const Event *e) {
  TextWidget *tw = (TextWidget *)t;
  Widget *w = &tw->widget;
  if (!e) return false;
  bool editable = (tw->textFlags & TEXT_EDITABLE) != 0;
  switch (e->id) {
    case EVENT_GET_VALUE: {
      const char *data = tw->value;
      if (data && (tw->textFlags & TEXT_FROM_RIGHT)) {
        if ((tw->textFlags & TEXT_EDITABLE) && !TextGrow(tw, tw->capacity)) return false;
        data = tw->value + (tw->capacity - tw->length);
      }
      PekValueSetString((PekValue *)e->param0, data, (uint32_t)tw->length);
      return true;
    }
    case EVENT_SET_VALUE:
      TextWidgetSetValue(tw, (const PekValue *)e->param0);
      return true;
    case EVENT_GET_STYLE:
    case EVENT_SET_STYLE:
      return TextStyleMessage(tw, e, &tw->style, TEXT_HAS_STYLE, e->id == EVENT_SET_STYLE);
    case EVENT_GET_HIGHLIGHT_STYLE:
    case EVENT_SET_HIGHLIGHT_STYLE:
      return TextStyleMessage(tw, e, &tw->highlightStyle, TEXT_HAS_HIGHLIGHT_STYLE,
                              e->id == EVENT_SET_HIGHLIGHT_STYLE);
    case EVENT_DRAW_ALL:
    case EVENT_DRAW_CONTENT:
      TextWidgetDraw(tw);
      return true;
    case EVENT_UNLOAD:
      TextFreeBuffers(tw);
      return WidgetDefaultHandler(w, e);
    case EVENT_DELETE:
      if (!editable) break;
      tw->length = 0;
      WidgetInvalidateContent(w);
      return true;
    case EVENT_DIGIT:
      if (!editable || !(e->param0 & 0x80000000u)) break;
      TextAppendDigit(tw, e->param0);
      return true;
    default:
      break;
  }
  return WidgetDefaultHandler(w, e);
}
