/*
** Output files of the kit's tools.
**
** A failed or interrupted write must neither leave a partial output that
** looks like a good one nor remove anything the run did not create.  So:
**
** - A new file, an existing regular file, or a symbolic link that leads
**   to a regular file is written to a temporary file in the folder of the
**   (resolved) output and renamed over it only once every byte is on
**   disc.  On failure the temporary file is removed and the old output,
**   if any, is untouched.  A link keeps pointing where it pointed; the
**   new file gets the mode of the file it replaces (else 0666 less the
**   umask).
** - Anything else that exists (a device such as /dev/full or a terminal,
**   a FIFO), and an entry of a process's table of open files reached by
**   any name (standard output through /dev/stdout, /dev/fd/1 or
**   /proc/self/fd/1), is written in place and never removed, whatever
**   happens.  A regular file reached in place is truncated first, as a
**   plain create would, so that writers may seek back over their output.
**   Other regular files under /dev (such as /dev/shm) are replaced like
**   any regular file.
** - An empty name and a folder are refused before anything is written.
**
** An existing output the user may not write is refused, as a plain open
** would refuse it, although the rename could replace it.
**
** The calls block SIGINT while the temporary file is created and while
** it is renamed, and `live` is set only once `temp` is complete, so an
** interrupt handler may call of_RemoveTemp at any time.
*/
#ifndef OUTFILE_OUTFILE_H
#define OUTFILE_OUTFILE_H

#include <csignal>
#include <cstdio>

enum { kOF_MaxPath = 4096 };

struct of_File {
  FILE *fp;                   /* where the bytes go; nil once closed */
  char path[kOF_MaxPath];     /* the file that is replaced or written */
  char temp[kOF_MaxPath];     /* the temporary file; empty in place */
  volatile sig_atomic_t live; /* 1 while temp exists and is the run's */
};

/* Opens the output `name` for writing.  On failure returns false with
** errno's value in *sysErr (ENAMETOOLONG for a path beyond kOF_MaxPath). */
bool of_Open(of_File *f, const char *name, int *sysErr);

/* As of_Open, but the stream (and its descriptor) may also be read: for
** writers that read back or seek over what they wrote. */
bool of_OpenUpdate(of_File *f, const char *name, int *sysErr);

/* Flushes and closes the stream and, for a temporary file, syncs it and
** renames it over the output.  A stream whose error flag is set (a
** failed write the caller did not check) fails too.  On failure everything of_Abandon does is
** done and false is returned with errno's value in *sysErr. */
bool of_Commit(of_File *f, int *sysErr);

/* Closes the stream and removes the temporary file, if any.  An output
** written in place is left as it is.  Safe to call more than once. */
void of_Abandon(of_File *f);

/* Removes the temporary file if it is still live; async-signal-safe. */
void of_RemoveTemp(of_File *f);

/* True when the output is written under a temporary name. */
inline bool of_UsesTemp(const of_File *f) { return f->temp[0] != 0; }

#endif
