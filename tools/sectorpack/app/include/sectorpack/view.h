/*
** The list view: the document's file list as a six-column table under a
** fixed header, reordered by dragging, filled by dropped files and
** folders, and the row and list commands with their update handlers.
**
** Rows scroll by whole entries: the vertical scroll position times the
** scale is the first entry shown, whatever the pixel height of a row.
*/
#ifndef SECTORPACK_VIEW_H
#define SECTORPACK_VIEW_H

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mfc/docview.h"
#include "platform/hashbytes.h"
#include "sectorpack/document.h"

namespace sp {

/* The longest name an entry may hold (243 bytes): the list file's name
** field keeps a terminator. */
constexpr size_t kMaxNameBytes = kListNameField - 1;

/* Why an entry cannot hold name as its name, as a sentence ("Its name is
** longer than 243 characters.", or names the first control character it
** holds), or "" when it can. */
std::string NameRefusal(const std::string &name);

/* A host file as an entry of the list would hold it.  One check for
** every way a file comes in (the open dialog, a dropped file, a dropped
** folder's files): an entry is made only of a regular file whose status
** can be read and whose size an entry holds, so that no entry stands for
** bytes a build would copy as nothing, and none for a file a build would
** wait on (a FIFO) or read without end (a device). */
struct HostFileLook {
  int64_t size = 0;
  int64_t mtime = 0; /* last write */
  int64_t ctime = 0; /* status change, the host's nearest to a creation time */
  bool regular = false;
  /* "" when the file can be an entry, else why not (a sentence). */
  std::string refusal;
};
HostFileLook LookAtHostFile(const std::string &path);

/* A regular file found by a folder walk; refusal as LookAtHostFile's. */
struct FoundFile {
  std::string path;
  int64_t size = 0;
  int64_t time = 0;
  std::string refusal;
};

/* Walks folder depth first in the order the directory yields entries:
** sub-folders where they are met (never through a symbolic link), and
** only regular files.  Paths are folder + '/' + name. */
std::vector<FoundFile> CollectFolderFiles(const std::string &folder);

/* "%02d/%02d/%04d" and "%02d:%02d" of a time stamp in local time, or
** "--/--/----" and "--:--" when local time rejects it. */
std::string FormatDate(int32_t t);
std::string FormatTime(int32_t t);

/* The completion box's time line for s elapsed seconds. */
std::string ElapsedLine(int64_t s);

class CSectorpackView : public mfc::CScrollView {
 public:
  CSectorpackView();

  CSectorpackDoc *GetDocument() const {
    return static_cast<CSectorpackDoc *>(mfc::CScrollView::GetDocument());
  }

  void OnInitialUpdate() override;
  void OnDraw(mfc::CDC &dc) override;
  void OnLButtonDown(mfc::CPoint p) override;
  void OnMouseMove(mfc::CPoint p) override;
  void OnLButtonUp(mfc::CPoint p) override;
  void OnContextMenu(mfc::CPoint p) override;
  void OnDropFiles(mfc::CPoint p, const std::vector<std::string> &files) override;
  void OnVScroll(wnd::ScrollCode code, int32_t pos) override;
  /* Printing draws the same table, page by page. */
  void OnPreparePrinting(mfc::CPrintInfo &info) override;
  bool OnCmdMsg(uint32_t id, mfc::CCmdUI *ui) override;

  /* Client point -> list position, -1 above the rows (header), -2 below
  ** the last row drawn, -3 right of the table. */
  int32_t HitTestRow(mfc::CPoint client) const;

  /* Commands. */
  void OnAddNewFile();
  void OnSelectDifferentFile();
  void OnDeleteFile();
  void OnRefreshFile();
  void OnToggleAlign();
  void OnMoveToTop();
  void OnMoveUp();
  void OnMoveDown();
  void OnMoveToBottom();
  void OnFileOptions();
  void OnRefreshAll();
  void OnSearchReplace();
  void OnListStatistics();
  void OnUserPreferences();
  void OnCreateDataFile();

