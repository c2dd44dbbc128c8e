/*
** The system's common dialogs and small shell services, through the
** backend: file open with the framework's filter strings, the folder
** chooser, the font chooser, popup menus and the wait cursor.  Without a
** backend every dialog is cancelled.
*/
#ifndef MFC_COMMONDLG_H
#define MFC_COMMONDLG_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mfc/gdi.h"
#include "window/backend.h"

namespace mfc {

/* "Data File (*.dat) | *.dat |All Files (*.*) | *.* ||" as (name,
** patterns) pairs, trimmed; "*.*" becomes "*" (every file on this host). */
std::vector<std::pair<std::string, std::string>> ParseFilterString(const std::string &filter);

/* An open-file dialog; the chosen path or nothing. */
std::optional<std::string> FileOpenDialog(const std::string &filter, const std::string &initial_name,
                                          const std::string &default_ext,
                                          const std::string &title = "Open");

/* The folder chooser (file-system folders only). */
std::optional<std::string> BrowseForFolder(const std::string &title);

/* The font chooser opened on *font; on OK *font is the choice and
** *point_tenths its size in tenths of a point. */
bool ChooseFont(LOGFONT *font, int32_t *point_tenths);

/* A popup menu at a client point; its command, or 0.  It answers the
** input being handled (CurrentInput), as the framework's menus answer
** the current message. */
uint32_t TrackPopupMenu(const wnd::Menu &menu, CPoint at);

/* The trigger of the frame event being handled (FrameEvent::trigger), 0
** outside one; an InputScope sets it while the event is handled. */
uint32_t CurrentInput();
class InputScope {
 public:
  explicit InputScope(uint32_t trigger);
  ~InputScope();
  InputScope(const InputScope &) = delete;
  InputScope &operator=(const InputScope &) = delete;

 private:
  uint32_t outer_;
};

/* The wait cursor while it lives. */
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor &) = delete;
  CWaitCursor &operator=(const CWaitCursor &) = delete;
};

}  // namespace mfc

#endif
