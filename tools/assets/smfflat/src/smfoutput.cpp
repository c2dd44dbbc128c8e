/*
** The temporary output file and the handlers that may remove it.
**
** The interrupt handler may run at any instruction of the program, so
** what it reads is set up before it can matter: the path and its length
** are complete before `gTempLive` is set, and SIGINT is blocked while the
** file is created and while it is renamed, so the handler never sees a
** file that exists but is not recorded, nor a recorded one that has just
** become the real output.  The handler itself calls only write, unlink
** and _exit.
*/
#include "smfflat/smfoutput.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "smfflat/smfflat.h"

namespace {

char gTempPath[4096];
size_t gTempLength = 0;
volatile sig_atomic_t gTempLive = 0;
FILE *gTempFile = nullptr; /* open while the temporary file is written */

void smfWriteAll(const char *p, size_t n) {
  while (n > 0) {
    ssize_t k = write(2, p, n);
    if (k <= 0) {
      if (k < 0 && errno == EINTR) continue;
      return;
    }
    p += k;
    n -= (size_t)k;
  }
}

void smfOnInterrupt(int) {
  static const char brk[] = "smfflat: *** Break\n";
  static const char removing[] = "Removing incomplete output file '";
  smfWriteAll(brk, sizeof brk - 1);
  if (gTempLive) {
    smfWriteAll(removing, sizeof removing - 1);
    smfWriteAll(gTempPath, gTempLength);
    smfWriteAll("'\n", 2);
    unlink(gTempPath);
  }
  _exit(SMF_EXIT_BREAK);
}

void smfOnExit(void) { smf_output_abandon(); }

/* Blocks or restores SIGINT around the steps the handler must not split. */
void smfBlockInterrupt(sigset_t *saved) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, saved);
}
void smfRestoreInterrupt(const sigset_t *saved) { sigprocmask(SIG_SETMASK, saved, nullptr); }

/* Permissions of the new file: those of the file it replaces, else what
** a newly created file gets. */
mode_t smfOutputMode(const std::string &name) {
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

/* Creates the temporary file beside `name` and records it. */
bool smfCreateTemp(const std::string &name, int *fd, int *sysErr) {
  size_t slash = name.rfind('/');
  std::string path = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + ".smfflat-XXXXXX";
  if (path.size() >= sizeof gTempPath) {
    *sysErr = ENAMETOOLONG;
    return false;
  }
  sigset_t saved;
  smfBlockInterrupt(&saved);
  memcpy(gTempPath, path.c_str(), path.size() + 1);
  *fd = mkstemp(gTempPath);
  if (*fd < 0) {
    *sysErr = errno;
  } else {
    gTempLength = strlen(gTempPath);
    gTempLive = 1;
  }
  smfRestoreInterrupt(&saved);
  return *fd >= 0;
}

bool smfWriteBody(FILE *f, uint16_t division, const MidiWriter &w, std::string *err) {
  uint8_t head[22];
  if (!smf_output_header(w, division, head, err)) return false;
  if (fwrite(head, 1, sizeof head, f) != sizeof head) return false;
  for (size_t i = 0; i < w.blocks.size(); i++) {
    size_t n = i + 1 < w.blocks.size() ? SMF_BLOCK_SIZE : w.lastFill;
    if (fwrite(w.blocks[i].get(), 1, n, f) != n) return false;
  }
  return fflush(f) == 0 && fsync(fileno(f)) == 0;
}

}  // namespace

void smf_install_handlers(void) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = smfOnInterrupt;
  sigfillset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  atexit(smfOnExit);
}

bool smf_output_save(const std::string &name, uint16_t division, const MidiWriter &w, std::string *err,
                     int *sysErr) {
  *sysErr = 0;
  int fd;
  if (!smfCreateTemp(name, &fd, sysErr)) {
    *err = name + ": Unable to open for output.\n";
    return false;
  }
  const std::string writeError = name + ": Error writing file.\n";
  if (fchmod(fd, smfOutputMode(name)) != 0 || !(gTempFile = fdopen(fd, "wb"))) {
    *sysErr = errno;
    close(fd);
    *err = writeError;
    return false;
  }
  errno = 0;
  std::string headerErr;
  if (!smfWriteBody(gTempFile, division, w, &headerErr)) {
    *sysErr = errno;
    *err = headerErr.empty() ? writeError : headerErr;
    return false;
  }
  FILE *f = gTempFile;
  gTempFile = nullptr;
  if (fclose(f) != 0) {
    *sysErr = errno;
    *err = writeError;
    return false;
  }
  sigset_t saved;
  smfBlockInterrupt(&saved);
  bool renamed = rename(gTempPath, name.c_str()) == 0;
  if (renamed) gTempLive = 0;
  else *sysErr = errno;
  smfRestoreInterrupt(&saved);
  if (!renamed) *err = writeError;
  return renamed;
}

void smf_output_abandon(void) {
  if (gTempFile) {
    fclose(gTempFile);
    gTempFile = nullptr;
  }
  if (!gTempLive) return;
  fprintf(stderr, "Removing incomplete output file '%s'\n", gTempPath);
  sigset_t saved;
  smfBlockInterrupt(&saved);
  unlink(gTempPath);
  gTempLive = 0;
  smfRestoreInterrupt(&saved);
}
