/*
** Looking at and typing into a program's windows on an X display, for the
** smoke tests that run a GTK program under a virtual X server (see
** testsupport/child.h).  Programs using this link testsupport_x11.
**
** Xlib defines macros (None, Bool, Status) that clash with C++ names: this
** header comes after every other include.
*/
#ifndef TESTSUPPORT_XSESSION_H
#define TESTSUPPORT_XSESSION_H

#include <initializer_list>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ts {

/* The window titled `title` at or under `w`; 0 when there is none. */
Window FindWindow(Display *dpy, Window w, const char *title);

/* Whether `w` is mapped and viewable. */
bool Shown(Display *dpy, Window w);

/* Waits until a window titled `title` shows; returns it, or what was found
** of it (0 when nothing) when it did not show within kWaitLimit. */
Window WaitForWindow(Display *dpy, const char *title);

/* Waits until no window is titled `title`; false when one still is after
** kWaitLimit. */
bool WaitUntilGone(Display *dpy, const char *title);

/* Raises `w` and gives it the input focus. */
void Focus(Display *dpy, Window w);

/* Presses and releases the key for `sym`. */
void PressKey(Display *dpy, KeySym sym);

/* Alt+<sym>, as for a menu's mnemonic. */
void PressAltKey(Display *dpy, KeySym sym);

/* Waits until an override-redirect window (a menu's popup) other than the
** ones in `except` shows at the top level; false when none did within
** kWaitLimit. */
bool WaitForPopup(Display *dpy, std::initializer_list<Window> except);

/* Asks `w` to close, as the window manager's close button would. */
void SendClose(Display *dpy, Window w);

/* Saves the screen as a PNG when WINHOST_SMOKE_SHOT names a file. */
void MaybeScreenshot(Display *dpy);

}  // namespace ts

#endif
