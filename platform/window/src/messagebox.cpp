/*
** What every backend shares about message boxes: the default answer, and
** the fallback of a backend that cannot show one.
*/
#include <cstdio>

#include "window/backend.h"

namespace wnd {

BoxAnswer DefaultAnswer(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel:
      return BoxAnswer::Yes;
    case BoxButtons::Ok:
    case BoxButtons::OkCancel:
      break;
  }
  return BoxAnswer::Ok;
}

BoxAnswer Backend::MessageBox(const MessageBoxSpec &box) {
  std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
  return DefaultAnswer(box.buttons);
}

}  // namespace wnd
