/*
** Common dialogs over the backend.
*/
#include "mfc/commondlg.h"

#include "mfc/app.h"

namespace mfc {

namespace commondlg {
namespace {

std::string Trim(const std::string &s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace
}  // namespace commondlg

// Splits "name|pattern|name|pattern" into pairs, trimming spaces from each field. Example: "Lists
// (*.LST)|*.LST|All Files (*.*)|*.*||" gives parts Lists, *.LST, All Files, *.*, "", ""; the pairs
// are (Lists, *.LST) and (All Files, *), and the empty fifth part stops the list.
std::vector<std::pair<std::string, std::string>> ParseFilterString(const std::string &filter) {
  std::vector<std::string> parts;
  size_t from = 0;
  // "<=" makes the text after the last bar, even when empty, a part of its own, so an empty filter
  // gives one empty part and no pairs.
  while (from <= filter.size()) {
    size_t bar = filter.find('|', from);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(commondlg::Trim(filter.substr(from, bar - from)));
    from = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> out;
  // A trailing name without a pattern is dropped; an empty name ends the list.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    // The pattern "*.*" is handed on as "*".
    std::string pat = parts[i + 1] == "*.*" ? "*" : parts[i + 1];
    out.push_back({parts[i], pat});
  }
  return out;
}

std::optional<std::string> FileOpenDialog(const std::string &filter, const std::string &initial_name,
                                          const std::string &default_ext,
                                          const std::string &title) {
  // No backend means no dialog: the answer is the same empty optional as a cancel.
  wnd::Backend *b = GetBackend();
  if (!b) return std::nullopt;
  wnd::FileDialogSpec spec;
  /* An open dialog without a title of its own is called "Open". */
  spec.title = title.empty() ? "Open" : title;
  spec.filters = ParseFilterString(filter);
  spec.initial_name = initial_name;
  spec.default_ext = default_ext;
  return b->FileDialog(spec);
}

std::optional<std::string> BrowseForFolder(const std::string &title) {
  wnd::Backend *b = GetBackend();
  return b ? b->FolderDialog(title) : std::nullopt;
}

// font is the dialog's starting choice and is overwritten only when the user picks one;
// point_tenths may be null, and is then left alone.
bool ChooseFont(LOGFONT *font, int32_t *point_tenths) {
  wnd::Backend *b = GetBackend();
  if (!b) return false;
  std::optional<wnd::FontSpec> f = b->FontDialog(ToFontSpec(*font));
  if (!f) return false;
  *font = FromFontSpec(*f);
  if (point_tenths) *point_tenths = f->point_tenths;
  return true;
}

namespace commondlg {
namespace {
// The trigger of the input event being handled, 0 outside any InputScope; TrackPopupMenu passes it
// to the backend with the menu.
uint32_t current_input = 0;
}  // namespace
}  // namespace commondlg

uint32_t CurrentInput() { return commondlg::current_input; }

/* Scopes nest: an event handled inside a modal loop's pumping restores
** the outer event's trigger when it is done. */
InputScope::InputScope(uint32_t trigger) : outer_(commondlg::current_input) {
  commondlg::current_input = trigger;
}

InputScope::~InputScope() { commondlg::current_input = outer_; }

// Returns 0 without a backend.
uint32_t TrackPopupMenu(const wnd::Menu &menu, CPoint at) {
  wnd::Backend *b = GetBackend();
  return b ? b->TrackPopupMenu(menu, at.x, at.y, CurrentInput()) : 0;
}

// The wait cursor shows for the object's lifetime; each end checks for a backend on its own.
CWaitCursor::CWaitCursor() {
  if (wnd::Backend *b = GetBackend()) b->SetWaitCursor(true);
}

CWaitCursor::~CWaitCursor() {
  if (wnd::Backend *b = GetBackend()) b->SetWaitCursor(false);
}

}  // namespace mfc
