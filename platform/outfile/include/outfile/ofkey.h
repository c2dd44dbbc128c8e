/*
** Files by identity: the key of a name, so that a run that names many
** files resolves each name once and compares the keys through a hash set,
** in time that grows with the number of names, not with its square.
**
** The key of a name that reaches an existing file is that file's device
** and inode, by whatever path, link or mount point it is reached.  The
** key of a name whose link chain (followed as far as the kernel follows
** one) ends at nothing is the file a write through it would create: the
** device and inode of that end's folder, and the end's last name.  Two
** outputs in one folder seen through two mount points of it are so one
** output, existing or not.  A key tells files apart; it is not where a
** write goes.  A name with a link on its way that an output may not
** follow (a link another user left in a sticky folder open to all,
** outfile.h) is refused by of_Open however it is keyed: an existing file
** it leads to is keyed as stat reaches it (as the kernel follows links),
** and a missing end has no key.  Such a name goes nowhere, so it is no
** second name of the file its key names: two names are one output when
** their keys are equal and each of them reaches a file (of_Reaches), as
** of_SameOutput tells.  A run that finds two equal keys asks of_Reaches
** of those two names alone, so keying stays one stat a name.
*/
#ifndef OUTFILE_OFKEY_H
#define OUTFILE_OFKEY_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "platform/hashbytes.h"

struct of_Key {
  dev_t dev = 0;
  ino_t ino = 0;
  /* Empty for an existing file; else the missing end's last name, which
  ** holds no '/'.  An end whose folder does not exist either has dev and
  ** ino 0 and here its whole normalised path (so it holds a '/'), and is
  ** one only with another name of that same path. */
  std::string last;
  bool operator==(const of_Key &) const = default;
};

/* The names in keys come from outside (a command line, a folder's
** listing): each set hashes them under a seed of its own (hashbytes.h). */
struct of_KeyHash {
  uint64_t seed = hb_Seed();
  size_t operator()(const of_Key &k) const;
};

using of_KeySet = std::unordered_set<of_Key, of_KeyHash>;

/* The key of `name`: one path walk.  False, with errno set, when the name
** leads nowhere a file could be written or read (an empty name, a loop of
** links, a closed descriptor's entry, a link to a missing end that may
** not be followed, EACCES): such a name is one with no other, and opening it fails on its
** own. */
bool of_KeyOf(const char *name, of_Key *key);

/* Whether a write through `name` reaches a file at all: false for a name
** whose walk refuses a link on its way (EACCES), which of_Open refuses.
** One walk; a run asks it only of names whose keys are equal. */
bool of_Reaches(const char *name);

/* How many keys this process has resolved: each is one path walk, so a
** test bounds the work of a check by it. */
unsigned long of_KeyWalks();

#endif
