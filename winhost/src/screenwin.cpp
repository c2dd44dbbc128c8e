/*
** What the screen window does with its messages: keys become controller
** events for the runtime, the File menu loads a page or quits, and
** closing the window quits.
*/
#include <unistd.h>

#include "winhost/host.h"
#include "winhost/hostfile.h"
#include "winhost/screen.h"

bool ChoosePageFile(std::string *path) {
  wnd::Backend *b = HostBackend();
  if (!b) return false;
  std::optional<std::string> chosen = b->OpenFileDialog("Load File...", "TAVO Page Files", "*.tvk");
  if (!chosen || chosen->empty()) return false;
  *path = *chosen;
  size_t slash = path->rfind('/');
  if (slash != std::string::npos) {
    std::string folder = slash == 0 ? "/" : path->substr(0, slash);
    if (chdir(folder.c_str()) != 0) {
      /* As on the target's host the result is not checked: the page is
      ** opened by its full path either way. */
    }
  }
  return true;
}

static void screen_key(bool keydown, uint32_t code) {
  uint32_t id, param0;
  if (!ScreenMapKey(keydown, code, &id, &param0)) return;
  HostEvent ev = {28, HostTimeMs(), id >> 16, id, 0, param0, 0};
  const HostRuntime &rt = HostHooks();
  if (rt.dispatch_event) rt.dispatch_event(ev);
}

void ScreenHandleMessage(const wnd::Message &m) {
  wnd::Backend *b = HostBackend();
  switch (m.kind) {
    case wnd::MsgKind::KeyDown: screen_key(true, m.code); break;
    case wnd::MsgKind::Char: screen_key(false, m.code); break;
    case wnd::MsgKind::Command:
      if (m.code == MENU_LOAD_PAGE) {
        std::string path;
        const HostRuntime &rt = HostHooks();
        if (ChoosePageFile(&path) && rt.load_page) rt.load_page(path.c_str());
      } else if (m.code == MENU_EXIT && b) {
        b->PostQuit(0);
      }
      break;
    case wnd::MsgKind::Closed:
      if (b) b->PostQuit(0);
      break;
    case wnd::MsgKind::Quit: break;
  }
}
