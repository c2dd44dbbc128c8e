/*
** Frames: the top frame, the frame widget type, page loading and
** releasing, text styles, focus and the frame's controller handling.
**
** Invariants:
** - A frame holds a page exactly when page.bytes is set; it is on the
**   pushed list from its first successful load until the page is released.
** - The widget list and the focus only name live widgets of the frame's
**   current page: FrameReleasePage unlinks each widget before destroying
**   it, so the page's onUnload sees an empty list and no focus.
** - Loading and releasing are runtime entries, and scripts run from copies
**   of their code: a script that unloads its own page leaves records that
**   stay readable until the outermost entry returns.  After each script,
**   loading checks that the frame still holds the page it loaded.
*/
#include "pageruntime/frame.h"

#include <cstring>

#include "pageruntime/pekalloc.h"
#include "pageruntime/scripthost.h"
#include "pageruntime/widgettypes.h"
#include "platform/byteorder.h"
#include "winhost/hostfile.h"
#include "winhost/log.h"

static Frame *topFrame = nullptr;
/* The all-zero frame that "holds" the top frame's 12-byte object. */
static Frame pseudoFrame;
static uint8_t pseudoObject[PAGE_OBJECT_HEAD];

/* ---- the top frame ---- */

bool PekCreateTopFrame(int32_t width, int32_t height) {
  PekDestroyTopFrame();
  std::memset(&pseudoFrame, 0, sizeof pseudoFrame);
  std::memset(pseudoObject, 0, sizeof pseudoObject);
  bo_put_be16(pseudoObject + 4, (uint16_t)width);
  bo_put_be16(pseudoObject + 6, (uint16_t)height);
  pseudoFrame.page.bytes = pseudoObject;
  pseudoFrame.page.size = sizeof pseudoObject;
  Frame *f = (Frame *)FrameCreate(&pseudoFrame, nullptr, pseudoObject);
  if (!f) return false;
  /* The top frame is in no page: it has no frame of its own (and never
  ** names itself as one). */
  f->widget.frame = nullptr;
  topFrame = f;
  return true;
}

Frame *PekGetTopFrame() { return topFrame; }

void PekDestroyTopFrame() {
  if (!topFrame) return;
  Frame *f = topFrame;
  PekEnter();
  if (f->page.bytes) FrameReleasePage(f);
  WidgetDestroy(&f->widget);
  topFrame = nullptr;
  PekLeave();
}

/* ---- the frame widget ---- */

Widget *FrameCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  Frame *f = (Frame *)WidgetCreateCommon(frame, owner, object, sizeof(Frame));
  if (!f) return nullptr;
  f->widget.target.handler = FrameHandler;
  f->widgets = f->widgetsTail = nullptr;
  if (!FrameScriptAttach(f)) {
    WidgetDestroy(&f->widget);
    return nullptr;
  }
  const char *src = WidgetGetString(&f->widget, "src");
  if (src) {
    /* A page that holds a frame showing itself would nest without end. */
    int32_t depth = 0;
    for (Frame *outer = WidgetFindFrame(&f->widget); outer; outer = WidgetFindFrame(&outer->widget)) depth++;
    if (depth > FRAME_MAX_DEPTH)
      LogPrintf("Frames nested too deeply: '%s' not loaded\n", src);
    else
      PekLoadPage(f, src);
  }
  return &f->widget;
}

void FrameAppendWidget(Frame *frame, Widget *w) {
  if (frame->widgetsNamed) NameTableAdd(&frame->widgetNames, w->name, w);
  w->listNext = nullptr;
  if (frame->widgetsTail)
    frame->widgetsTail->listNext = w;
  else
    frame->widgets = w;
  frame->widgetsTail = w;
}

Frame *WidgetFindFrame(Widget *w) {
  for (EventTarget *t = w ? w->target.owner : nullptr; t; t = t->owner)
    if (t->handler == FrameHandler) return (Frame *)t;
  return nullptr;
}

Widget *FrameFindWidget(Frame *frame, const char *name) {
  if (!frame || !name) return nullptr;
  if (frame->widgetsNamed && NameTableComplete(&frame->widgetNames))
    return (Widget *)NameTableFind(&frame->widgetNames, name);
  for (Widget *w = frame->widgets; w; w = w->listNext)
    if (w->name && NameTableSame(w->name, name)) return w;
  return nullptr;
}

