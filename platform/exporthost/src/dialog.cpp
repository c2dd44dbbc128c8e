/*
** Modal dialogs over control tables, the control calls, and the script
** that plays the user.
*/
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "exporthost/dialog.h"

namespace exporthost {

namespace {

// The one script shared by every DialogBoxParam call, created on first use.
DialogScript &dialog_script() {
  static DialogScript s;
  return s;
}

// Every dialog run by DialogBoxParam is appended here, in order.
std::vector<DialogRecord> &dialog_record() {
  static std::vector<DialogRecord> r;
  return r;
}

bool dialog_is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Controls are keyed by id, so a later template entry with a repeated id overwrites the earlier
// one's fields. The fixed 320 x 240 size is what CenterWindow centres.
Dialog::Dialog(const DialogTemplate &tmpl, Window *parent, DialogProc proc)
    : Window(tmpl.title, parent), templateId_(tmpl.id), proc_(proc) {
  width = 320;
  height = 240;
  for (const ControlTemplate &ct : tmpl.controls) {
    Control &c = controls_[ct.id];
    c.id = ct.id;
    c.kind = ct.kind;
    c.text = ct.text;
    c.group = ct.group;
  }
}

Dialog::~Dialog() = default;

Control *Dialog::Item(int32_t id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

const Control *Dialog::Item(int32_t id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

// Without a procedure every message answers 0, which Close reads as "close box not handled".
intptr_t Dialog::Send(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return proc_ ? proc_(this, msg, wParam, lParam) : 0;
}

// Unknown or disabled controls, or a dialog already ended, are refused without any message. A
// radio clears every other radio in its own group before checking itself, but group 0 clears
// nothing. In the test, clicking 22 (group 2) and then 20 and 21 (group 1) leaves 21 and 22
// checked.
bool Dialog::Click(int32_t id) {
  Control *c = Item(id);
  if (!c || !c->enabled || ended_) return false;
  if (c->kind == ControlKind::CheckBox) {
    c->check = c->check ? 0 : 1;
  } else if (c->kind == ControlKind::Radio) {
    for (auto &kv : controls_)
      if (kv.second.kind == ControlKind::Radio && kv.second.group == c->group && c->group != 0) kv.second.check = 0;
    c->check = 1;
  }
  // wParam packs the control id into the low 16 bits and the notification code into the bits
  // above.
  Send(kWmCommand, (uintptr_t)(uint32_t)id | (uintptr_t)kBnClicked << 16, 0);
  return true;
}

bool Dialog::Type(int32_t id, const std::string &text) {
  Control *c = Item(id);
  if (!c || !c->enabled || ended_) return false;
  c->text = text;
  // The test sees this as "command 30/768": id 30 in the low half and the edit-change code in the
  // high half.
  Send(kWmCommand, (uintptr_t)(uint32_t)id | (uintptr_t)kEnChange << 16, 0);
  return true;
}

void Dialog::Close() {
  if (ended_) return;
  /* A procedure that does not handle the close box gets the default
  ** handling: a Cancel command. */
  if (!Send(kWmClose) && !ended_) Send(kWmCommand, (uintptr_t)kIdCancel, 0);
}

// Only the first End counts, so a later EndDialog cannot overwrite the result.
void Dialog::End(intptr_t result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

// The order matters. Init is sent first, so anything the procedure sets there, such as centring,
// is captured in the record. The script then plays the user only if init did not end the dialog.
// Anything still open is put through the close box and finally forced to End(0). The record is
// stored with the final result.
intptr_t DialogBoxParam(ModuleHandle, const DialogTemplate &tmpl, Window *parent, DialogProc proc,
                        intptr_t param) {
  Dialog dlg(tmpl, parent, proc);
  dlg.Send(kWmInitDialog, 0, param);
  DialogRecord rec;
  rec.templateId = tmpl.id;
  rec.title = dlg.Title();
  rec.parentTitle = parent ? parent->Title() : "";
  rec.centred = dlg.centred;
  if (!dlg.Ended() && dialog_script()) {
    // A copy is made because the script may install another ScopedDialogScript while running,
    // which would destroy the callable it is executing from.
    DialogScript script = dialog_script(); /* the script may replace itself */
    script(dlg);
  }
  if (!dlg.Ended()) dlg.Close();
  // Reached when the procedure neither ended on close nor on the Cancel that Close sends.
  if (!dlg.Ended()) dlg.End(0);
  rec.result = dlg.Result();
  dialog_record().push_back(rec);
  return dlg.Result();
}

void EndDialog(Dialog *dlg, intptr_t result) {
  if (dlg) dlg->End(result);
}

/* ---- control calls ----------------------------------------------------- */

Control *GetDlgItem(Dialog *dlg, int32_t id) { return dlg ? dlg->Item(id) : nullptr; }

void EnableDlgItem(Dialog *dlg, int32_t id, bool enable) {
  if (Control *c = GetDlgItem(dlg, id)) c->enabled = enable;
}

bool IsDlgItemEnabled(Dialog *dlg, int32_t id) {
  Control *c = GetDlgItem(dlg, id);
  return c && c->enabled;
}

void CheckDlgButton(Dialog *dlg, int32_t id, int32_t check) {
  if (Control *c = GetDlgItem(dlg, id)) c->check = check;
}

int32_t IsDlgButtonChecked(Dialog *dlg, int32_t id) {
  Control *c = GetDlgItem(dlg, id);
  return c ? c->check : 0;
}

// Every existing control with an id in [first, last] is set, whatever its kind, and missing ids
// are skipped. If id is outside the range, all of them are cleared. Unlike Click, no command is
// sent.
void CheckRadioButton(Dialog *dlg, int32_t first, int32_t last, int32_t id) {
  for (int32_t i = first; i <= last; i++)
    if (Control *c = GetDlgItem(dlg, i)) c->check = i == id ? 1 : 0;
}

void SetDlgItemText(Dialog *dlg, int32_t id, const std::string &text) {
  if (Control *c = GetDlgItem(dlg, id)) c->text = text;
}

std::string GetDlgItemText(Dialog *dlg, int32_t id) {
  Control *c = GetDlgItem(dlg, id);
  return c ? c->text : std::string();
}

// With isSigned the bits are read as int32, so (uint32_t)-3 shows as "-3".
void SetDlgItemInt(Dialog *dlg, int32_t id, uint32_t value, bool isSigned) {
  SetDlgItemText(dlg, id, isSigned ? std::to_string((int32_t)value) : std::to_string(value));
}

// Accepts optional spaces or tabs, a '-' only when isSigned, at least one digit, then optional
// blanks and nothing else. Every failure returns 0 with *ok false. Signed values may reach
// -2147483648 or 2147483647; unsigned values may reach 4294967295.
uint32_t GetDlgItemInt(Dialog *dlg, int32_t id, bool *ok, bool isSigned) {
  if (ok) *ok = false;
  Control *c = GetDlgItem(dlg, id);
  if (!c) return 0;
  const std::string &t = c->text;
  size_t i = 0;
  while (i < t.size() && dialog_is_blank(t[i])) i++;
  bool neg = false;
  if (isSigned && i < t.size() && t[i] == '-') {
    neg = true;
    i++;
  }
  size_t digits = i;
  uint64_t v = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    v = v * 10 + (uint64_t)(t[i] - '0');
    // Stopping as soon as the value passes 32 bits keeps the uint64 accumulator from ever
    // overflowing, however many digits follow.
    if (v > 0xFFFFFFFFull) return 0;
    i++;
  }
  // No digit was read, as with "", "abc" or a lone "-".
  if (i == digits) return 0;
  while (i < t.size() && dialog_is_blank(t[i])) i++;
  if (i != t.size()) return 0;
  if (isSigned && (neg ? v > 0x80000000ull : v > 0x7FFFFFFFull)) return 0;
  if (ok) *ok = true;
  // The negation is done in uint32: "-2147483648" gives v = 0x80000000, and 0 - 0x80000000 is
  // 0x80000000.
  return neg ? (uint32_t)(0 - (uint32_t)v) : (uint32_t)v;
}

void SetDlgItemFloat(Dialog *dlg, int32_t id, float value) {
  // %g gives at most six significant digits and drops trailing zeros: 90 shows as "90" and 0.25 as
  // "0.25".
  SetDlgItemText(dlg, id, StrPrintf("%g", (double)value));
}

// The text must be a finite float surrounded only by blanks. "1e99" fails through ERANGE, "3,5"
// fails on the trailing ",5", and inf or nan fail the isfinite test.
float GetDlgItemFloat(Dialog *dlg, int32_t id, bool *ok) {
  if (ok) *ok = false;
  Control *c = GetDlgItem(dlg, id);
  if (!c) return 0.0f;
  const char *s = c->text.c_str();
  while (dialog_is_blank(*s)) s++;
  char *end = nullptr;
  errno = 0;
  float v = std::strtof(s, &end);
  if (end == s || errno == ERANGE || !std::isfinite(v)) return 0.0f;
  while (dialog_is_blank(*end)) end++;
  if (*end != '\0') return 0.0f;
  if (ok) *ok = true;
  return v;
}

/* ---- the script -------------------------------------------------------- */

const std::vector<DialogRecord> &DialogsShown() { return dialog_record(); }

// The current script is saved and replaced, and the shared record is swapped into savedRecord_, so
// dialogs run in this scope are recorded separately. The destructor swaps both back, discarding
// what this scope recorded.
ScopedDialogScript::ScopedDialogScript(DialogScript script) : saved_(std::move(dialog_script())) {
  dialog_script() = std::move(script);
  savedRecord_.swap(dialog_record());
}

ScopedDialogScript::~ScopedDialogScript() {
  dialog_script() = std::move(saved_);
  dialog_record().swap(savedRecord_);
}

}  // namespace exporthost
