/*
** Live temporary files and the signal handler (see oflive.h).  The
** handler calls only async-signal-safe functions: unlinkat, sigaction,
** pthread_sigmask, raise and _exit, and the tool's hook.
*/
#include "oflive.h"

#include <pthread.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

/* An entry is free (0), taken while its path is written (1), or live
** (2): a file of the run that the handler removes. */
enum { kFree = 0, kTaken = 1, kLive = 2 };

/* A closed pipe (SIGPIPE) and the file size limit (SIGXFSZ) end a run
** part way as surely as an interrupt does. */
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

std::atomic<int> gState[kOF_MaxLive];
int gDir[kOF_MaxLive];
char gName[kOF_MaxLive][NAME_MAX + 1];
std::atomic<of_SignalHook> gHook{nullptr};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the table without locks");
static_assert(std::atomic<of_SignalHook>::is_always_lock_free, "the handler reads the hook without locks");

void oflOnSignal(int sig) {
  int saved = errno;
  of_SignalHook hook = gHook.load(std::memory_order_acquire);
  int status = hook ? hook(sig) : -1;
  for (int i = 0; i < kOF_MaxLive; i++)
    if (gState[i].load(std::memory_order_acquire) == kLive) unlinkat(gDir[i], gName[i], 0);
  if (status >= 0) _exit(status);
  /* The signal again, now with its default action and unblocked, so the
  ** process ends as it would have without the handler. */
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  errno = saved;
}

}  // namespace

void ofl_Block(sigset_t *saved) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, saved);
}

void ofl_Restore(const sigset_t *saved) { pthread_sigmask(SIG_SETMASK, saved, nullptr); }

void ofl_Install(void) {
  for (int sig : kSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = oflOnSignal;
    /* Nothing else runs in the handler's place while it removes files. */
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

int ofl_Enter(int dir, const char *name) {
  size_t n = strlen(name);
  if (n > NAME_MAX) return 0;
  for (int i = 0; i < kOF_MaxLive; i++) {
    int free = kFree;
    if (!gState[i].compare_exchange_strong(free, kTaken)) continue;
    gDir[i] = dir;
    memcpy(gName[i], name, n + 1);
    gState[i].store(kLive, std::memory_order_release);
    return i + 1;
  }
  return 0;
}

void ofl_Forget(int slot) {
  if (slot > 0) gState[slot - 1].store(kFree, std::memory_order_release);
}

bool ofl_Live(int slot) { return slot > 0 && gState[slot - 1].load(std::memory_order_acquire) == kLive; }

void of_CatchSignals(of_SignalHook hook) {
  gHook.store(hook, std::memory_order_release);
  ofl_Install();
}

bool of_IsLive(const of_File *f) { return ofl_Live(f->slot); }
