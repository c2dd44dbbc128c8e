/*
** The message window: the runtime's message channel and a console.
**
** Output is collected in a 1024-character line buffer and added to the
** window a line at a time, every LF written as CR LF.  The window keeps
** roughly the last 20000 characters.  Enter typed in the window hands the
** typed line (or the selection) to the runtime's console evaluation.
*/
#ifndef WINHOST_LOG_H
#define WINHOST_LOG_H

#include <cstdint>

#include "window/backend.h"

enum { LOG_BUFFER_SIZE = 1024, LOG_TRIM_LIMIT = 20000, LOG_TRIM_KEEP_FROM = 2000 };

struct LogWindow {
  wnd::EditModel edit;
  char buffer[LOG_BUFFER_SIZE + 1];
  int32_t pos;
};

/* Opens the message window "TAVO Messages" on the host's backend; null
** when no window can be made.  Only one exists at a time. */
LogWindow *LogWindowCreate(int32_t width, int32_t height);
void LogWindowDestroy();
/* The open message window, or null. */
LogWindow *LogWindowGet();

/* Appends one character.  Without a message window the character goes to
** the standard error stream as it is, so code run without the host (tests
** of the runtime) still shows its messages. */
void LogPutChar(int c);
/* printf-style output; messages of any length arrive whole. */
void LogPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Writes out a partial line now. */
void LogFlush();

/* A key-down or character typed into the message window. */
void LogHandleMessage(const wnd::Message &m);
/* The console step run for Enter. */
void LogConsoleEnter(LogWindow *log);

#endif
