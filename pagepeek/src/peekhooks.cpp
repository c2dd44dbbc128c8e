/*
** The page runtime behind the host's hooks.  Each hook is a runtime entry
** of its own (the runtime's calls enter and leave themselves), so records a
** callback frees are released before the hook returns.
*/
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "pageruntime/event.h"
#include "pageruntime/frame.h"
#include "pageruntime/runtime.h"
#include "pageruntime/scripthost.h"
#include "pageruntime/timer.h"
#include "peek.h"
#include "winhost/log.h"

static bool g_trace;

static bool hook_event(const HostEvent &h) {
  if (g_trace) {
    std::printf("event 0x%X param0 0x%X\n", h.id, h.param0);
    std::fflush(stdout);
  }
  Event e = {h.size, h.timeStamp, h.classId, h.id, h.keyCode, (intptr_t)h.param0, h.param1};
  return PekDispatchEvent(&e);
}

static bool hook_load(const char *path) {
  if (g_trace) {
    char cwd[4096];
    std::printf("load %s from %s\n", path, getcwd(cwd, sizeof cwd) ? cwd : "?");
    std::fflush(stdout);
  }
  Frame *top = PekGetTopFrame();
  bool loaded = top && PekLoadPage(top, path);
  if (g_trace) {
    std::printf("load %s\n", loaded ? "done" : "failed");
    std::fflush(stdout);
  }
  return loaded;
}

static void hook_console(const char *bytes, uint32_t len) {
  if (g_trace) {
    std::printf("console %.*s\n", (int)len, bytes);
    std::fflush(stdout);
  }
  if (Frame *top = PekGetTopFrame()) ScriptConsoleEval(top, bytes, len);
}

static uint32_t hook_next_due() {
  uint32_t ms;
  return TimerNextDue(&ms) ? ms : (uint32_t)HOST_MAX_WAIT_MS;
}

HostRuntime PeekRuntime(bool trace) {
  g_trace = trace;
  HostRuntime rt;
  rt.init = [](void *arena, uint32_t size) {
    /* A runtime that failed part of its start-up says why in the message
    ** window; the host runs on with what was set up. */
    return PekInit(arena, size);
  };
  rt.enable_compiler = ScriptEnableCompiler;
  rt.tick = PekTick;
  rt.dispatch_event = hook_event;
  rt.load_page = hook_load;
  rt.console_eval = hook_console;
  rt.next_due_ms = hook_next_due;
  return rt;
}

bool PeekLoadAsMenu(const std::string &path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return false;
  std::filesystem::path folder = abs.parent_path();
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    /* As File > Load: the page is opened by its full path either way. */
  }
  const HostRuntime &rt = HostHooks();
  if (rt.load_page) rt.load_page(abs.c_str());
  return true;
}
