/*
** Dialog control models and their runners.
*/
#include <utility>
#include <vector>

#include "mfc/app.h"
#include "mfc/dialog.h"
#include "window/backend.h"

namespace mfc {

namespace {

// When set, DoModal calls this instead of the backend's dialog; it is static, so it applies to
// every dialog.
Dialog::Runner &ModalRunner() {
  static Dialog::Runner r;
  return r;
}

Dialog::Hook &CreateHook() {
  static Dialog::Hook h;
  return h;
}

// One saved runner and hook per live ScopedDialogScript, pushed by its constructor and popped by
// its destructor, so scopes must end in reverse order.
struct SavedScript {
  Dialog::Runner runner;
  Dialog::Hook hook;
};

std::vector<SavedScript> &SavedScripts() {
  static std::vector<SavedScript> s;
  return s;
}

}  // namespace

Dialog::Dialog(int32_t resource_id, std::string title)
    : resource_id_(resource_id), title_(std::move(title)) {}

// Closes any window the backend still shows for a modeless dialog.
Dialog::~Dialog() { DestroyWindow(); }

// Adding an id again replaces its kind and text but keeps its first place in order_ and its other
// fields, such as group.
Control &Dialog::AddControl(int32_t id, ControlKind kind, const std::string &text) {
  if (!controls_.count(id)) order_.push_back(id);
  Control &c = controls_[id];
  c.id = id;
  c.kind = kind;
  c.text = text;
  return c;
}

Control *Dialog::GetDlgItem(int32_t id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

const Control *Dialog::GetDlgItem(int32_t id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

void Dialog::SetDlgItemText(int32_t id, const std::string &text) {
  if (Control *c = GetDlgItem(id)) c->text = text;
}

std::string Dialog::GetDlgItemText(int32_t id) const {
  const Control *c = GetDlgItem(id);
  return c ? c->text : std::string();
}

void Dialog::CheckDlgButton(int32_t id, int32_t check) {
  if (Control *c = GetDlgItem(id)) c->check = check;
}

int32_t Dialog::IsDlgButtonChecked(int32_t id) const {
  const Control *c = GetDlgItem(id);
  return c ? c->check : 0;
}

void Dialog::EnableItem(int32_t id, bool enable) {
  if (Control *c = GetDlgItem(id)) c->enabled = enable;
}

bool Dialog::IsItemEnabled(int32_t id) const {
  const Control *c = GetDlgItem(id);
  return c && c->enabled;
}

void Dialog::GotoDlgCtrl(int32_t id) {
  if (!GetDlgItem(id)) return;
  focus_ = id;
  focus_asked_ = true;
}

// One direction per call: true copies the controls into the members, false the members into the
// controls; the answer is always true.
bool Dialog::UpdateData(bool save_and_validate) {
  CDataExchange dx{this, save_and_validate};
  DoDataExchange(&dx);
  return true;
}

void DDX_Text(CDataExchange *dx, int32_t id, std::string &value) {
  if (dx->m_bSaveAndValidate) value = dx->dlg->GetDlgItemText(id);
  else dx->dlg->SetDlgItemText(id, value);
}

void DDX_Check(CDataExchange *dx, int32_t id, int32_t &value) {
  if (dx->m_bSaveAndValidate) value = dx->dlg->IsDlgButtonChecked(id);
  else dx->dlg->CheckDlgButton(id, value);
}

// Radios from first_id on that share first's group are numbered 0, 1, ... in the order Controls()
// lists them. Saving gives the number of the first checked one, or -1 when none is; loading checks
// the one numbered index and clears the rest. Example: radios 10, 11, 12 with 11 checked save
// index 1.
void DDX_Radio(CDataExchange *dx, int32_t first_id, int32_t &index) {
  const Control *first = dx->dlg->GetDlgItem(first_id);
  if (!first) return;
  int32_t k = 0;
  if (dx->m_bSaveAndValidate) index = -1;
  for (const auto &[id, c] : dx->dlg->Controls()) {
    if (id < first_id || c.kind != ControlKind::Radio || c.group != first->group) continue;
    if (dx->m_bSaveAndValidate) {
      if (c.check && index < 0) index = k;
    } else {
      dx->dlg->CheckDlgButton(id, k == index ? 1 : 0);
    }
    k++;
  }
}

void Dialog::AddRadioGroup(std::initializer_list<std::pair<int32_t, std::string>> radios) {
  // The group is the first radio's id; an empty list adds nothing.
  int32_t group = radios.size() ? radios.begin()->first : 0;
  for (const auto &[id, text] : radios) AddControl(id, ControlKind::Radio, text).group = group;
}

// Items go out in the order their controls were first added, with the focus as set by GotoDlgCtrl.
wnd::DialogSpec Dialog::Spec() const {
  wnd::DialogSpec spec;
  spec.title = title_;
  spec.focus = focus_;
  for (int32_t id : order_) {
    const Control &c = controls_.at(id);
    spec.items.push_back({id, (int32_t)c.kind, c.text, c.enabled, c.check, c.group, c.lines, c.pixels,
                          c.width, c.height, c.lo, c.hi, c.pos});
  }
  return spec;
}

/* A backend's dialog: the controls go out as items; each button press
** comes back with the items as the user left them. */
bool Dialog::RunOnBackend() {
  wnd::Backend *b = GetBackend();
  if (!b) return false;
  wnd::DialogSpec spec = Spec();
  focus_asked_ = false;
  // Copies back only what the user can change: edit text, and the check state of boxes, radios and
  // list boxes.
  auto sync_in = [this](const wnd::DialogSpec &s) {
    for (const wnd::DialogItem &it : s.items) {
      Control *c = GetDlgItem(it.id);
      if (!c) continue;
      if (c->kind == ControlKind::Edit) c->text = it.text;
      if (c->kind == ControlKind::CheckBox || c->kind == ControlKind::Radio ||
          c->kind == ControlKind::ListBox)
        c->check = it.check;
    }
  };
  auto sync_out = [this](wnd::DialogSpec &s) {
    /* A focus asked for during this press only: the next press leaves
    ** the focus where the user put it. */
    s.focus = focus_asked_ ? focus_ : 0;
    focus_asked_ = false;
    for (wnd::DialogItem &it : s.items) {
      const Control *c = GetDlgItem(it.id);
      if (!c) continue;
      it.text = c->text;
      it.check = c->check;
      it.enabled = c->enabled;
    }
  };
  return b->RunDialog(spec, [&](int32_t id, wnd::DialogSpec &s) {
    sync_in(s);
    /* The backend already toggled boxes and radios. */
    Control *c = GetDlgItem(id);
    // Click would toggle them a second time, so they go straight to OnCommand.
    if (c && (c->kind == ControlKind::CheckBox || c->kind == ControlKind::Radio)) OnCommand(id);
    else Click(id);
    sync_out(s);
    return ended_;
  });
}

// Each run starts over with result IDCANCEL and no focus asked. If neither the runner nor the user
// ended the dialog, OnCancel runs, and if that does not end it either, EndDialog(IDCANCEL) does,
// so a dialog closed without a button returns IDCANCEL.
int32_t Dialog::DoModal() {
  ended_ = false;
  result_ = IDCANCEL;
  focus_ = 0;
  focus_asked_ = false;
  OnInitDialog();
  // With a runner set, the backend is not used at all.
  if (ModalRunner()) ModalRunner()(*this);
  else RunOnBackend();
  if (!ended_) OnCancel();
  if (!ended_) EndDialog(IDCANCEL);
  return result_;
}

void Dialog::EndDialog(int32_t result) {
  ended_ = true;
  result_ = result;
}

// IDOK and IDCANCEL reach their handlers whether or not they are enabled; any other id is ignored
// when it is missing or disabled. A radio click clears every radio of its group, then checks
// itself.
void Dialog::Click(int32_t id) {
  if (id == IDOK) {
    OnOK();
    return;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return;
  }
  Control *c = GetDlgItem(id);
  if (!c || !c->enabled) return;
  if (c->kind == ControlKind::CheckBox) c->check = c->check ? 0 : 1;
  if (c->kind == ControlKind::Radio) {
    for (auto &[other_id, other] : controls_)
      if (other.kind == ControlKind::Radio && other.group == c->group) other.check = 0;
    c->check = 1;
  }
  OnCommand(id);
}

// Answers true even without a backend or when the backend shows nothing; shown_ keeps the
// backend's id of the window, 0 when none. The create hook runs after OnInitDialog and the show.
bool Dialog::Create() {
  created_ = true;
  OnInitDialog();
  if (wnd::Backend *b = GetBackend()) {
    shown_ = b->ShowDialog(Spec(), [this](int32_t id, const wnd::DialogSpec &s) { Pressed(id, s); });
    if (shown_) shown_on_ = b;
  }
  if (CreateHook()) CreateHook()(*this);
  return true;
}

/* Edits and boxes as the user left them, then the press itself. */
void Dialog::Pressed(int32_t id, const wnd::DialogSpec &spec) {
  for (const wnd::DialogItem &it : spec.items) {
    Control *c = GetDlgItem(it.id);
    if (!c) continue;
    if (c->kind == ControlKind::Edit) c->text = it.text;
    if (c->kind == ControlKind::CheckBox || c->kind == ControlKind::Radio || c->kind == ControlKind::ListBox)
      c->check = it.check;
  }
  Control *c = GetDlgItem(id);
  if (c && (c->kind == ControlKind::CheckBox || c->kind == ControlKind::Radio)) OnCommand(id);
  else Click(id);
}

// repaints_ counts every call, whether or not a window is shown.
void Dialog::UpdateWindow() {
  repaints_++;
  if (shown_) shown_on_->UpdateDialog(shown_, Spec());
}

// shown_ is cleared before CloseDialog is called, so a second DestroyWindow during or after it
// returns at once.
void Dialog::DestroyWindow() {
  created_ = false;
  if (!shown_) return;
  uint32_t shown = shown_;
  shown_ = 0;
  shown_on_->CloseDialog(shown);
  shown_on_ = nullptr;
}

void Dialog::SetModalRunner(Runner runner) { ModalRunner() = std::move(runner); }
void Dialog::SetCreateHook(Hook hook) { CreateHook() = std::move(hook); }

// Installs the given runner and hook after saving the ones in force; the destructor restores the
// saved pair.
ScopedDialogScript::ScopedDialogScript(Dialog::Runner runner, Dialog::Hook hook) {
  SavedScripts().push_back({ModalRunner(), CreateHook()});
  ModalRunner() = std::move(runner);
  CreateHook() = std::move(hook);
}

ScopedDialogScript::~ScopedDialogScript() {
  ModalRunner() = std::move(SavedScripts().back().runner);
  CreateHook() = std::move(SavedScripts().back().hook);
  SavedScripts().pop_back();
}

}  // namespace mfc