static TextStyle *FrameStyleNamed(Frame *frame, const char *name) {
  if (frame->stylesNamed && NameTableComplete(&frame->styleNames)) {
    TextStyleEntry *e = (TextStyleEntry *)NameTableFind(&frame->styleNames, name);
    return e ? &e->style : nullptr;
  }
  for (TextStyleEntry *e = frame->textStyles; e; e = e->next)
    if (e->name && NameTableSame(e->name, name)) return &e->style;
  return nullptr;
}

TextStyle *FrameFindTextStyle(Frame *frame, const char *name) {
  if (!frame || !name) return nullptr;
  return FrameStyleNamed(frame, name);
}

/* The note of a name in the page that names no style (reported). */
static char styleAbsent;
/* Names shorter than this are looked up again rather than noted. */
enum { STYLE_NAME_SHORT = 64 };

/* While the tree is built the styles stay as they are, and a page lists
** one widget or line object over and over: a name in the page that is
** long, or names no style, is looked up, and reported unknown, once per
** load (the answer is noted beside it); a short name found costs no more
** than the note would. */
TextStyle *FrameUseTextStyle(Frame *frame, const char *name) {
  if (!frame || !name) return nullptr;
  const Page *p = &frame->page;
  const uint8_t *at = (const uint8_t *)name;
  bool noted = (frame->frameState & FRAME_BUILDING) && p->bytes && at >= p->bytes && at < p->bytes + p->size;
  if (void *note = noted ? PageObjectNote(p, at, PAGE_NOTE_STYLE_NAME) : nullptr)
    return note == &styleAbsent ? nullptr : (TextStyle *)note;
  TextStyle *found = FrameStyleNamed(frame, name);
  if (!found) LogPrintf("Unknown text style '%s'\n", name);
  if (noted && (!found || strnlen(name, STYLE_NAME_SHORT) == STYLE_NAME_SHORT))
    PageSetObjectNote(p, at, PAGE_NOTE_STYLE_NAME, found ? (void *)found : &styleAbsent);
  return found;
}

bool FrameFirstReport(Frame *frame, const char *text) {
  const Page *p = &frame->page;
  const uint8_t *at = (const uint8_t *)text;
  if (!p->bytes || at < p->bytes || at >= p->bytes + p->size) return true;
  if (PageObjectNote(p, at, PAGE_NOTE_REPORTED)) return false;
  PageSetObjectNote(p, at, PAGE_NOTE_REPORTED, (void *)text);
  return true;
}

static void FrameForgetNames(Frame *frame) {
  NameTableClear(&frame->widgetNames);
  NameTableClear(&frame->styleNames);
  frame->widgetsNamed = frame->stylesNamed = false;
}

/* ---- scripts ---- */

bool FrameInvokeScript(Frame *frame, const char *name) {
  const uint8_t *script;
  if (!frame->language || !frame->page.bytes || !PageGetScript(&frame->page, frame->root, name, &script))
    return false;
  return PekRunScriptCode(frame, script);
}

/* True while the frame is alive and still holds these page bytes. */
static bool FrameHolds(Frame *frame, const uint8_t *bytes) {
  return !WidgetIsDead(&frame->widget) && frame->page.bytes == bytes;
}

/* ---- text styles ---- */

static void TextStyleDefaults(TextStyleEntry *e) {
  std::memset(e, 0, sizeof *e);
  e->name = "default";
  e->style.horScale = 0x10000;
  e->style.size = 24;
  e->style.encoding = 1;
}

