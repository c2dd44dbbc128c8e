/*
** The status-line prompts of the framework's own commands, shown while
** their menu items or toolbar buttons are highlighted.  A program's own
** prompt for one of these ids takes precedence (CMDIFrameWnd::PromptFor).
*/
#include "mfc/winapp.h"

namespace mfc {

namespace prompts {
namespace {

// Pairs a command id with its prompt text for the linear search in StandardPrompt.
struct Prompt {
  uint32_t id;
  const char *text;
};

// Ids missing from this table have no standard prompt.
const Prompt kPrompts[] = {
    {ID_FILE_NEW, "Start a new, empty document in a window of its own"},
    {ID_FILE_OPEN, "Open a document that was saved before"},
    {ID_FILE_CLOSE, "Close the active document and every window showing it"},
    {ID_FILE_SAVE, "Save the active document under its file name"},
    {ID_FILE_SAVE_AS, "Save the active document under a file name you choose"},
    {ID_FILE_PRINT_SETUP, "Choose the paper and its orientation for printing"},
    {ID_FILE_PRINT, "Print the active document"},
    {ID_FILE_PRINT_PREVIEW, "Show the pages of the active document as they will print"},
    {ID_APP_EXIT, "End the program, offering to save changed documents first"},
    {ID_EDIT_UNDO, "Take back the last change"},
    {ID_EDIT_CUT, "Move the selection to the clipboard"},
    {ID_EDIT_COPY, "Copy the selection to the clipboard"},
    {ID_EDIT_PASTE, "Insert what the clipboard holds"},
    {ID_WINDOW_NEW, "Open another window on the active document"},
    {ID_WINDOW_ARRANGE, "Line up the icons of minimized windows"},
    {ID_WINDOW_CASCADE, "Stack the windows so that every caption shows"},
    {ID_WINDOW_TILE_HORZ, "Arrange the windows side by side, none covering another"},
    {ID_WINDOW_MORE, "Choose a window from the list of every open window"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar"},
    {ID_APP_ABOUT, "Show the program's name, version and notices"},
    {ID_HELP_FINDER, "List the topics of the program's help"},
    {ID_HELP, "Show help on what you are doing now"},
    {ID_CONTEXT_HELP, "Show help on the button, menu item or window you click next"},
    {ID_NEXT_PANE, "Go to the next pane of the window"},
    {ID_PREV_PANE, "Go back to the previous pane of the window"},
};

}  // namespace
}  // namespace prompts

std::string StandardPrompt(uint32_t id) {
  // Ranges are tested before the table. Every recent-file id shares one prompt, and so does each
  // window-list id below ID_WINDOW_MORE. ID_WINDOW_MORE itself falls through to the table's entry,
  // and an id found nowhere gives an empty string.
  if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) return "Open this recently used document";
  if (id >= AFX_IDM_FIRST_MDICHILD && id < ID_WINDOW_MORE) return "Bring this window to the front";
  for (const prompts::Prompt &p : prompts::kPrompts)
    if (p.id == id) return p.text;
  return std::string();
}

}  // namespace mfc
