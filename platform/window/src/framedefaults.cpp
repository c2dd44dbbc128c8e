/*
** What a backend without frame windows answers: it refuses the window,
** ignores what would be shown, measures with the fixed metrics and
** cancels every dialog.
*/
#include <cstdlib>

#include "window/backend.h"

namespace wnd {

FontMetrics FixedFontMetrics(const FontSpec &font) {
  // A height of 0 becomes 16, negative heights count by magnitude, and the result is capped at
  // 1000. For h=16: ascent 12, average width 8, maximum width 16. For h=1 the average width would
  // be 0, so it is raised to 1.
  int32_t h = font.height == 0 ? 16 : std::abs(font.height);
  if (h > 1000) h = 1000;
  FontMetrics m;
  m.height = h;
  m.ascent = h - h / 4;
  m.ave_char_width = h / 2 > 0 ? h / 2 : 1;
  m.max_char_width = h;
  return m;
}

int32_t FixedTextWidth(const FontSpec &font, const std::string &text) {
  // The width is the average character width times the byte count, computed in 64 bits and capped
  // at INT32_MAX. A 16-high font and "abc" give 24.
  int64_t w = (int64_t)FixedFontMetrics(font).ave_char_width * (int64_t)text.size();
  return w > INT32_MAX ? INT32_MAX : (int32_t)w;
}

// Each single '&' is dropped and each "&&" keeps one '&'. "&File && Exit" becomes "File & Exit",
// and a lone trailing '&' disappears.
std::string ControlText(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '&') out += text[i];
    else if (i + 1 < text.size() && text[i + 1] == '&') out += text[++i];
  }
  return out;
}

// Because frame creation is refused, the frame calls below have no window to act on and do
// nothing.
bool Backend::CreateFrameWindow(const FrameSpec &) { return false; }
void Backend::SetFrameTitle(const std::string &) {}
void Backend::SetFrameMenus(const std::vector<Menu> &) {}
void Backend::SetMenuUpdater(MenuUpdater) {}
void Backend::SetCommandPrompts(CommandPrompts) {}
void Backend::SetStatusText(const std::string &) {}
void Backend::Present(const DisplayList &) {}
Size Backend::ClientSize() { return {0, 0}; }
void Backend::SetVScroll(int32_t, int32_t, int32_t) {}
bool Backend::PeekFrameEvent(FrameEvent *) { return false; }
void Backend::PostFrameQuit(int32_t) {}
FontMetrics Backend::MeasureFont(const FontSpec &font) { return FixedFontMetrics(font); }
int32_t Backend::MeasureText(const FontSpec &font, const std::string &text) {
  return FixedTextWidth(font, text);
}
uint32_t Backend::TrackPopupMenu(const Menu &, int32_t, int32_t, uint32_t) { return 0; }

std::optional<std::string> Backend::FileDialog(const FileDialogSpec &spec) {
  // Only the first filter reaches OpenFileDialog. With no filters it gets an empty name and the
  // pattern "*".
  std::string name, pattern = "*";
  if (!spec.filters.empty()) {
    name = spec.filters[0].first;
    pattern = spec.filters[0].second;
  }
  return OpenFileDialog(spec.title, name, pattern);
}

std::optional<std::string> Backend::FolderDialog(const std::string &) { return std::nullopt; }
std::optional<FontSpec> Backend::FontDialog(const FontSpec &) { return std::nullopt; }
bool Backend::RunDialog(DialogSpec &, const DialogClick &) { return false; }
uint32_t Backend::ShowDialog(const DialogSpec &, DialogPress) { return 0; }
void Backend::UpdateDialog(uint32_t, const DialogSpec &) {}
void Backend::CloseDialog(uint32_t) {}

void Backend::CreateChild(uint32_t, const std::string &) {}
void Backend::DestroyChild(uint32_t) {}
void Backend::SetChildCaption(uint32_t, const std::string &) {}
void Backend::SetChildRect(uint32_t, const Rect &) {}
void Backend::ActivateChild(uint32_t) {}
// Child calls fall back to the single-window ones and ignore the child id, so every child draws
// and scrolls the same window.
void Backend::PresentChild(uint32_t, const DisplayList &list) { Present(list); }
void Backend::SetChildVScroll(uint32_t, int32_t pos, int32_t max, int32_t page) {
  SetVScroll(pos, max, page);
}
void Backend::SetChildHScroll(uint32_t, int32_t, int32_t, int32_t) {}
Size Backend::ChildClientSize(uint32_t) { return ClientSize(); }

bool Backend::PrintPages(const PrintJob &, std::string *error) {
  // The error text is optional; a null pointer just skips it.
  if (error) *error = "This display cannot print.";
  return false;
}
PreviewEnd Backend::PreviewPages(const PrintJob &) { return PreviewEnd::Close; }

}  // namespace wnd
