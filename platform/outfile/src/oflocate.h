/*
** The walk that decides where an output name leads (outfile.cpp), shared
** with the identity keys (ofkey.cpp) so that both see one answer.
*/
#ifndef OUTFILE_OFLOCATE_H
#define OUTFILE_OFLOCATE_H

#include <sys/stat.h>

#include <string>

/* As many links as the kernel follows in one path: a name whose chain is
** longer fails with ELOOP, here and at any open of it. */
constexpr int kOF_MaxLinks = 40;

/* Where an output name leads. */
struct OfWhere {
  std::string path; /* what is opened: the regular file reached, else the
                    ** missing end of a link chain, else the name */
  std::string end;  /* the last step of the name's link chain, its folder
                    ** resolved, whether it exists or not: the file any
                    ** write through the name reaches once that exists */
  bool inPlace;     /* an open-file entry, or no regular file at the end */
  bool endless;     /* a link chain whose end is missing */
};

/* Follows the output name one link at a time.  A chain that passes
** through an open-file entry (standard output through /dev/stdout) or
** ends at anything but a regular file is written in place; a chain whose
** end is missing leads there: the end is created and the links stay (the
** caller refuses an end whose folder does not exist), except that a
** missing open-file entry is a closed descriptor and fails with EBADF.
** Every link met, in the chain or among the folders of any of its names,
** is followed only as ofMayFollow allows: another is refused (EACCES)
** before anything is written, and stays.  False with errno
** set when the name cannot be an output. */
bool ofLocate(const char *name, OfWhere *w);

/* Whether this process follows the link whose status is `link`, standing
** in the folder whose status is `folder`: a link in a folder that is
** sticky and writable by everyone is followed only when its owner is the
** process's effective user or the folder's owner. */
bool ofMayFollow(const struct stat &link, const struct stat &folder);

/* realpath(3) by ofMayFollow: each link met is followed only when it may
** be, else false with errno EACCES and *refused true.  Other failures are
** realpath's (*refused false). */
bool ofRealPath(const std::string &path, std::string *out, bool *refused);

#endif
