/*
** Outputs by identity: an output that is the tool's own standard output
** (an output that is one of the run's inputs is of_SameOutput's, in
** outfile.h).
**
** When the output is the file standard output has open, that stream must
** carry the output alone: through a pipe the tool's messages would arrive
** before the data, and in a redirected file they would be flushed over
** its first bytes at exit.  Such a run prints its messages on the error
** stream, their texts unchanged.
*/
#ifndef OUTFILE_OFIDENT_H
#define OUTFILE_OFIDENT_H

#include <cstdio>

/* Whether the output `name` is the file descriptor 1 has open, by any
** name: /dev/stdout, /dev/fd/1, /proc/self/fd/1, a link to one of them,
** or the file's own path.  False when standard output is closed. */
bool of_IsStandardOutput(const char *name);

/* While it lives, and when made with `aside` true, what the tool prints
** through the C library's stdout goes to the error stream: stdout is
** pointed at stderr (the GNU C library's standard streams are variables a
** program may set), then restored.  Made once the run knows its outputs
** and before it prints anything. */
class of_MessagesAside {
 public:
  explicit of_MessagesAside(bool aside);
  ~of_MessagesAside();
  of_MessagesAside(const of_MessagesAside &) = delete;
  of_MessagesAside &operator=(const of_MessagesAside &) = delete;

 private:
  FILE *saved_;
};

#endif
