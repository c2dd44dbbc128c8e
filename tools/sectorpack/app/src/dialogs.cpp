/*
** Dialog controls and data exchange.
*/
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mfc/app.h"
#include "mfc/commondlg.h"
#include "mfc/hostpath.h"
#include "outfile/outfile.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/document.h"
#include "sectorpack/gensource.h"
#include "sectorpack/gentext.h"
#include "sectorpack/resources.h"
#include "sectorpack/settings.h"

namespace sp {

namespace dialogs {
namespace {

// Adds the closing buttons after a dialog's own controls. The export, preferences, file options
// and search dialogs use it; the statistics and about dialogs add OK alone.
void AddOkCancel(mfc::Dialog *d) {
  d->AddControl(mfc::IDOK, mfc::ControlKind::Button, "OK");
  d->AddControl(mfc::IDCANCEL, mfc::ControlKind::Button, "Cancel");
}

/* Reads the fields back, puts path into the edit, shows them again. */
void PutPath(mfc::Dialog *d, std::string *field, const std::string &path) {
  // Pulls every control into its member first, so text typed in the other fields before browsing
  // is kept. Otherwise the push back out would show stale member values in those fields.
  d->UpdateData(true);
  *field = path;
  // Pushes all members back to the controls, so the edit now shows the chosen path.
  d->UpdateData(false);
}

// For example, 12 gives "12 points".
std::string Points(int32_t n) { return std::to_string(n) + " points"; }

}  // namespace
}  // namespace dialogs

// Controls are added in order. The Static ids from 1040 upward only label groups and are never
// read back.
CExportOptionsDlg::CExportOptionsDlg() : mfc::Dialog(135, "Options For Exporting TAVO Data File") {
  AddControl(1040, mfc::ControlKind::Static,
             "Enter Home Directory that contains all data files && subdirectories:");
  AddControl(kHome, mfc::ControlKind::Edit);
  AddControl(kBrowseHome, mfc::ControlKind::Button, "...");
  AddControl(1045, mfc::ControlKind::Static, "Enter name of output data file");
  AddControl(kOutput, mfc::ControlKind::Edit);
  AddControl(kBrowseOutput, mfc::ControlKind::Button, "...");
  AddControl(1050, mfc::ControlKind::Static, "Media Block Size");
  // kBs512 is the first button. DDX_Radio stores the checked button's index, 0 to 2, in bs_index,
  // and callers turn that into bytes with BlockSizeBytes.
  AddRadioGroup({{kBs512, "512 Bytes"}, {kBs1024, "1024 Bytes"},
                 {kBs2048, "2048 Bytes (DVD Data Sector Size)"}});
  AddControl(1046, mfc::ControlKind::Static, "Data File Output Options");
  AddControl(kWriteData, mfc::ControlKind::CheckBox, "Create TAVO.DAT File");
  AddControl(kWithDirectory, mfc::ControlKind::CheckBox, "Include simple file system directory at start?");
  AddControl(kStopOnErrors, mfc::ControlKind::CheckBox, "Stop on errors during data file creation");
  AddControl(1047, mfc::ControlKind::Static, "Include File Output Options");
  AddControl(kWriteH, mfc::ControlKind::CheckBox, "Create .H file with macro definitions for C/C++");
  AddControl(kHOptions, mfc::ControlKind::Button, "C/C++ Include File Options");
  AddControl(kWriteI, mfc::ControlKind::CheckBox,
             "Create .I file with equate definitions for Assembly Language");
  AddControl(kIOptions, mfc::ControlKind::Button, "Assembly Include File Options");
  AddControl(1048, mfc::ControlKind::Static, "Directory Information File Output Options");
  AddControl(kWriteC, mfc::ControlKind::CheckBox, "Create .C file with simple file system directory info");
  AddControl(kWriteS, mfc::ControlKind::CheckBox, "Create .S file with simple file system directory info");
  dialogs::AddOkCancel(this);
  const mfc::Profile &p = mfc::GetProfile();
  // The dialog fills both option words itself from the profile, with 14 when a key is absent. The
  // caller never sets them. OnCommand passes them to EditHeaderOptions to change them in place.
  asm_word = p.GetInt(kExportSection, "Asm Export Options", 14);
  c_word = p.GetInt(kExportSection, "C/C++ Export Options", 14);
}

// One routine serves both directions, chosen by dx. list_path and the two option words have no
// control, so they are never exchanged.
void CExportOptionsDlg::DoDataExchange(mfc::CDataExchange *dx) {
  mfc::DDX_Text(dx, kHome, home);
  mfc::DDX_Text(dx, kOutput, output);
  mfc::DDX_Radio(dx, kBs512, bs_index);
  mfc::DDX_Check(dx, kWriteData, write_data);
  mfc::DDX_Check(dx, kWithDirectory, with_directory);
  mfc::DDX_Check(dx, kStopOnErrors, stop_on_errors);
  mfc::DDX_Check(dx, kWriteH, write_h);
  mfc::DDX_Check(dx, kWriteI, write_i);
  mfc::DDX_Check(dx, kWriteC, write_c);
  mfc::DDX_Check(dx, kWriteS, write_s);
}

void CExportOptionsDlg::OnBrowseHome() {
  // An empty optional means the browser was cancelled, and the edit is then left as it was.
  if (std::optional<std::string> dir = mfc::BrowseForFolder("Select Home Directory"))
    dialogs::PutPath(this, &home, *dir);
}

void CExportOptionsDlg::OnBrowseDataFile() {
  // The filter string ends in "||", and "dat" is the default extension given to a typed name.
  if (std::optional<std::string> f = mfc::FileOpenDialog(
          "Data File (*.dat) | *.dat |All Files (*.*) | *.* ||", "*.dat", "dat"))
    dialogs::PutPath(this, &output, *f);
}

/* The list is read into memory when it is opened and saved over itself, so
** the run does not count it among its inputs; a data file, its log or a
** generated source named like the list would replace it all the same. */
std::string CExportOptionsDlg::ListAmongOutputs() const {
  // A list never saved has no path, so no output can replace it.
  if (list_path.empty()) return "";
  std::vector<std::string> names;
  // The data file and its log are candidates only when the data file is ticked. Assigning the pair
  // replaces the empty vector before any source name is appended.
  if (write_data) names = {output, output + ".log"};
  // Source names come from OutputName with the same suffixes the export command uses, so this
  // check and the build see the same names.
  if (write_c) names.push_back(OutputName(output, "-dat.c"));
  if (write_s) names.push_back(OutputName(output, "-dat.s"));
  if (write_h) names.push_back(OutputName(output, "-dat.h"));
  if (write_i) names.push_back(OutputName(output, "-dat.i"));
  // Names are compared as host paths. The first clash is returned, in the order data file, log,
  // .c, .s, .h, .i. For example, a list saved as a.lst with output a.lst and the data file ticked
  // returns "a.lst".
  std::string list = mfc::HostPath(list_path);
  for (const std::string &n : names)
    if (of_WritesInput(mfc::HostPath(n).c_str(), list.c_str())) return n;
  return "";
}

/* OK puts both texts in the list, which is saved with them: one longer
** than its field would make every later Save fail, and one with a
** control character would open no more (a list holds none, as entry
** names hold none: FirstControlChar). */
int32_t CExportOptionsDlg::FieldTooLong(std::string *text) const {
  // This tail is shared by both length messages and ends before the offending text.
  const std::string limit = std::to_string(kMaxListPathBytes) + " characters and cannot be kept in the list:\n\n";
  // Paths are held by reference, so the checks see the values OnOK has just read from the edits.
  const struct {
    const std::string &path;
    const char *what, *choose;
    int32_t field;
  } fields[] = {{home, "The home directory", "Choose another one.", kHome},
                {output, "The data file's name", "Choose another name for the data file.", kOutput}};
  // Home is checked before output, and within each field length comes before control characters.
  // The first failure wins and returns that field's control id.
  for (const auto &f : fields) {
    // A text of exactly kMaxListPathBytes passes; one byte more is refused.
    if (f.path.size() > kMaxListPathBytes) {
      *text = std::string(f.what) + " is longer than " + limit + f.path + "\n\n" +
              (f.field == kHome ? "Choose a shorter one." : "Choose a shorter name for the data file.");
      return f.field;
    }
    // FirstControlChar gives a negative value when the text holds none.
    if (int c = FirstControlChar(f.path); c >= 0) {
      *text = std::string(f.what) + " holds the control character " + ControlCharCode(c) +
              " and cannot be kept in the list:\n\n" + VisibleName(f.path) + "\n\n" + f.choose;
      return f.field;
    }
  }
  // Zero means both fields pass. OnOK treats any nonzero result as the control to focus.
  return 0;
}

/* Every output's name comes from the output edit: that is the field to
** change. */
void CExportOptionsDlg::OnOK() {
  // If the exchange fails, the dialog stays open without any check.
  if (!UpdateData(true)) return;
  std::string too_long;
  // Field problems are reported before the list clash, and only one message is shown per press.
  if (int32_t field = FieldTooLong(&too_long)) {
    mfc::AfxMessageBox(too_long, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    // Focus goes to the offending edit and the dialog stays open for another try.
    GotoDlgCtrl(field);
    return;
  }
  // An empty name means no output lands on the list, so the dialog closes with IDOK.
  std::string clash = ListAmongOutputs();
  if (clash.empty()) {
    EndDialog(mfc::IDOK);
    return;
  }
  mfc::AfxMessageBox("The file would replace the list itself:\n\n" + clash +
                         "\n\nChoose another name for the data file.",
                     mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
  // The clash always comes from the output name, so focus goes to that edit.
  GotoDlgCtrl(kOutput);
}

// The false or true argument selects the C/C++ or the assembly include options. Each button edits
// its own word in place.
void CExportOptionsDlg::OnCommand(int32_t id) {
  switch (id) {
    case kBrowseHome: OnBrowseHome(); break;
    case kBrowseOutput: OnBrowseDataFile(); break;
    case kHOptions: EditHeaderOptions(&c_word, false); break;
    case kIOptions: EditHeaderOptions(&asm_word, true); break;
    default: break;
  }
}

// block_size is shown as a radio index. A dpi_y of zero or less falls back to 96.
CUserPrefsDlg::CUserPrefsDlg(int32_t block_size, int32_t dpi_y)
    : mfc::Dialog(133, "User Preferences & Global Options") {
  AddControl(1040, mfc::ControlKind::Static, "Default Options To Set When Adding New Files To List ");
  AddControl(kPadding, mfc::ControlKind::CheckBox, "Block Size Padding ON");
  AddControl(1050, mfc::ControlKind::Static, "Media Block Size");
  // The three ids must be consecutive from kBs512, because DDX_Radio numbers the buttons from the
  // first.
  AddRadioGroup({{kBs512, "512 Bytes"}, {kBs512 + 1, "1024 Bytes"},
                 {kBs512 + 2, "2048 Bytes (DVD, CD-R, CD-RW)"}});
  AddControl(1051, mfc::ControlKind::Static, " Display Font ");
  AddControl(kFaceName, mfc::ControlKind::Static);
  AddControl(kPoints, mfc::ControlKind::Static);
  AddControl(kSelectFont, mfc::ControlKind::Button, "Select Font");
  dialogs::AddOkCancel(this);
  const mfc::Profile &p = mfc::GetProfile();
  // Padding is on unless the profile says otherwise.
  padding = p.GetInt(kPrefsSection, "Padding", 1);
  bs_index = BlockSizeIndex(block_size);
  font = ReadDisplayFont(p);
  // The face and size labels are Static controls set here and in OnSelectFont. They are never
  // exchanged.
  SetDlgItemText(kFaceName, font.lfFaceName);
  int32_t d = dpi_y > 0 ? dpi_y : 96;
  // Converts the pixel height to points as 72/dpi times lfHeight, with abs for a negative height.
  // For example, -16 at 96 dpi gives -12.0, which becomes 12 points; fractions are truncated.
  SetDlgItemText(kPoints, dialogs::Points(std::abs((int32_t)(72.0 / d * font.lfHeight))));
}

// The font is not a control, so only the padding box and the block size radio are exchanged.
void CUserPrefsDlg::DoDataExchange(mfc::CDataExchange *dx) {
  mfc::DDX_Check(dx, kPadding, padding);
  mfc::DDX_Radio(dx, kBs512, bs_index);
}

void CUserPrefsDlg::OnSelectFont() {
  // Works on a copy, so a cancelled font box leaves font untouched.
  mfc::LOGFONT chosen = font;
  int32_t tenths = 0;
  // ChooseFont reports the size in tenths of a point. For example, 120 shows as "12 points".
  if (!mfc::ChooseFont(&chosen, &tenths)) return;
  // Reads the box and radio into members first, so the UpdateData(false) after the font change
  // does not undo unsaved clicks.
  UpdateData(true);
  font = chosen;
  SetDlgItemText(kFaceName, font.lfFaceName);
  SetDlgItemText(kPoints, dialogs::Points(tenths / 10));
  // Tells the caller to store and apply the font. Without it, OK leaves the display font as it
  // was.
  font_chosen = 1;
  UpdateData(false);
}

void CUserPrefsDlg::OnCommand(int32_t id) {
  if (id == kSelectFont) OnSelectFont();
}

// align keeps the caller's value until the dialog saves.
CFileOptionsDlg::CFileOptionsDlg(int32_t align_flag) : mfc::Dialog(134, "Options For File"), align(align_flag) {
  AddControl(kAlign, mfc::ControlKind::CheckBox, "Align start of file to next sector boundary");
  dialogs::AddOkCancel(this);
}

/* The box shows any nonzero flag as ticked and stores 0 or 1. */
void CFileOptionsDlg::DoDataExchange(mfc::CDataExchange *dx) {
  int32_t v = align ? 1 : 0;
  mfc::DDX_Check(dx, kAlign, v);
  // Only a save writes back. An align of 4 shows ticked and, if saved unchanged, becomes 1.
  if (dx->m_bSaveAndValidate) align = v;
}

CSearchReplaceDlg::CSearchReplaceDlg() : mfc::Dialog(139, "Search & Replace PATH") {
  AddControl(1030, mfc::ControlKind::Static,
             "Enter the original path, including backslash characters.\ni.e. if file is "
             "C:\\DATA\\BACKGRND.PIC then enter C:\\DATA\\");
  AddControl(kOriginal, mfc::ControlKind::Edit);
  AddControl(kBrowseOriginal, mfc::ControlKind::Button, "...");
  AddControl(1031, mfc::ControlKind::Static, "Enter the new path, including backslash characters:");
  AddControl(kNew, mfc::ControlKind::Edit);
  AddControl(kBrowseNew, mfc::ControlKind::Button, "...");
  AddControl(1032, mfc::ControlKind::Static,
             "After this operation is complete, make sure you carefully examine the pathnames in "
             "the file list to ensure that the changes are correct.");
  AddControl(1033, mfc::ControlKind::Static,
             "Please make sure you have saved the file list before using this function.");
  dialogs::AddOkCancel(this);
}

void CSearchReplaceDlg::DoDataExchange(mfc::CDataExchange *dx) {
  mfc::DDX_Text(dx, kOriginal, original);
  mfc::DDX_Text(dx, kNew, replacement);
}

void CSearchReplaceDlg::OnCommand(int32_t id) {
  // Ids other than the two browse buttons are ignored here.
  if (id != kBrowseOriginal && id != kBrowseNew) return;
  std::optional<std::string> dir = mfc::BrowseForFolder(
      id == kBrowseOriginal ? "Select Original Directory" : "Select New Directory");
  if (!dir) return;
  std::string path = *dir;
  // Adds the trailing backslash the label asks for: a chosen "C:\DATA" becomes "C:\DATA\". An
  // empty result becomes a lone backslash.
  if (path.empty() || path.back() != '\\') path += '\\';
  // The pressed button decides which edit receives the path.
  dialogs::PutPath(this, id == kBrowseOriginal ? &original : &replacement, path);
}

// All figures are computed once here and shown as fixed text. They do not follow changes made
// while the box is open.
CFileListStatsDlg::CFileListStatsDlg(const CFileList &list, int32_t block_size)
    : mfc::Dialog(140, "File List Statistics") {
  char buf[128];
  // PaddedSize is printed as a 64-bit value. snprintf cuts the text to the 128-byte buffer if it
  // were longer.
  std::snprintf(buf, sizeof buf, "%" PRId64 " (block padding based on %d byte blocks)",
                list.PaddedSize(block_size), (int)block_size);
  AddControl(1040, mfc::ControlKind::Static, "Number of Files In List:");
  AddControl(kCount, mfc::ControlKind::Static, std::to_string(list.Count()));
  AddControl(1041, mfc::ControlKind::Static, "Largest File In List:");
  AddControl(kLargest, mfc::ControlKind::Static, std::to_string(list.LargestSize()) + " bytes");
  AddControl(1042, mfc::ControlKind::Static, "Number of ZERO-BYTE Files:");
  AddControl(kZero, mfc::ControlKind::Static, std::to_string(list.ZeroLengthCount()));
  AddControl(1043, mfc::ControlKind::Static, "Total Size Of Files (w/padding):");
  AddControl(kTotal, mfc::ControlKind::Static, buf);
  // Only OK is added, since nothing here can be changed.
  AddControl(mfc::IDOK, mfc::ControlKind::Button, "OK");
}

/* The bitmap comes first: a shown dialog puts it at the left. */
CAboutDlg::CAboutDlg() : mfc::Dialog(100, "About Sectorpack") {
  Bitmap bm = AboutBitmap();
  mfc::Control &picture = AddControl(kPicture, mfc::ControlKind::Bitmap);
  // Width and height are copied before the pixels are moved out of bm, which is not used
  // afterwards.
  picture.width = bm.width;
  picture.height = bm.height;
  picture.pixels = std::move(bm.pixels);
  AddControl(1000, mfc::ControlKind::Static, "Sectorpack For TAVO");
  AddControl(1001, mfc::ControlKind::Static, "Version 1.3\nAugust 8, 2001");
  AddControl(1002, mfc::ControlKind::Static, "Written for the TAVO software development kit.");
  AddControl(1003, mfc::ControlKind::Static, "Distributed with the TAVO SDK under its licence terms.");
  AddControl(mfc::IDOK, mfc::ControlKind::Button, "OK");
}

}  // namespace sp