static void TextStyleAttribute(Frame *frame, TextStyleEntry *e, const uint8_t *attr) {
  const Page *p = &frame->page;
  const char *name = PageAttributeName(p, attr);
  if (!name) return;
  TextStyle *st = &e->style;
  const char *s;
  int32_t i;
  uint32_t c;
  bool b;
  if (!std::strcmp(name, "name")) {
    if (PageAttrString(p, attr, &s)) e->name = s;
  } else if (!std::strcmp(name, "font")) {
    if (PageAttrString(p, attr, &s)) {
      st->font = GfxLoadFontFile(s);
      if (!st->font) LogPrintf("Error loading font '%s'\n", s);
    }
  } else if (!std::strcmp(name, "size")) {
    if (PageAttrInteger(p, attr, &i)) st->size = (uint16_t)i;
  } else if (!std::strcmp(name, "color")) {
    if (PageAttrColor(p, attr, &c)) st->color = c;
  } else if (!std::strcmp(name, "antialias")) {
    if (PageAttrBoolean(p, attr, &b) && b) st->flags |= TEXTSTYLE_ANTIALIAS;
  } else if (!std::strcmp(name, "gridfit")) {
    if (PageAttrBoolean(p, attr, &b) && b) st->flags |= TEXTSTYLE_GRIDFIT;
  } else if (!std::strcmp(name, "tracking")) {
    if (PageAttrInteger(p, attr, &i)) st->letterExtra = st->spaceExtra = (int32_t)((uint32_t)i * 4096u);
  } else if (!std::strcmp(name, "bgColor")) {
    if (PageAttrColor(p, attr, &c)) {
      st->flags |= TEXTSTYLE_BACKGROUND;
      st->bgColor = c;
    }
  } else if (!std::strcmp(name, "underline")) {
    if (PageAttrBoolean(p, attr, &b) && b) st->flags |= TEXTSTYLE_UNDERLINE;
  } else if (!std::strcmp(name, "letterExtra")) {
    if (PageAttrInteger(p, attr, &i)) st->letterExtra = i;
  } else if (!std::strcmp(name, "spaceExtra")) {
    if (PageAttrInteger(p, attr, &i)) st->spaceExtra = i;
  } else if (!std::strcmp(name, "horScale")) {
    if (PageAttrInteger(p, attr, &i)) st->horScale = i;
  } else if (!std::strcmp(name, "encoding")) {
    if (PageAttrString(p, attr, &s)) st->encoding = !std::strcmp(s, "ascii") ? 0 : !std::strcmp(s, "utf16") ? 2 : 1;
  } else {
    LogPrintf("Unknown style attribute '%s'\n", name);
  }
}

bool PageReadTextStyles(Frame *frame, const uint8_t *table) {
  TextStyleEntry **tail = &frame->textStyles;
  uint32_t styles = 0;
  for (; *tail; tail = &(*tail)->next) styles++;
  /* The list and the table by name change together. */
  frame->stylesNamed = styles == 0 || frame->stylesNamed;
  const uint64_t records = frame->page.size / PAGE_ATTRIBUTE_SIZE;
  uint32_t n = PageTableCount(table);
  for (uint32_t i = 0; i < n; i++) {
    const uint8_t *o = PageTableObject(&frame->page, table, i);
    if (!o) continue;
    if (styles++ >= TEXTSTYLE_MAX_PER_PAGE) {
      LogPrintf("Too many text styles in page: more than %d\n", (int)TEXTSTYLE_MAX_PER_PAGE);
      return false;
    }
    TextStyleEntry *e = (TextStyleEntry *)PekAlloc(sizeof(TextStyleEntry));
    if (!e) return false;
    /* A style object listed again is not read again: its attributes and
    ** its messages cost once, however often the page lists it, and its
    ** name is known already (the first of a name is found). */
    if (const TextStyleEntry *seen = (const TextStyleEntry *)PageObjectNote(&frame->page, o, PAGE_NOTE_STYLE)) {
      *e = *seen;
      e->next = nullptr;
    } else {
      /* Distinct style objects may share their attributes (arrays that
      ** overlap): together they read no more than the page holds. */
      uint32_t count = PageAttributeCount(&frame->page, o);
      if (frame->styleRecordsRead + count > records) {
        PekFree(e);
        LogPrintf("Too many text style attributes in page: more than %llu\n", (unsigned long long)records);
        return false;
      }
      frame->styleRecordsRead += count;
      TextStyleDefaults(e);
      for (uint32_t a = 0; a < count; a++) TextStyleAttribute(frame, e, PageAttributeAt(o, a));
      /* The drawing glue draws nothing in a style without a font; the
      ** page's author hears of it here, once, rather than at every draw. */
      if (!e->style.font) LogPrintf("Text style '%s' has no font: its text is not drawn\n", e->name);
      PageSetObjectNote(&frame->page, o, PAGE_NOTE_STYLE, e);
      if (frame->stylesNamed) NameTableAdd(&frame->styleNames, e->name, e);
    }
    *tail = e;
    tail = &e->next;
  }
  return true;
}

