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
**   umask), and its owner and group where the process may set them.  A
**   link whose chain ends at nothing is written through, as a shell's
**   redirection is: the temporary file is made in the folder of that
**   end (a relative link read from the folder of the link holding it)
**   and renamed to the end, and the links stay.  When the folder that
**   end would be in does not exist (ENOENT) or its path runs through a
**   file (ENOTDIR), it fails as a plain name there does.
**   The replaced file itself is not changed: another hard link to it
**   keeps the old contents.
** - Anything else that exists (a device such as /dev/full or a terminal,
**   a FIFO), and an entry of a process's table of open files reached by
**   any name (standard output through /dev/stdout, /dev/fd/1 or
**   /proc/self/fd/1), is written in place and never removed, whatever
**   happens.  Its open waits for a FIFO's reader, as cp's does, so a
**   reader that comes later gets every byte a file would; a window,
**   which must not freeze, opens with OF_NOWAIT instead, and a FIFO that
**   nobody reads then fails at once (ENXIO).  A path that passes through
**   an entry of a closed descriptor fails with EBADF: such a path is
**   never renamed over.  A regular file reached in place is truncated
**   first, as a plain create would, so that writers may seek back over
**   their output.
**   Other regular files under /dev (such as /dev/shm) are replaced like
**   any regular file.
** - An empty name and a folder are refused before anything is written.
**
** An existing output the user may not write is refused, as a plain open
** would refuse it, although the rename could replace it.
**
** The name is resolved once, one component at a time from folders held
** by descriptor, as the kernel resolves it (a relative name from the
** working folder itself, whose ancestors need not be searchable), and
** never named again by path: the folder of its end stays held until the
** commit or abandon, and the temporary file is made, renamed and removed
** there.  A folder renamed or moved meanwhile takes the output with it,
** as it takes a file a shell's `>` has open; a name re-pointed meanwhile
** (another folder or link put in its place) is not looked at again.
** What is written in place is opened without following a link at the
** end (an open-file entry aside, which is opened as the entry) and must
** be the very file the walk judged (device and inode), else it is
** refused (EACCES) with nothing written.
**
** A link that stands in /proc (its folder is the process file system's,
** however the name came there: /proc, /dev/fd, a link, a bind mount) is
** followed as the kernel follows it, by opening through it, never by its
** text, which only describes where it leads: an open-file entry met as a
** folder (/dev/fd/3/out.img, a folder open on 3) leads to the open folder
** itself, /proc/self/cwd/ to the working folder (a removed one too, where
** nothing can be made: ENOENT, whatever stands at the path its text
** shows), /proc/<pid>/root/ to that process's root in its own mount
** namespace.  Such a link at the end is what it leads to: a folder is
** refused (EISDIR), anything else is written in place, as an open-file
** entry is.  Each is one more link towards the kernel's limit and obeys
** the rule for links in shared folders below.
**
** A symbolic link in a folder that is sticky and writable by everyone
** (/tmp) is followed only when it is the process's effective user's or
** the folder's owner's, as the kernel follows one when
** fs.protected_symlinks is set, but whatever that setting: anyone may
** leave a link there, and it must not lead a user's output into a file
** of his own that he never named.  This holds for every link the output's
** path meets, in the chain to its end and among its folders.  Another's
** link is refused (EACCES) before anything is written; the link and
** where it leads are left as they were.
**
** An output that is one of the run's inputs (a file the kit's opener
** read, platform/inputs.h), by the walk that decides where the output
** goes, is refused before anything is written or asked (OF_EINPUT).
** From its open to its commit or abandon, the file an output replaces or
** writes in place is no input either: the opener refuses to read it.
**
** Interrupts: SIGINT, SIGTERM and SIGHUP, and SIGPIPE and SIGXFSZ (a
** closed pipe, a file past the size limit), end the process as they would
** have, but first every temporary file still live is removed, so an
** interrupted run leaves the earlier output as it was and nothing beside
** it.  The handler is installed with the first temporary file (or by
** of_CatchSignals) for each of these signals the process does not ignore.
** The live temporary files stand in a fixed table the handler walks
** without allocating; a temporary file is entered there once its name is
** complete, and the signals are blocked while it is created, renamed or
** removed.
*/
#ifndef OUTFILE_OUTFILE_H
#define OUTFILE_OUTFILE_H

#include <cstdio>

#include "platform/inputs.h"

/* sysErr of an output refused as one of the run's inputs. */
enum { OF_EINPUT = RF_EINPUT };

enum {
  kOF_MaxPath = 4096, /* longest path, with its terminating zero */
  kOF_MaxLive = 32    /* temporary files open at once, process-wide */
};

/* A zeroed of_File is a closed one: of_Abandon does nothing to it. */
struct of_File {
  FILE *fp;               /* where the bytes go; nil once closed */
  FILE *sink;             /* the output a spooled update stream goes to, or nil */
  char path[kOF_MaxPath]; /* the file that is replaced or written, whole */
  char temp[kOF_MaxPath]; /* the temporary file, whole; empty in place */
  int slot;               /* 1 + the temporary's entry in the live table; 0 when none */
  int held;               /* 1 + the descriptor holding the folder of path and
                          ** temp, from the open to the commit or abandon;
                          ** 0 when none.  The two paths are text for
                          ** messages: the files are reached in that folder
                          ** by their last names alone. */
};

