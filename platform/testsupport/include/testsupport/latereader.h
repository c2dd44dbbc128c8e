/*
** A program whose output is a FIFO whose reader comes late, as in
** `tool -o p & sleep 1; cat p`: the program waits for that reader, as cp
** does, and the reader gets the very bytes a file of that name gets.
** One check for every command-line writer; each test gives the rows of
** its programs.
*/
#ifndef TESTSUPPORT_LATEREADER_H
#define TESTSUPPORT_LATEREADER_H

#include <filesystem>
#include <functional>
#include <string>

#include "testsupport/soleoutput.h"

namespace ts {

/* ForkWithLateReader's status for a copy that exited, with any status,
** before its work returned. */
inline constexpr int kEndedInside = -2;

/* What a run with a late reader did. */
struct LateReaderRun {
  int status = -1;  /* the exit status; 1000 + the signal that ended it; -1 when killed at the limit;
                    ** kEndedInside (ForkWithLateReader) */
  std::string got;  /* what the reader read */
  std::string said; /* what the command printed, both streams */
};

/* Makes the FIFO `fifo` in `dir` and runs `command` through the shell
** there; the FIFO's reader opens it a second after the command starts,
** then reads until the command has ended and every byte is in.  Either
** may come first: the reader takes whatever arrives.  The run is bounded
** by kWaitLimit (child.h): a command still running then is killed, with
** all it started. */
LateReaderRun RunWithLateReader(const std::filesystem::path &dir, const std::string &command, const std::string &fifo);

/* The same for `work`, run in a forked copy of this process that ends
** with the status work returns (said stays empty): for a test of the
** writer's own calls.  A copy that exited inside work (an exit of the
** code under test, even with status 0) has status kEndedInside, said
** naming its end; an exception escaping work ends it with SIGABRT. */
LateReaderRun ForkWithLateReader(const std::filesystem::path &fifo, const std::function<int()> &work);

/* The case's output named, then a FIFO (c.command's "{OUT}", or what a
** link of the program's own output name points at) read late in a fresh
** folder: both runs end with status 0, and the reader gets the named
** output's bytes, however many. */
void CheckLateReader(const SoleOutputCase &c);

}  // namespace ts

#endif
