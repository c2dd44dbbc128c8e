/*
** The document and its list file.
*/
#include <cstring>
#include <utility>

#include "mfc/app.h"
#include "mfc/file.h"
#include "mfc/hostpath.h"
#include "platform/inputs.h"
#include "sectorpack/datafile.h"
#include "sectorpack/document.h"

namespace sp {

bool CSectorpackDoc::OnNewDocument() {
  mfc::Profile &prof = mfc::GetProfile();
  /* Missing and unreadable values count as below 256: the profile then
  ** holds 2048 as well. */
  block_size = prof.GetInt(kPrefsSection, "Blocksize", 0);
  if (block_size < 256) {
    block_size = 2048;
    prof.WriteInt(kPrefsSection, "Blocksize", 2048);
  }
  home_dir = "C:\\";
  output_path = "C:\\TAVO\\TAVO.DAT";
  SetModifiedFlag(false);
  return true;
}

void CSectorpackDoc::Serialize(mfc::Archive &ar) {
  if (ar.IsStoring()) Store(ar);
  else Load(ar);
}

void CSectorpackDoc::Store(mfc::Archive &ar) {
  ar.Write(kListMagic, kListMagicBytes);
  ar.WriteI32(block_size);
  ar.WriteText(home_dir, kListPathField);
  ar.WriteText(output_path, kListPathField);
  list_.Compact(0);
  ar.WriteI32(list_.Count());
  for (const CFileEntry *e : list_.InUse()) {
    ar.WriteI32(e->align);
    ar.WriteI32(e->size);
    ar.WriteI32(e->time);
    ar.WriteText(e->name, kListNameField);
  }
  SetModifiedFlag(false);
}

namespace document {
namespace {

/* The format's own refusal: the file is not a list this program wrote. */
[[noreturn]] void NotAList() {
  mfc::AfxMessageBox("File is not a TAVO Sectorpack List!", mfc::MB_OK);
  throw ListRefused();
}

}  // namespace
}  // namespace document

void CSectorpackDoc::Load(mfc::Archive &ar) {
  char magic[kListMagicBytes];
  ar.Read(magic, sizeof magic);
  if (std::memcmp(magic, kListMagic, kListMagicBytes) != 0) document::NotAList();
  int32_t bs = ar.ReadI32();
  if (bs <= 0) {
    mfc::AfxMessageBox("The list's block size (" + std::to_string(bs) +
                           ") is not valid; the file may be damaged.",
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    throw ListRefused();
  }
  std::string home = ar.ReadText(kListPathField);
  std::string out = ar.ReadText(kListPathField);
  /* No way of entering a path makes one with a control character: like
  ** such an entry name, it is damage. */
  for (const auto &[what, path] : {std::pair<const char *, const std::string &>{"home directory", home},
                                   std::pair<const char *, const std::string &>{"data file's name", out}}) {
    if (int c = FirstControlChar(path); c >= 0) {
      mfc::AfxMessageBox(std::string("The list's ") + what + " (" + VisibleName(path) + ") holds the control character " +
                             ControlCharCode(c) + ", which a list cannot hold; the file may be damaged.",
                         mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
      throw ListRefused();
    }
  }
  int32_t n = ar.ReadI32();
  /* A negative count would open as an empty list that a Save then writes
  ** over the file: refused like a foreign file. */
  if (n < 0) document::NotAList();
  if (n > 0 && (uint64_t)n > ar.Remaining() / kListEntryBytes)
    throw mfc::ArchiveException(mfc::ArchiveException::endOfFile,
                                "the list file is shorter than its " + std::to_string(n) +
                                    (n == 1 ? " entry" : " entries"));
  block_size = bs;
  home_dir = home;
  output_path = out;
  for (int32_t i = 0; i < n; i++) {
    int32_t align = ar.ReadI32();
    int32_t size = ar.ReadI32();
    int32_t time = ar.ReadI32();
    std::string name = ar.ReadText(kListNameField);
    if (size < 0) {
      mfc::AfxMessageBox("Entry " + std::to_string(i + 1) + " of the list (" + VisibleName(name) +
                             ") has a negative size; the file may be damaged.",
                         mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
      throw ListRefused();
    }
    /* Such a name would break the generated include files and the
    ** list's rows; no way of adding a file makes one. */
    if (int c = FirstControlChar(name); c >= 0) {
      mfc::AfxMessageBox("Entry " + std::to_string(i + 1) + " of the list (" + VisibleName(name) +
                             ") holds the control character " + ControlCharCode(c) +
                             " in its name, which a list cannot hold; the file may be damaged.",
                         mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
      throw ListRefused();
    }
    list_.AddEntry(name, align, time, size);
  }
  /* The entries end the file; more bytes mean it is not what it claims. */
  if (ar.Remaining() != 0) {
    list_ = CFileList();
    document::NotAList();
  }
  SetModifiedFlag(false);
}

bool CSectorpackDoc::OnOpenDocument(const std::string &path) {
  mfc::File f;
  mfc::FileException fe;
  /* The list is saved back over itself: an edited file, no input. */
  if (!f.Open(path, mfc::File::modeRead | mfc::File::modeEdited, &fe)) {
    mfc::AfxMessageBox("Cannot open " + path + mfc::HostPathNote(path) + "\n\n" + FileErrorText(fe.cause()),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return false;
  }
  try {
    mfc::Archive ar(&f, mfc::Archive::load);
    Serialize(ar);
  } catch (const ListRefused &) {
    return false;
  } catch (const mfc::ArchiveException &e) {
    mfc::AfxMessageBox("Unexpected file format.\n\n" + std::string(e.what()),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return false;
  } catch (const mfc::FileException &e) {
    mfc::AfxMessageBox("Cannot read " + path + mfc::HostPathNote(path) + "\n\n" + FileErrorText(e.cause()),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

bool CSectorpackDoc::OnSaveDocument(const std::string &path) {
  /* A save is a run of its own: it reads nothing, and a list an earlier
  ** build packed as a source is saved like any other. */
  rf_Run run;
  /* A storing archive only collects bytes until it is flushed, so the
  ** whole list is serialized before the file is opened: a field that does
  ** not fit is found before an existing file is replaced.  The list goes
  ** to a temporary beside the file and replaces it only when whole, so a
  ** failed save leaves the earlier list as it was. */
  mfc::TempOutput f;
  mfc::Archive out(&f.file(), mfc::Archive::store);
  bool was_modified = IsModified();
  try {
    Serialize(out);
  } catch (const mfc::ArchiveException &e) {
    SetModifiedFlag(was_modified);
    mfc::AfxMessageBox("The list cannot be saved:\n\n" + std::string(e.what()),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return false;
  }
  mfc::FileException fe;
  if (!f.Open(path, mfc::File::modeWrite, &fe)) {
    SetModifiedFlag(was_modified);
    mfc::AfxMessageBox("Cannot create " + path + mfc::HostPathNote(path) + "\n\n" + FileErrorText(fe.cause()),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return false;
  }
  try {
    out.Close();
    f.Commit();
  } catch (const mfc::FileException &e) {
    SetModifiedFlag(was_modified);
    std::string note = WriteLimitNote(e);
    mfc::AfxMessageBox("Cannot write " + path + mfc::HostPathNote(path) + "\n\n" + FileErrorText(e.cause()) +
                           (note.empty() ? note : "\n" + note),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

bool HostFileStat(const std::string &name, int64_t *size, int64_t *mtime) {
  mfc::FileStatus st;
  /* A name that is no regular file now (a folder, a FIFO put there since)
  ** has no size a build could copy: it fails as a missing file does. */
  if (!mfc::GetFileStatus(name, &st) || !st.regular) return false;
  *size = st.size;
  *mtime = st.mtime;
  return true;
}

}  // namespace sp
