/*
** Splitting a file name into drive, folder, name and extension, the way
** the tools build their input and output names ("%s%s%s.ZTX" of drive,
** folder and name).  On this platform the drive part is always empty and
** the folder separator is '/'.
*/
#ifndef ASSETCOMMON_PATHS_H
#define ASSETCOMMON_PATHS_H

#include <string>

struct AssetPath {
  std::string drive; /* always "" here: there are no drive letters */
  std::string dir;   /* folder part with its trailing '/', or "" */
  std::string name;  /* base name without extension */
  std::string ext;   /* from the last '.' of the base name on, or "" */
};

AssetPath asset_split_path(const std::string &path);

/* True when the two strings are equal ignoring ASCII case. */
bool asset_equal_nocase(const std::string &a, const std::string &b);

#endif
