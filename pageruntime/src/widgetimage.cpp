/*
** The image widget: one named image, or another while highlighted, drawn
** from the widget's corner.  Names point into the page until a script sets
** one; the copies made then are owned and freed on unload.
*/
#include <cstring>

#include "pageruntime/frame.h"
#include "pageruntime/imagecache.h"
#include "pageruntime/pekalloc.h"
#include "pageruntime/widgettypes.h"

Widget *ImageWidgetCreate(Frame *frame, Widget *owner, const uint8_t *object) {
  ImageWidget *iw = (ImageWidget *)WidgetCreateCommon(frame, owner, object, sizeof(ImageWidget));
  if (!iw) return nullptr;
  Widget *w = &iw->widget;
  w->target.handler = ImageWidgetHandler;
  iw->src = WidgetGetString(w, "src");
  iw->highlightSrc = WidgetGetString(w, "highlightSrc");
  return w;
}

static void ImageWidgetDraw(ImageWidget *iw) {
  Widget *w = &iw->widget;
  WidgetPaintBackground(w, false);
  const char *name = (w->flags & WIDGET_HIGHLIGHTED) ? iw->highlightSrc : iw->src;
  if (!name) return;
  PekRect r = WidgetRect(w);
  ImageDraw(name, 0, 0, &r, false);
}

/* Replaces one of the names by a copy of name; false when the copy cannot
** be made.  The redraw follows only when that name is the one shown. */
static bool ImageSetName(ImageWidget *iw, const char **slot, uint32_t owned, const char *name, bool shown) {
  if (name && *slot && std::strcmp(name, *slot) == 0) return true;
  char *copy = nullptr;
  if (name) {
    size_t n = std::strlen(name) + 1;
    if (!(copy = (char *)PekAlloc(n))) return false;
    std::memcpy(copy, name, n);
  }
  /* The old copy may be the name being drawn this very moment. */
  if (iw->imageFlags & owned) PekDeferFree((void *)*slot);
  *slot = copy;
  if (copy)
    iw->imageFlags |= owned;
  else
    iw->imageFlags &= ~owned;
  if (shown) WidgetInvalidateContent(&iw->widget);
  return true;
}

static void ImageFreeNames(ImageWidget *iw) {
  if (iw->imageFlags & IMAGE_SRC_OWNED) PekDeferFree((void *)iw->src);
  if (iw->imageFlags & IMAGE_HIGHLIGHT_SRC_OWNED) PekDeferFree((void *)iw->highlightSrc);
  iw->src = iw->highlightSrc = nullptr;
  iw->imageFlags = 0;
}

bool ImageWidgetHandler(EventTarget *t, const Event *e) {
  ImageWidget *iw = (ImageWidget *)t;
  Widget *w = &iw->widget;
  if (!e) return false;
  bool lit = (w->flags & WIDGET_HIGHLIGHTED) != 0;
  switch (e->id) {
    case EVENT_DRAW_ALL:
    case EVENT_DRAW_CONTENT:
      ImageWidgetDraw(iw);
      return true;
    case EVENT_UNLOAD:
      ImageFreeNames(iw);
      break;
    case EVENT_GET_IMAGE:
      *(const char **)e->param0 = iw->src;
      return true;
    case EVENT_SET_IMAGE:
      return ImageSetName(iw, &iw->src, IMAGE_SRC_OWNED, (const char *)e->param0, !lit);
    case EVENT_GET_HIGHLIGHT_IMAGE:
      *(const char **)e->param0 = iw->highlightSrc;
      return true;
    case EVENT_SET_HIGHLIGHT_IMAGE:
      return ImageSetName(iw, &iw->highlightSrc, IMAGE_HIGHLIGHT_SRC_OWNED, (const char *)e->param0, lit);
    default:
      break;
  }
  return WidgetDefaultHandler(w, e);
}
