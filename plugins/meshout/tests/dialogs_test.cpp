/*
** The options dialog, the texture options dialog and the texture
** parameters, driven by dialog scripts.
*/
#include <gtest/gtest.h>

#include "exporthost/dialog.h"
#include "meshout/dialogs.h"
#include "meshout/meshout.h"

namespace dialogs_test {
namespace {

using namespace exporthost;
using namespace meshout;

/* Runs the options dialog with `play` as the user; answers the result. */
intptr_t RunOptions(MeshExporter &ex, const std::function<void(Dialog &)> &play) {
  // The dialog takes its parent window from a host. ex.host points at this local Host only while
  // the dialog runs and is reset to null before the Host goes out of scope, so ex keeps no
  // dangling pointer.
  Host host;
  ex.host = &host;
  ScopedUiRecord ui;
  // Both scoped objects live until the function returns, so the script is in force for the whole
  // ShowOptionsDialog call.
  ScopedDialogScript script([&](Dialog &d) { play(d); });
  intptr_t r = ShowOptionsDialog(ex, host.GetMainWindow());
  ex.host = nullptr;
  return r;
}

// Works like RunOptions, but with no Host and a null parent window, which ShowTextureDialog has to
// accept.
intptr_t RunTexture(MeshExporter &ex, const std::function<void(Dialog &)> &play) {
  ScopedDialogScript script([&](Dialog &d) { play(d); });
  return ShowTextureDialog(ex, nullptr);
}

// Each row pairs a check box with the value field it enables. The tests below walk this table in
// both directions.
const int32_t kFieldsByBox[][2] = {
    {IDC_WELD, IDC_WELD_VALUE},         {IDC_MATERIAL_START, IDC_MATERIAL_START_VALUE},
    {IDC_ROTATE_X, IDC_ROTATE_X_VALUE}, {IDC_ROTATE_Y, IDC_ROTATE_Y_VALUE},
    {IDC_ROTATE_Z, IDC_ROTATE_Z_VALUE}, {IDC_SCALE_X, IDC_SCALE_X_VALUE},
    {IDC_SCALE_Y, IDC_SCALE_Y_VALUE},   {IDC_SCALE_Z, IDC_SCALE_Z_VALUE},
};

}  // namespace

TEST(MeshoutOptionsDialog, OpensWithTheDefaultsAndEnablesFieldsByTheirBoxes) {
  MeshExporter ex;
  bool seen = false;
  RunOptions(ex, [&](Dialog &d) {
    seen = true;
    // Template 106 is the options dialog, and 103, used in a later test, is the about box.
    EXPECT_EQ(d.TemplateId(), 106);
    EXPECT_EQ(d.Title(), "Dialog");
    EXPECT_TRUE(d.centred);
    EXPECT_EQ(IsDlgButtonChecked(&d, IDC_SINGLE_OBJECT), 1);
    EXPECT_EQ(IsDlgButtonChecked(&d, IDC_MULTI_OBJECT), 0);
    EXPECT_EQ(IsDlgButtonChecked(&d, IDC_BILINEAR), 1);
    EXPECT_EQ(IsDlgButtonChecked(&d, IDC_PERSPECTIVE), 1);
    EXPECT_EQ(IsDlgButtonChecked(&d, IDC_QUADRANGULATE), 1);
    EXPECT_EQ(GetDlgItemText(&d, IDC_ROTATE_X_VALUE), "90");
    EXPECT_EQ(GetDlgItemText(&d, IDC_MATERIAL_START_VALUE), "0");
    // The label text is matched exactly as it stands, spelling included.
    EXPECT_EQ(d.Item(IDC_WELD)->text, "Weld Treshold :");
    /* Only Rotate X is checked at first. */
    for (const auto &p : kFieldsByBox) EXPECT_EQ(IsDlgItemEnabled(&d, p[1]), p[0] == IDC_ROTATE_X) << p[1];
    /* Each click re-applies the enabling. */
    for (const auto &p : kFieldsByBox) d.Click(p[0]);
    // After one click on every box, each enabled state is inverted: Rotate X's field goes off and
    // the other seven go on.
    for (const auto &p : kFieldsByBox) EXPECT_EQ(IsDlgItemEnabled(&d, p[1]), p[0] != IDC_ROTATE_X) << p[1];
    // Cancel closes the dialog. This test only checks the opening state.
    d.Click(IDC_OPTIONS_CANCEL);
  });
  // Guards against the script never running, since every EXPECT inside it would then pass
  // silently.
  EXPECT_TRUE(seen);
}

TEST(MeshoutOptionsDialog, OkStoresEveryFieldDisabledOnesToo) {
  MeshExporter ex;
  intptr_t r = RunOptions(ex, [&](Dialog &d) {
    d.Click(IDC_MULTI_OBJECT);
    d.Click(IDC_SAVE_TEXTURES);
    d.Click(IDC_PERSPECTIVE);
    d.Click(IDC_BILINEAR);
    d.Click(IDC_DPQ);
    d.Click(IDC_WELD);
    d.Type(IDC_WELD_VALUE, "0.5");
    d.Click(IDC_QUADRANGULATE);
    d.Click(IDC_MATERIAL_START);
    d.Type(IDC_MATERIAL_START_VALUE, "500");
    d.Click(IDC_FLIP_Y);
    d.Click(IDC_ROTATE_X);  /* off: its field is disabled but still stored */
    // The value is set after its box is cleared, so the stored 45 shows that OK reads a field
    // whatever its enabled state.
    SetDlgItemText(&d, IDC_ROTATE_X_VALUE, "45");
    d.Click(IDC_SCALE_Z);
    d.Type(IDC_SCALE_Z_VALUE, "2.5");
    d.Click(IDC_OPTIONS_OK);
  });
  // OK answers 1 and leaves cancelled at 0.
  EXPECT_EQ(r, 1);
  EXPECT_EQ(ex.cancelled, 0);
  // Clicking Multi Object also clears Single Object.
  EXPECT_EQ(ex.singleObject, 0);
  EXPECT_EQ(ex.multiObject, 1);
  EXPECT_EQ(ex.saveTextures, 1);
  // Perspective, bilinear and quadrangulate start checked, so one click turns each of them off.
  // Dpq, weld and flipY start off, so one click turns each of them on.
  EXPECT_EQ(ex.perspective, 0);
  EXPECT_EQ(ex.bilinear, 0);
  EXPECT_EQ(ex.dpq, 1);
  EXPECT_EQ(ex.weld, 1);
  EXPECT_FLOAT_EQ(ex.weldThreshold, 0.5f);
  EXPECT_EQ(ex.quadrangulate, 0);
  EXPECT_EQ(ex.materialStartOn, 1);
  EXPECT_EQ(ex.materialStart, 500);
  // flipX was never clicked and keeps 0, and scaleX keeps 1.0 because its box stayed off.
  EXPECT_EQ(ex.flipX, 0);
  EXPECT_EQ(ex.flipY, 1);
  EXPECT_EQ(ex.rotateXOn, 0);
  EXPECT_FLOAT_EQ(ex.rotateX, 45.0f);
  EXPECT_EQ(ex.scaleZOn, 1);
  EXPECT_FLOAT_EQ(ex.scaleZ, 2.5f);
  EXPECT_FLOAT_EQ(ex.scaleX, 1.0f);
}

// A start id that is not a number is stored as 0, which overwrites the earlier 7 rather than
// keeping it.
TEST(MeshoutOptionsDialog, NonNumericStartIdGivesZero) {
  MeshExporter ex;
  ex.materialStart = 7;
  RunOptions(ex, [&](Dialog &d) {
    d.Click(IDC_MATERIAL_START);
    d.Type(IDC_MATERIAL_START_VALUE, "abc");
    d.Click(IDC_OPTIONS_OK);
  });
  EXPECT_EQ(ex.materialStart, 0);
}

// Cancel answers 0, sets cancelled to 1 and drops the dpq click, so no field is stored.
TEST(MeshoutOptionsDialog, CancelSetsCancelledAndStoresNothing) {
  MeshExporter ex;
  intptr_t r = RunOptions(ex, [&](Dialog &d) {
    d.Click(IDC_DPQ);
    d.Click(IDC_OPTIONS_CANCEL);
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ex.cancelled, 1);
  EXPECT_EQ(ex.dpq, 0);
}

// Closing the window also answers 0. Unlike Cancel, it leaves cancelled at 0 and every option at
// its previous value.
TEST(MeshoutOptionsDialog, CloseBoxChangesNothing) {
  MeshExporter ex;
  intptr_t r = RunOptions(ex, [&](Dialog &d) {
    d.Click(IDC_DPQ);
    d.Click(IDC_MULTI_OBJECT);
    d.Close();
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ex.cancelled, 0);
  EXPECT_EQ(ex.dpq, 0);
  EXPECT_EQ(ex.singleObject, 1);
  EXPECT_EQ(ex.multiObject, 0);
}

// The script runs for every dialog that opens. The about box is told apart by its template and
// answered with OK, and then control returns to the options script, which clicks OK.
TEST(MeshoutOptionsDialog, AboutOpensTheAboutBoxOverTheDialog) {
  MeshExporter ex;
  std::vector<int32_t> opened;
  RunOptions(ex, [&](Dialog &d) {
    opened.push_back(d.TemplateId());
    if (d.TemplateId() == 103) {
      EXPECT_EQ(d.Title(), "About");
      // The about box's parent is the options dialog, not the main window.
      EXPECT_EQ(d.Parent()->Title(), "Dialog");
      EXPECT_FALSE(GetDlgItemText(&d, IDC_STATIC_TEXT).empty());
      d.Click(kIdOk);
      return;
    }
    d.Click(IDC_ABOUT);
    d.Click(IDC_OPTIONS_OK);
  });
  // The options dialog opens first and the about box second, each of them once.
  EXPECT_EQ(opened, (std::vector<int32_t>{106, 103}));
}

// Although depth8 is 1 and adaptive is 0 here, the dialog opens with adaptive checked and depth8
// clear, and OK stores exactly that.
TEST(MeshoutTextureDialog, OpensOnAdaptiveAndEnablesByChecks) {
  MeshExporter ex;
  ex.depth8 = 1;
  ex.adaptive = 0;
  ex.ycrcb = 1;
  ex.rgb = 0;
  RunTexture(ex, [&](Dialog &d) {
    EXPECT_EQ(d.TemplateId(), 105);
    EXPECT_EQ(d.Title(), "Export ZTX - Settings");
    EXPECT_EQ(GetDlgItemText(&d, IDC_STATIC_TEXT), "Save Used Textures in ZTX format");
    EXPECT_EQ(IsDlgButtonChecked(&d, IDC_ADAPTIVE), 1);
    EXPECT_EQ(IsDlgButtonChecked(&d, IDC_DEPTH8), 0);
    EXPECT_EQ(IsDlgButtonChecked(&d, IDC_YCRCB), 1);
    // The colour fields follow the transparent box and the stop size field follows the stop box,
    // and both boxes start off.
    EXPECT_FALSE(IsDlgItemEnabled(&d, IDC_RED));
    EXPECT_FALSE(IsDlgItemEnabled(&d, IDC_STOP_SIZE));
    d.Click(IDC_TRANSPARENT);
    EXPECT_TRUE(IsDlgItemEnabled(&d, IDC_RED));
    EXPECT_TRUE(IsDlgItemEnabled(&d, IDC_GREEN));
    EXPECT_TRUE(IsDlgItemEnabled(&d, IDC_BLUE));
    EXPECT_FALSE(IsDlgItemEnabled(&d, IDC_STOP_SIZE));
    d.Click(IDC_STOP_MIPMAP);
    EXPECT_TRUE(IsDlgItemEnabled(&d, IDC_STOP_SIZE));
    d.Click(kIdOk);
  });
  EXPECT_EQ(ex.adaptive, 1);
  EXPECT_EQ(ex.depth8, 0);
  EXPECT_EQ(ex.transparent, 1);
  EXPECT_EQ(ex.stopMipmap, 1);
}

// With the stop box on, a size of 16 gives a 16 by 1 mipmap. With the box off the size is ignored
// and 8 by 8 results. A size that is not a number gives 0 by 1.
TEST(MeshoutTextureDialog, StopMipmapSizes) {
  struct Case {
    bool stop;
    const char *size;
    int32_t mipW, mipH;
  };
  const Case cases[] = {{true, "16", 16, 1}, {false, "16", 8, 8}, {true, "x", 0, 1}};
  for (const Case &c : cases) {
    MeshExporter ex;
    RunTexture(ex, [&](Dialog &d) {
      if (c.stop) d.Click(IDC_STOP_MIPMAP);
      SetDlgItemText(&d, IDC_STOP_SIZE, c.size);
      d.Click(kIdOk);
    });
    // SetupTextureParams turns the stored options into textureParams, so it has to run after the
    // dialog for the dialog's choices to show.
    SetupTextureParams(ex);
    EXPECT_EQ(ex.textureParams.mipWidth, c.mipW) << c.size;
    EXPECT_EQ(ex.textureParams.mipHeight, c.mipH) << c.size;
  }
}

// Closing keeps saveTextures at 1, while Cancel clears it and drops the depth4 click. Both answer
// 0.
TEST(MeshoutTextureDialog, CancelClearsSaveTexturesAndCloseKeepsIt) {
  MeshExporter ex;
  ex.saveTextures = 1;
  EXPECT_EQ(RunTexture(ex, [&](Dialog &d) { d.Close(); }), 0);
  EXPECT_EQ(ex.saveTextures, 1);
  EXPECT_EQ(RunTexture(ex, [&](Dialog &d) {
              d.Click(IDC_DEPTH4);
              d.Click(kIdCancel);
            }),
            0);
  EXPECT_EQ(ex.saveTextures, 0);
  EXPECT_EQ(ex.depth4, 0);
}

// With the default options the parameters are colour mode 0, depth mode 7, an 8 by 8 mipmap and
// full gains of 255.
TEST(MeshoutTextureParams, FromTheOptions) {
  MeshExporter ex;
  SetupTextureParams(ex);
  const TextureParams &p = ex.textureParams;
  EXPECT_EQ(p.colourMode, 0);
  EXPECT_EQ(p.depthMode, 7);
  EXPECT_EQ(p.mipWidth, 8);
  EXPECT_EQ(p.mipHeight, 8);
  EXPECT_EQ(p.gainRed, 255);
  EXPECT_EQ(p.gainGreen, 255);
  EXPECT_EQ(p.gainBlue, 255);

  RunTexture(ex, [&](Dialog &d) {
    d.Click(IDC_YCRCB);
    d.Click(IDC_DEPTH16);
    d.Click(IDC_TRANSPARENT);
    // A red of 300 ends up as 0 in the parameters, while 12 and 255 pass through unchanged.
    d.Type(IDC_RED, "300");
    d.Type(IDC_GREEN, "12");
    d.Type(IDC_BLUE, "255");
    d.Click(kIdOk);
  });
  SetupTextureParams(ex);
  EXPECT_EQ(p.colourMode, 1);
  // YCrCb gives colour mode 1 and the 16-bit depth gives depth mode 2.
  EXPECT_EQ(p.depthMode, 2);
  EXPECT_EQ(p.transparent, 1);
  EXPECT_EQ(p.transparentRed, 0);
  EXPECT_EQ(p.transparentGreen, 12);
  EXPECT_EQ(p.transparentBlue, 255);

  /* A later depth wins when several are set. */
  ex.depth4 = ex.depth8 = 1;
  // Adaptive and depth16 are cleared so that only depth4 and depth8 compete, and the expected
  // result is 3.
  ex.depth16 = ex.adaptive = 0;
  SetupTextureParams(ex);
  EXPECT_EQ(p.depthMode, 3);
}

}  // namespace dialogs_test
