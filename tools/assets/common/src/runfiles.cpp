#include "assetcommon/runfiles.h"

#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "outfile/outfile.h"

#include <sys/stat.h>

std::vector<std::string> asset_expand_argument(const std::string &pattern) {
  AssetPath p = asset_split_path(pattern);
  std::string base = p.name + p.ext;
  std::vector<std::string> paths;
  if (base.find_first_of("*?") == std::string::npos) {
    std::string found = asset_resolve_input(pattern);
    struct stat st;
    if (stat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode)) paths.push_back(found);
    return paths;
  }
  for (const std::string &name : asset_find_files(pattern)) paths.push_back(p.dir + name);
  return paths;
}

std::string asset_stray_match(const std::string &pattern) {
  AssetPath p = asset_split_path(pattern);
  if ((p.name + p.ext).find_first_of("*?") == std::string::npos) return "";
  std::vector<std::string> strays = asset_find_strays(pattern);
  return strays.empty() ? "" : p.dir + strays[0];
}

bool asset_same_file(const std::string &a, const std::string &b) { return of_SameOutput(a.c_str(), b.c_str()); }

bool AssetFileSet::Add(const std::string &name) {
  of_Key key;
  return !of_KeyOf(name.c_str(), &key) || keys_.insert(key).second;
}

/* Each name is resolved once: the inputs' keys make a set, and each
** output's key is looked up there and among the outputs before it. */
AssetClash asset_check_outputs(const std::vector<std::string> &inputs, const std::vector<std::string> &outputs,
                               std::string *output) {
  of_KeySet in;
  for (const std::string &name : inputs) {
    of_Key key;
    if (of_KeyOf(name.c_str(), &key)) in.insert(key);
  }
  of_KeySet out;
  for (const std::string &name : outputs) {
    of_Key key;
    if (!of_KeyOf(name.c_str(), &key)) continue;
    AssetClash clash = in.count(key) ? ASSET_CLASH_INPUT : !out.insert(key).second ? ASSET_CLASH_TWICE : ASSET_CLASH_NONE;
    if (clash == ASSET_CLASH_NONE) continue;
    if (output) *output = name;
    return clash;
  }
  return ASSET_CLASH_NONE;
}
