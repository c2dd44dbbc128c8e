/*
** The host's millisecond clock.  The run-time library's clock() counts
** processor time on Linux, which stands still while the program waits;
** timers and event stamps need wall time, so a monotonic clock is used.
*/
#include <chrono>

#include "winhost/hostfile.h"

static const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
static std::function<uint32_t()> g_clock;

uint32_t HostTimeMs() {
  if (g_clock) return g_clock();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - g_start);
  return (uint32_t)(uint64_t)ms.count();
}

void HostSetClock(std::function<uint32_t()> clock) { g_clock = std::move(clock); }

void HostInitHook() {}
