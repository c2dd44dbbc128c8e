/*
** A folder held by descriptor, for a writer that must act on a name in
** it later (remove what it found there, say) and never reach through the
** name's path again: a folder renamed or a link re-pointed in between
** then changes nothing it does.  The folder is resolved as the output
** helper resolves an output's folders (outfile.h): one component at a
** time from held folders, a relative name from the working folder
** itself, every link met followed only as the shared-folder rule allows
** and no more than the kernel would follow, a link of /proc to the folder
** the kernel's jump through it leads to (a removed working folder by
** /proc/self/cwd, another mount namespace's root by /proc/<pid>/root).
*/
#ifndef OUTFILE_OFHELD_H
#define OUTFILE_OFHELD_H

#include <string>

/* An O_PATH descriptor of the folder the last component of `name`
** stands in, the caller's to close, with that component in *base ("."
** for a name that ends in '/'); nothing is looked at under it.  -1 with
** errno set when the folder cannot be had: ENOENT or ENOTDIR when it is
** not there, EACCES for a link that may not be followed, ELOOP. */
int of_HoldFolder(const char *name, std::string *base);

#endif
