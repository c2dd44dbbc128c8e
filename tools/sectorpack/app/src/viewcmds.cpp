/*
** The list view's commands and their update handlers.
**
** Every command that changes what Save writes marks the document
** modified, so closing never loses an edit without asking.
*/
#include <algorithm>
#include <climits>
#include <vector>

#include "mfc/app.h"
#include "mfc/commondlg.h"
#include "mfc/file.h"
#include "sectorpack/datafile.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/resources.h"
#include "sectorpack/settings.h"
#include "sectorpack/view.h"

namespace sp {

namespace viewcmds {
namespace {

constexpr char kAnyFileFilter[] = "All Files (*.*) | *.* ||";

int32_t Clamp32(int64_t v) { return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

/* What Save writes of each entry, in list order. */
std::vector<CFileEntry> SavedEntries(const CFileList &list) {
  std::vector<CFileEntry> out;
  for (const CFileEntry *e : list.InUse()) out.push_back(*e);
  return out;
}

bool SameEntries(const std::vector<CFileEntry> &a, const std::vector<CFileEntry> &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const CFileEntry &x, const CFileEntry &y) {
                      return x.name == y.name && x.align == y.align && x.time == y.time &&
                             x.size == y.size;
                    });
}

/* A file chosen in the open dialog gives its entry its size and date, so
** one that cannot be an entry (LookAtHostFile: a typed name of no file, a
** name under a file, a folder, a FIFO or a device, a file whose size an
** entry cannot hold) is refused with a box naming it and the reason;
** false then, and the caller changes nothing. */
bool ChosenFileFits(const std::string &path, HostFileLook *look) {
  *look = LookAtHostFile(path);
  if (look->refusal.empty()) return true;
  mfc::AfxMessageBox("The file's size and date could not be read:\n\n" + VisibleName(path) + "\n\n" + look->refusal +
                         "\n\nThe list is unchanged.",
                     mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
  return false;
}

/* Refresh File Sizes and Search & Replace Path refresh every entry from
** its file, and an entry whose file cannot be read gets size 0: Save would
** keep the 0 and a data file would give the entry no bytes, so the user is
** told whenever failed (the refresh's result) is not 0. */
void TellSizesReset(int32_t failed) {
  if (failed != 0)
    mfc::AfxMessageBox("Some items could not be accessed.\nFile size for these items has been\nreset to ZERO.",
                       mfc::MB_OK);
}

}  // namespace
}  // namespace viewcmds

bool CSectorpackView::MakeEntry(const std::string &path, const HostFileLook &look, CFileEntry *out) const {
  if (path.size() > kMaxNameBytes) {
    mfc::AfxMessageBox("The file name is longer than " + std::to_string(kMaxNameBytes) +
                           " characters and cannot be kept in the list:\n\n" + path,
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return false;
  }
  if (int c = FirstControlChar(path); c >= 0) {
    mfc::AfxMessageBox("The file name holds the control character " + ControlCharCode(c) +
                           " and cannot be kept in the list:\n\n" + VisibleName(path),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return false;
  }
  out->Set(path, DefaultAlignment(mfc::GetProfile()), viewcmds::Clamp32(look.mtime), (int32_t)look.size);
  return true;
}

/* Every window on the document shows the change. */
void CSectorpackView::Changed(bool modified) {
  if (modified) GetDocument()->SetModifiedFlag(true);
  Invalidate();
  GetDocument()->UpdateAllViews(this);
}

void CSectorpackView::OnAddNewFile() {
  std::optional<std::string> path = mfc::FileOpenDialog(viewcmds::kAnyFileFilter, "*.*", "");
  HostFileLook look;
  if (!path || !viewcmds::ChosenFileFits(*path, &look)) return;
  CFileEntry e;
  if (!MakeEntry(*path, look, &e)) return;
  CFileList &list = GetDocument()->List();
  int32_t r = context_row;
  if (r == -1) r = 0;
  if (r < 0 || r > list.Count()) r = list.Count();
  list.InsertAt(r, e);
  ResetWidest();
  Changed(true);
}

void CSectorpackView::OnSelectDifferentFile() {
  CFileEntry *e = GetDocument()->List().At(context_row);
  if (!e) return;
  std::optional<std::string> path = mfc::FileOpenDialog(viewcmds::kAnyFileFilter, "*.*", "");
  HostFileLook look;
  if (!path || !viewcmds::ChosenFileFits(*path, &look)) return;
  CFileEntry fresh;
  if (!MakeEntry(*path, look, &fresh)) return;
  *e = fresh;
  Changed(true);
}

void CSectorpackView::OnDeleteFile() {
  if (!GetDocument()->List().RemoveAt(context_row)) return;
  ResetWidest();
  Changed(true);
}

/* A refresh changes stored sizes and times, so it marks the document. */
void CSectorpackView::OnRefreshFile() {
  CFileList &list = GetDocument()->List();
  if (!list.At(context_row)) return;
  if (list.Refresh(context_row, HostFileStat) == 0) {
    Changed(true);
    return;
  }
  GetDocument()->SetModifiedFlag(true);
  if (mfc::AfxMessageBox("File could not be accessed!\nShould we remove it from\nthe file list?",
                         mfc::MB_YESNO, "Error!") == mfc::IDYES) {
    list.RemoveAt(context_row);
    ResetWidest();
  }
  Invalidate();
}

void CSectorpackView::OnToggleAlign() {
  CFileEntry *e = GetDocument()->List().At(context_row);
  if (!e) return;
  e->align = e->align ? 0 : 1;
  Changed(true);
}

void CSectorpackView::OnMoveToTop() {
  if (GetDocument()->List().MoveToTop(context_row)) Changed(true);
}

void CSectorpackView::OnMoveUp() {
  if (GetDocument()->List().MoveUp(context_row)) Changed(true);
}

void CSectorpackView::OnMoveDown() {
  if (GetDocument()->List().MoveDown(context_row)) Changed(true);
}

void CSectorpackView::OnMoveToBottom() {
  if (GetDocument()->List().MoveToBottom(context_row)) Changed(true);
}

void CSectorpackView::OnFileOptions() {
  CFileEntry *e = GetDocument()->List().At(context_row);
  if (!e) return;
  CFileOptionsDlg dlg(e->align);
  if (dlg.DoModal() != mfc::IDOK) return;
  e->align = dlg.align;
  Changed(true);
}

void CSectorpackView::OnRefreshAll() {
  int32_t r;
  {
    mfc::CWaitCursor wait;
    r = GetDocument()->List().RefreshAll(HostFileStat);
  }
  mfc::MessageBeep(mfc::MB_ICONEXCLAMATION);
  Changed(true);
  viewcmds::TellSizesReset(r);
}

void CSectorpackView::OnSearchReplace() {
  CSearchReplaceDlg dlg;
  if (dlg.DoModal() != mfc::IDOK) return;
  /* A new path with a control character would give every name it
  ** replaces one (NameRefusal): nothing is replaced. */
  if (int c = FirstControlChar(dlg.replacement); c >= 0) {
    mfc::AfxMessageBox("The new path holds the control character " + ControlCharCode(c) +
                           ", which a file name in the list cannot hold:\n\n" + VisibleName(dlg.replacement) +
                           "\n\nThe list is unchanged.",
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return;
  }
  int32_t refused, failed;
  bool changed;
  {
    mfc::CWaitCursor wait;
    CFileList &list = GetDocument()->List();
    std::vector<CFileEntry> before = viewcmds::SavedEntries(list);
    refused = list.ReplaceInNames(dlg.original, dlg.replacement, kMaxNameBytes);
    failed = list.RefreshAll(HostFileStat);
    /* Only a renamed entry, or a size or time the refresh brought up to
    ** date, makes the document differ from what was saved. */
    changed = !viewcmds::SameEntries(before, viewcmds::SavedEntries(list));
  }
  mfc::MessageBeep(mfc::MB_ICONEXCLAMATION);
  ResetWidest();
  Changed(changed);
  if (refused > 0)
    mfc::AfxMessageBox(std::to_string(refused) +
                           " file name(s) would have become longer than " +
                           std::to_string(kMaxNameBytes) + " characters and were left unchanged.",
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
  viewcmds::TellSizesReset(failed);
}

void CSectorpackView::OnListStatistics() {
  CSectorpackDoc *doc = GetDocument();
  doc->List().Recount();
  CFileListStatsDlg dlg(doc->List(), doc->block_size);
  dlg.DoModal();
}

void CSectorpackView::OnUpdateRowCommand(mfc::CCmdUI *ui) const { ui->Enable(context_row >= 0); }

void CSectorpackView::OnUpdateToggleAlign(mfc::CCmdUI *ui) const {
  ui->Enable(context_row >= 0);
  const CFileList &list = GetDocument()->List();
  bool set = context_row >= 0 && context_row < list.Count() && list.Slot(context_row).in_use &&
             list.Slot(context_row).align;
  ui->SetCheck(set ? 1 : 0);
}

/* Up and To Top need an entry above the row: 0 < r < count. */
void CSectorpackView::OnUpdateMoveUp(mfc::CCmdUI *ui) const {
  ui->Enable(context_row > 0 && context_row < GetDocument()->List().Count());
}

void CSectorpackView::OnUpdateMoveDown(mfc::CCmdUI *ui) const {
  ui->Enable(context_row >= 0 && context_row < GetDocument()->List().Count() - 1);
}

void CSectorpackView::OnUpdateListCommand(mfc::CCmdUI *ui) const {
  ui->Enable(GetDocument()->List().Count() != 0);
}

bool CSectorpackView::OnCmdMsg(uint32_t id, mfc::CCmdUI *ui) {
  using Run = void (CSectorpackView::*)();
  using Update = void (CSectorpackView::*)(mfc::CCmdUI *) const;
  struct Entry {
    uint32_t id;
    Run run;
    Update update;
  };
  static const Entry kCommands[] = {
      {ID_ADD_NEW_FILE, &CSectorpackView::OnAddNewFile, nullptr},
      {ID_SELECT_DIFFERENT_FILE, &CSectorpackView::OnSelectDifferentFile, &CSectorpackView::OnUpdateRowCommand},
      {ID_DELETE_FILE, &CSectorpackView::OnDeleteFile, &CSectorpackView::OnUpdateRowCommand},
      {ID_REFRESH_FILE, &CSectorpackView::OnRefreshFile, &CSectorpackView::OnUpdateRowCommand},
      {ID_TOGGLE_ALIGN, &CSectorpackView::OnToggleAlign, &CSectorpackView::OnUpdateToggleAlign},
      {ID_MOVE_TO_TOP, &CSectorpackView::OnMoveToTop, &CSectorpackView::OnUpdateMoveUp},
      {ID_MOVE_UP, &CSectorpackView::OnMoveUp, &CSectorpackView::OnUpdateMoveUp},
      {ID_MOVE_DOWN, &CSectorpackView::OnMoveDown, &CSectorpackView::OnUpdateMoveDown},
      {ID_MOVE_TO_BOTTOM, &CSectorpackView::OnMoveToBottom, &CSectorpackView::OnUpdateMoveDown},
      {ID_FILE_OPTIONS, &CSectorpackView::OnFileOptions, &CSectorpackView::OnUpdateRowCommand},
      {ID_REFRESH_ALL, &CSectorpackView::OnRefreshAll, &CSectorpackView::OnUpdateListCommand},
      {ID_SEARCH_REPLACE, &CSectorpackView::OnSearchReplace, &CSectorpackView::OnUpdateListCommand},
      {ID_LIST_STATISTICS, &CSectorpackView::OnListStatistics, &CSectorpackView::OnUpdateListCommand},
      {ID_USER_PREFERENCES, &CSectorpackView::OnUserPreferences, nullptr},
      {ID_CREATE_DATA_FILE, &CSectorpackView::OnCreateDataFile, nullptr},
  };
  for (const Entry &e : kCommands) {
    if (e.id != id) continue;
    if (!ui) (this->*e.run)();
    else if (e.update) (this->*e.update)(ui);
    return true;
  }
  return mfc::CScrollView::OnCmdMsg(id, ui);
}

}  // namespace sp
