/*
 * Splits a path into folder, name and extension at the last '/' and the last dot, and compares two
 * strings ignoring ASCII case with tolower.
 */
#include "assetcommon/paths.h"

#include <cctype>

AssetPath asset_split_path(const std::string &path) {
  AssetPath p;
  size_t slash = path.find_last_of('/');
  size_t base = (slash == std::string::npos) ? 0 : slash + 1;
  p.dir = path.substr(0, base);
  std::string file = path.substr(base);
  // Only the file part is searched, so "dir.d/name" has no extension; "x.y.z" gives name "x.y" and
  // ext ".z", and ".bmp" gives an empty name.
  size_t dot = file.find_last_of('.');
  if (dot == std::string::npos) {
    p.name = file;
  } else {
    p.name = file.substr(0, dot);
    p.ext = file.substr(dot);
  }
  return p;
}

bool asset_equal_nocase(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
  return true;
}
