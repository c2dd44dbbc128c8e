/*
** The options dialog (106), the texture options dialog (105), the about
** box (103) and the texture parameters derived from the texture options.
**
** Each dialog keeps its exporter in the dialog's user data from
** kWmInitDialog on.  OK stores every control, enabled or not.
*/
#include "meshout/dialogs.h"
#include "meshout/meshout.h"
#include "meshout/texts.h"
#include "texenc/options.h"

namespace meshout {

namespace xh = exporthost;

namespace {

using xh::ControlKind;

/* ---- templates --------------------------------------------------------- */

const xh::DialogTemplate &options_template() {
  // Built once on first use and returned by reference on every call. The fourth value is 1 for the
  // two object radios and 0 for every other control.
  static const xh::DialogTemplate t = {
      kOptionsDialogId,
      "Dialog",
      {
          {IDC_SINGLE_OBJECT, ControlKind::Radio, "Single Object", 1},
          {IDC_MULTI_OBJECT, ControlKind::Radio, "Multi Object", 1},
          {IDC_SAVE_TEXTURES, ControlKind::CheckBox, "Save Textures as ZTX", 0},
          {IDC_PERSPECTIVE, ControlKind::CheckBox, "Perspective Correct", 0},
          {IDC_BILINEAR, ControlKind::CheckBox, "Bilinear", 0},
          {IDC_DPQ, ControlKind::CheckBox, "Dpq", 0},
          {IDC_WELD, ControlKind::CheckBox, "Weld Treshold :", 0},
          {IDC_WELD_VALUE, ControlKind::Edit, "", 0},
          {IDC_QUADRANGULATE, ControlKind::CheckBox, "Quadrangulate", 0},
          {IDC_MATERIAL_START, ControlKind::CheckBox, "Material Start ID :", 0},
          {IDC_MATERIAL_START_VALUE, ControlKind::Edit, "", 0},
          {IDC_FLIP_X, ControlKind::CheckBox, "Flip X", 0},
          {IDC_FLIP_Y, ControlKind::CheckBox, "Flip Y", 0},
          {IDC_FLIP_Z, ControlKind::CheckBox, "Flip Z", 0},
          {IDC_ROTATE_X, ControlKind::CheckBox, "Rotate X :", 0},
          {IDC_ROTATE_Y, ControlKind::CheckBox, "Rotate Y :", 0},
          {IDC_ROTATE_Z, ControlKind::CheckBox, "Rotate Z :", 0},
          {IDC_ROTATE_X_VALUE, ControlKind::Edit, "", 0},
          {IDC_ROTATE_Y_VALUE, ControlKind::Edit, "", 0},
          {IDC_ROTATE_Z_VALUE, ControlKind::Edit, "", 0},
          {IDC_SCALE_X, ControlKind::CheckBox, "Scale X :", 0},
          {IDC_SCALE_Y, ControlKind::CheckBox, "Scale Y :", 0},
          {IDC_SCALE_Z, ControlKind::CheckBox, "Scale Z :", 0},
          {IDC_SCALE_X_VALUE, ControlKind::Edit, "", 0},
          {IDC_SCALE_Y_VALUE, ControlKind::Edit, "", 0},
          {IDC_SCALE_Z_VALUE, ControlKind::Edit, "", 0},
          {IDC_OPTIONS_OK, ControlKind::Button, "OK", 0},
          {IDC_OPTIONS_CANCEL, ControlKind::Button, "Cancel", 0},
          {IDC_ABOUT, ControlKind::Button, "About", 0},
          {IDC_BANNER, ControlKind::Static, "", 0},
      }};
  return t;
}

// The fourth value gives two radio groups: 1 for colour mode (YCrCb, RGB) and 2 for depth (4, 8
// and 16 bit, adaptive).
const xh::DialogTemplate &texture_template() {
  static const xh::DialogTemplate t = {
      kTextureDialogId,
      "Export ZTX - Settings",
      {
          {IDC_STATIC_TEXT, ControlKind::Static, "Save Used Textures in ZTX format", 0},
          {IDC_YCRCB, ControlKind::Radio, "YCrCb", 1},
          {IDC_RGB, ControlKind::Radio, "RGB", 1},
          {IDC_DEPTH4, ControlKind::Radio, "4 Bit Color Depth", 2},
          {IDC_DEPTH8, ControlKind::Radio, "8 Bit Color Depth", 2},
          {IDC_DEPTH16, ControlKind::Radio, "16 Bit Color Depth", 2},
          {IDC_ADAPTIVE, ControlKind::Radio, "Adaptive Mode", 2},
          {IDC_TRANSPARENT, ControlKind::CheckBox, "Transparent", 0},
          {IDC_RED, ControlKind::Edit, "", 0},
          {IDC_GREEN, ControlKind::Edit, "", 0},
          {IDC_BLUE, ControlKind::Edit, "", 0},
          {IDC_STOP_MIPMAP, ControlKind::CheckBox, "Stop Mipmap (size in pixels) :", 0},
          {IDC_STOP_SIZE, ControlKind::Edit, "", 0},
          {xh::kIdOk, ControlKind::Button, "OK", 0},
          {xh::kIdCancel, ControlKind::Button, "Cancel", 0},
      }};
  return t;
}

// The about box has no exporter: its text is set at kWmInitDialog from Texts().about.
const xh::DialogTemplate &about_template() {
  static const xh::DialogTemplate t = {kAboutDialogId,
                                       "About",
                                       {
                                           {IDC_STATIC_TEXT, ControlKind::Static, "", 0},
                                           {xh::kIdOk, ControlKind::Button, "OK", 0},
                                       }};
  return t;
}

// Valid only after kWmInitDialog has stored the exporter address (the lParam of DialogBoxParam) in
// userData.
MeshExporter *dialog_exporter(xh::Dialog *dlg) { return reinterpret_cast<MeshExporter *>(dlg->userData); }

// The control id is the low 16 bits of wParam. For example, (1 << 16) | 1066 gives 1066,
// IDC_SAVE_TEXTURES.
int32_t dialog_command_id(uintptr_t wParam) { return (int32_t)(wParam & 0xFFFF); }

/* ---- options dialog ---------------------------------------------------- */

/* Check box -> number field it enables. */
const int32_t kOptionsEnabling[][2] = {
    {IDC_WELD, IDC_WELD_VALUE},         {IDC_MATERIAL_START, IDC_MATERIAL_START_VALUE},
    {IDC_ROTATE_X, IDC_ROTATE_X_VALUE}, {IDC_ROTATE_Y, IDC_ROTATE_Y_VALUE},
    {IDC_ROTATE_Z, IDC_ROTATE_Z_VALUE}, {IDC_SCALE_X, IDC_SCALE_X_VALUE},
    {IDC_SCALE_Y, IDC_SCALE_Y_VALUE},   {IDC_SCALE_Z, IDC_SCALE_Z_VALUE},
};

// Each number field is enabled exactly when its check box is checked. For example, unchecking
// IDC_WELD greys out IDC_WELD_VALUE.
void options_enable(xh::Dialog *dlg) {
  for (const auto &pair : kOptionsEnabling) xh::EnableDlgItem(dlg, pair[1], xh::IsDlgButtonChecked(dlg, pair[0]) != 0);
}

/* The check boxes and the options they stand for. */
struct OptionCheck {
  int32_t id;
  // Member pointer, so one loop can load and store every check box option.
  int32_t MeshExporter::*field;
};

// One entry per check box option. The object radios and IDC_MATERIAL_START_VALUE are handled on
// their own in options_load and options_store.
const OptionCheck kOptionChecks[] = {
    {IDC_SAVE_TEXTURES, &MeshExporter::saveTextures},
    {IDC_PERSPECTIVE, &MeshExporter::perspective},
    {IDC_BILINEAR, &MeshExporter::bilinear},
    {IDC_DPQ, &MeshExporter::dpq},
    {IDC_WELD, &MeshExporter::weld},
    {IDC_QUADRANGULATE, &MeshExporter::quadrangulate},
    {IDC_MATERIAL_START, &MeshExporter::materialStartOn},
    {IDC_FLIP_X, &MeshExporter::flipX},
    {IDC_FLIP_Y, &MeshExporter::flipY},
    {IDC_FLIP_Z, &MeshExporter::flipZ},
    {IDC_ROTATE_X, &MeshExporter::rotateXOn},
    {IDC_ROTATE_Y, &MeshExporter::rotateYOn},
    {IDC_ROTATE_Z, &MeshExporter::rotateZOn},
    {IDC_SCALE_X, &MeshExporter::scaleXOn},
    {IDC_SCALE_Y, &MeshExporter::scaleYOn},
    {IDC_SCALE_Z, &MeshExporter::scaleZOn},
};

struct OptionFloat {
  int32_t id;
  float MeshExporter::*field;
};

// Float fields shown and read as text. The material start value is an integer and is handled
// apart.
const OptionFloat kOptionFloats[] = {
    {IDC_WELD_VALUE, &MeshExporter::weldThreshold}, {IDC_ROTATE_X_VALUE, &MeshExporter::rotateX},
    {IDC_ROTATE_Y_VALUE, &MeshExporter::rotateY},   {IDC_ROTATE_Z_VALUE, &MeshExporter::rotateZ},
    {IDC_SCALE_X_VALUE, &MeshExporter::scaleX},     {IDC_SCALE_Y_VALUE, &MeshExporter::scaleY},
    {IDC_SCALE_Z_VALUE, &MeshExporter::scaleZ},
};

// Puts the exporter's options into the controls. Any nonzero option shows as checked, and the
// banner comes from the settings text.
void options_load(xh::Dialog *dlg, const MeshExporter &ex) {
  // Multi Object is checked only when singleObject is 0.
  xh::CheckRadioButton(dlg, IDC_SINGLE_OBJECT, IDC_MULTI_OBJECT, ex.singleObject ? IDC_SINGLE_OBJECT : IDC_MULTI_OBJECT);
  for (const OptionCheck &c : kOptionChecks) xh::CheckDlgButton(dlg, c.id, ex.*c.field ? 1 : 0);
  for (const OptionFloat &f : kOptionFloats) xh::SetDlgItemFloat(dlg, f.id, ex.*f.field);
  xh::SetDlgItemInt(dlg, IDC_MATERIAL_START_VALUE, (uint32_t)ex.materialStart, false);
  xh::SetDlgItemText(dlg, IDC_BANNER, Texts().banner);
}

void options_store(xh::Dialog *dlg, MeshExporter &ex) {
  // Both radios are stored, so DoExport and edRun can test either one.
  ex.singleObject = xh::IsDlgButtonChecked(dlg, IDC_SINGLE_OBJECT);
  ex.multiObject = xh::IsDlgButtonChecked(dlg, IDC_MULTI_OBJECT);
  // Whatever IsDlgButtonChecked answers is stored as is in the int32_t field.
  for (const OptionCheck &c : kOptionChecks) ex.*c.field = xh::IsDlgButtonChecked(dlg, c.id);
  for (const OptionFloat &f : kOptionFloats) ex.*f.field = xh::GetDlgItemFloat(dlg, f.id);
  /* A start ID that is not a number reads as 0. */
  ex.materialStart = (int32_t)xh::GetDlgItemInt(dlg, IDC_MATERIAL_START_VALUE, nullptr, false);
}

// Options dialog procedure. It answers 1 for every message it handles and 0 for others.
intptr_t options_proc(xh::Dialog *dlg, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case xh::kWmInitDialog: {
      // Must come before dialog_exporter is called below; ShowOptionsDialog passes &ex as lParam.
      dlg->userData = lParam;
      xh::CenterWindow(dlg, dlg->Parent());
      options_load(dlg, *dialog_exporter(dlg));
      // Sets the enabled state of the number fields to match the loaded check boxes.
      options_enable(dlg);
      return 1;
    }
    case xh::kWmCommand:
      switch (dialog_command_id(wParam)) {
        // Only OK writes the controls back into the exporter; it ends the dialog with 1.
        case IDC_OPTIONS_OK:
          options_store(dlg, *dialog_exporter(dlg));
          xh::EndDialog(dlg, 1);
          return 1;
        case IDC_OPTIONS_CANCEL:
          // DoExport checks cancelled right after this dialog and returns 1 without exporting.
          dialog_exporter(dlg)->cancelled = 1;
          xh::EndDialog(dlg, 0);
          return 1;
        case IDC_ABOUT:
          // The about box opens with the options dialog as its parent, and the options dialog
          // stays open.
          dialog_exporter(dlg)->ShowAbout(dlg);
          return 1;
        default:
          // Any other command, such as a check box click, updates the enabled number fields.
          options_enable(dlg);
          return 1;
      }
    case xh::kWmClose:
      /* The close box ends the dialog without touching the options; the
      ** export goes on with them. */
      xh::EndDialog(dlg, 0);
      return 1;
  }
  return 0;
}

/* ---- texture options dialog -------------------------------------------- */

void texture_enable(xh::Dialog *dlg) {
  // The three key colour fields depend on Transparent, and the stop size field depends on Stop
  // Mipmap.
  bool t = xh::IsDlgButtonChecked(dlg, IDC_TRANSPARENT) != 0;
  xh::EnableDlgItem(dlg, IDC_RED, t);
  xh::EnableDlgItem(dlg, IDC_GREEN, t);
  xh::EnableDlgItem(dlg, IDC_BLUE, t);
  xh::EnableDlgItem(dlg, IDC_STOP_SIZE, xh::IsDlgButtonChecked(dlg, IDC_STOP_MIPMAP) != 0);
}

// Mirrors options_load for the texture options. The colour values are shown as unsigned numbers.
void texture_load(xh::Dialog *dlg, const MeshExporter &ex) {
  xh::CheckRadioButton(dlg, IDC_YCRCB, IDC_RGB, ex.ycrcb ? IDC_YCRCB : IDC_RGB);
  /* The depth group opens on Adaptive Mode whatever was chosen before. */
  xh::CheckRadioButton(dlg, IDC_DEPTH4, IDC_ADAPTIVE, IDC_ADAPTIVE);
  // Any nonzero option shows as checked.
  xh::CheckDlgButton(dlg, IDC_TRANSPARENT, ex.transparent ? 1 : 0);
  xh::SetDlgItemInt(dlg, IDC_RED, (uint32_t)ex.red, false);
  xh::SetDlgItemInt(dlg, IDC_GREEN, (uint32_t)ex.green, false);
  xh::SetDlgItemInt(dlg, IDC_BLUE, (uint32_t)ex.blue, false);
  xh::CheckDlgButton(dlg, IDC_STOP_MIPMAP, ex.stopMipmap ? 1 : 0);
  xh::SetDlgItemInt(dlg, IDC_STOP_SIZE, (uint32_t)ex.stopSize, false);
}

void texture_store(xh::Dialog *dlg, MeshExporter &ex) {
  // All four depth radios are stored. SetupTextureParams later picks the depth from them.
  ex.ycrcb = xh::IsDlgButtonChecked(dlg, IDC_YCRCB);
  ex.rgb = xh::IsDlgButtonChecked(dlg, IDC_RGB);
  ex.depth4 = xh::IsDlgButtonChecked(dlg, IDC_DEPTH4);
  ex.depth8 = xh::IsDlgButtonChecked(dlg, IDC_DEPTH8);
  ex.depth16 = xh::IsDlgButtonChecked(dlg, IDC_DEPTH16);
  ex.adaptive = xh::IsDlgButtonChecked(dlg, IDC_ADAPTIVE);
  ex.transparent = xh::IsDlgButtonChecked(dlg, IDC_TRANSPARENT);
  // Fields that are not numbers read as 0. Values outside 0..255 are limited later, in
  // SetupTextureParams.
  ex.red = (int32_t)xh::GetDlgItemInt(dlg, IDC_RED, nullptr, false);
  ex.green = (int32_t)xh::GetDlgItemInt(dlg, IDC_GREEN, nullptr, false);
  ex.blue = (int32_t)xh::GetDlgItemInt(dlg, IDC_BLUE, nullptr, false);
  ex.stopMipmap = xh::IsDlgButtonChecked(dlg, IDC_STOP_MIPMAP);
  ex.stopSize = (int32_t)xh::GetDlgItemInt(dlg, IDC_STOP_SIZE, nullptr, false);
}

// Same pattern as options_proc: userData is set first, and OK stores the controls and ends with 1.
intptr_t texture_proc(xh::Dialog *dlg, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case xh::kWmInitDialog:
      dlg->userData = lParam;
      xh::CenterWindow(dlg, dlg->Parent());
      texture_load(dlg, *dialog_exporter(dlg));
      texture_enable(dlg);
      return 1;
    case xh::kWmCommand:
      switch (dialog_command_id(wParam)) {
        case xh::kIdOk:
          texture_store(dlg, *dialog_exporter(dlg));
          xh::EndDialog(dlg, 1);
          return 1;
        case xh::kIdCancel:
          /* No textures are exported after Cancel. */
          dialog_exporter(dlg)->saveTextures = 0;
          xh::EndDialog(dlg, 0);
          return 1;
        // Any other command updates the enabled fields.
        default:
          texture_enable(dlg);
          return 1;
      }
    // Closing the box keeps saveTextures, unlike Cancel.
    case xh::kWmClose:
      xh::EndDialog(dlg, 0);
      return 1;
  }
  return 0;
}

