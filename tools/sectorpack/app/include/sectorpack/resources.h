/*
** The program's resources as data: command ids, menus, the accelerator
** table, the toolbar, the context menu and the fixed texts.
*/
#ifndef SECTORPACK_RESOURCES_H
#define SECTORPACK_RESOURCES_H

#include <cstdint>
#include <string>
#include <vector>

#include "mfc/winapp.h"
#include "window/backend.h"

namespace sp {

enum : uint32_t {
  ID_FILE_OPTIONS = 32771,
  ID_DELETE_FILE = 32773,
  ID_USER_PREFERENCES = 32774,
  ID_CREATE_DATA_FILE = 32775,
  ID_TOGGLE_ALIGN = 32778,
  ID_SELECT_DIFFERENT_FILE = 32779,
  ID_MOVE_TO_TOP = 32780,
  ID_MOVE_UP = 32781,
  ID_MOVE_DOWN = 32782,
  ID_MOVE_TO_BOTTOM = 32783,
  ID_ADD_NEW_FILE = 32784,
  ID_REFRESH_FILE = 32785,
  ID_REFRESH_ALL = 32786,
  ID_SEARCH_REPLACE = 32787,
  ID_LIST_STATISTICS = 32788,
};

constexpr int32_t IDR_MAINFRAME = 128;
constexpr int32_t IDR_LISTTYPE = 129;
constexpr int32_t IDR_CONTEXT_MENU = 137;
constexpr int32_t IDB_ABOUT = 132;

extern const char kAppTitle[];          /* "Sectorpack" */
extern const char kDocString[];         /* string 129 */
extern const char kOleInitFailed[];     /* string 100 */
extern const char kViewWindowText[];    /* "TAVO Data File" */
extern const char kDocClassId[];
extern const char kDispatchId[];

std::vector<wnd::Menu> MainMenus();     /* 128, no document open */
std::vector<wnd::Menu> DocumentMenus(); /* 129 */
wnd::Menu ContextMenu();                /* submenu 0 of 137 */
std::vector<mfc::AccelEntry> Accelerators();
std::vector<mfc::ToolbarButton> ToolbarButtons();
std::vector<std::string> StatusPanes();
/* The status-bar prompt of one of the program's own commands, or "" (the
** framework's commands have its standard prompts). */
std::string CommandPrompt(uint32_t id);

/* A bitmap resource: width x height pixels 0x00RRGGBB, rows top down. */
struct Bitmap {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
/* Bitmap 132, the About box's picture: the kit's own drawing. */
Bitmap AboutBitmap();

}  // namespace sp

#endif
