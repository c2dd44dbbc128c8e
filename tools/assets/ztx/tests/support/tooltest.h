/*
** Running a built asset tool in a folder for end-to-end tests.
*/
#ifndef ZTX_TESTS_TOOLTEST_H
#define ZTX_TESTS_TOOLTEST_H

#include "testsupport/testsupport.h"

#include <filesystem>
#include <string>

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

}  // namespace tt

#endif
