/*
** pagepeek: the previewer program.  With a display the host runs on the
** GTK backend with the page runtime behind its hooks, in the target's
** start-up order (message window, runtime over its arena, the compiler's
** built-ins, the loop).  Controller events, loads and console lines are
** also written to standard output, one line each, for scripts that drive
** the program.
**
** On Linux one optional argument names a page, standing in for the open
** dialog: it is loaded as File > Load would load it once the loop is set
** up.  Without a display such a page is run by the headless driver (its
** message window's text goes to standard output), and "--headless" asks
** for that driver with scripted input.
**
** Standard output carries those lines and the headless driver's log, so
** the drawing library's report lines go to standard error instead.
*/
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "peek.h"
#include "window/gtkbackend.h"
#include "winhost/host.h"
#include "platform/stdoutcheck.h"
#include "vntypes.h"

/* Why the windows did not open, and what to do about it. */
static void explain_no_window() {
  const char *x = std::getenv("DISPLAY"), *w = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!w || !*w)) {
    std::fprintf(stderr,
                 "pagepeek: cannot open the message window: no display is set.\n"
                 "Set DISPLAY to an X display (for example DISPLAY=:0), or run it under a\n"
                 "virtual X server: xvfb-run -a ./scripts/run pagepeek\n");
    return;
  }
  std::fprintf(stderr,
               "pagepeek: cannot open the message window on display \"%s\": check that\n"
               "the display server runs and lets this user in (XAUTHORITY, xhost)\n",
               x && *x ? x : w);
}

static void report_to_stderr(const char *line) { std::fprintf(stderr, "%s\n", line); }

static bool has_display() {
  const char *x = std::getenv("DISPLAY"), *w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  vnSetDebugSink(report_to_stderr);
  if (argc >= 2 && std::strcmp(argv[1], "--headless") == 0) return PeekHeadless(argc - 2, argv + 2);
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr,
                 "usage: pagepeek [page.tvk]\n"
                 "       pagepeek --headless PAGE [--steps FILE] [--png OUT.png] [--log OUT.txt]\n");
    return 1;
  }
  if (argc == 2 && !has_display()) return PeekHeadless(1, argv + 1);
  wnd::GtkBackend backend;
  int32_t status = HostStart(&backend, PeekRuntime(true));
  if (status == 0) {
    if (argc == 2) PeekLoadAsMenu(argv[1]);
    status = HostRun();
  }
  if (status == -1) explain_no_window();
  return status;
}
