/*
** A program whose output is its own standard output: that stream carries
** the output alone.  Through a shell's redirection to a file or through a
** pipe it gets the very bytes a named output gets, and what the program
** says goes to standard error.  One check for every writer; each test
** gives the rows of its programs.
*/
#ifndef TESTSUPPORT_SOLEOUTPUT_H
#define TESTSUPPORT_SOLEOUTPUT_H

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"

namespace ts {

struct SoleOutputCase {
  std::string what;
  /* Writes the run's inputs in the folder. */
  std::function<void(const std::filesystem::path &dir)> setup;
  /* A shell command run in the folder; every "{OUT}" stands for the
  ** output's name (a program that names its output itself is given a
  ** link of that name to "{OUT}"). */
  std::string command;
  /* A message the run prints on standard output when its output is a
  ** named file. */
  std::string message;
  /* The file a run with a named output leaves, when the program names
  ** its output itself (a dangling link is replaced like a missing file). */
  std::string named = "named.out";
};

inline std::string SoleOutputText(const std::filesystem::path &p) {
  if (!std::filesystem::exists(p)) return "<missing>";
  std::vector<uint8_t> b = ReadFile(p);
  return std::string(b.begin(), b.end());
}

inline std::string SoleOutputCommand(std::string cmd, const std::string &out) {
  for (size_t at; (at = cmd.find("{OUT}")) != std::string::npos;) cmd.replace(at, 5, out);
  return cmd;
}

/* Runs `command` through the shell in `dir` with its standard output sent
** by `redirect` (">.said", ">/dev/full", ">&-"), its standard error to
** dir/.err and its exit status written to dir/.rc. */
inline void RunRedirected(const std::filesystem::path &dir, const std::string &command, const std::string &redirect) {
  int status = -1;
  RunCommand("cd '" + dir.string() + "' && { " + command + "; } " + redirect + " 2>.err; echo $? >.rc", &status);
}

/* Runs c in a folder of its own with its output named, as the other ways
** of sending the output are measured against: *want is what it leaves
** in that output and *said what it printed on standard output.  A run
** that fails or leaves an empty output fails the test. */
inline void RunSoleOutputNamed(const SoleOutputCase &c, std::string *want, std::string *said) {
  TempDir d;
  c.setup(d.path());
  RunRedirected(d.path(), SoleOutputCommand(c.command, "named.out"), ">.said");
  ASSERT_EQ(SoleOutputText(d / ".rc"), "0\n") << SoleOutputText(d / ".err");
  *want = SoleOutputText(d / c.named);
  *said = SoleOutputText(d / ".said");
  ASSERT_FALSE(want->empty());
}

/* The output named, then standard output by each of its names, redirected
** to a file and piped; and /dev/stdout redirected to a file with standard
** error closed (`2>&-`): the first file the program opens must not take
** descriptor 2, where its messages go, so the output is the same bytes
** and the status that of the run with standard error open. */
inline void CheckSoleOutput(const SoleOutputCase &c) {
  SCOPED_TRACE(c.what);
  std::string want, named_said;
  ASSERT_NO_FATAL_FAILURE(RunSoleOutputNamed(c, &want, &named_said));
  ASSERT_NE(named_said.find(c.message), std::string::npos) << named_said;
  /* Named as the system's own files: a regressed writer could rename over
  ** them, so only a /dev of the test's own may be at stake. */
  bool isolated = WithPrivateDev([&] {
    enum Way { kFile, kPipe, kErrorsClosed };
    for (const char *name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
      for (Way way : {kFile, kPipe, kErrorsClosed}) {
        if (way == kErrorsClosed && std::string(name) != "/dev/stdout") continue;
        SCOPED_TRACE(std::string(name) + (way == kPipe   ? " through a pipe"
                                          : way == kFile ? " redirected to a file"
                                                         : " redirected to a file, standard error closed"));
        TempDir d;
        c.setup(d.path());
        std::string run = "{ " + SoleOutputCommand(c.command, name) + "; }";
        std::string cmd = way == kPipe ? "{ " + run + " 2>.err; echo $? >.rc; } | cat >got"
                          : way == kFile ? run + " >got 2>.err; echo $? >.rc"
                                         : run + " >got 2>&-; echo $? >.rc";
        int status = -1;
        RunCommand("cd '" + d.path().string() + "' && " + cmd, &status);
        std::string said = SoleOutputText(d / ".err");
        EXPECT_EQ(SoleOutputText(d / ".rc"), "0\n") << said;
        std::string got = SoleOutputText(d / "got");
        EXPECT_TRUE(got == want) << got.size() << " bytes, not the " << want.size()
                                 << " of the named output; they start " << got.substr(0, 40);
        if (way != kErrorsClosed) {
          EXPECT_NE(said.find(c.message), std::string::npos) << said;
        }
      }
    }
  });
  if (!isolated) GTEST_SKIP() << "standard output by its names: " << kNoPrivateDev;
}

}  // namespace ts

#endif
