/*
** Dialogs as models of their controls.  A dialog holds its controls by
** id (kind, text, check state, enabled, progress range and position);
** the program reads and changes them as it would through the framework's
** dialog-item calls.  How a dialog is shown is left to a runner:
**
**   - modal: DoModal calls OnInitDialog, then the modal runner, which
**     plays the user (a test script, or a windowing backend later) by
**     changing controls and calling Click; clicking IDOK calls OnOK,
**     IDCANCEL OnCancel, other buttons OnCommand.  A runner that returns
**     without ending the dialog cancels it, as does a missing runner.
**   - modeless: Create makes the window (a backend that shows dialogs
**     shows it) and tells the create hook, which may keep the dialog to
**     click its buttons while it lives.  The program works on while it is
**     up: UpdateWindow shows the controls' new values at once, and the
**     buttons the user pressed since reach the dialog then, as Click
**     would (closing the window is Cancel).
*/
#ifndef MFC_DIALOG_H
#define MFC_DIALOG_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>
#include <map>
#include <string>

#include "window/backend.h"

namespace mfc {

enum class ControlKind { Static, Button, CheckBox, Radio, Edit, Progress, ListBox, Bitmap };

struct Control {
  int32_t id = 0;
  ControlKind kind = ControlKind::Static;
  std::string text;
  bool enabled = true;
  int32_t check = 0;               /* check boxes, radio buttons; a list box's
                                      chosen line (-1 none) */
  int32_t lo = 0, hi = 100, pos = 0; /* progress bars */
  int32_t group = 0;               /* radio buttons of one group share it */
  std::vector<std::string> lines;  /* a list box's lines */
  /* A bitmap: width x height pixels 0x00RRGGBB, rows top down. */
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
};

class Dialog;

/* Dialog data exchange: save true reads controls into values (OK), false
** shows values in the controls (start). */
struct CDataExchange {
  Dialog *dlg;
  bool m_bSaveAndValidate;
};
void DDX_Text(CDataExchange *dx, int32_t id, std::string &value);
void DDX_Check(CDataExchange *dx, int32_t id, int32_t &value);
/* index: which radio of the group that first_id starts is checked (-1
** none). */
void DDX_Radio(CDataExchange *dx, int32_t first_id, int32_t &index);

class Dialog {
 public:
  using Runner = std::function<void(Dialog &)>;
  using Hook = std::function<void(Dialog &)>;

  Dialog(int32_t resource_id, std::string title);
  virtual ~Dialog();
  Dialog(const Dialog &) = delete;
  Dialog &operator=(const Dialog &) = delete;

  int32_t ResourceId() const { return resource_id_; }
  const std::string &Title() const { return title_; }

  Control &AddControl(int32_t id, ControlKind kind, const std::string &text = std::string());
  /* Radio buttons ids[0..] as one group. */
  void AddRadioGroup(std::initializer_list<std::pair<int32_t, std::string>> radios);
  /* Null when the dialog has no such control. */
  Control *GetDlgItem(int32_t id);
  const Control *GetDlgItem(int32_t id) const;
  const std::map<int32_t, Control> &Controls() const { return controls_; }

  void SetDlgItemText(int32_t id, const std::string &text);
  std::string GetDlgItemText(int32_t id) const;
  void CheckDlgButton(int32_t id, int32_t check);
  int32_t IsDlgButtonChecked(int32_t id) const;
  void EnableItem(int32_t id, bool enable);
  bool IsItemEnabled(int32_t id) const;
  /* Gives the control the keyboard focus (an edit's text selected, so
  ** typing replaces it); 0 when no control was given it. */
  void GotoDlgCtrl(int32_t id);
  int32_t GetFocusId() const { return focus_; }

  /* Runs DoDataExchange in the given direction. */
  bool UpdateData(bool save_and_validate = true);

  /* Modal run; answers the id the dialog ended with (IDOK, IDCANCEL).
  ** Without a modal runner, a backend that shows dialogs shows it. */
  int32_t DoModal();
  void EndDialog(int32_t result);
  bool Ended() const { return ended_; }

  /* A button press: IDOK -> OnOK, IDCANCEL -> OnCancel, others ->
  ** OnCommand.  Disabled or unknown buttons do nothing, except the
  ** dialog's own OK and Cancel. */
  void Click(int32_t id);

  /* Modeless life. */
  bool Create();
  void DestroyWindow();
  bool IsWindow() const { return created_; }
  /* Repaints at once with the controls' values; counted for observers. */
  void UpdateWindow();
  uint64_t Repaints() const { return repaints_; }

  static void SetModalRunner(Runner runner);
  static void SetCreateHook(Hook hook);

 protected:
  /* The defaults exchange data as the framework's do. */
  virtual bool OnInitDialog() {
    UpdateData(false);
    return true;
  }
  virtual void OnOK() {
    if (UpdateData(true)) EndDialog(1);
  }
  virtual void DoDataExchange(CDataExchange *) {}
  virtual void OnCancel() { EndDialog(2); }
  virtual void OnCommand(int32_t) {}

 private:
  bool RunOnBackend();
  /* The controls as a backend shows them. */
  wnd::DialogSpec Spec() const;
  /* A press in the backend's modeless window. */
  void Pressed(int32_t id, const wnd::DialogSpec &spec);

  int32_t resource_id_;
  std::string title_;
  std::map<int32_t, Control> controls_;
  std::vector<int32_t> order_; /* ids as added: the layout order of a shown dialog */
  bool ended_ = false;
  int32_t result_ = 0;
  int32_t focus_ = 0;
  bool focus_asked_ = false; /* since the backend last showed the dialog */
  bool created_ = false;
  uint64_t repaints_ = 0;
  /* The backend showing the modeless window, and its number there. */
  wnd::Backend *shown_on_ = nullptr;
  uint32_t shown_ = 0;
};

/* Sets the modal runner and the create hook for its lifetime, restoring
** the previous ones after. */
class ScopedDialogScript {
 public:
  explicit ScopedDialogScript(Dialog::Runner runner, Dialog::Hook hook = nullptr);
  ~ScopedDialogScript();
  ScopedDialogScript(const ScopedDialogScript &) = delete;
  ScopedDialogScript &operator=(const ScopedDialogScript &) = delete;
};

}  // namespace mfc

#endif
