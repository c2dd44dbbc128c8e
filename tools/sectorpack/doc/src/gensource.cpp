/*
** Writing the generated sources.  The texts come from the list core; here
** they meet the file system: -dat.c and -dat.s are written as they are,
** -dat.h and -dat.i in text mode (each line end as CR LF).
*/
#include <cinttypes>

#include "mfc/app.h"
#include "mfc/file.h"
#include "mfc/hostpath.h"
#include "platform/inputs.h"
#include "sectorpack/datafile.h"
#include "sectorpack/gensource.h"
#include "sectorpack/gentext.h"
#include "sectorpack/layout.h"
#include "sectorpack/outfolder.h"

namespace sp {

namespace {

/* `stored` is made in the build's folder; boxes name it where it is. */
int32_t WriteGenerated(const CFileList &list, int32_t bs, const BuildFolder &folder, const std::string &stored,
                       const std::string &text, bool text_mode) {
  /* Called alone, a run of its own: what an earlier build read is no
  ** input of it.  Within a Create Data File command it is a step of the
  ** command's run, and a source that build read is not written over. */
  rf_Run run;
  if (bs <= 0 || LayoutEnd(list, bs, false) > kLayoutLimit) {
    mfc::AfxMessageBox("The list does not fit the 32-bit fields of\n" + folder.Shown(stored) +
                           "\n\nThe file was not written.",
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return 0;
  }
  /* Written beside the file and put in its place only when whole. */
  mfc::TempOutput f;
  uint32_t mode = mfc::File::modeWrite;
  if (text_mode) mode |= mfc::File::typeText;
  mfc::FileException fe;
  const std::string open = folder.OpenName(stored);
  if (!f.Open(open, mode, &fe)) {
    /* A path that cannot hold the file, or a name that is no file, is
    ** named as such: nothing there can be in use.  Otherwise the guess
    ** at a file in use stays, and the cause follows it, as in the data
    ** file's box: a refused link or a folder closed to the user is told
    ** apart from a file held open. */
    std::string why = folder.Readable(OutputProblemText(open, fe));
    std::string name = folder.Shown(stored);
    mfc::AfxMessageBox("Error creating output file\n" + name + mfc::HostPathNote(name) + "\n\n" +
                           (!why.empty() ? why
                                         : "An existing file with that name\nmay still be opened by another\napplication!"
                                           "\n\nError: " + FileErrorText(fe.cause())),
                       mfc::MB_OK);
    return 0;
  }
  try {
    f.file().WriteString(text);
    f.Commit();
  } catch (const mfc::FileException &e) {
    std::string note = WriteLimitNote(e);
    std::string name = folder.Shown(stored);
    mfc::AfxMessageBox("Error writing output file\n" + name + mfc::HostPathNote(name) + "\n\nError: " + FileErrorText(e.cause()) +
                           (note.empty() ? note : "\n" + note),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return 0;
  }
  return 1;
}

}  // namespace

int32_t WriteDirectorySource(const BuildFolder &folder, const CFileList &list, const std::string &output_path,
                             int32_t bs, bool assembly) {
  std::string name = OutputName(output_path, assembly ? "-dat.s" : "-dat.c");
  std::string text = bs > 0 ? DirectorySourceText(list, bs, assembly) : std::string();
  return WriteGenerated(list, bs, folder, name, text, false);
}

int32_t WriteIncludeFile(const BuildFolder &folder, const CFileList &list, const std::string &output_path,
                         const std::string &home, int32_t bs, bool assembly, int32_t bits) {
  std::string name = OutputName(output_path, assembly ? "-dat.i" : "-dat.h");
  std::string text = bs > 0 ? IncludeFileText(list, home, bs, assembly, bits) : std::string();
  return WriteGenerated(list, bs, folder, name, text, true);
}

int32_t WriteDirectorySource(const CFileList &list, const std::string &output_path, int32_t bs,
                             bool assembly) {
  BuildFolder folder(output_path);
  return WriteDirectorySource(folder, list, output_path, bs, assembly);
}

int32_t WriteIncludeFile(const CFileList &list, const std::string &output_path,
                         const std::string &home, int32_t bs, bool assembly, int32_t bits) {
  BuildFolder folder(output_path);
  return WriteIncludeFile(folder, list, output_path, home, bs, assembly, bits);
}

}  // namespace sp
