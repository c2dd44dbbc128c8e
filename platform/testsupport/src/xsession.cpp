/*
 * These are X11 helpers for tests that drive a program's windows under an X server. FindWindow
 * searches the window tree depth first for a title, and three pollers use it or the root's
 * children: WaitForWindow, WaitUntilGone and WaitForPopup. Each poller keeps trying, with Pause
 * between tries, until Clock::now() passes kWaitLimit. Keys are faked through the XTest extension
 * and reach whichever window holds the input focus, so Focus should come before PressKey or
 * PressAltKey. SendClose asks a window to close the way a window manager does, and MaybeScreenshot
 * can save the whole screen as a PNG.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "testsupport/child.h"
#include "window/headless.h"

// After everything else: Xlib's macros.
#include "testsupport/xsession.h"

namespace ts {

// Checks w's own name first and then its children in tree order, so the first match in depth-first
// order wins; it returns 0 when no window under w has the title.
Window FindWindow(Display *dpy, Window w, const char *title) {
  char *name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    bool same = std::strcmp(name, title) == 0;
    XFree(name);
    if (same) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(dpy, w, &root, &parent, &kids, &n)) {
    for (unsigned int i = 0; i < n && !found; i++) found = FindWindow(dpy, kids[i], title);
    if (kids) XFree(kids);
  }
  return found;
}

bool Shown(Display *dpy, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

Window WaitForWindow(Display *dpy, const char *title) {
  Window w = 0;
  auto end = Clock::now() + kWaitLimit;
  // A window that has been found but is not yet viewable keeps the loop going; after a timeout the
  // last window found is returned, whether mapped or not, or 0 if none was found.
  while (Clock::now() < end && !(w && Shown(dpy, w))) {
    w = FindWindow(dpy, DefaultRootWindow(dpy), title);
    Pause();
  }
  return w;
}

bool WaitUntilGone(Display *dpy, const char *title) {
  auto end = Clock::now() + kWaitLimit;
  while (Clock::now() < end && FindWindow(dpy, DefaultRootWindow(dpy), title) != 0) Pause();
  // The tree is searched once more after the loop, so the answer reflects the state at the
  // deadline and not just the last try.
  return FindWindow(dpy, DefaultRootWindow(dpy), title) == 0;
}

void Focus(Display *dpy, Window w) {
  XRaiseWindow(dpy, w);
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  XSync(dpy, False);
}

void PressKey(Display *dpy, KeySym sym) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XFlush(dpy);
}

void PressAltKey(Display *dpy, KeySym sym) {
  // Alt is held down across the whole press and release of sym, so the target sees Alt+sym.
  KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
  XTestFakeKeyEvent(dpy, alt, True, CurrentTime);
  PressKey(dpy, sym);
  XTestFakeKeyEvent(dpy, alt, False, CurrentTime);
  XFlush(dpy);
}

bool WaitForPopup(Display *dpy, std::initializer_list<Window> except) {
  auto end = Clock::now() + kWaitLimit;
  while (Clock::now() < end) {
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    bool shown = false;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) {
      for (unsigned int i = 0; i < n; i++) {
        bool skip = false;
        // Windows listed in except are skipped even when they are viewable popups, so a caller can
        // pass in windows that are already open.
        for (Window w : except) skip = skip || kids[i] == w;
        XWindowAttributes a;
        // Only mapped override-redirect children of the root count; menus and tooltips use
        // override-redirect to bypass the window manager.
        if (!skip && XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable &&
            a.override_redirect)
          shown = true;
      }
      if (kids) XFree(kids);
    }
    if (shown) return true;
    Pause();
  }
  return false;
}

void SendClose(Display *dpy, Window w) {
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW in data.l[0] is the standard request for a
  // client to close the window itself.
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &ev);
  XFlush(dpy);
}

void MaybeScreenshot(Display *dpy) {
  // The screenshot is taken only when this environment variable names an output path.
  const char *path = std::getenv("WINHOST_SMOKE_SHOT");
  if (!path) return;
  Window root = DefaultRootWindow(dpy);
  XWindowAttributes a;
  XGetWindowAttributes(dpy, root, &a);
  XImage *img =
      XGetImage(dpy, root, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!img) return;
  std::vector<uint32_t> px((size_t)a.width * (size_t)a.height);
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++)
      px[(size_t)y * a.width + x] = (uint32_t)XGetPixel(img, x, y) & 0xFFFFFF;
  XDestroyImage(img);
  wnd::HeadlessBackend shot;
  shot.CreateScreenWindow("shot", {}, {px.data(), a.width, a.height});
  shot.WritePng(path);
}

}  // namespace ts
