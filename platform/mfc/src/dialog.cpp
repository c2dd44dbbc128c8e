/*
** Dialog control models and their runners.
*/
#include <utility>
#include <vector>

#include "mfc/app.h"
#include "mfc/dialog.h"

namespace mfc {

namespace {

Dialog::Runner &ModalRunner() {
  static Dialog::Runner r;
  return r;
}

Dialog::Hook &CreateHook() {
  static Dialog::Hook h;
  return h;
}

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

Dialog::~Dialog() = default;

Control &Dialog::AddControl(int32_t id, ControlKind kind, const std::string &text) {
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

int32_t Dialog::DoModal() {
  ended_ = false;
  result_ = IDCANCEL;
  OnInitDialog();
  if (ModalRunner()) ModalRunner()(*this);
  if (!ended_) OnCancel();
  if (!ended_) EndDialog(IDCANCEL);
  return result_;
}

void Dialog::EndDialog(int32_t result) {
  ended_ = true;
  result_ = result;
}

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
  OnCommand(id);
}

bool Dialog::Create() {
  created_ = true;
  OnInitDialog();
  if (CreateHook()) CreateHook()(*this);
  return true;
}

void Dialog::DestroyWindow() { created_ = false; }

void Dialog::SetModalRunner(Runner runner) { ModalRunner() = std::move(runner); }
void Dialog::SetCreateHook(Hook hook) { CreateHook() = std::move(hook); }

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
