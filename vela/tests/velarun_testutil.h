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
// output), unless told to keep them, and turns "-<hex address>>" into
// "-ADDR>".
inline std::string Normalise(const std::string &text, bool dropCollections = true) {
  std::string r;
  for (size_t i = 0; i < text.size();) {
    if (dropCollections && text.compare(i, 6, "[GC - ") == 0) {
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

inline std::filesystem::path Program() { return ts::BuiltProgram("vela/tools/vela_run"); }

// The status of a run whose caller did not ask for it is still looked at:
// vela_run ends with one of its own statuses (0, 1 or 2), never by a
// signal (RunCommand gives 128 + the signal through the shell, or -1).
inline int *StatusOrChecked(int *status, int *own) { return status ? status : own; }
inline void CheckOwnStatus(const int *status, int own, const std::string &out) {
  if (status) return;
  EXPECT_TRUE(own == 0 || own == 1 || own == 2) << "vela_run ended with status " << own << ": " << out;
}

// Runs vela_run with the arguments (already quoted); output normalised.
inline std::string RunVela(const std::string &args, int *status = nullptr) {
  int own = -1;
  std::string out = ts::RunCommand(Quote(Program().string()) + " " + args, StatusOrChecked(status, &own));
  CheckOwnStatus(status, own, out);
  return Normalise(out);
}

// The same, run in the folder `dir`, so files a script names land there.
// With `dropCollections` false the collection lines stay, as a user sees
// them.
inline std::string RunVelaIn(const std::filesystem::path &dir, const std::string &args, int *status = nullptr,
                             bool dropCollections = true) {
  int own = -1;
  std::string out = ts::RunCommand("cd " + Quote(dir.string()) + " && " + Quote(Program().string()) + " " + args,
                                   StatusOrChecked(status, &own));
  CheckOwnStatus(status, own, out);
  return Normalise(out, dropCollections);
}

// Runs vela_run in `dir` with its two streams apart: standard output,
// normalised, is the result; standard error goes to *err as it is.  With
// `seconds`, a run that would wait (on a FIFO, if the driver regressed)
// is ended after that long, with timeout's status 124.
inline std::string RunVelaApart(const std::filesystem::path &dir, const std::string &args, std::string *err,
                                int *status, int seconds = 0) {
  ts::TempDir streams;
  std::string out = (streams / "out").string(), errFile = (streams / "err").string();
  std::string bound = seconds ? "timeout -k 5 " + std::to_string(seconds) + " " : "";
  // the outer group keeps RunCommand's own 2>&1 off the two files
  ts::RunCommand("{ { cd " + Quote(dir.string()) + " && " + bound + Quote(Program().string()) + " " + args + "; } >" +
                     Quote(out) + " 2>" + Quote(errFile) + "; }",
                 status);
  auto o = ts::ReadFile(out), e = ts::ReadFile(errFile);
  err->assign(e.begin(), e.end());
  return Normalise(std::string(o.begin(), o.end()));
}

}  // namespace velarun

#endif
