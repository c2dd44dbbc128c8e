/*
** The process's table of live temporary files and the handler that
** removes them on SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ.
**
** An entry is taken, filled with the folder's descriptor and the file's
** complete name there, and only then marked live, so the handler, which
** may run between any two instructions, removes files the run created
** and nothing else.  The folder is the one the file was made in, held
** until the entry is forgotten: a folder renamed meanwhile is still where
** the file is removed, and a path that now leads elsewhere is never
** read.  The table is fixed: the handler neither allocates nor follows
** pointers into memory a caller may have freed.
*/
#ifndef OUTFILE_OFLIVE_H
#define OUTFILE_OFLIVE_H

#include <csignal>

#include "outfile/outfile.h"

/* Blocks those signals in the calling thread, saving the old mask. */
void ofl_Block(sigset_t *saved);
void ofl_Restore(const sigset_t *saved);

/* Installs the handler for each of the signals whose action is the
** default: one the process ignores or handles itself is left alone, and
** the handler once installed stays. */
void ofl_Install(void);

/* Enters the temporary file `name` (one component, at most NAME_MAX
** bytes) of the folder held by `dir` as live; `dir` must stay open until
** the entry is forgotten.  Returns 1 + its entry, or 0 when the table is
** full.  Call with the signals blocked, right after the file is created. */
int ofl_Enter(int dir, const char *name);

/* Marks the entry free again: the file was renamed or removed.  Call
** with the signals blocked. */
void ofl_Forget(int slot);

/* Whether entry `slot` (1 + index, 0 for none) is live. */
bool ofl_Live(int slot);

#endif
