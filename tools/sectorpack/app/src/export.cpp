/*
** Create Data File and User Preferences: the view's commands that open
** the export and preferences dialogs.
*/
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "mfc/app.h"
#include "mfc/commondlg.h"
#include "mfc/hostpath.h"
#include "sectorpack/datafile.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/gensource.h"
#include "sectorpack/gentext.h"
#include "sectorpack/settings.h"
#include "sectorpack/view.h"

namespace sp {

/* "Time Elapsed: hh:mm:ss seconds", hours counted modulo a day. */
std::string ElapsedLine(int64_t s) {
  if (s < 0) s = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "Time Elapsed: %02d:%02d:%02d seconds", (int)((s / 3600) % 24),
                (int)((s / 60) % 60), (int)(s % 60));
  return buf;
}

namespace exportcmd {
namespace {

/* The closing box's first part.  Errors are reported whenever an output
** that was asked for was not written (each has had its own box by then);
** the log is named only when the data file's build failed and wrote it,
** since a log left by an earlier build says nothing about this one. */
std::string CompletionText(bool all_written, bool failed_build_logged, const std::string &output) {
  if (all_written) return "Data file successfully created!\n\n";
  std::string text = "Errors occurred during data file creation!\n\n";
  if (failed_build_logged)
    text += "See logfile for more information:\n\n        " + output + ".log\n\n";
  return text;
}

/* The box for a data file that was asked for and not written: it names
** the data file, and the generated files that describe it, which were
** left as they were (`skipped`, empty when none was asked for). */
std::string NotWrittenText(const std::string &output, const std::vector<std::string> &skipped) {
  std::string text = "The data file was not written:\n\n" + output + mfc::HostPathNote(output) +
                     "\n\nA data file already there is left as it was.";
  if (!skipped.empty()) {
    text += "\n\nThe files that describe it were not written either; those already there are "
            "left as they were:\n";
    for (const std::string &name : skipped) text += "\n" + name;
  }
  return text;
}

}  // namespace
}  // namespace exportcmd

void CSectorpackView::OnCreateDataFile() {
  CSectorpackDoc *doc = GetDocument();
  mfc::Profile &prof = mfc::GetProfile();
  CExportOptionsDlg dlg;
  dlg.bs_index = BlockSizeIndex(doc->block_size);
  dlg.home = doc->home_dir;
  dlg.output = doc->output_path;
  dlg.stop_on_errors = prof.GetInt(kPrefsSection, "StopOnErrors", 1);
  dlg.write_c = prof.GetInt(kPrefsSection, "Create C Source File", 0);
  dlg.write_s = prof.GetInt(kPrefsSection, "Create S Source File", 0);
  dlg.write_h = prof.GetInt(kPrefsSection, "Create H Include File", 1);
  dlg.write_i = prof.GetInt(kPrefsSection, "Create I Include File", 0);
  dlg.write_data = 0;
  dlg.with_directory = 0;
  dlg.list_path = doc->GetPathName();
  /* OK returns only when no output would replace the list. */
  if (dlg.DoModal() != mfc::IDOK) return;

  int32_t bs = BlockSizeBytes(dlg.bs_index);
  prof.WriteInt(kPrefsSection, "StopOnErrors", dlg.stop_on_errors);
  prof.WriteInt(kPrefsSection, "Create C Source File", dlg.write_c);
  prof.WriteInt(kPrefsSection, "Create S Source File", dlg.write_s);
  prof.WriteInt(kPrefsSection, "Create H Include File", dlg.write_h);
  prof.WriteInt(kPrefsSection, "Create I Include File", dlg.write_i);
  prof.WriteInt(kPrefsSection, "Blocksize", bs);

  int64_t start = seconds_clock();
  doc->block_size = bs;
  doc->home_dir = dlg.home;
  doc->output_path = dlg.output;
  /* With nothing ticked nothing failed: the success text. */
  int32_t result = 1;
  BuildReport report;
  int32_t sources = 1; /* 0 once a generated source was not written */
  {
    mfc::CWaitCursor wait;
    CFileList &list = doc->List();
    if (dlg.write_data)
      result = WriteDataFile(list, dlg.output, bs, dlg.with_directory != 0, dlg.stop_on_errors != 0,
                             &report);
    if (result == 1) {
      if (dlg.write_c) sources &= WriteDirectorySource(list, dlg.output, bs, false);
      if (dlg.write_s) sources &= WriteDirectorySource(list, dlg.output, bs, true);
      if (dlg.write_h) sources &= WriteIncludeFile(list, dlg.output, doc->home_dir, bs, false, dlg.c_word);
      if (dlg.write_i) sources &= WriteIncludeFile(list, dlg.output, doc->home_dir, bs, true, dlg.asm_word);
    } else {
      /* The generated files describe the data file: one that was asked
      ** for and not written leaves them as they were, so that those of
      ** the earlier build still match the earlier data file. */
      std::vector<std::string> skipped;
      const std::pair<int32_t, const char *> asked[] = {
          {dlg.write_c, "-dat.c"}, {dlg.write_s, "-dat.s"}, {dlg.write_h, "-dat.h"}, {dlg.write_i, "-dat.i"}};
      for (const auto &[ticked, suffix] : asked)
        if (ticked) skipped.push_back(OutputName(dlg.output, suffix));
      if (!skipped.empty()) sources = 0;
      if (!report.output_named || !skipped.empty())
        mfc::AfxMessageBox(exportcmd::NotWrittenText(dlg.output, skipped), mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    }
  }
  mfc::MessageBeep(mfc::MB_ICONEXCLAMATION);
  int64_t s = seconds_clock() - start;
  /* The data file's box asks for its log as well. */
  bool data_written = !dlg.write_data || (result == 1 && report.log_written);
  std::string text = exportcmd::CompletionText(data_written && sources == 1, result != 1 && report.log_written,
                                               dlg.output);
  mfc::AfxMessageBox(text + ElapsedLine(s), mfc::MB_OK);
  Invalidate();
}

void CSectorpackView::OnUserPreferences() {
  CSectorpackDoc *doc = GetDocument();
  wnd::Backend *b = mfc::GetBackend();
  CUserPrefsDlg dlg(doc->block_size, b ? b->ScreenDpiY() : 96);
  if (dlg.DoModal() != mfc::IDOK) return;
  mfc::Profile &prof = mfc::GetProfile();
  prof.WriteInt(kPrefsSection, "Padding", dlg.padding);
  prof.WriteInt(kPrefsSection, "Blocksize", BlockSizeBytes(dlg.bs_index));
  if (dlg.font_chosen) {
    WriteDisplayFont(prof, dlg.font);
    SetDisplayFont(dlg.font);
  }
  doc->SetModifiedFlag(true);
  Invalidate();
}

}  // namespace sp
