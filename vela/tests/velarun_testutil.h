// Running the built vela_run driver from tests: its output with object
// addresses and collection lines (one per allocation in the
// collection-stress mode) normalised away, so it compares with fixed text.
#ifndef VELA_TESTS_VELARUN_TESTUTIL_H
#define VELA_TESTS_VELARUN_TESTUTIL_H

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/testsupport.h"

namespace velarun {

// Drops "[GC - ... ]\n" lines (wherever a collection interrupted the
// output) and turns "-<hex address>>" into "-ADDR>".
inline std::string Normalise(const std::string &text) {
  std::string r;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 6, "[GC - ") == 0) {
      size_t end = text.find("]\n", i);
      if (end != std::string::npos) {
        i = end + 2;
        continue;
      }
    }
    if (text[i] == '-') {
      size_t j = i + 1;
      while (j < text.size() && isxdigit((unsigned char)text[j]) && !isupper((unsigned char)text[j])) j++;
      if (j - i - 1 >= 8 && j - i - 1 <= 16 && j < text.size() && text[j] == '>') {
        r += "-ADDR>";
        i = j + 1;
        continue;
      }
    }
    r += text[i++];
  }
  return r;
}

inline std::string Quote(const std::string &s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'')
      r += "'\\''";
    else
      r += c;
  }
  return r + "'";
}

inline std::filesystem::path Program() {
  // the build tree is known at compile time too, for runs without the
  // environment variable (the collection-stress runs)
  return getenv("KIT_BINARY_DIR") ? ts::BuiltProgram("vela/tools/vela_run")
                                  : std::filesystem::path(KIT_BINARY_DIR) / "vela/tools/vela_run";
}

// Runs vela_run with the arguments (already quoted); output normalised.
inline std::string RunVela(const std::string &args, int *status = nullptr) {
  return Normalise(ts::RunCommand(Quote(Program().string()) + " " + args, status));
}

// The same, run in the folder `dir`, so files a script names land there.
inline std::string RunVelaIn(const std::filesystem::path &dir, const std::string &args, int *status = nullptr) {
  return Normalise(
      ts::RunCommand("cd " + Quote(dir.string()) + " && " + Quote(Program().string()) + " " + args, status));
}

}  // namespace velarun

#endif