/* ---- loading ---- */

static uint8_t *PekReadPageFile(const char *name, uint32_t *size) {
  HostFile *f = HostFileOpen(name);
  if (!f) {
    LogPrintf(" -- '%s' not found\n", name);
    return nullptr;
  }
  int32_t n = HostFileSize(f);
  /* An empty file is read too, for the header check to refuse it by name. */
  uint8_t *bytes = n >= 0 ? (uint8_t *)PekAlloc(n > 0 ? (size_t)n : 1) : nullptr;
  if (!bytes || (n > 0 && HostFileRead(f, bytes, (uint32_t)n) != (uint32_t)n)) {
    HostFileClose(f);
    PekFree(bytes);
    return nullptr;
  }
  HostFileClose(f);
  *size = (uint32_t)n;
  return bytes;
}

/* Loads the object files of the root's "scripts", each name once however
** often the table lists it (a file may be megabytes, and a table of the
** page's size lists a quarter million); false when a script released the
** page. */
static bool PekLoadScriptFiles(Frame *frame, const uint8_t *bytes, const uint8_t *table) {
  NameTable loaded = {};
  uint32_t n = PageTableCount(table);
  bool held = true;
  for (uint32_t i = 0; i < n && held; i++) {
    const char *file = PageTableString(&frame->page, table, i);
    if (!file) continue;
    /* Without memory to remember a name, the file is loaded again. */
    if (NameTableFind(&loaded, file) || (NameTableAdd(&loaded, file, (void *)file), false)) continue;
    if (!frame->language->loadFile(frame, file)) LogPrintf("Error loading '%s'\n", file);
    held = FrameHolds(frame, bytes);
  }
  NameTableClear(&loaded);
  return held;
}

/* The steps after the page bytes are the frame's; false undoes the load. */
static bool PekLoadPageSteps(Frame *frame, const uint8_t *bytes) {
  const Page *p = &frame->page;
  const uint8_t *table;
  /* The depth comes first: the tree and the styles take their default
  ** colours (GfxStandardColor) in the page's own depth.  Nested frames
  ** keep the top page's. */
  if (!frame->widget.target.owner) GfxSetScreenDepth((PageFlags(p) & PAGE_FLAG_INDEXED) ? 8 : 16);
  if (PageGetTable(p, frame->root, "textStyles", &table) && !PageReadTextStyles(frame, table)) return false;
  /* Nested frames load their pages while the tree is made; their scripts
  ** must not release this page under the unfinished tree. */
  frame->frameState |= FRAME_BUILDING;
  Widget *root = WidgetCreate(frame, &frame->widget, frame->root);
  frame->frameState &= ~FRAME_BUILDING;
  if (!root) return false;
  FrameAppendWidget(frame, root);
  const char *lang = "script";
  PageGetString(p, frame->root, "scriptingLanguage", &lang);
  const ScriptLanguageOps *ops = ScriptLanguageFind(lang);
  if (!ops) {
    LogPrintf("Unknown scripting language '%s'\n", lang);
    return false;
  }
  frame->language = ops;
  ops->attach(frame);
  if (!FrameHolds(frame, bytes)) return true;
  const char *clutName;
  if (PageGetString(p, frame->root, "colorTable", &clutName)) {
    Clut *clut = GfxLoadCLUT(clutName);
    if (!clut) {
      LogPrintf("Can't load CLUT '%s'\n", clutName);
      return false;
    }
    GfxSelectCLUT(clut);
  }
  if (PageGetTable(p, frame->root, "scripts", &table) && !PekLoadScriptFiles(frame, bytes, table)) return true;
  if (!(frame->widget.target.flags & EVENT_TARGET_PUSHED)) PekPushEventTarget(&frame->widget.target);
  FrameInvokeScript(frame, "onLoad");
  /* onLoad may have loaded another page, or released this frame. */
  if (!FrameHolds(frame, bytes)) return true;
  const char *start;
  if (PageGetString(p, frame->root, "start", &start)) {
    Widget *w = FrameFindWidget(frame, start);
    if (!w) LogPrintf("Can't find starting widget '%s'\n", start);
    FrameSetFocus(frame, w);
  }
  return true;
}

