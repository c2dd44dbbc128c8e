/*
** The files of one run: what each input argument names, and the check
** that the outputs a run is about to write are sound.
**
** A shell expands wildcards before a tool sees them, so `bmp2ztx *.bmp`
** arrives as many names and `ztxmerge *.ZTX all.ZTX` may list the output
** among its inputs.  The tools therefore treat every input argument as a
** pattern of its own (a plain name is a pattern that matches itself) and
** check the whole run before writing anything: no output may be one of
** the run's inputs, and no two writes of a run may go to one file.
*/
#ifndef ASSETCOMMON_RUNFILES_H
#define ASSETCOMMON_RUNFILES_H

#include <string>
#include <vector>

#include "outfile/ofkey.h"

/* The files one argument names, as paths (its folder part joined with the
** found names).  A name without '*' or '?' that names an existing file
** (case ignored, as asset_resolve_input finds it) is that one file, so a
** name the shell produced is never taken for its case variants too; a
** pattern gives every match of the folder search, sorted.  Empty when
** nothing matches. */
std::vector<std::string> asset_expand_argument(const std::string &pattern);

/* The first match of a wildcard argument that is neither a regular file
** nor a folder (a FIFO, a device), as a path; empty for a plain name or
** when there is none.  asset_expand_argument leaves such a match out, but
** the shell's expansion of the pattern would name it, and the tool would
** report that name: so the tool reports this one the same way, never
** leaving it out unsaid. */
std::string asset_stray_match(const std::string &pattern);

/* Whether two names denote one file, as the output helper would reach it:
** the same device and inode when both exist, else the same missing end
** in the same folder (of_SameOutput).  For a pair; many names go through
** an AssetFileSet. */
bool asset_same_file(const std::string &a, const std::string &b);

/* Files by identity, each name resolved once to its key (outfile/ofkey.h)
** and looked up in a hash set: a run checks its names in time that grows
** with their number. */
class AssetFileSet {
 public:
  /* Adds the file `name` reaches; false when it was there already, under
  ** this name or another.  A name with no identity (a loop of links) is
  ** one with no other: it is never there already. */
  bool Add(const std::string &name);

 private:
  of_KeySet keys_;
};

enum AssetClash { ASSET_CLASH_NONE, ASSET_CLASH_INPUT, ASSET_CLASH_TWICE };

/* Checks the outputs of a run against its inputs and against each other.
** Returns ASSET_CLASH_INPUT when an output is one of the inputs, or
** ASSET_CLASH_TWICE when two outputs are one file; *output (when given)
** receives the output's name.  Checked before anything is written, so a
** refused run leaves every file as it was. */
AssetClash asset_check_outputs(const std::vector<std::string> &inputs, const std::vector<std::string> &outputs,
                               std::string *output);

#endif
