/*
** Modal dialogs over in-memory control tables.
**
** A plug-in describes each dialog as a template (id, title, controls)
** and runs it with DialogBoxParam and a dialog procedure, as on the
** host's platform: the procedure gets kWmInitDialog (lParam = the
** caller's parameter), kWmCommand (wParam = control id | notification
** << 16) and kWmClose, and ends the dialog with EndDialog.
**
** Nobody sits in front of the screen, so a dialog script plays the user:
** it is given every modal dialog after kWmInitDialog and clicks, types
** and closes through the Dialog's user actions.  When the script returns
** with the dialog still open (or there is no script), the dialog is
** closed through its close box; a procedure that does not handle
** kWmClose gets the default handling, a kIdCancel command, and a dialog
** that is still open after that ends with 0.
**
** Radio buttons of one group (same non-zero group number) exclude one
** another when clicked.  Check boxes and radio buttons change their own
** state on a click before the procedure hears of it (automatic buttons).
*/
#ifndef EXPORTHOST_DIALOG_H
#define EXPORTHOST_DIALOG_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exporthost/host.h"

namespace exporthost {

constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmInitDialog = 0x0110;
constexpr uint32_t kWmCommand = 0x0111;
/* Notifications in the high word of a command's wParam. */
constexpr uint32_t kBnClicked = 0;
constexpr uint32_t kEnChange = 0x0300;

enum class ControlKind { Static, Button, CheckBox, Radio, Edit };

struct ControlTemplate {
  int32_t id = 0;
  ControlKind kind = ControlKind::Static;
  std::string text;
  int32_t group = 0; /* radio group; 0 = none */
};

struct DialogTemplate {
  int32_t id = 0;
  std::string title;
  std::vector<ControlTemplate> controls;
};

struct Control {
  int32_t id = 0;
  ControlKind kind = ControlKind::Static;
  std::string text;
  int32_t group = 0;
  bool enabled = true;
  int32_t check = 0;
};

class Dialog;
using DialogProc = intptr_t (*)(Dialog *dlg, uint32_t msg, uintptr_t wParam, intptr_t lParam);

class Dialog : public Window {
 public:
  Dialog(const DialogTemplate &tmpl, Window *parent, DialogProc proc);
  ~Dialog() override;

  int32_t TemplateId() const { return templateId_; }
  Control *Item(int32_t id);
  const Control *Item(int32_t id) const;
  const std::map<int32_t, Control> &Controls() const { return controls_; }

  /* Sends a message to the dialog procedure. */
  intptr_t Send(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

  /* User actions.  Clicking or typing into a disabled or missing control
  ** does nothing and answers false. */
  bool Click(int32_t id);
  bool Type(int32_t id, const std::string &text);
  /* The close box. */
  void Close();

  bool Ended() const { return ended_; }
  intptr_t Result() const { return result_; }
  void End(intptr_t result);

  intptr_t userData = 0;

 private:
  int32_t templateId_;
  DialogProc proc_;
  std::map<int32_t, Control> controls_;
  bool ended_ = false;
  intptr_t result_ = 0;
};

/* Runs a modal dialog; answers what EndDialog was given. */
intptr_t DialogBoxParam(ModuleHandle module, const DialogTemplate &tmpl, Window *parent, DialogProc proc,
                        intptr_t param);
void EndDialog(Dialog *dlg, intptr_t result);

/* Control calls; each does nothing (reads answer 0 or "") for a missing
** control. */
Control *GetDlgItem(Dialog *dlg, int32_t id);
void EnableDlgItem(Dialog *dlg, int32_t id, bool enable);
bool IsDlgItemEnabled(Dialog *dlg, int32_t id);
void CheckDlgButton(Dialog *dlg, int32_t id, int32_t check);
int32_t IsDlgButtonChecked(Dialog *dlg, int32_t id);
/* Checks `id` and clears every other button from `first` to `last`. */
void CheckRadioButton(Dialog *dlg, int32_t first, int32_t last, int32_t id);
void SetDlgItemText(Dialog *dlg, int32_t id, const std::string &text);
std::string GetDlgItemText(Dialog *dlg, int32_t id);
/* Whole numbers: the text may have blanks around it; a signed read
** accepts a leading '-'.  Anything else, or a value beyond 32 bits,
** answers 0 with *ok false. */
void SetDlgItemInt(Dialog *dlg, int32_t id, uint32_t value, bool isSigned);
uint32_t GetDlgItemInt(Dialog *dlg, int32_t id, bool *ok, bool isSigned);
/* The host's float helpers: written with "%g"; read as a whole decimal
** number, anything else answers 0.0 with *ok false. */
void SetDlgItemFloat(Dialog *dlg, int32_t id, float value);
float GetDlgItemFloat(Dialog *dlg, int32_t id, bool *ok = nullptr);

/* The user's part, given each modal dialog once it is initialised. */
using DialogScript = std::function<void(Dialog &)>;

/* A finished modal dialog, for tests to read. */
struct DialogRecord {
  int32_t templateId = 0;
  std::string title;
  std::string parentTitle;
  intptr_t result = 0;
  bool centred = false; /* centred on its parent when it opened */
};
const std::vector<DialogRecord> &DialogsShown();

/* Installs a script and empties the record of shown dialogs for its
** lifetime; puts the previous ones back after. */
class ScopedDialogScript {
 public:
  explicit ScopedDialogScript(DialogScript script);
  ~ScopedDialogScript();
  ScopedDialogScript(const ScopedDialogScript &) = delete;
  ScopedDialogScript &operator=(const ScopedDialogScript &) = delete;

 private:
  DialogScript saved_;
  std::vector<DialogRecord> savedRecord_;
};

}  // namespace exporthost

#endif
