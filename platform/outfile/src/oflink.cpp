/*
** Links an output's path may follow (see oflocate.h): the rule for links
** in shared folders.
*/
#include <sys/stat.h>
#include <unistd.h>

#include "oflocate.h"

/* The kernel's own rule when fs.protected_symlinks is set, kept here
** whatever the setting: in a folder that is both sticky and writable by
** everyone, anyone may plant a name, so a link there leads where its
** owner chose, and only its owner or the folder's owner is trusted. */
bool ofMayFollow(const struct stat &link, const struct stat &folder) {
  if (link.st_uid == geteuid()) return true;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == folder.st_uid;
}
