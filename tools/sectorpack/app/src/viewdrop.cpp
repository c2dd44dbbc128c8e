/*
** Files and folders dropped on the list view.
**
** Everything dropped is collected first and the gap is opened for exactly
** what was collected, so a folder that changes meanwhile can never leave
** empty slots or a count that disagrees with the entries.
*/
#include <algorithm>
#include <climits>
#include <utility>
#include <filesystem>

#include "mfc/app.h"
#include "mfc/commondlg.h"
#include "mfc/file.h"
#include "mfc/hostpath.h"
#include "sectorpack/settings.h"
#include "sectorpack/view.h"

namespace sp {

namespace viewdrop {
namespace {

namespace fs = std::filesystem;

int32_t Clamp32(int64_t v) { return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

/* Entries of one folder in name order (the order a listing shows). */
std::vector<fs::directory_entry> SortedEntries(const fs::path &dir) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(*it);
  std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  return out;
}

void Walk(const fs::path &dir, std::vector<FoundFile> *out) {
  for (const fs::directory_entry &e : SortedEntries(dir)) {
    std::error_code ec;
    fs::file_status link = e.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(link)) {
      Walk(e.path(), out);
      continue;
    }
    /* Links to files count as the files; links to folders are never
    ** walked, so a loop of links ends.  What is no regular file (a FIFO,
    ** a device, a link to nothing) is passed by: a folder holds such
    ** things, and they were not asked for by name. */
    HostFileLook look = LookAtHostFile(e.path().string());
    if (!look.regular) continue;
    FoundFile f;
    f.path = e.path().string();
    f.size = look.size;
    f.time = std::max(look.mtime, look.ctime);
    f.refusal = look.refusal;
    out->push_back(std::move(f));
  }
}

}  // namespace
}  // namespace viewdrop

std::vector<FoundFile> CollectFolderFiles(const std::string &folder) {
  std::vector<FoundFile> out;
  viewdrop::Walk(viewdrop::fs::path(folder), &out);
  return out;
}

void CSectorpackView::OnDropFiles(mfc::CPoint p, const std::vector<std::string> &files) {
  mfc::CWaitCursor wait;
  CSectorpackDoc *doc = GetDocument();
  CFileList &list = doc->List();
  int32_t pos = HitTestRow(p);
  if (pos == -1) pos = 0;
  if (pos < 0 || pos > list.Count()) pos = list.Count();

  int32_t align = DefaultAlignment(mfc::GetProfile());
  std::vector<CFileEntry> add;
  std::vector<std::string> folders;
  /* What was refused, and why: the box names the first. */
  std::vector<std::pair<std::string, std::string>> refused;
  for (const std::string &f : files) {
    mfc::FileStatus st;
    if (mfc::GetFileStatus(f, &st) && st.directory) {
      folders.push_back(f);
      continue;
    }
    if (std::string why = NameRefusal(f); !why.empty()) {
      refused.emplace_back(f, why);
      continue;
    }
    /* A dropped file passes the check a chosen one does. */
    HostFileLook look = LookAtHostFile(f);
    if (!look.refusal.empty()) {
      refused.emplace_back(f, look.refusal);
      continue;
    }
    CFileEntry e;
    if (!MakeEntry(f, look, &e)) continue;
    add.push_back(e);
  }
  for (const std::string &dir : folders) {
    for (const FoundFile &ff : CollectFolderFiles(mfc::HostPath(dir))) {
      if (std::string why = NameRefusal(ff.path); !why.empty()) {
        refused.emplace_back(ff.path, why);
        continue;
      }
      if (!ff.refusal.empty()) {
        refused.emplace_back(ff.path, ff.refusal);
        continue;
      }
      CFileEntry e;
      e.Set(ff.path, align, viewdrop::Clamp32(ff.time), (int32_t)ff.size);
      add.push_back(e);
    }
  }

  if (!add.empty() && list.OpenGap(pos, (int32_t)add.size())) {
    for (size_t i = 0; i < add.size(); i++) list.Slot(pos + (int32_t)i) = add[i];
    list.Recount();
  }
  doc->SetModifiedFlag(true);
  ResetWidest();
  mfc::MessageBeep(mfc::MB_ICONEXCLAMATION);
  doc->UpdateAllViews(nullptr);
  if (!refused.empty()) {
    std::string text = std::to_string(refused.size()) +
                       " dropped file(s) could not be added: their names are longer than " +
                       std::to_string(kMaxNameBytes) +
                       " characters or hold control characters, they are larger than a list can hold, or "
                       "they are no files whose size and date can be read.\n\n" +
                       VisibleName(refused[0].first) + "\n\n" + refused[0].second;
    mfc::AfxMessageBox(text, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
  }
}

}  // namespace sp
