/*
** The run's inputs, by identity.
**
** A tool never writes over one of its inputs.  The rule is kept in one
** place rather than tool by tool: every file the kit's opener
** (regularfile.h) opens for reading is entered here as one of the run's
** inputs, whatever the tool reads it for (a list, a configuration, a
** BIOS, a library), and the output helper (outfile.h) refuses an output
** that is one of them before it writes or asks anything.  A run that
** opens its output before it has read every input enters the file the
** output replaces (or writes in place) while it is live, and the opener
** then refuses to read that file: both refusals are the errno-like code
** RF_EINPUT, and both say the same thing (rf_SayIsInput).
**
** A file is known by its device and inode, and by its birth time where
** the file system keeps one: an inode freed by a removed input and given
** to a new file is then not taken for the input.  Only regular files are
** entered (the opener opens nothing else).  The registry is one per
** process, as a command-line tool's process is one run; a window that
** makes many runs marks each with rf_Run, so that the registry holds only
** what the run under way reads.  Entering and looking up cost one hash
** look-up each, so a run's checks grow with its number of inputs alone.
*/
#ifndef PLATFORM_INPUTS_H
#define PLATFORM_INPUTS_H

#include <sys/types.h>

#include <cstdint>
#include <string>

/* errno-like code, beyond any errno value: the file is both an input and
** an output of the run. */
enum { RF_EINPUT = 0x10000 + 'I' };

/* A file's identity. */
struct rf_Id {
  dev_t dev;
  ino_t ino;
  int64_t birth; /* nanoseconds since the epoch; -1 when not kept */
};

/* The identity of what fd has open, or of what `path` leads to (links
** followed); false with errno set when it cannot be had. */
bool rf_IdOfFd(int fd, rf_Id *id);
bool rf_IdOfPath(const char *path, rf_Id *id);

/* The identity of `name` in the folder held by `dirfd`: what a link
** there leads to when `follow`, else what stands there itself. */
bool rf_IdAt(int dirfd, const char *name, bool follow, rf_Id *id);

/* Enters what fd has open, when it is a regular file, as one of the
** run's inputs.  False with errno RF_EINPUT, and nothing entered, when
** that file is a live output (rf_RefusedOutput names it).  A tool that
** reads a stream it did not open by name (standard input as a list)
** enters it with this too. */
bool rf_EnterInput(int fd);

/* Whether the file with this identity is one of the run's inputs. */
bool rf_IsInput(const rf_Id &id);

/* While it lives (from the output's open to its commit or abandon) the
** file the output `name` replaces or writes is no input: the opener
** refuses to read it.  `owner` keys the entry (the output's own record);
** entering it again replaces the old entry. */
void rf_EnterOutput(const void *owner, const rf_Id &id, const char *name);
void rf_LeaveOutput(const void *owner);

/* The name of the live output that the last input refused with
** RF_EINPUT turned out to be. */
std::string rf_RefusedOutput();

/* Prints "output file NAME is one of the inputs; nothing written" on
** the error stream (after what the tool printed before it). */
void rf_SayIsInput(const char *output);

/* That message without its line end, for a tool that shows its errors
** elsewhere (a box, a host's log). */
std::string rf_IsInputText(const char *output);

/* strerror's text for err, and a readable one for RF_EINPUT, which no
** errno is: never "Unknown error" for a refused input or output. */
const char *rf_ErrorText(int err);

/* Forgets the inputs, for a process that makes one run after another
** (the tests run a tool's main many times). */
void rf_ForgetInputs();

/* One run of a process that makes many, one after another, for as long
** as it lives: a window's build, or its save of a document.  The inputs
** are forgotten when the outermost run begins and again when it ends, so
** that they are what that run reads and nothing a run before it read: a
** file one build packed may be written by the next.  Runs nest; an inner
** one (a build's step that is a run where it is called alone) forgets
** nothing.  A command-line tool, whose process is its one run, needs
** none. */
class rf_Run {
 public:
  rf_Run();
  ~rf_Run();
  rf_Run(const rf_Run &) = delete;
  rf_Run &operator=(const rf_Run &) = delete;
};

#endif
