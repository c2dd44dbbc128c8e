/*
** The output file and the handlers that may remove its temporary file.
**
** The kit's output files keep the temporary file's path complete before
** marking it live, and block SIGINT while it is created and renamed, so
** the interrupt handler may run at any instruction.  The handler names
** the output the user gave, never the temporary name, and calls only
** write, unlink and _exit.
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

void smfOnInterrupt(int) {
  static const char brk[] = "smfflat: *** Break\n";
  static const char removing[] = "Removing incomplete output file '";
  smfWriteAll(brk, sizeof brk - 1);
  if (gOut.live) {
    smfWriteAll(removing, sizeof removing - 1);
    smfWriteAll(gOutName, gOutNameLength);
    smfWriteAll("'\n", 2);
    of_RemoveTemp(&gOut);
  }
  _exit(SMF_EXIT_BREAK);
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
  bool temp = gOut.live || gTempLost;
  of_Abandon(&gOut);
  gTempLost = false;
  if (temp) fprintf(stderr, "Removing incomplete output file '%s'\n", gOutName);
}
