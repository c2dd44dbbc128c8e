/*
** pagepeek's host: start-up and the message loop, over a windowing
** backend, driving a page runtime whose entry points are given as hooks.
**
** Each loop turn takes at most one message (Quit ends the loop with its
** status), hands it to the window it belongs to, then runs one runtime
** tick.  When nothing is pending the backend may wait for input, up to the
** runtime's next due timer and never longer than 10 ms, so an idle host
** does not spin a core.
*/
#ifndef WINHOST_HOST_H
#define WINHOST_HOST_H

#include <cstdint>
#include <functional>

#include "window/backend.h"

/* A controller event as the host makes it (every field 32 bits). */
struct HostEvent {
  uint32_t size;
  uint32_t timeStamp;
  uint32_t classId;
  uint32_t id;
  uint32_t keyCode;
  uint32_t param0;
  uint32_t param1;
};

/* The page runtime's entry points; an empty hook is skipped. */
struct HostRuntime {
  std::function<bool(void *arena, uint32_t size)> init;           /* start the runtime */
  std::function<void()> enable_compiler;                           /* console built-ins */
  std::function<void()> tick;                                      /* one turn's work */
  std::function<bool(const HostEvent &)> dispatch_event;           /* controller event */
  std::function<bool(const char *path)> load_page;                 /* into the top frame */
  std::function<void(const char *bytes, uint32_t len)> console_eval; /* a typed line */
  std::function<uint32_t()> next_due_ms; /* ms until the next timer; empty: unknown */
};

enum { HOST_ARENA_SIZE = 0x80000, HOST_MAX_WAIT_MS = 10 };

/* Opens the message window (800 x 600), starts the runtime and enables the
** compiler.  Answers 0, or -1 when the message window cannot be made. */
int32_t HostStart(wnd::Backend *backend, const HostRuntime &runtime);
/* One loop turn; false when the loop has ended, with its status. */
bool HostTurn(int32_t *status);
/* Turns until the loop ends; answers the exit status. */
int32_t HostRun();
/* HostStart then HostRun: the program's whole life. */
int32_t HostMain(wnd::Backend *backend, const HostRuntime &runtime);
/* Closes the windows and forgets the backend and hooks. */
void HostShutdown();

wnd::Backend *HostBackend();
const HostRuntime &HostHooks();

#endif
