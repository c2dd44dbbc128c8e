/*
** Application-wide state and message boxes.
*/
#include <cstdio>

#include "mfc/app.h"

namespace mfc {

namespace {

// Process-wide settings read by the free functions below; the backend and profile start null, the
// title empty, and the beep count only ever grows.
struct AppState {
  wnd::Backend *backend = nullptr;
  Profile *profile = nullptr;
  std::string title;
  uint64_t beeps = 0;
};

// A function-local static, so the state is built on first use and is shared by every caller.
AppState &State() {
  static AppState st;
  return st;
}

Profile &FallbackProfile() {
  static MemoryProfile p;
  return p;
}

}  // namespace

void SetBackend(wnd::Backend *backend) { State().backend = backend; }
wnd::Backend *GetBackend() { return State().backend; }
void SetProfile(Profile *profile) { State().profile = profile; }
// With no profile set, every caller gets the same fallback MemoryProfile, so a reference can
// always be returned.
Profile &GetProfile() { return State().profile ? *State().profile : FallbackProfile(); }
bool HasProfile() { return State().profile != nullptr; }
void SetAppTitle(const std::string &title) { State().title = title; }
const std::string &AppTitle() { return State().title; }

int32_t AfxMessageBox(const std::string &text, uint32_t type, const std::string &caption) {
  wnd::MessageBoxSpec box;
  box.text = text;
  box.caption = caption.empty() ? AppTitle() : caption;
  // The low four bits of type pick the buttons and the next four the icon, independently; a value
  // matching no case gives a single OK button, or no icon.
  switch (type & 0x0F) {
    case MB_OKCANCEL: box.buttons = wnd::BoxButtons::OkCancel; break;
    case MB_YESNOCANCEL: box.buttons = wnd::BoxButtons::YesNoCancel; break;
    case MB_YESNO: box.buttons = wnd::BoxButtons::YesNo; break;
    default: box.buttons = wnd::BoxButtons::Ok; break;
  }
  switch (type & 0xF0) {
    case MB_ICONERROR: box.icon = wnd::BoxIcon::Error; break;
    case MB_ICONQUESTION: box.icon = wnd::BoxIcon::Question; break;
    case MB_ICONEXCLAMATION: box.icon = wnd::BoxIcon::Warning; break;
    case MB_ICONINFORMATION: box.icon = wnd::BoxIcon::Information; break;
    default: box.icon = wnd::BoxIcon::None; break;
  }
  wnd::BoxAnswer a;
  // Without a backend the box is printed to the standard error as "caption: text" and answered
  // with DefaultAnswer for its buttons, so callers still get an answer.
  if (wnd::Backend *b = GetBackend()) {
    a = b->MessageBox(box);
  } else {
    std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
    a = wnd::DefaultAnswer(box.buttons);
  }
  return (int32_t)a;
}

// Counted even without a backend, so BeepCount reports every request; the argument is ignored.
void MessageBeep(uint32_t) {
  State().beeps++;
  if (State().backend) State().backend->Beep();
}
uint64_t BeepCount() { return State().beeps; }

// Keeps the current backend, profile and title before installing the new ones; the destructor puts
// them back, so scopes can nest.
ScopedApp::ScopedApp(wnd::Backend *backend, Profile *profile, const std::string &title)
    : backend_(GetBackend()), profile_(State().profile), title_(AppTitle()) {
  SetBackend(backend);
  SetProfile(profile);
  SetAppTitle(title);
}

ScopedApp::~ScopedApp() {
  SetBackend(backend_);
  SetProfile(profile_);
  SetAppTitle(title_);
}

}  // namespace mfc
