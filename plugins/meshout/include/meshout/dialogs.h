/*
** Templates and control ids of the exporter's dialogs.
*/
#ifndef MESHOUT_DIALOGS_H
#define MESHOUT_DIALOGS_H

#include "exporthost/dialog.h"

namespace meshout {

// Ids of the three dialog templates, used as the first value of each DialogTemplate in the dialog
// code: 106 the options dialog, 105 the texture options dialog, 103 the about box.
constexpr int32_t kAboutDialogId = 103;
constexpr int32_t kTextureDialogId = 105;
constexpr int32_t kOptionsDialogId = 106;

// Control ids of both dialogs. IDC_STATIC_TEXT is shared by the label of the texture dialog and
// the text of the about box.
enum : int32_t {
  IDC_STATIC_TEXT = -1,
  /* options dialog */
  IDC_OPTIONS_OK = 7,
  IDC_OPTIONS_CANCEL = 8,
  IDC_BANNER = 1063,
  IDC_SINGLE_OBJECT = 1064,
  IDC_MULTI_OBJECT = 1065,
  IDC_SAVE_TEXTURES = 1066,
  IDC_PERSPECTIVE = 1067,
  IDC_BILINEAR = 1068,
  IDC_DPQ = 1069,
  IDC_WELD = 1070,
  IDC_WELD_VALUE = 1071,
  IDC_QUADRANGULATE = 1072,
  IDC_MATERIAL_START = 1073,
  IDC_MATERIAL_START_VALUE = 1074,
  IDC_FLIP_X = 1075,
  IDC_FLIP_Y = 1076,
  IDC_FLIP_Z = 1077,
  IDC_ROTATE_X = 1078,
  IDC_ROTATE_Y = 1079,
  IDC_ROTATE_Z = 1080,
  IDC_ROTATE_X_VALUE = 1081,
  IDC_ROTATE_Y_VALUE = 1082,
  IDC_ROTATE_Z_VALUE = 1083,
  IDC_SCALE_X = 1084,
  IDC_SCALE_Y = 1085,
  IDC_SCALE_Z = 1086,
  IDC_SCALE_X_VALUE = 1087,
  IDC_SCALE_Y_VALUE = 1088,
  IDC_SCALE_Z_VALUE = 1089,
  IDC_ABOUT = 1090,
  /* texture options dialog */
  IDC_YCRCB = 1033,
  IDC_RGB = 1034,
  IDC_TRANSPARENT = 1039,
  IDC_RED = 1040,
  IDC_GREEN = 1041,
  IDC_BLUE = 1042,
  IDC_STOP_MIPMAP = 1043,
  IDC_STOP_SIZE = 1044,
  // The dialog code passes IDC_DEPTH4 and IDC_ADAPTIVE as the two ends of one CheckRadioButton
  // call, so the four depth ids stay together from 1048 to 1051.
  IDC_DEPTH4 = 1048,
  IDC_DEPTH8 = 1049,
  IDC_DEPTH16 = 1050,
  IDC_ADAPTIVE = 1051,
};

// Give the same static templates that ShowOptionsDialog and ShowTextureDialog open.
const exporthost::DialogTemplate &OptionsDialogTemplate();
const exporthost::DialogTemplate &TextureDialogTemplate();

}  // namespace meshout

#endif
