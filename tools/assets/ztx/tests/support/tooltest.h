/*
** Running a built asset tool in a folder for end-to-end tests, and
** looking at what it left there.
*/
#ifndef ZTX_TESTS_TOOLTEST_H
#define ZTX_TESTS_TOOLTEST_H

#include "testsupport/testsupport.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tt {

/* Runs tools/assets/<tool>/<tool> with `args` (already shell-quoted) in
** `dir`; returns stdout and stderr merged, *status the exit status. */
inline std::string Run(const std::string &tool, const std::filesystem::path &dir, const std::string &args,
                       int *status) {
  std::string prog = ts::BuiltProgram("tools/assets/" + tool + "/" + tool).string();
  return ts::RunCommand("cd '" + dir.string() + "' && '" + prog + "' " + args, status);
}

/* The output without the three banner lines (checked to be there). */
inline std::string AfterBanner(const std::string &out) {
  size_t p = 0;
  for (int i = 0; i < 3; i++) {
    p = out.find('\n', p);
    if (p == std::string::npos) return "<no banner>";
    p++;
  }
  if (out.compare(p - 81, 81, "\n" + std::string(79, '-') + "\n") != 0) return "<banner without rule>";
  return out.substr(p);
}

inline std::string Rule() { return std::string(79, '-') + "\n"; }

/* Names of the folder's entries, sorted, to see that nothing stray was
** left behind. */
inline std::vector<std::string> Entries(const std::filesystem::path &dir) {
  std::vector<std::string> names;
  for (auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tt

#endif
