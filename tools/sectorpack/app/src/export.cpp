/*
** Create Data File and User Preferences: the view's commands that open
** the export and preferences dialogs.
*/
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mfc/app.h"
#include "mfc/commondlg.h"
#include "mfc/hostpath.h"
#include "platform/inputs.h"
#include "sectorpack/datafile.h"
#include "sectorpack/dialogs.h"
#include "sectorpack/gensource.h"
#include "sectorpack/gentext.h"
#include "sectorpack/outfolder.h"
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

/* The names, one a line, indented as the box indents the log's name. */
std::string NameLines(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &n : names) text += "        " + n + "\n";
  return text + "\n";
}

/* The closing box's first part.  Errors are reported whenever an output
** that was asked for was not written (each has had its own box by then);
** the log (`log`, named where it is) is named only when the data file's
** build failed and wrote it, since a log left by an earlier build says
** nothing about this one.
** When the data file was written, the files that go with it and were not
** (`missing`: its log, generated sources) are named, and so are those of
** them under which an earlier build's file is still there (`left`); the
** others were removed, so that nothing beside the data file describes
** another one. */
std::string CompletionText(bool all_written, bool failed_build_logged, const std::string &log,
                           const std::vector<std::string> &missing, const std::vector<std::string> &left) {
  if (all_written) return "Data file successfully created!\n\n";
  std::string text = "Errors occurred during data file creation!\n\n";
  if (failed_build_logged)
    text += "See logfile for more information:\n\n        " + log + "\n\n";
  if (!missing.empty())
    text += (left.empty() ? "The data file was written, but not these files that go with it; none of an "
                            "earlier build is left in their place:\n\n"
                          : "The data file was written, but not these files that go with it:\n\n") +
            NameLines(missing);
  if (!left.empty())
    text += "These are still there and do not go with this data file:\n\n" + NameLines(left);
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
  /* One build's outputs go together: all of them are made, replaced and
  ** removed in the folder of the data file's name as it is now, whatever
  ** is renamed or put at that name while the build runs; every box names
  ** them where they are when it is shown. */
  BuildFolder folder(dlg.output);
  auto shown = [&](std::vector<std::string> names) {
    for (std::string &n : names) n = folder.Shown(n);
    return names;
  };
  doc->block_size = bs;
  doc->home_dir = dlg.home;
  doc->output_path = dlg.output;
  /* With nothing ticked nothing failed: the success text. */
  int32_t result = 1;
  BuildReport report;
  int32_t sources = 1; /* 0 once a generated source was not written */
  /* What goes with a data file written now and was not written, and which
  ** of those still hold an earlier build's file. */
  std::vector<std::string> missing, left;
  {
    mfc::CWaitCursor wait;
    /* The command is one run: its inputs are the sources this build reads
    ** (no generated file is written over one of them), and none that an
    ** earlier build or save read. */
    rf_Run run;
    CFileList &list = doc->List();
    if (dlg.write_data)
      result = WriteDataFile(folder, list, dlg.output, bs, dlg.with_directory != 0, dlg.stop_on_errors != 0,
                             &report);
    if (dlg.write_data && result == 1 && !report.log_written) {
      missing.push_back(dlg.output + ".log");
      if (report.earlier_log_left) left.push_back(dlg.output + ".log");
    }
    if (result == 1) {
      /* A generated file not written beside a new data file: the one an
      ** earlier build left there describes the replaced data file, and
      ** goes.  What stood at its name is noted as it is opened: only that
      ** file may go. */
      auto generated = [&](const char *suffix, const std::function<int32_t()> &write) {
        std::string name = OutputName(dlg.output, suffix);
        std::unique_ptr<EarlierOutput> found;
        if (dlg.write_data) found = std::make_unique<EarlierOutput>(folder.OpenName(name));
        int32_t written = write();
        sources &= written;
        if (written || !dlg.write_data) return;
        missing.push_back(name);
        if (!RemoveEarlierOutput(*found, folder.OpenName(dlg.output))) left.push_back(name);
      };
      if (dlg.write_c)
        generated("-dat.c", [&] { return WriteDirectorySource(folder, list, dlg.output, bs, false); });
      if (dlg.write_s)
        generated("-dat.s", [&] { return WriteDirectorySource(folder, list, dlg.output, bs, true); });
      if (dlg.write_h)
        generated("-dat.h",
                  [&] { return WriteIncludeFile(folder, list, dlg.output, doc->home_dir, bs, false, dlg.c_word); });
      if (dlg.write_i)
        generated("-dat.i",
                  [&] { return WriteIncludeFile(folder, list, dlg.output, doc->home_dir, bs, true, dlg.asm_word); });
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
        mfc::AfxMessageBox(exportcmd::NotWrittenText(folder.Shown(dlg.output), shown(skipped)),
                           mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    }
  }
  mfc::MessageBeep(mfc::MB_ICONEXCLAMATION);
  int64_t s = seconds_clock() - start;
  /* The data file's box asks for its log as well. */
  bool data_written = !dlg.write_data || (result == 1 && report.log_written);
  std::string text = exportcmd::CompletionText(data_written && sources == 1, result != 1 && report.log_written,
                                               folder.Shown(dlg.output + ".log"), shown(missing), shown(left));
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
