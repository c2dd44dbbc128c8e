/*
** Command routing.  A command is a number; a target answers whether it
** handles it.  OnCmdMsg(id, nullptr) runs the command; OnCmdMsg(id, ui)
** asks for its state: a target that handles id either runs its update
** handler on ui or leaves ui enabled, and answers true.  A command that
** no target in the route handles is disabled.  These are plain virtual
** calls: each class lists its commands in a switch.
*/
#ifndef MFC_CMDTARGET_H
#define MFC_CMDTARGET_H

#include <cstdint>

namespace mfc {

/* Standard command ids of the framework. */
enum : uint32_t {
  ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_CLOSE = 57602, ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604, ID_FILE_PRINT_SETUP = 57606, ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_PREVIEW = 57609, ID_FILE_MRU_FILE1 = 57616, ID_FILE_MRU_LAST = 57631,
  ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637, ID_EDIT_UNDO = 57643,
  ID_WINDOW_NEW = 57648, ID_WINDOW_ARRANGE = 57649, ID_WINDOW_CASCADE = 57650,
  ID_WINDOW_TILE_HORZ = 57651, ID_APP_ABOUT = 57664, ID_APP_EXIT = 57665,
  ID_HELP_FINDER = 57667, ID_CONTEXT_HELP = 57669, ID_HELP = 57670, ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681, ID_VIEW_TOOLBAR = 59392, ID_VIEW_STATUS_BAR = 59393,
};

class CCmdUI {
 public:
  explicit CCmdUI(uint32_t id) : m_nID(id) {}
  void Enable(bool on = true) { enabled = on; }
  void SetCheck(int32_t check = 1) { checked = check != 0; }
  uint32_t m_nID;
  bool enabled = true;
  bool checked = false;
};

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  virtual bool OnCmdMsg(uint32_t, CCmdUI *) { return false; }
};

}  // namespace mfc

#endif
