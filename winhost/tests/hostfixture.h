/*
** A host over the headless backend with hooks that record what the
** runtime was asked to do.
*/
#ifndef WINHOST_TESTS_HOSTFIXTURE_H
#define WINHOST_TESTS_HOSTFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/headless.h"
#include "winhost/host.h"
#include "winhost/hostfile.h"
#include "winhost/log.h"
#include "winhost/screen.h"

/* Fixture whose runtime hooks record each request by name in calls, with arguments kept in events,
   loads, evals and arena_size. SetUp only fills rt, so a derived fixture can replace a hook before
   Start passes rt to HostStart. */
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.init = [this](void *arena, uint32_t size) {
      calls.push_back("init");
      arena_size = size;
      /* Init succeeds only when the host supplies a non-null arena. */
      return arena != nullptr;
    };
    rt.enable_compiler = [this] { calls.push_back("compiler"); };
    rt.tick = [this] { calls.push_back("tick"); };
    rt.dispatch_event = [this](const HostEvent &ev) {
      calls.push_back("event");
      events.push_back(ev);
      /* Returns true for every event, whatever it holds. */
      return true;
    };
    rt.load_page = [this](const char *path) {
      calls.push_back("load");
      loads.push_back(path);
      return true;
    };
    rt.console_eval = [this](const char *bytes, uint32_t len) {
      calls.push_back("eval");
      evals.emplace_back(bytes, len);
    };
  }
  /* A failed ASSERT_EQ returns only from Start, so callers keep running unless they check for
     fatal failures. */
  void Start() { ASSERT_EQ(HostStart(&hb, rt), 0); }
  /* Runs after every test, whether or not Start was called. */
  void TearDown() override { HostShutdown(); }

  /* Runs turns until the queue is empty; false if the loop ended. */
  bool Drain() {
    int32_t st;
    /* Each HostTurn handles queued backend input until none is pending. A false return means the
       loop ended: its status is kept and draining stops. */
    while (hb.Pending() > 0)
      if (!HostTurn(&st)) {
        status = st;
        return false;
      }
    return true;
  }

  wnd::HeadlessBackend hb;
  HostRuntime rt;
  std::vector<std::string> calls;
  std::vector<HostEvent> events;
  std::vector<std::string> loads, evals;
  uint32_t arena_size = 0;
  /* Stays 12345 until Drain records the status of an ended loop. */
  int32_t status = 12345;
};

#endif
