/*
** Application-wide state of a framework program: the windowing backend
** its boxes and dialogs go through, its profile store and its title;
** message boxes with Win32's flag and answer values.
**
** The state is process-global as in the framework; a program sets it once
** at start-up, and tests set and restore it with ScopedApp.
*/
#ifndef MFC_APP_H
#define MFC_APP_H

#include <cstdint>
#include <memory>
#include <string>

#include "mfc/profile.h"
#include "window/backend.h"

namespace mfc {

enum : uint32_t {
  MB_OK = 0x00, MB_OKCANCEL = 0x01, MB_YESNOCANCEL = 0x03, MB_YESNO = 0x04,
  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40,
};
enum : int32_t { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

/* The backend boxes go through; null means none (boxes are printed on
** stderr and answer their first button). */
void SetBackend(wnd::Backend *backend);
wnd::Backend *GetBackend();

/* The profile store; without one set, a process-wide MemoryProfile. */
void SetProfile(Profile *profile);
Profile &GetProfile();
/* Whether a profile was set (rather than the fallback). */
bool HasProfile();

void SetAppTitle(const std::string &title);
const std::string &AppTitle();

/* A message box; an empty caption means the application's title.
** Answers IDOK, IDCANCEL, IDYES or IDNO. */
int32_t AfxMessageBox(const std::string &text, uint32_t type = MB_OK,
                      const std::string &caption = std::string());

/* The system beep; counted so that tests can see it. */
void MessageBeep(uint32_t type);
uint64_t BeepCount();

/* Sets backend, profile and title for its lifetime and restores the
** previous ones on destruction. */
class ScopedApp {
 public:
  ScopedApp(wnd::Backend *backend, Profile *profile, const std::string &title = "Test");
  ~ScopedApp();
  ScopedApp(const ScopedApp &) = delete;
  ScopedApp &operator=(const ScopedApp &) = delete;

 private:
  wnd::Backend *backend_;
  Profile *profile_;
  std::string title_;
};

}  // namespace mfc

#endif
