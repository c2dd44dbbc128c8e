/*
** Start-up and the message loop.
**
** The loop keeps the order of one message then one tick per turn.  Unlike
** a pure busy loop it lets the backend wait when nothing is pending, for
** no longer than the runtime's next timer allows and never more than
** HOST_MAX_WAIT_MS, so timers still fire on time while an idle program
** leaves the processor alone.
*/
#include "winhost/host.h"

#include "winhost/hostfile.h"
#include "winhost/log.h"
#include "winhost/screen.h"

static wnd::Backend *g_backend;
static HostRuntime g_runtime;
alignas(16) static unsigned char g_arena[HOST_ARENA_SIZE];

wnd::Backend *HostBackend() { return g_backend; }
const HostRuntime &HostHooks() { return g_runtime; }

int32_t HostStart(wnd::Backend *backend, const HostRuntime &runtime) {
  g_backend = backend;
  g_runtime = runtime;
  if (backend) HostSetClock(backend->Clock());
  if (!LogWindowCreate(800, 600)) return -1;
  /* A runtime that failed to start is not reported here: it says why in
  ** the message window and the loop runs with whatever was set up. */
  if (g_runtime.init) g_runtime.init(g_arena, sizeof g_arena);
  if (g_runtime.enable_compiler) g_runtime.enable_compiler();
  return 0;
}

static void host_dispatch(const wnd::Message &m) {
  if (m.window == wnd::WindowId::Messages) {
    if (m.kind == wnd::MsgKind::Closed)
      g_backend->PostQuit(0);
    else
      LogHandleMessage(m);
  } else {
    ScreenHandleMessage(m);
  }
}

bool HostTurn(int32_t *status) {
  if (!g_backend) {
    *status = -1;
    return false;
  }
  wnd::Message m;
  if (g_backend->PeekMessage(&m)) {
    if (m.kind == wnd::MsgKind::Quit) {
      *status = (int32_t)m.code;
      return false;
    }
    host_dispatch(m);
  }
  if (g_runtime.tick) g_runtime.tick();
  uint32_t wait = HOST_MAX_WAIT_MS;
  if (g_runtime.next_due_ms) {
    uint32_t due = g_runtime.next_due_ms();
    if (due < wait) wait = due;
  }
  g_backend->WaitForInput(wait);
  return true;
}

int32_t HostRun() {
  int32_t status = 0;
  while (HostTurn(&status)) {
  }
  return status;
}

int32_t HostMain(wnd::Backend *backend, const HostRuntime &runtime) {
  int32_t status = HostStart(backend, runtime);
  if (status != 0) return status;
  return HostRun();
}

void HostShutdown() {
  LogWindowDestroy();
  ScreenShutdown();
  HostSetClock({});
  g_backend = nullptr;
  g_runtime = HostRuntime();
}
