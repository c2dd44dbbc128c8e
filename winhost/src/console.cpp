/*
** The message window as a console: Enter runs the typed line (or the
** selection) through the runtime's console evaluation.
*/
#include <string>

#include "winhost/host.h"
#include "winhost/log.h"

/* The line is found before Enter inserts its line break, and the caret is
** first moved to the line's (or selection's) end so the break never splits
** what is run.  The text is read after the break went in; the line's
** indexes are still valid since the break lies after them. */
void LogConsoleEnter(LogWindow *log) {
  wnd::EditModel &edit = log->edit;
  int32_t s, e;
  edit.GetSel(&s, &e);
  int32_t from, to;
  if (s != e) {
    edit.SetSel(e, e);
    from = s;
    to = e;
  } else {
    from = edit.LineIndex(-1);
    to = from + edit.LineLength(from);
    if (to > edit.Caret()) edit.SetSel(to, to);
  }
  edit.TypeChar(13);
  if (to > from && edit.TextLength() > 0) {
    std::string text = edit.Text();
    const HostRuntime &rt = HostHooks();
    if (rt.console_eval) rt.console_eval(text.data() + from, (uint32_t)(to - from));
  }
}

void LogHandleMessage(const wnd::Message &m) {
  LogWindow *log = LogWindowGet();
  if (!log) return;
  if (m.kind == wnd::MsgKind::Char && m.code == 13)
    LogConsoleEnter(log);
  else if (m.kind == wnd::MsgKind::Char)
    log->edit.TypeChar((uint8_t)m.code);
  else if (m.kind == wnd::MsgKind::KeyDown)
    log->edit.KeyDown((wnd::Key)m.code);
}
