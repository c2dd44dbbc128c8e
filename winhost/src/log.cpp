/*
** Message window output.  Characters collect in a line buffer that is
** added to the window when a line ends or the buffer fills; each addition
** first trims the oldest lines once the text has grown past
** LOG_TRIM_LIMIT characters.
*/
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "winhost/host.h"
#include "winhost/log.h"

static LogWindow *g_log;

LogWindow *LogWindowCreate(int32_t width, int32_t height) {
  wnd::Backend *backend = HostBackend();
  if (!backend || g_log) return nullptr;
  LogWindow *log = new (std::nothrow) LogWindow();
  if (!log) return nullptr;
  if (!backend->CreateMessageWindow("TAVO Messages", width, height, &log->edit)) {
    delete log;
    return nullptr;
  }
  g_log = log;
  return log;
}

void LogWindowDestroy() {
  delete g_log;
  g_log = nullptr;
}

LogWindow *LogWindowGet() { return g_log; }

/* Once the last line starts past the limit, everything before the line
** holding character LOG_TRIM_KEEP_FROM goes, and the selection moves back
** with the text.  A selection that started inside the removed part would
** land before the text's start: the caret then goes to the end (an empty
** selection there), so the next output is appended, never written over
** the whole log. */
static void log_trim(wnd::EditModel &edit) {
  if (edit.LineIndex(edit.LineCount() - 1) <= LOG_TRIM_LIMIT) return;
  int32_t cut = edit.LineIndex(edit.LineFromChar(LOG_TRIM_KEEP_FROM));
  int32_t s, e;
  edit.GetSel(&s, &e);
  edit.SetSel(0, cut);
  edit.Clear();
  if (s - cut < 0)
    edit.SetSel(-1, -1);
  else
    edit.SetSel(s - cut, e - cut);
}

static void log_flush(LogWindow *log) {
  if (log->pos == 0) return;
  log->buffer[log->pos] = 0;
  log_trim(log->edit);
  log->edit.ReplaceSel(log->buffer, (size_t)log->pos);
  log->pos = 0;
}

void LogFlush() {
  if (g_log) log_flush(g_log);
}

void LogPutChar(int c) {
  LogWindow *log = g_log;
  if (!log) {
    std::fputc(c, stderr);
    return;
  }
  if (c == '\n') LogPutChar('\r');
  if (log->pos == LOG_BUFFER_SIZE) log_flush(log);
  log->buffer[log->pos++] = (char)c;
  if (c == '\n') log_flush(log);
}

/* The first, bounded, formatting serves every message up to 2047
** characters; a longer one is formatted again into a buffer of its full
** length.  Should that buffer be unavailable, the first 2047 characters
** are still shown. */
void LogPrintf(const char *format, ...) {
  char small[2048];
  va_list ap, again;
  va_start(ap, format);
  va_copy(again, ap);
  int n = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  const char *text = small;
  size_t len = n < 0 ? 0 : (size_t)n;
  std::vector<char> big;
  if (len >= sizeof small) {
    try {
      big.resize(len + 1);
      std::vsnprintf(big.data(), big.size(), format, again);
      text = big.data();
    } catch (const std::bad_alloc &) {
      len = sizeof small - 1;
    }
  }
  va_end(again);
  for (size_t i = 0; i < len; i++) LogPutChar((unsigned char)text[i]);
}
