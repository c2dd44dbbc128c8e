/*
** Outputs by identity (see ofident.h).
*/
#include "outfile/ofident.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ofSame(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

/* /dev/stdout and its kin lead to the open file itself, and a shell's
** `> f` makes f's own path name it too. */
bool of_IsStandardOutput(const char *name) {
  struct stat out, named;
  return fstat(STDOUT_FILENO, &out) == 0 && stat(name, &named) == 0 && ofSame(out, named);
}

of_MessagesAside::of_MessagesAside(bool aside) : saved_(stdout) {
  if (!aside) return;
  /* Anything printed before belongs where it was printed. */
  fflush(stdout);
  stdout = stderr;
}

of_MessagesAside::~of_MessagesAside() {
  if (stdout == saved_) return;
  fflush(stdout);
  stdout = saved_;
}
