/*
** The output file and what an interrupt says.
**
** The kit's output files remove their own temporary files on a signal;
** smfflat's hook only speaks and names the exit status.  It names the
** output the user gave, never the temporary name, and calls only write.
*/
#include "smfflat/smfoutput.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outfile/outfile.h"
#include "smfflat/smfflat.h"

namespace {

of_File gOut;                /* live while a temporary file exists */
bool gTempLost = false;      /* a failed commit removed the temporary file */
char gOutName[kOF_MaxPath];  /* the output as the user named it */
size_t gOutNameLength = 0;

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

/* Ctrl-C ends the run with smfflat's own words and status; SIGTERM and
** SIGHUP end it by the signal.  Either way the helper then removes the
** temporary file, which the hook names while it is still live. */
int smfOnSignal(int sig) {
  static const char brk[] = "smfflat: *** Break\n";
  static const char removing[] = "Removing incomplete output file '";
  if (sig == SIGINT) smfWriteAll(brk, sizeof brk - 1);
  if (of_IsLive(&gOut)) {
    smfWriteAll(removing, sizeof removing - 1);
    smfWriteAll(gOutName, gOutNameLength);
    smfWriteAll("'\n", 2);
  }
  return sig == SIGINT ? SMF_EXIT_BREAK : -1;
}

void smfOnExit(void) { smf_output_abandon(); }

bool smfWriteBody(FILE *f, uint16_t division, const MidiWriter &w, std::string *err) {
  uint8_t head[22];
  if (!smf_output_header(w, division, head, err)) return false;
  if (fwrite(head, 1, sizeof head, f) != sizeof head) return false;
  for (size_t i = 0; i < w.blocks.size(); i++) {
    size_t n = i + 1 < w.blocks.size() ? SMF_BLOCK_SIZE : w.lastFill;
    if (fwrite(w.blocks[i].get(), 1, n, f) != n) return false;
  }
  return true;
}

}  // namespace

void smf_install_handlers(void) {
  of_CatchSignals(smfOnSignal);
  atexit(smfOnExit);
}

bool smf_output_save(const std::string &name, uint16_t division, const MidiWriter &w, std::string *err,
                     int *sysErr) {
  *sysErr = 0;
  /* The name is set before the file exists, for the handler's sake. */
  gOutNameLength = name.size() < sizeof gOutName ? name.size() : sizeof gOutName - 1;
  memcpy(gOutName, name.data(), gOutNameLength);
  gOutName[gOutNameLength] = 0;
  if (!of_Open(&gOut, name.c_str(), sysErr)) {
    *err = name + ": Unable to open for output.\n";
    return false;
  }
  const std::string writeError = name + ": Error writing file.\n";
  errno = 0;
  std::string headerErr;
  if (!smfWriteBody(gOut.fp, division, w, &headerErr)) {
    *sysErr = errno;
    *err = headerErr.empty() ? writeError : headerErr;
    return false;
  }
  if (!of_Commit(&gOut, sysErr)) {
    /* The commit has removed the temporary file; the message follows
    ** the error's own, from smf_output_abandon. */
    gTempLost = of_UsesTemp(&gOut);
    *err = writeError;
    return false;
  }
  return true;
}

void smf_output_abandon(void) {
  bool temp = of_IsLive(&gOut) || gTempLost;
  of_Abandon(&gOut);
  gTempLost = false;
  if (temp) fprintf(stderr, "Removing incomplete output file '%s'\n", gOutName);
}
