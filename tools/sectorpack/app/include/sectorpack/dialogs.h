/*
** The program's dialogs: export options (135), user preferences (133),
** file options (134), search and replace (139), list statistics (140)
** and the About box (100).  Values pass through data exchange: shown at
** the start, read back on OK.
*/
#ifndef SECTORPACK_DIALOGS_H
#define SECTORPACK_DIALOGS_H

#include <cstdint>
#include <string>

#include "mfc/dialog.h"
#include "mfc/gdi.h"
#include "sectorpack/filelist.h"

namespace sp {

class CExportOptionsDlg : public mfc::Dialog {
 public:
  enum : int32_t {
    kHome = 1041, kBrowseHome = 1043, kOutput = 1042, kBrowseOutput = 1044,
    kBs512 = 1052, kBs1024 = 1053, kBs2048 = 1054, kWriteData = 1007, kWithDirectory = 1008,
    kStopOnErrors = 1009, kWriteH = 1003, kHOptions = 1011, kWriteI = 1004, kIOptions = 1012,
    kWriteC = 1005, kWriteS = 1006,
  };
  CExportOptionsDlg();

  std::string home, output;
  int32_t bs_index = 2;
  int32_t write_data = 0, with_directory = 0, stop_on_errors = 1;
  int32_t write_h = 1, write_i = 0, write_c = 0, write_s = 0;
  int32_t c_word = 14, asm_word = 14;
  /* The open list's path ("" for a list never saved): no output may be
  ** named like it. */
  std::string list_path;

  void OnBrowseHome();
  void OnBrowseDataFile();
  /* The first output the ticked boxes would write under the list's own
  ** name, or "" when there is none. */
  std::string ListAmongOutputs() const;
  /* The control of the first of the home directory and the output path
  ** that the list cannot hold (longer than its field, or with a control
  ** character), with the box's text; 0 when both fit. */
  int32_t FieldTooLong(std::string *text) const;

 protected:
  void DoDataExchange(mfc::CDataExchange *dx) override;
  void OnCommand(int32_t id) override;
  /* A home directory or output path the list cannot hold, and an output
  ** named like the list, are refused with a box; the dialog stays open
  ** with the user's choices and the field to change focused. */
  void OnOK() override;
};

class CUserPrefsDlg : public mfc::Dialog {
 public:
  enum : int32_t { kPadding = 1000, kBs512 = 1052, kFaceName = 1029, kPoints = 1030,
                   kSelectFont = 1028 };
  /* dpi_y: vertical dots per inch of the view's screen. */
  CUserPrefsDlg(int32_t block_size, int32_t dpi_y);

  int32_t padding = 1;
  int32_t bs_index = 2;
  mfc::LOGFONT font;
  int32_t font_chosen = 0;

  void OnSelectFont();

 protected:
  void DoDataExchange(mfc::CDataExchange *dx) override;
  void OnCommand(int32_t id) override;
};

class CFileOptionsDlg : public mfc::Dialog {
 public:
  enum : int32_t { kAlign = 1001 };
  explicit CFileOptionsDlg(int32_t align_flag);
  int32_t align;

 protected:
  void DoDataExchange(mfc::CDataExchange *dx) override;
};

class CSearchReplaceDlg : public mfc::Dialog {
 public:
  enum : int32_t { kOriginal = 1023, kNew = 1024, kBrowseOriginal = 1025, kBrowseNew = 1026 };
  CSearchReplaceDlg();
  std::string original, replacement;

 protected:
  void DoDataExchange(mfc::CDataExchange *dx) override;
  void OnCommand(int32_t id) override;
};

class CFileListStatsDlg : public mfc::Dialog {
 public:
  enum : int32_t { kCount = 1027, kLargest = 1028, kZero = 1029, kTotal = 1030 };
  CFileListStatsDlg(const CFileList &list, int32_t block_size);
};

/* Bitmap 132 at the left, then the program's name, version, author and
** notice lines. */
class CAboutDlg : public mfc::Dialog {
 public:
  enum : int32_t { kPicture = 1004 };
  CAboutDlg();
};

}  // namespace sp

#endif