/* Opens the output `name` for writing.  On failure returns false with
** errno's value in *sysErr and in errno (ENAMETOOLONG for a path beyond
** kOF_MaxPath, EMFILE when kOF_MaxLive temporary files are open,
** OF_EINPUT for one of the run's inputs). */
bool of_Open(of_File *f, const char *name, int *sysErr);

/* How of_OpenAs and of_WriteFileAs open: zero, or these bits. */
enum {
  OF_UPDATE = 1, /* the stream may be read and sought too: of_OpenUpdate */
  OF_NOWAIT = 2  /* a FIFO that nobody reads fails at once (ENXIO) instead of
                 ** waiting for its reader: for a window, which must not freeze */
};

/* of_Open (how 0) or of_OpenUpdate (OF_UPDATE), with OF_NOWAIT when asked. */
bool of_OpenAs(of_File *f, const char *name, unsigned how, int *sysErr);

/* As of_Open, but the stream may also be read and sought: for writers
** that read back or patch what they wrote.  An output written in place
** that is no regular file (a FIFO, a terminal, a device) cannot give
** that, so the stream is then an unnamed file of the system's temporary
** folder, copied to the output from its start by of_Commit. */
bool of_OpenUpdate(of_File *f, const char *name, int *sysErr);

/* Whether writes to the outputs `a` and `b` would reach one file: their
** identity keys (outfile/ofkey.h) are equal, so the same file when both
** exist, else the same missing end in the same folder, by whatever path
** or mount point; and each name reaches it: one through a link the open
** refuses goes nowhere (of_Reaches).  A run with many names compares
** their keys instead, and asks of_Reaches of equal ones. */
bool of_SameOutput(const char *a, const char *b);

/* Whether a write to the output `out` would reach the file the input
** `in` names: their keys are equal and `out` reaches a file.  An input is
** read, and a read follows the links an output's open refuses, so
** of_Reaches is asked of the output alone. */
bool of_WritesInput(const char *out, const char *in);

/* Whether of_Open would replace an existing file under `name`: a regular
** file the name reaches other than through an open-file entry.  A missing
** output is created, and one written in place (a device, a FIFO,
** standard output by any name) is never replaced: a tool that asks
** before replacing an output asks only when this is true.  An output that
** is one of the run's inputs is never asked about: false, with *sysErr
** (when given) OF_EINPUT, else 0.  A tool that asks reads its inputs
** first. */
bool of_Replaces(const char *name, int *sysErr = nullptr);

/* Whether of_Open would refuse the output `name` as one of the run's
** inputs: for a tool that reports it among other faults before it opens
** the output. */
bool of_IsInput(const char *name);

/* When err is OF_EINPUT, says on the error stream "output file NAME is
** one of the inputs; nothing written" and answers true, else nothing.
** A tool calls it where an output's open failed, and with the failed
** input's errno (naming rf_RefusedOutput) where an input's did, before
** its own message: the one text of this refusal, for every tool. */
bool of_SayRefused(const char *name, int err);

/* Flushes and closes the stream and, for a temporary file, syncs it and
** renames it over the output.  A stream whose error flag is set (a
** failed write the caller did not check) fails too.  On failure
** everything of_Abandon does is done and false is returned with errno's
** value in *sysErr. */
bool of_Commit(of_File *f, int *sysErr);

/* Closes the stream and removes the temporary file, if any.  An output
** written in place is left as it is.  Safe to call more than once. */
void of_Abandon(of_File *f);

/* What of_WriteFile did. */
enum of_Written {
  OF_WRITTEN = 0,
  OF_NOT_OPENED, /* of_Open failed: nothing was written */
  OF_NOT_WRITTEN /* writing or the commit failed: nothing was replaced */
};

/* The `n` bytes at `data` as the whole of the output `name`: of_Open,
** the bytes, of_Commit.  On failure *sysErr holds errno's value. */
of_Written of_WriteFile(const char *name, const void *data, size_t n, int *sysErr);

/* of_WriteFile, opened as of_OpenAs opens with `how` (OF_UPDATE aside). */
of_Written of_WriteFileAs(const char *name, const void *data, size_t n, unsigned how, int *sysErr);

/* True when the output is written under a temporary name. */
inline bool of_UsesTemp(const of_File *f) { return f->temp[0] != 0; }

/* True while the temporary file exists and is the run's to remove (from
** the open until the commit or abandon); async-signal-safe. */
bool of_IsLive(const of_File *f);

/* What a tool says and does on one of the signals above: called in the
** handler before the temporary files are removed, so it may ask
** of_IsLive; it must be async-signal-safe.  It returns the exit status to
** end with, or -1 to end by the signal itself. */
typedef int (*of_SignalHook)(int sig);

/* Installs the handler now (for a tool that names what an interrupt
** does from its start) with `hook`, which may be nil. */
void of_CatchSignals(of_SignalHook hook);

#endif