  /* Update handlers: enabled and checked as the commands allow. */
  void OnUpdateRowCommand(mfc::CCmdUI *ui) const;
  void OnUpdateToggleAlign(mfc::CCmdUI *ui) const;
  void OnUpdateMoveUp(mfc::CCmdUI *ui) const;
  void OnUpdateMoveDown(mfc::CCmdUI *ui) const;
  void OnUpdateListCommand(mfc::CCmdUI *ui) const;

  /* Replaces the display font (preferences) and resets the widest name. */
  void SetDisplayFont(const mfc::LOGFONT &lf);
  const mfc::LOGFONT &DisplayFont() const { return font_; }

  int32_t context_row = -1;
  /* Whole seconds for the build's elapsed time; the wall clock unless a
  ** test sets another. */
  std::function<int64_t()> seconds_clock;

  /* Layout of the last drawing (logical coordinates). */
  struct Layout {
    int32_t h = 0;
    int32_t x[7] = {0, 0, 0, 0, 0, 0, 0}; /* x[1] .. x[6] */
    int32_t header_top = 0, header_bottom = 0;
    int32_t first_row_top = 0;
    int32_t last_row_bottom = 0;
    int32_t first = 0; /* entry of the first row */
    /* The rows' band, header included: a cell's text is clipped at its
    ** column's sides only, from band_top to band_bottom. */
    int32_t band_top = 0, band_bottom = 0;
    /* Room kept right of a right-aligned size: a digit's ink may reach
    ** past its advance (a slanted face's above all), the last digit of a
    ** size into the column's line. */
    int32_t lean = 0;
  };
  const Layout &LastLayout() const { return layout_; }
  int32_t WidestName() const { return widest_; }
  /* How many names' widths are kept (listed names and a few gone). */
  size_t KeptNameWidths() const { return name_widths_.size(); }
  double Scale() const { return scale_; }

 private:
  /* The entry of a file that LookAtHostFile let in: false (after a
  ** message) when its name is one NameRefusal refuses. */
  bool MakeEntry(const std::string &path, const HostFileLook &look, CFileEntry *out) const;
  void ResetWidest() { widest_ = 0; }
  void Changed(bool modified);
  int32_t RowsThatFit(int32_t client_h) const;
  void DrawRow(mfc::CDC &dc, const Layout &L, const CFileEntry &e, int32_t pos, int32_t y);
  /* Raises the widest name to the widest in-use name on dc, measuring
  ** only the names not measured before in the display font. */
  void UpdateWidest(mfc::CDC &dc);
  /* The width of name, the name in slot, in the display font on dc:
  ** measured once, then kept until the font changes. */
  int32_t NameWidth(mfc::CDC &dc, int32_t slot, const std::string &name);
  /* Row height and column edges of *L from the display font on dc. */
  void LayOutColumns(mfc::CDC &dc, Layout *L) const;
  void DrawPage(mfc::CDC &dc, const mfc::CPrintInfo &info);
  /* The scale a page draws the table at: 1, or less when its columns are
  ** wider than the printable width. */
  static double PrintScale(const mfc::CPrintInfo &info, const Layout &L);
  int32_t RowsPerPage(const mfc::CPrintInfo &info, int32_t h, double scale) const;

  mfc::LOGFONT font_;
  bool dragging_ = false;
  int32_t drag_source_ = -1;
  mfc::CPoint drag_at_;
  mfc::CRect drag_box_;
  int32_t widest_ = 0;
  /* Widths of the names measured in the display font, so that a paint
  ** measures a name only when the list has gained it or the font has
  ** changed, not every name of a long list each time.  Keyed by the name
  ** itself, hashed with a seed of its own (names come from list files):
  ** an entry moved, renamed or added finds its width or is measured.
  ** Names no longer listed are dropped once they outnumber the listed. */
  std::unordered_map<std::string, int32_t, hb_TextHash, std::equal_to<>> name_widths_;
  /* The name each slot held when last measured, with its width (-1:
  ** none yet): a paint of an unchanged list compares each name with its
  ** slot's, sparing the look-up. */
  struct SlotWidth {
    std::string name;
    int32_t width = -1;
  };
  std::vector<SlotWidth> slot_widths_;
  Layout layout_;
  double scale_ = 1.0;
};

}  // namespace sp

#endif
