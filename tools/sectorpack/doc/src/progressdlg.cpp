/*
** Dialog 138, the progress of a data-file build.
*/
#include <cinttypes>
#include <cstdio>

#include "sectorpack/datafile.h"

namespace sp {

CProgressDlg::CProgressDlg() : mfc::Dialog(138, "Creating TAVO Data File") {
  AddControl(kBar, mfc::ControlKind::Progress);
  AddControl(kCopyLine, mfc::ControlKind::Static);
  AddControl(kSizeLine, mfc::ControlKind::Static);
  AddControl(kCancel, mfc::ControlKind::Button, "Cancel");
}

// Only the bar's limits are set; its position is left to ShowProgress.
void CProgressDlg::SetRange(int32_t lo, int32_t hi) {
  mfc::Control *bar = GetDlgItem(kBar);
  bar->lo = lo;
  bar->hi = hi;
}

// The counts are formatted into the fixed buffer, and the name is appended afterwards as a
// std::string, so a long name is not cut off at 64 bytes. The bar's position is the byte count, so
// the range set before should end near the data file's expected size.
void CProgressDlg::ShowProgress(int32_t k, int32_t n, int64_t bytes, const std::string &name) {
  char line[64];
  std::snprintf(line, sizeof line, "Copying %d of %d: ", (int)k, (int)n);
  SetDlgItemText(kCopyLine, line + name);
  std::snprintf(line, sizeof line, "Data Filesize So Far: %" PRId64 " bytes", bytes);
  SetDlgItemText(kSizeLine, line);
  GetDlgItem(kBar)->pos = (int32_t)bytes;
  UpdateWindow();
}

}  // namespace sp