static bool PekLoadPageIn(Frame *frame, const char *name) {
  if (frame->page.bytes) FrameReleasePage(frame);
  /* onUnload may have released the frame itself. */
  if (WidgetIsDead(&frame->widget) || frame->page.bytes) return false;
  uint32_t size = 0;
  uint8_t *bytes = PekReadPageFile(name, &size);
  if (!bytes) return false;
  if (!PageFileCheckHeader(bytes, size)) {
    LogPrintf("Failed to load page file: '%s'\n", name);
    PekFree(bytes);
    return false;
  }
  frame->pageOwned = true;
  frame->page = {bytes, size, 0, false, nullptr};
  /* Without memory for it, look-ups pass every attribute as before. */
  PageIndexOpen(&frame->page);
  frame->root = PageRoot(&frame->page);
  frame->widgets = frame->widgetsTail = nullptr;
  frame->widgetCount = 0;
  frame->textStyles = nullptr;
  FrameForgetNames(frame);
  frame->widgetsNamed = frame->stylesNamed = true;
  frame->lineBlocks = nullptr;
  frame->choiceLists = nullptr;
  frame->choiceSlots = nullptr;
  frame->choiceSlotCount = frame->choiceListsMade = 0;
  frame->styleRecordsRead = frame->linesMade = frame->choiceBytesMade = 0;
  /* Until this page names its language, none of the old one's runs for it. */
  frame->language = nullptr;
  if (frame->root && PekLoadPageSteps(frame, bytes)) return true;
  if (FrameHolds(frame, bytes)) FrameReleasePage(frame);
  return false;
}

bool PekLoadPage(Frame *frame, const char *name) {
  if (!frame || !name || WidgetIsDead(&frame->widget)) return false;
  /* A page's onUnload cannot load a page into the frame being released. */
  if (frame->frameState & FRAME_RELEASING) return false;
  if (frame->frameState & FRAME_BUILDING) {
    LogPrintf("Frame is still building its page: '%s' not loaded\n", name);
    return false;
  }
  PekEnter();
  bool ok = PekLoadPageIn(frame, name);
  PekLeave();
  return ok;
}

bool PekUnloadPage(Frame *frame) {
  if (!frame || WidgetIsDead(&frame->widget) || !frame->page.bytes) return true;
  if (frame->frameState & FRAME_BUILDING) {
    LogPrintf("Frame is still building its page: not unloaded\n");
    return false;
  }
  PekEnter();
  FrameReleasePage(frame);
  WidgetInvalidate(&frame->widget, WIDGET_REDRAW_FULL);
  PekLeave();
  return true;
}

void FrameReleasePage(Frame *frame) {
  if (!frame->page.bytes || (frame->frameState & FRAME_RELEASING)) return;
  PekEnter();
  frame->frameState |= FRAME_RELEASING;
  /* From here the lists shrink: look-ups walk them. */
  FrameForgetNames(frame);
  Widget *w;
  while ((w = frame->widgets) != nullptr) {
    frame->widgets = w->listNext;
    if (!frame->widgets) frame->widgetsTail = nullptr;
    w->listNext = nullptr;
    if (frame->focus == w) frame->focus = nullptr;
    if (WidgetIsFrame(w) && ((Frame *)w)->page.bytes)
      FrameReleasePage((Frame *)w);
    else
      WidgetSendMessage(w, EVENT_UNLOAD, 0);
    WidgetDestroy(w);
  }
  frame->focus = nullptr;
  TextLineBlocksFree(frame);
  ChoiceListsFree(frame);
  while (TextStyleEntry *e = frame->textStyles) {
    frame->textStyles = e->next;
    ScriptForgetRecord(&e->style);
    PekDeferFree(e);
  }
  FrameInvokeScript(frame, "onUnload");
  if (frame->language) frame->language->reset(frame);
  EventTargetClear(&frame->widget.target);
  if (frame->pageOwned) PekDeferFree((void *)frame->page.bytes);
  frame->pageOwned = false;
  PageIndexClose(&frame->page);
  frame->page = {nullptr, 0, 0, false, nullptr};
  frame->root = nullptr;
  frame->widgets = frame->widgetsTail = nullptr;
  frame->widgetCount = 0;
  frame->focus = nullptr;
  frame->textStyles = nullptr;
  frame->frameState &= ~FRAME_RELEASING;
  PekLeave();
}