/* ---- about box --------------------------------------------------------- */

intptr_t about_proc(xh::Dialog *dlg, uint32_t msg, uintptr_t wParam, intptr_t) {
  // The unnamed lParam is ignored; ShowAboutBox passes 0.
  switch (msg) {
    case xh::kWmInitDialog:
      xh::CenterWindow(dlg, dlg->Parent());
      xh::SetDlgItemText(dlg, IDC_STATIC_TEXT, Texts().about);
      return 1;
    case xh::kWmCommand:
      // Only OK ends the box; other commands are answered 1 and do nothing.
      if (dialog_command_id(wParam) == xh::kIdOk) xh::EndDialog(dlg, 1);
      return 1;
    case xh::kWmClose:
      xh::EndDialog(dlg, 0);
      return 1;
  }
  return 0;
}

}  // namespace

const xh::DialogTemplate &OptionsDialogTemplate() { return options_template(); }
const xh::DialogTemplate &TextureDialogTemplate() { return texture_template(); }

// Modal. The answer is the value the procedure passed to EndDialog: 1 for OK, 0 for Cancel or
// close.
intptr_t ShowOptionsDialog(MeshExporter &ex, xh::Window *parent) {
  return xh::DialogBoxParam(nullptr, options_template(), parent, options_proc, reinterpret_cast<intptr_t>(&ex));
}

