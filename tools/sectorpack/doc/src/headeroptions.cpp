/*
** Dialog 136, the option bits of the include files.
*/
#include "mfc/app.h"
#include "sectorpack/document.h"
#include "sectorpack/gensource.h"

namespace sp {

namespace {

/* Check boxes in bit order (FILEREF bit 1 .. FILENAME bit 64), with their
** "?" buttons and texts. */
struct FieldBox {
  // Control id of the check box; the box's index in kBoxes gives its bit in the options word.
  int32_t box;
  // Id of the "?" button beside the box; OnCommand and OnDescribeField find the entry by matching
  // this id.
  int32_t help;
  const char *text;
  // Text of the message box that the "?" button shows.
  const char *description;
};

// Index i stands for bit 1 << i, so the order of entries fixes what a saved word means: moving one
// would change the fields that stored options select.
const FieldBox kBoxes[7] = {
    {1010, 1013,
     "FILEREF -- Indicates the file's position in the overall list of all the source files that are used to build the TAVO Data File.",
     "The FILEREF field indicates the file's position \nin the overall list of all the source files that \nare used to build the TAVO Data File.\n\nThis field is useful primarily for diagnostic \npurposes during development.  There's probably \nno reason to use this information at runtime for\nanything but debugging."},
    {1016, 1014,
     "BLOCK -- Indicates the starting sector number where the source data item can be located within the TAVO Data File.",
     "The BLOCK field indicates the starting sector number\nwhere the data is located within the TAVO Data File.\nThis value is relative to the start of the file.\n\nThis field is almost certainly an absolute requirement,\nunless you are creating a directory table for the data."},
    {1017, 1015,
     "NUMBLOCKS -- How many blocks must be read in order to read all of the data for a particular source item.",
     "The NUMBLOCKS field indicates how many blocks, starting\nwith the block number specified by the BLOCK field, must\nbe read in order to get all of the data for the specified\nitem.\n\nThis value is not simply the file size divided by the \nsize of a sector.  The sector alignment and starting \noffset of the file are taken into consideration.  For\nexample, it's possible to have an item that is 2050 bytes\nlong that spans 3 separate 2048-byte sectors.\n\nThis field is almost certainly an absolute requirement\nunless you want to calculate things at runtime using data\ntaken from the other fields."},
    {1018, 1022,
     "NUMBYTES -- Indicates the length of the source file, in bytes.  This field may be useful if you have data items where the length cannot otherwise be determined at runtime.",
     "The NUMBYTES field indicates the length of the source data\nitem, in bytes.  This field is useful if you have data items\nwhere the length cannot otherwise be determined at runtime.\n"},
    {1019, 1023,
     "BLOCKOFFSET -- Contains a byte offset to the start of the data item, relative to the sector where the item begins in your TAVO Data File.",
     "The BLOCKOFFSET field represents the offset in bytes from the\nstart of the sector to the beginning of the data item.\n\nThis field is required if you have disabled sector alignment \nfor any of your source data files.  For any file where sector \nalignment is turned on, this field will be zero.\n\nIf you normally specify sector alignment for all files, this \nfield is not required.\n"},
    {1020, 1024,
     "BYTEOFFSET -- This value indicates the offset, in bytes, from the beginning of the TAVO Data File to the start of the source data item.",
     "The BYTEOFFSET field indicates the offset in bytes from the \nbeginning of the TAVO Data File to the start of the data item.\n\nThis data is useful only for diagnostic purposes during \ndevelopment."},
    {1021, 1025,
     "FILENAME -- A string containing the original filename of the source data item.  Note that this string will not cause any code or data to be generated unless the definition is referenced within your code.",
     "The FILENAME field is a string containing the original\nfilename of the source data item.\n\nAlthough it is defined as a string constant, because it\nis implemented as a C preprocessor macro, it will not \ncause any code or data to be generated unless the macro\nis used in your application code.\n\nThis field is useful primarily for diagnostic purposes\nduring development.  There's probably no reason to use \nthis information at runtime for anything but debugging.\n\nThis field is not available for assembly language files\nbecause there is no preprocessor as with C, and no way\nto assign a symbol to a string without actually including\nthe string data in your program's data segment.\n"},
};

}  // namespace

// Both the caller's word and the language are kept, since OnOK builds and stores a new word under
// a key that depends on the language.
CHeaderOptionsDlg::CHeaderOptionsDlg(int32_t word, bool assembly)
    : mfc::Dialog(136, "Header File Options"), word_(word), assembly_(assembly) {
  AddControl(1000, mfc::ControlKind::Static,
             "Please select the fields that should be part of the include header file to be generated.");
  AddControl(1001, mfc::ControlKind::Static,
             "For each source data item specified in your project list, a definition will be created "
             "based on a combination of the original source filename and the fieldname shown below in ALL CAPS.");
  for (int i = 0; i < 7; i++) {
    AddControl(kBoxes[i].box, mfc::ControlKind::CheckBox, kBoxes[i].text);
    AddControl(kBoxes[i].help, mfc::ControlKind::Button, "?");
    // Each value is 0 or 1 from bit i; for example word 70 (binary 1000110) checks BLOCK,
    // NUMBLOCKS and FILENAME.
    values_[i] = (word >> i) & 1;
  }
  // -1 marks FILENAME as not available for assembly, whatever bit 6 of the word held; OnInitDialog
  // then shows it unchecked and disabled.
  if (assembly_) values_[6] = -1;
  AddControl(1, mfc::ControlKind::Button, "OK");
  AddControl(2, mfc::ControlKind::Button, "Cancel");
}

bool CHeaderOptionsDlg::OnInitDialog() {
  for (int i = 0; i < 7; i++) {
    // A value of -1 is only ever set for FILENAME in assembly mode.
    if (values_[i] == -1) {
      CheckDlgButton(kBoxes[i].box, 0);
      EnableItem(kBoxes[i].box, false);
    } else {
      CheckDlgButton(kBoxes[i].box, values_[i] ? 1 : 0);
    }
  }
  return true;
}

// Builds the word again from the boxes alone, so bits above 6 in the caller's word are dropped;
// the word is saved to the profile before the dialog ends.
void CHeaderOptionsDlg::OnOK() {
  int32_t word = 0;
  for (int i = 0; i < 7; i++) {
    // FILENAME is the last entry, so breaking here leaves bit 6 clear in assembly, even if the
    // disabled box reads as checked.
    if (i == 6 && assembly_) break;
    if (IsDlgButtonChecked(kBoxes[i].box)) word |= 1 << i;
  }
  word_ = word;
  // C and assembly options are stored under separate keys, so each language keeps its own choice.
  mfc::GetProfile().WriteInt(kExportSection, assembly_ ? "Asm Export Options" : "C/C++ Export Options", word);
  EndDialog(mfc::IDOK);
}

// Only ids of "?" buttons act here; OK and Cancel are not handled by this method.
void CHeaderOptionsDlg::OnCommand(int32_t id) {
  for (const FieldBox &b : kBoxes)
    if (b.help == id) OnDescribeField(id);
}

void CHeaderOptionsDlg::OnDescribeField(int32_t button) {
  for (const FieldBox &b : kBoxes)
    if (b.help == button) mfc::AfxMessageBox(b.description, mfc::MB_OK, "Field Description");
}

// The word is both input and output: it seeds the boxes, and it changes only when the dialog ends
// with OK. On Cancel it keeps its value and nothing is written to the profile.
int32_t EditHeaderOptions(int32_t *word, bool assembly) {
  CHeaderOptionsDlg dlg(*word, assembly);
  int32_t r = dlg.DoModal();
  if (r == mfc::IDOK) *word = dlg.Word();
  return r;
}

}  // namespace sp
