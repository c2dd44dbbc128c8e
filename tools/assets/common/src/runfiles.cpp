#include "assetcommon/runfiles.h"

#include "assetcommon/findfiles.h"
#include "assetcommon/paths.h"
#include "outfile/outfile.h"

#include <sys/stat.h>

#include <unordered_map>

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
** output's key is looked up there and among the outputs before it.  A
** name that goes nowhere (of_Reaches: through a link its open refuses)
** is no second name of a file, so a clash is confirmed by the walks of
** the two names alone; an output that goes nowhere is refused at its
** open, with its own message. */
AssetClash asset_check_outputs(const std::vector<std::string> &inputs, const std::vector<std::string> &outputs,
                               std::string *output) {
  of_KeySet in;
  for (const std::string &name : inputs) {
    of_Key key;
    if (of_KeyOf(name.c_str(), &key)) in.insert(key);
  }
  std::unordered_map<of_Key, const std::string *, of_KeyHash> out;
  for (const std::string &name : outputs) {
    of_Key key;
    if (!of_KeyOf(name.c_str(), &key)) continue;
    AssetClash clash = ASSET_CLASH_NONE;
    if (in.count(key)) {
      clash = ASSET_CLASH_INPUT;
    } else {
      auto [at, added] = out.emplace(key, &name);
      if (!added && !of_Reaches(at->second->c_str())) at->second = &name;
      else if (!added) clash = ASSET_CLASH_TWICE;
    }
    if (clash == ASSET_CLASH_NONE || !of_Reaches(name.c_str())) continue;
    if (output) *output = name;
    return clash;
  }
  return ASSET_CLASH_NONE;
}
