/*
** The wildcard folder search.  A pattern is a folder part (no wildcards)
** and a name part in which '*' matches any run of characters and '?' any
** one character.  Names match without regard to ASCII case, so "*.BMP"
** finds "a.bmp" and "tex.ZTX" finds "tex.ztx", and results come sorted, so
** they never depend on the order the folder happens to list its entries.
*/
#ifndef ASSETCOMMON_FINDFILES_H
#define ASSETCOMMON_FINDFILES_H

#include <string>
#include <vector>

/* Case-insensitive wildcard match of a whole name. */
bool asset_match_pattern(const char *pattern, const char *name);

/* Regular files in the pattern's folder (the current folder when it has
** none) whose names match its name part.  Returns the bare names (without
** the folder), sorted ignoring case, ties broken by byte order; empty when
** nothing matches or the folder cannot be read. */
std::vector<std::string> asset_find_files(const std::string &pattern);

/* The names, in the same form and order, that match but are neither
** regular files nor folders (a FIFO, a device, a socket): what
** asset_find_files leaves out that a shell's expansion would name. */
std::vector<std::string> asset_find_strays(const std::string &pattern);

/* The name under which an input file exists: the path itself when it
** names an existing file, else the folder part joined with the first
** case-insensitive match of its name, else the path unchanged (so that
** opening it fails with the caller's message). */
std::string asset_resolve_input(const std::string &path);

/* While one lives, asset_resolve_input reads each folder once and finds
** names in what it read: a run that names thousands of files in another
** case than theirs (`bmp2ztx *.bmp` expanded by the shell, each name
** looked for as NAME.BMP) plans in time that grows with their number,
** where reading the folder again for each name would grow with its
** square.  Made around a run's planning, which creates nothing: a folder
** is seen as it was when first read, as a shell's expansion sees it.
** Scopes nest; what was read is forgotten when the outermost ends. */
class AssetFolderScope {
 public:
  AssetFolderScope();
  ~AssetFolderScope();
  AssetFolderScope(const AssetFolderScope &) = delete;
  AssetFolderScope &operator=(const AssetFolderScope &) = delete;
};

/* How many times asset_resolve_input has read a folder in this process,
** so that a test bounds the work of a run by it. */
unsigned long asset_folder_reads();

#endif
