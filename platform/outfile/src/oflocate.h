/*
** The walk that decides where an output name leads (ofwalk.cpp), shared
** by the opener (outfile.cpp), the identity keys (ofkey.cpp) and the
** held folders of other writers (outfile/ofheld.h).
**
** The name is resolved one component at a time from folders held by
** descriptor, as the kernel resolves it, and never named again by path:
** the folder the walk ends in is the folder the output is opened,
** created, renamed and removed in, whatever is renamed or re-pointed
** meanwhile.  What the walk saw at the end (device and inode) is what
** the open must find there.
*/
#ifndef OUTFILE_OFLOCATE_H
#define OUTFILE_OFLOCATE_H

#include <sys/stat.h>

#include <functional>
#include <string>

/* As many links as the kernel follows in one path, the chain to the end
** and the links among its folders together: a name that needs more
** fails with ELOOP, here and at any open of it. */
constexpr int kOF_MaxLinks = 40;

/* Where an output name leads: the folder of its end, held, and what
** stands there.  It owns `dir` and closes it, unless taken with Take. */
struct OfWhere {
  int dir = -1;       /* O_PATH descriptor of the end's folder; -1 when none */
  std::string base;   /* the end's last name in dir: no '/' in it */
  std::string folder; /* dir's whole path, for messages and keys only */
  std::string path;   /* folder and base: the end's whole path; when a
                      ** folder on the way is missing (the walk failed
                      ** with ENOENT) the name made whole as far as it
                      ** goes, the rest normalised */
  struct stat st{};   /* what stands at the end, when it exists: as lstat
                      ** sees it, or as stat does through a link of /proc */
  bool exists = false;
  bool procLink = false; /* the end is a link of /proc (an entry of a
                         ** process's table of open files, exe...): it is
                         ** opened through, to the object it leads to */
  bool inPlace = false;  /* a link of /proc, or no regular file at the end */

  OfWhere() = default;
  ~OfWhere();
  OfWhere(const OfWhere &) = delete;
  OfWhere &operator=(const OfWhere &) = delete;
  /* The held folder, now the caller's to close. */
  int Take();
};

/* Follows the output name one link at a time.  A link that stands in
** /proc is followed as the kernel follows it, by opening through it, to
** the folder or file it leads to, never by its text.  A chain that ends
** at such a link to a file (standard output through /dev/stdout) or at
** anything but a regular file is written in place; a chain whose end is
** missing leads there: the end is created and the links stay, except
** that a missing open-file entry is a closed descriptor and fails with
** EBADF.  A folder on the way that is missing fails with ENOENT (and
** w->path set for the keys), a file taken for a folder with ENOTDIR, an
** end that is a folder with EISDIR.  Every link met, in the chain or
** among the folders of any of its names, is followed only as ofMayFollow
** allows: another is refused (EACCES) before anything is written, and
** stays.  False with errno set when the name cannot be an output. */
bool ofLocate(const char *name, OfWhere *w);

/* Whether this process follows the link whose status is `link`, standing
** in the folder whose status is `folder`: a link in a folder that is
** sticky and writable by everyone is followed only when its owner is the
** process's effective user or the folder's owner. */
bool ofMayFollow(const struct stat &link, const struct stat &folder);

/* `part` named in the folder whose text is `folder`: the text of a path,
** for messages and keys. */
std::string ofJoin(const std::string &folder, const std::string &part);

/* For tests alone: when set, called with the held folder and the last
** name just before an output's final open in place, or before its
** temporary file is made beside the end, so that a test may change what
** stands there between the walk's judgement and the open. */
extern std::function<void(int dir, const char *base)> ofBeforeOpen;

#endif