/* ---- focus and keys ---- */

Widget *FrameGetFocus(Frame *frame) { return frame->focus; }

void FrameSetFocus(Frame *frame, Widget *w) {
  if (w == frame->focus) return;
  PekEnter();
  const uint8_t *bytes = frame->page.bytes;
  Widget *old = frame->focus;
  if (old) {
    WidgetSendMessage(old, EVENT_FOCUS, 0);
    InvokeScriptAttribute(old, "onBlur");
  }
  /* The blur may have released the page or the widget. */
  if (FrameHolds(frame, bytes) && !(w && WidgetIsDead(w))) {
    frame->focus = w;
    if (w) {
      WidgetSendMessage(w, EVENT_FOCUS, 1);
      InvokeScriptAttribute(w, "onFocus");
    }
  }
  PekLeave();
}

void WidgetTakeFocus(Widget *w) {
  if (w && w->frame && !WidgetIsDead(w)) FrameSetFocus(w->frame, w);
}

bool FrameHandler(EventTarget *t, const Event *e) {
  Frame *f = (Frame *)t;
  if (!e) return true;
  /* A frame draws itself; only the other messages go to its focus. */
  if (e->id == EVENT_DRAW_ALL || e->id == EVENT_DRAW_CONTENT) return FrameHandleKey(f, e);
  if (f->focus) return EventTargetHandle(&f->focus->target, e);
  return FrameHandleKey(f, e);
}

/* Moves the focus to the widget named by the focused widget's attribute;
** false when there is no such attribute or widget. */
static bool FrameMoveFocus(Frame *f, const char *attribute) {
  const char *name = WidgetGetString(f->focus, attribute);
  Widget *to = name ? FrameFindWidget(f, name) : nullptr;
  if (!to) return false;
  FrameSetFocus(f, to);
  return true;
}

static bool FrameDirection(Frame *f, const Event *e) {
  static const struct {
    intptr_t dir;
    const char *script; /* the straight directions only */
    const char *moves[3];
  } table[] = {
      {DIR_UP, "onUp", {"up"}},
      {DIR_DOWN, "onDown", {"down"}},
      {DIR_LEFT, "onLeft", {"left"}},
      {DIR_RIGHT, "onRight", {"right"}},
      {DIR_UP | DIR_LEFT, nullptr, {"upLeft", "up", "left"}},
      {DIR_DOWN | DIR_LEFT, nullptr, {"downLeft", "down", "left"}},
      {DIR_UP | DIR_RIGHT, nullptr, {"upRight", "up", "right"}},
      {DIR_DOWN | DIR_RIGHT, nullptr, {"downRight", "down", "right"}},
  };
  for (const auto &row : table) {
    if (row.dir != e->param0) continue;
    if (row.script && InvokeScriptAttribute(f->focus, row.script)) return true;
    for (const char *m : row.moves)
      if (m && FrameMoveFocus(f, m)) break;
    return true;
  }
  return WidgetDefaultHandler(&f->widget, e);
}

bool FrameHandleKey(Frame *f, const Event *e) {
  switch (e->id) {
    case EVENT_DRAW_ALL:
    case EVENT_DRAW_CONTENT:
      WidgetErase(&f->widget);
      return true;
    case EVENT_DIRECTION:
      if (!f->focus) break;
      return FrameDirection(f, e);
    case EVENT_SELECT:
      if (!f->focus) break;
      InvokeScriptAttribute(f->focus, "onClick");
      return true;
    case EVENT_DIGIT:
      if (!f->focus) break;
      if ((uint32_t)e->param0 & 0x80000000u) {
        uint32_t n = (uint32_t)e->param0 & 0xFFFF;
        Widget *w = f->widgets;
        for (uint32_t i = 1; w && i < n; i++) w = w->listNext;
        if (w) FrameSetFocus(f, w);
      }
      return true;
    default:
      break;
  }
  return WidgetDefaultHandler(&f->widget, e);
}
