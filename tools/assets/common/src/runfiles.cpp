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

/* Quadratic in the run's files: runs name tens of files, and comparing by
** identity needs no ordering of names. */
AssetClash asset_check_outputs(const std::vector<std::string> &inputs, const std::vector<std::string> &outputs,
                               std::string *output) {
  for (size_t i = 0; i < outputs.size(); i++) {
    for (const std::string &in : inputs) {
      if (asset_same_file(outputs[i], in)) {
        if (output) *output = outputs[i];
        return ASSET_CLASH_INPUT;
      }
    }
    for (size_t j = 0; j < i; j++) {
      if (asset_same_file(outputs[i], outputs[j])) {
        if (output) *output = outputs[i];
        return ASSET_CLASH_TWICE;
      }
    }
  }
  return ASSET_CLASH_NONE;
}
