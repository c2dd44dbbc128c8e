/*
** pagepeek: the previewer program.  The host runs on the GTK backend; the
** page runtime is not part of the program yet, so its entry points here
** are stand-ins that show the host works: the screen shows colour bars,
** controller events and menu loads are reported, and the console echoes
** what is typed.  Events are also written to standard output, one line
** each, for scripts that drive the program.
*/
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "window/gtkbackend.h"
#include "winhost/color.h"
#include "winhost/host.h"
#include "winhost/log.h"
#include "winhost/screen.h"

static const uint32_t kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

static bool stub_init(void *, uint32_t) {
  const int32_t w = 720, h = 480;
  if (!ScreenInit(w, h, 8)) return false;
  uint32_t words[8];
  for (int i = 0; i < 8; i++) words[i] = RgbToYcrcb(kBars[i] << 8);
  ScreenSetPalette(words, 8);
  std::vector<unsigned char> pixels((size_t)w * h);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) pixels[(size_t)y * w + x] = (unsigned char)(x * 8 / w);
  ScreenUpdateRect(pixels.data(), 0, 0, w, h);
  LogPrintf("pagepeek: host ready (no page runtime is built in yet)\n");
  return true;
}

static bool stub_event(const HostEvent &ev) {
  LogPrintf("event 0x%X param0 0x%X at %u ms\n", ev.id, ev.param0, ev.timeStamp);
  std::printf("event 0x%X param0 0x%X\n", ev.id, ev.param0);
  std::fflush(stdout);
  return false;
}

static bool stub_load(const char *path) {
  LogPrintf("load page %s: no page runtime yet\n", path);
  char cwd[4096];
  std::printf("load %s from %s\n", path, getcwd(cwd, sizeof cwd) ? cwd : "?");
  std::fflush(stdout);
  return false;
}

static void stub_console(const char *bytes, uint32_t len) {
  LogPrintf("--> %.*s\n", (int)len, bytes);
  std::printf("console %.*s\n", (int)len, bytes);
  std::fflush(stdout);
}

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

int main() {
  HostRuntime rt;
  rt.init = stub_init;
  rt.dispatch_event = stub_event;
  rt.load_page = stub_load;
  rt.console_eval = stub_console;
  wnd::GtkBackend backend;
  int32_t status = HostMain(&backend, rt);
  if (status == -1) explain_no_window();
  return status;
}
