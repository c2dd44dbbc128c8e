/*
** Resource tables.
*/
#include "sectorpack/resources.h"

namespace sp {

const char kAppTitle[] = "Sectorpack";
const char kDocString[] =
    "TAVO Sectorpack\nTAVO Sectorpack File List\nFile List\nTAVO Sectorpack File List (*.LST)\n"
    ".LST\nTAVO.Sectorpack.File.List\nTAVO Sectorpack File List";
const char kOleInitFailed[] =
    "OLE initialization failed.  Make sure that the OLE libraries are the correct version.";
const char kViewWindowText[] = "TAVO Data File";
const char kDocClassId[] = "{A36ADBD6-D31C-11D2-9CC7-00104B883138}";
const char kDispatchId[] = "{A36ADBD8-D31C-11D2-9CC7-00104B883138}";

namespace resources {
namespace {

// Both menu sets end with this one menu, so their Help menus cannot drift apart. An entry with
// empty text and id 0 sits between groups.
wnd::Menu HelpMenu() {
  return {"&Help", {{"&Help Topics", mfc::ID_HELP_FINDER}, {"", 0},
                    {"&About Sectorpack...", mfc::ID_APP_ABOUT}}};
}

}  // namespace
}  // namespace resources

// Unlike DocumentMenus, it has no Close, Save, data file, Edit or Options entries. The third field
// is set only on the Toolbar and Status Bar entries.
std::vector<wnd::Menu> MainMenus() {
  return {
      {"&File",
       {{"&New\tCtrl+N", mfc::ID_FILE_NEW},
        {"&Open...\tCtrl+O", mfc::ID_FILE_OPEN},
        {"", 0},
        {"P&rint Setup...", mfc::ID_FILE_PRINT_SETUP},
        {"", 0},
        {"Recent File", mfc::ID_FILE_MRU_FILE1},
        {"", 0},
        {"E&xit", mfc::ID_APP_EXIT}}},
      {"&View", {{"&Toolbar", mfc::ID_VIEW_TOOLBAR, true}, {"&Status Bar", mfc::ID_VIEW_STATUS_BAR, true}}},
      resources::HelpMenu(),
  };
}

// Inside the text, "&&" stands for a literal ampersand, since a single & marks the mnemonic
// letter. "Create TAVO Data File" sends ID_CREATE_DATA_FILE, which the view handles.
std::vector<wnd::Menu> DocumentMenus() {
  return {
      {"&File",
       {{"&New\tCtrl+N", mfc::ID_FILE_NEW},
        {"&Open...\tCtrl+O", mfc::ID_FILE_OPEN},
        {"&Close", mfc::ID_FILE_CLOSE},
        {"&Save\tCtrl+S", mfc::ID_FILE_SAVE},
        {"Save &As...", mfc::ID_FILE_SAVE_AS},
        {"", 0},
        {"Create TAVO Data File", ID_CREATE_DATA_FILE},
        {"", 0},
        {"&Print...\tCtrl+P", mfc::ID_FILE_PRINT},
        {"Print Pre&view", mfc::ID_FILE_PRINT_PREVIEW},
        {"P&rint Setup...", mfc::ID_FILE_PRINT_SETUP},
        {"", 0},
        {"Recent File", mfc::ID_FILE_MRU_FILE1},
        {"", 0},
        {"E&xit", mfc::ID_APP_EXIT}}},
      {"&Edit",
       {{"&Undo\tCtrl+Z", mfc::ID_EDIT_UNDO},
        {"", 0},
        {"Cu&t\tCtrl+X", mfc::ID_EDIT_CUT},
        {"&Copy\tCtrl+C", mfc::ID_EDIT_COPY},
        {"&Paste\tCtrl+V", mfc::ID_EDIT_PASTE},
        {"", 0},
        {"Search && Replace Path  in Filenames...", ID_SEARCH_REPLACE}}},
      {"&Options",
       {{"&User Preferences && Global Options", ID_USER_PREFERENCES},
        {"", 0},
        {"&Refresh File Sizes && Time/Date Stamps", ID_REFRESH_ALL},
        {"", 0},
        {"&File List Statistics", ID_LIST_STATISTICS}}},
      {"&Window",
       {{"&New Window", mfc::ID_WINDOW_NEW},
        {"&Cascade", mfc::ID_WINDOW_CASCADE},
        {"&Tile", mfc::ID_WINDOW_TILE_HORZ},
        {"&Arrange Icons", mfc::ID_WINDOW_ARRANGE},
        {"", 0},
        {"&Status Bar", mfc::ID_VIEW_STATUS_BAR, true},
        {"&Toolbar", mfc::ID_VIEW_TOOLBAR, true}}},
      resources::HelpMenu(),
  };
}

// Every command acts on the row it is opened on, as the matching CommandPrompt texts say.
wnd::Menu ContextMenu() {
  return {"Right Button Context Menu",
          {{"&Add New File", ID_ADD_NEW_FILE},
           {"&Select Different File", ID_SELECT_DIFFERENT_FILE},
           {"&Delete This File From List", ID_DELETE_FILE},
           {"&Refresh Size && Time/Date Stamp", ID_REFRESH_FILE},
           {"", 0},
           {"Align File To Sector &Boundary", ID_TOGGLE_ALIGN},
           {"", 0},
           {"Move Item To Top", ID_MOVE_TO_TOP},
           {"Move Item Up 1 Position", ID_MOVE_UP},
           {"Move Item Down 1 Position", ID_MOVE_DOWN},
           {"Move Item To Bottom", ID_MOVE_TO_BOTTOM},
           {"", 0},
           {"File Options...", ID_FILE_OPTIONS}}};
}

// Every entry carries FVIRTKEY, so the letters are virtual key codes and must be uppercase. Undo,
// cut, copy and paste each have two keys, such as Ctrl+Z and Alt+Backspace for undo.
std::vector<mfc::AccelEntry> Accelerators() {
  using namespace mfc;
  return {
      {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},   {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
      {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},  {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
      {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},  {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
      {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},   {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
      {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},  {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
      {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE}, {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
      {FVIRTKEY, VK_F6, ID_NEXT_PANE},           {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
      {FVIRTKEY, VK_F1, ID_HELP},                {FVIRTKEY | FSHIFT, VK_F1, ID_CONTEXT_HELP},
  };
}

std::vector<mfc::ToolbarButton> ToolbarButtons() {
  using namespace mfc;
  // Entries with id 0 and empty names sit between button groups, as the menus do with their empty
  // entries.
  return {{ID_FILE_NEW, "document-new", "New"},
          {ID_FILE_OPEN, "document-open", "Open"},
          {ID_FILE_SAVE, "document-save", "Save"},
          {0, "", ""},
          {ID_EDIT_CUT, "edit-cut", "Cut"},
          {ID_EDIT_COPY, "edit-copy", "Copy"},
          {ID_EDIT_PASTE, "edit-paste", "Paste"},
          {0, "", ""},
          {ID_FILE_PRINT, "document-print", "Print"},
          {0, "", ""},
          {ID_APP_ABOUT, "help-about", "About"},
          {ID_CONTEXT_HELP, "help-contents", "Help"}};
}

// Only the first pane has no fixed text; the other three are lock-key indicators.
std::vector<std::string> StatusPanes() { return {"", "CAP", "NUM", "SCRL"}; }

// Any id not listed, including the standard mfc commands, gives an empty prompt.
std::string CommandPrompt(uint32_t id) {
  switch (id) {
    case ID_FILE_OPTIONS: return "Change the options of the file in this row";
    case ID_DELETE_FILE: return "Remove the file in this row from the list";
    case ID_USER_PREFERENCES: return "Set the block size, the padding of added files and the display font";
    case ID_CREATE_DATA_FILE: return "Write the data file and its generated source files from this list";
    case ID_TOGGLE_ALIGN: return "Start the file in this row at a sector boundary, or right after the one before";
    case ID_SELECT_DIFFERENT_FILE: return "Put another file in place of the file in this row";
    case ID_MOVE_TO_TOP: return "Move the file in this row to the top of the list";
    case ID_MOVE_UP: return "Move the file in this row up one position";
    case ID_MOVE_DOWN: return "Move the file in this row down one position";
    case ID_MOVE_TO_BOTTOM: return "Move the file in this row to the bottom of the list";
    case ID_ADD_NEW_FILE: return "Add New File to list at this position";
    case ID_REFRESH_FILE: return "Read the size and time/date stamp of the file in this row again";
    case ID_REFRESH_ALL: return "Read the sizes and time/date stamps of every file in the list again";
    case ID_SEARCH_REPLACE:
      return "Do a string substitution on the filenames in the list to swap one directory path "
             "for another.";
    case ID_LIST_STATISTICS: return "Count the files of the list and total their padded sizes";
    default: return std::string();
  }
}

/* A data file of sixteen sectors in a 4 x 4 grid: four files in colour,
** each starting at a sector boundary, the padding after two of them in
** grey; a shadow at the right and bottom. */
Bitmap AboutBitmap() {
  // There is one letter per cell, row by row from the top left. Any letter other than r, b, g and
  // y gets kPad, so each 'p' is grey padding.
  const char kSectors[] = "rrrpbbbbbggpyyyy";
  const uint32_t kBack = 0xFFFFFF, kLine = 0x202020, kShadow = 0x909090, kPad = 0xC8C8C8;
  auto colour = [&](char c) -> uint32_t {
    switch (c) {
      case 'r': return 0xD04040;
      case 'b': return 0x4060D0;
      case 'g': return 0x40A040;
      case 'y': return 0xE0C040;
      default: return kPad;
    }
  };
  // kGrid is 4 × 6 + 5 = 29: four cells of six pixels and five one-pixel lines. Drawn at an offset
  // of 1 with the shadow at 30, it all fits in 32 × 32.
  const int32_t kCell = 6, kSize = 32, kGrid = 4 * kCell + 5; /* cells and their lines */
  Bitmap bm{kSize, kSize, std::vector<uint32_t>((size_t)kSize * kSize, kBack)};
  // Pixels are stored row by row, so (x, y) is at index y × 32 + x.
  auto put = [&](int32_t x, int32_t y, uint32_t c) { bm.pixels[(size_t)y * kSize + (size_t)x] = c; };
  for (int32_t y = 0; y < kGrid; y++) {
    for (int32_t x = 0; x < kGrid; x++) {
      // Lines fall where x or y is 0, 7, 14, 21 or 28.
      bool line = x % (kCell + 1) == 0 || y % (kCell + 1) == 0;
      // For example, x = 8 and y = 15 give 2 × 4 + 1 = cell 9, which is 'g'. At x = y = 28 the
      // index reaches 20, past the table. The conditional on the next line reads kSectors only for
      // non-line pixels, which stay below 16.
      int32_t cell = (y / (kCell + 1)) * 4 + x / (kCell + 1);
      put(x + 1, y + 1, line ? kLine : colour(kSectors[cell]));
    }
    // The shadow column at x = 30 starts one row lower (rows 2 to 30), offsetting it from the
    // grid.
    put(kGrid + 1, y + 2, kShadow);
  }
  // The shadow row at y = 30 starts one column in (x from 2 to 30) and meets the shadow column at
  // its corner.
  for (int32_t x = 0; x < kGrid; x++) put(x + 2, kGrid + 1, kShadow);
  return bm;
}

}  // namespace sp