// DoExport calls this only when saveTextures is set. After Cancel, saveTextures is 0, so
// ExportTextures is skipped.
intptr_t ShowTextureDialog(MeshExporter &ex, xh::Window *parent) {
  return xh::DialogBoxParam(nullptr, texture_template(), parent, texture_proc, reinterpret_cast<intptr_t>(&ex));
}

intptr_t ShowAboutBox(xh::Window *parent) {
  return xh::DialogBoxParam(nullptr, about_template(), parent, about_proc, 0);
}

/* ---- texture parameters ------------------------------------------------ */

namespace {
// A component outside 0..255 becomes 0. For example, 300 gives 0 and 128 stays 128.
int32_t dialog_key_component(int32_t v) { return v >= 0 && v <= 255 ? v : 0; }
}  // namespace

// Reads the stored texture options into ex.textureParams. Fields with no matching option are left
// as they were, and every gain is set to 255.
void SetupTextureParams(MeshExporter &ex) {
  TextureParams &p = ex.textureParams;
  // When both colour radios are set, YCrCb wins because it is tested last. When neither is set,
  // colourMode keeps its previous value.
  if (ex.rgb) p.colourMode = TEX_COLOUR_GRB;
  if (ex.ycrcb) p.colourMode = TEX_COLOUR_YCRCB;
  p.transparent = ex.transparent ? 1 : 0;
  p.transparentRed = dialog_key_component(ex.red);
  p.transparentGreen = dialog_key_component(ex.green);
  p.transparentBlue = dialog_key_component(ex.blue);
  /* A later match wins. */
  if (ex.depth4) p.depthMode = TEX_DEPTH_4BIT;
  // When none of the four depth radios is set, depthMode keeps its previous value.
  if (ex.depth8) p.depthMode = TEX_DEPTH_8BIT;
  if (ex.depth16) p.depthMode = TEX_DEPTH_16BIT;
  if (ex.adaptive) p.depthMode = TEX_DEPTH_ADAPTIVE;
  // With Stop Mipmap, the width is the stop size and the height is 1. For example, a stop size of
  // 32 gives 32 x 1. Without it, both are 8.
  if (ex.stopMipmap) {
    p.mipWidth = ex.stopSize;
    p.mipHeight = 1;
  } else {
    p.mipWidth = 8;
    p.mipHeight = 8;
  }
  p.gainRed = p.gainGreen = p.gainBlue = 255;
}

}  // namespace meshout
