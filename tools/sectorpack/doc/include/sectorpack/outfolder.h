/*
** The folder of one build's outputs.  The data file, its log and the
** generated sources describe one another, so they go together: the
** folder of the data file's name is resolved once, as the build starts,
** and held by descriptor (outfile/ofheld.h) until the build ends; every
** output of the build is made, replaced and removed in that folder by its
** last name, through the held descriptor's open-file entry, which the
** output helper follows to the open folder itself (outfile.h).  A folder
** renamed during the build takes all of them with it; a folder or link
** put at the old name meanwhile gets none of them.
**
** Messages name a file where it is: by the name the user gave while that
** name still leads to the held folder, else by the path the system gives
** the held folder now (renamed, or its name taken by another).
*/
#ifndef SECTORPACK_OUTFOLDER_H
#define SECTORPACK_OUTFOLDER_H

#include <string>

namespace sp {

class BuildFolder {
 public:
  /* Holds the folder of the data file `output` (a stored name).  A
  ** folder that cannot be had (missing, another user's link on the way,
  ** a name that ends in a folder) is not held: each output is then opened
  ** by its name, and fails there with its own reason.  Nor is one whose
  ** open-file entry does not lead to it (no /proc mounted): the outputs
  ** are then made by their names, as without a held folder. */
  explicit BuildFolder(const std::string &output);
  ~BuildFolder();
  BuildFolder(const BuildFolder &) = delete;
  BuildFolder &operator=(const BuildFolder &) = delete;

  bool Held() const { return fd_ >= 0; }

  /* The name an output of the build (stored `name`, in the data file's
  ** folder) is opened, looked at and removed by: its last name in the
  ** held folder; `name` itself when no folder is held. */
  std::string OpenName(const std::string &name) const;

  /* The name a box or the log gives the output `name`, as of now: `name`
  ** while it still leads into the held folder, else the held folder's
  ** path and the last name. */
  std::string Shown(const std::string &name) const;

  /* `text` (a message about an output opened by OpenName) with the held
  ** folder's open-file entry given as the path the system gives the
  ** folder now: a box names no descriptor. */
  std::string Readable(std::string text) const;

 private:
  /* The path the system gives the held folder now, with a '/' after it;
  ** dir_ when it cannot be read. */
  std::string Where() const;

  int fd_ = -1;     /* O_PATH descriptor of the folder, or -1 */
  std::string dir_; /* the folder's open-file entry, "/proc/self/fd/N/" */
};

}  // namespace sp

#endif
