/*
** WriteDataFile.  One build: checks that refuse a layout before anything
** is replaced, then the data file and its log, the progress dialog, the
** directory, and the copy of every entry in chunks of 16384 bytes.  The
** bytes of a readable source move inside the system where it can (see
** CopyEntry); everything else (reads that take over, zero fills, the
** directory) goes through one buffer of one chunk.
**
** The data file's position only ever moves forward by what is written,
** and every fill and chunk is written at full length whatever a source
** gives, so each offset stays exactly as computed from the recorded sizes
** even when sources are missing, short or unreadable.  The unread rest of
** a chunk is zeros, never the previous chunk's bytes.
*/
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "mfc/app.h"
#include "mfc/file.h"
#include "mfc/hostpath.h"
#include "outfile/ofkey.h"
#include "outfile/outfile.h"
#include "platform/byteorder.h"
#include "platform/inputs.h"
#include "sectorpack/datafile.h"
#include "sectorpack/layout.h"
#include "sectorpack/outfolder.h"

namespace sp {

namespace {

std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n <= 0) return std::string();
  std::string s((size_t)n + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(s.data(), s.size(), fmt, ap);
  va_end(ap);
  s.resize((size_t)n);
  return s;
}

/* The host files the build will replace or make (the data file and its
** log), to tell whether a listed name is one of them: by identity keys
** (outfile/ofkey.h), so an existing file by any name, and a missing one
** by where a write through its name would go, also through a link to a
** file not made yet (a missing source named like the output would read
** the output back).  One status query per existing entry. */
class Targets {
 public:
  explicit Targets(const std::vector<std::string> &names) {
    for (const std::string &n : names) {
      of_Key key;
      if (of_KeyOf(mfc::HostPath(n).c_str(), &key)) keys_.insert(key);
    }
  }

  bool Holds(const std::string &stored) const {
    of_Key key;
    return of_KeyOf(mfc::HostPath(stored).c_str(), &key) && keys_.count(key) != 0;
  }

 private:
  of_KeySet keys_;
};

/* The limit note of a failed write on a line of its own, or "". */
std::string LimitLine(const mfc::FileException &fe) {
  std::string note = WriteLimitNote(fe);
  return note.empty() ? note : "\n" + note;
}

/* A data-file write failed: the build cannot go on. */
struct DataWriteFailed {
  mfc::FileException error;
};

/* What copying one entry leaves the build to do. */
enum class Step { kGoOn, kStop, kCancel };

/* The last line of the log of a build that stopped: the log stays, and
** the data file beside it, if any, is an earlier build's. */
constexpr const char *kStoppedLine = "The data file was not written; a data file already there is left as it was.\n";

/* Bytes moved inside the system at a time: the chunks of one batch are
** accounted for (and shown) as the next batch is copied. */
constexpr int64_t kCopyBatch = 64 * (int64_t)kChunkBytes;

class Build {
 public:
  Build(const BuildFolder &folder, CFileList &list, const std::string &out, int32_t bs, bool dir, bool stop)
      : folder_(folder), list_(list), out_(out), log_name_(out + ".log"), bs_(bs), dir_(dir), stop_(stop),
        buf_((size_t)kChunkBytes) {}

  int32_t Run();
  const BuildReport &Report() const { return report_; }

 private:
  bool Refuse();
  void Log(const std::string &text);
  void OffsetLine() {
    Log(Format("Current file offset = %" PRId64 " (0x%08" PRIx64 ") bytes\n", pos_, (uint64_t)pos_));
  }
  void WriteData(const void *p, size_t n);
  void ZeroFill(int64_t upto);
  void WriteDirectory(int64_t d);
  /* Copies one entry. */
  Step CopyEntry(int32_t k, int32_t n, const CFileEntry &e, int64_t *r);
  /* Whether Cancel was pressed and the user confirms it.  Each press is
  ** asked about once: after No the build goes on, and only a later press
  ** asks again. */
  bool CancelConfirmed();
  /* Ends a cancelled build: its lines in the log, then Stop. */
  int32_t Cancel();
  /* Ends a stopped build: its closing line in the log, then closes
  ** everything; answers 0. */
  int32_t Stop();
  /* A box about the data file itself: it names it. */
  void OutputBox(const std::string &text) {
    report_.output_named = true;
    mfc::AfxMessageBox(text, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
  }
  /* Puts the log in its place; a failure is reported. */
  void CloseLog();
  /* The box of a failed write to the log. */
  void LogFailedBox(const mfc::FileException &e);

  /* Every output is made in the one folder held for the build; boxes and
  ** the log name each where it is as they are made (BuildFolder::Shown). */
  const BuildFolder &folder_;
  CFileList &list_;
  std::string out_, log_name_; /* as the user gave them */
  int32_t bs_;
  bool dir_, stop_;
  std::vector<unsigned char> buf_;
  /* The data file goes to a temporary beside the output and replaces it
  ** only when the build completes: a stopped build leaves no data file
  ** (and an earlier one as it was). */
  mfc::TempOutput out_file_;
  mfc::File &data_ = out_file_.file();
  /* The log likewise, but it is kept when a build stops: it says why,
  ** and its last line says that the data file beside it is not this
  ** build's (kStoppedLine).  One that could not be written whole is never
  ** put in place. */
  mfc::TempOutput log_file_;
  mfc::File &log_ = log_file_.file();
  bool log_failed_ = false;
  /* The last text logged did not end its line (a source's open error is
  ** logged as it is shown, with no line end). */
  bool log_line_open_ = false;
  /* What stood at the log's name as the log was opened: all a build that
  ** writes no log of its own may remove there. */
  std::unique_ptr<EarlierOutput> earlier_log_;
  BuildReport report_;
  int64_t pos_ = 0;
  CProgressDlg dlg_;
};

void Build::Log(const std::string &text) {
  if (log_failed_ || !log_.IsOpen() || text.empty()) return;
  try {
    log_.WriteString(text);
    log_line_open_ = text.back() != '\n';
  } catch (const mfc::FileException &e) {
    /* Reported once; the data file is what matters and goes on. */
    log_failed_ = true;
    LogFailedBox(e);
  }
}

void Build::LogFailedBox(const mfc::FileException &e) {
  std::string log = folder_.Shown(log_name_);
  mfc::AfxMessageBox("Error writing the log file\n" + log + mfc::HostPathNote(log) + "\n\nError: " +
                         FileErrorText(e.cause()) + LimitLine(e),
                     mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
}

void Build::WriteData(const void *p, size_t n) {
  try {
    data_.Write(p, n);
  } catch (const mfc::FileException &e) {
    throw DataWriteFailed{e};
  }
  pos_ += (int64_t)n;
}

void Build::ZeroFill(int64_t upto) {
  std::memset(buf_.data(), 0, buf_.size());
  while (pos_ < upto) WriteData(buf_.data(), (size_t)std::min<int64_t>(upto - pos_, kChunkBytes));
}

/* The entries go out through the buffer, 512 at a time. */
void Build::WriteDirectory(int64_t d) {
  int64_t r = d;
  size_t used = 0;
  auto put = [&](const int32_t *w, int count) {
    if (used + 4 * (size_t)count > buf_.size()) {
      WriteData(buf_.data(), used);
      used = 0;
    }
    for (int i = 0; i < count; i++) bo_put_le32(&buf_[used + 4 * (size_t)i], (uint32_t)w[i]);
    used += 4 * (size_t)count;
  };
  for (const CFileEntry *e : list_.InUse()) {
    if (e->align) r = AlignUp(r, bs_);
    int32_t w[8] = {(int32_t)(r / bs_), (int32_t)DirectoryBlockCount(r, e->size, bs_), e->size,
                    (int32_t)(r % bs_), (int32_t)r, 0, 0, 0};
    put(w, 8);
    r += e->size;
  }
  const int32_t term[4] = {-1, -1, -1, -1};
  put(term, 4);
  WriteData(buf_.data(), used);
}

bool Build::Refuse() {
  if (bs_ <= 0) {
    mfc::AfxMessageBox(Format("The block size %d is not valid.", (int)bs_), mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return true;
  }
  int64_t end = LayoutEnd(list_, bs_, dir_);
  if (end > kLayoutLimit) {
    mfc::AfxMessageBox(Format("The data file would hold %" PRId64
                              " bytes.\nBlock numbers and offsets of the data file\n"
                              "end at 2147483647 bytes; nothing was written.",
                              end),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return true;
  }
  /* The log is put in place after the data file: reaching the data file
  ** (a link), it would replace the build's product with its account. */
  std::string out = folder_.OpenName(out_), log = folder_.OpenName(log_name_);
  if (of_SameOutput(mfc::HostPath(out).c_str(), mfc::HostPath(log).c_str())) {
    std::string shown = folder_.Shown(log_name_);
    mfc::AfxMessageBox("The log of the data file would replace the data file itself:\n\n" + shown +
                           mfc::HostPathNote(shown) + "\n\nRemove or rename that file, or choose another name for the data file.",
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return true;
  }
  Targets targets({out, log});
  for (const CFileEntry *e : list_.InUse()) {
    if (targets.Holds(e->name)) {
      mfc::AfxMessageBox("The data file or its log would replace a file of the list:\n\n" + e->name +
                             "\n\nChoose another name for the data file.",
                         mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
      return true;
    }
  }
  return false;
}

void Build::CloseLog() {
  /* A log that lost lines is not put in place: it would pass for this
  ** build's whole account.  Its failure has had its box already. */
  if (log_failed_) {
    log_file_.Discard();
    return;
  }
  try {
    log_file_.Commit();
    report_.log_written = true;
  } catch (const mfc::FileException &e) {
    LogFailedBox(e);
  }
}

int32_t Build::Stop() {
  /* Set apart by an empty line, on a line of its own. */
  Log(std::string(log_line_open_ ? "\n\n" : "\n") + kStoppedLine);
  CloseLog();
  dlg_.DestroyWindow();
  out_file_.Discard();
  return 0;
}

bool Build::CancelConfirmed() {
  if (!dlg_.cancel) return false;
  dlg_.cancel = 0;
  return mfc::AfxMessageBox("Cancel Data File Creation?", mfc::MB_YESNO | mfc::MB_ICONQUESTION) == mfc::IDYES;
}

int32_t Build::Cancel() {
  /* The user's own choice: no box needs to tell why. */
  report_.output_named = true;
  Log("User Selected CANCEL in progress dialog...\n");
  Log("Closing data file...\n");
  OffsetLine();
  return Stop();
}

Step Build::CopyEntry(int32_t k, int32_t n, const CFileEntry &e, int64_t *r) {
  if (e.align && *r % bs_ != 0) {
    *r = AlignUp(*r, bs_);
    ZeroFill(*r);
  }
  Log(Format("Copying file #%d, %s, size = %d bytes\n", (int)k, e.name.c_str(), (int)e.size));
  OffsetLine();
  dlg_.ShowProgress(k, n, *r, e.name);

  mfc::File src;
  mfc::FileException open_error;
  bool open = src.Open(e.name, mfc::File::modeRead, &open_error);
  if (!open) {
    /* A source that is no file (a FIFO put there since it was listed) is
    ** never waited on: its open fails at once, and the box says why. */
    std::string kind = NotAFileKind(e.name);
    std::string text = "There was an error opening a source file:\n\n" + e.name +
                       mfc::HostPathNote(e.name) +
                       (kind.empty() ? "" : "\n\nThis is " + kind + ", not a file: sources are read from files only.") +
                       "\n\nError: " + FileErrorText(open_error.cause());
    Log(text);
    if (stop_) {
      mfc::AfxMessageBox(text, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
      return Step::kStop;
    }
  }
  /* The bytes of an open source are moved inside the system a batch at a
  ** time, the way the cheapest copy goes; the chunk loop accounts for
  ** them chunk by chunk (progress per chunk, so the dialog follows the
  ** copy) and takes over with Read where such a copy stopped short, so
  ** messages, zero fills and offsets are the same either way. */
  int64_t moved = 0;
  bool system_copy = open;
  int64_t remaining = e.size;
  do {
    size_t chunk = (size_t)std::min<int64_t>(remaining, kChunkBytes);
    if (system_copy && moved == 0 && chunk > 0) {
      int64_t want = std::min<int64_t>(remaining, kCopyBatch);
      moved = (int64_t)data_.CopyFrom(src, (uint64_t)want);
      pos_ += moved;
      if (moved < want) system_copy = false;
    }
    size_t done = (size_t)std::min<int64_t>(moved, (int64_t)chunk); /* already in the data file */
    moved -= (int64_t)done;
    size_t got = done;
    if (done < chunk && open) {
      std::string text;
      try {
        got += src.Read(buf_.data() + done, chunk - done);
        if (got < chunk)
          text = Format("End of source file reached prematurely:\n\n%s\n\nRead %d bytes, expected %d.\n",
                        e.name.c_str(), (int)got, (int)chunk);
      } catch (const mfc::FileException &fe) {
        got += fe.transferred;
        text = Format("There was an error reading a source file:\n\n%s\n\nRead %d bytes, expected %d.\nError %d: %s\n",
                      e.name.c_str(), (int)got, (int)chunk, (int)fe.cause(),
                      FileErrorText(fe.cause()).c_str());
      }
      if (!text.empty()) {
        Log(text);
        if (stop_) {
          mfc::AfxMessageBox(text, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
          return Step::kStop;
        }
      }
    } else if (!open) {
      Log(Format("error %d opening source file: %s", (int)open_error.cause(), e.name.c_str()));
      Log("WARNING: The data file creation has not been aborted.  This ");
      Log("portion of the file will contain zeroes!");
    }
    if (done < chunk) {
      std::memset(buf_.data() + got, 0, chunk - got);
      WriteData(buf_.data() + done, chunk - done);
    }
    dlg_.ShowProgress(k, n, *r, e.name);
    *r += (int64_t)chunk;
    remaining -= (int64_t)chunk;
    if (CancelConfirmed()) return Step::kCancel;
  } while (remaining > 0);
  src.Abort();
  return Step::kGoOn;
}

int32_t Build::Run() {
  list_.Compact(0);
  if (Refuse()) return 0;
  int64_t total = list_.PaddedSize(bs_);
  std::vector<const CFileEntry *> entries = list_.InUse();
  int32_t n = (int32_t)entries.size();

  mfc::FileException fe;
  const std::string out = folder_.OpenName(out_), log = folder_.OpenName(log_name_);
  if (!out_file_.Open(out, mfc::File::modeReadWrite, &fe)) {
    /* A file in use is the usual cause, but a path that cannot hold the
    ** file, or a name that is no file, is named as such: nothing there
    ** can be in use. */
    std::string shown = folder_.Shown(out_);
    std::string where = shown + mfc::HostPathNote(shown);
    std::string why = folder_.Readable(OutputProblemText(out, fe));
    OutputBox(!why.empty() ? "Error Creating Output File...\n\n" + where + "\n\n" + why
                           : "Error Creating Output File...\nExisting file may still in use!\n\n" + where +
                                 "\n\nError: " + FileErrorText(fe.cause()));
    return 0;
  }
  earlier_log_ = std::make_unique<EarlierOutput>(log);
  if (!log_file_.Open(log, mfc::File::modeWrite | mfc::File::typeText, &fe)) {
    std::string why = folder_.Readable(OutputProblemText(log, fe));
    std::string shown = folder_.Shown(log_name_);
    mfc::AfxMessageBox("Error creating log file\n" + shown + mfc::HostPathNote(shown) + "\n\n" +
                           (!why.empty() ? why : "Error: " + FileErrorText(fe.cause())),
                       mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    out_file_.Discard();
    return 0;
  }
  try {
    Log(Format("Total file size of data file = %" PRId64 "\n", total));
    dlg_.Create();
    dlg_.SetRange(0, (int32_t)total);
    dlg_.ShowProgress(0, n, 0, "Initializing File...");

    int64_t d = 0;
    if (dir_) {
      int64_t d0 = ((int64_t)n + 1) * kDirEntryBytes;
      Log(Format("Directory size = %" PRId64 " bytes\n", d0));
      d = DirectorySpan(n, bs_);
      WriteDirectory(d);
    }
    OffsetLine();
    int64_t r = 0;
    if (dir_) {
      ZeroFill(d);
      r = d;
    }
    Log("\n");
    Log(Format("Copying %d files (list size = %d)\n", (int)n, (int)list_.Capacity()));
    dlg_.ShowProgress(0, n, r, n > 0 ? entries[0]->name : std::string());

    /* Cancel is looked at before copying starts, and again after every
    ** chunk: the dialog takes presses while the build updates it. */
    if (CancelConfirmed()) return Cancel();
    for (int32_t k = 1; k <= n; k++) {
      Step step = CopyEntry(k, n, *entries[(size_t)k - 1], &r);
      if (step == Step::kCancel) return Cancel();
      if (step == Step::kStop) return Stop();
    }

    Log("Padding End of data file...\n");
    OffsetLine();
    ZeroFill(AlignUp(r, bs_));
    Log("Closing data file...\n");
    OffsetLine();
    dlg_.DestroyWindow();
    /* The data file is put in place before its log, so that the log tells
    ** how that ended (a device that takes the data file only now may
    ** still refuse it). */
    out_file_.Commit();
    CloseLog();
    /* The log beside a data file describes the build that wrote it: with
    ** none of this build's, an earlier build's must not stay. */
    if (!report_.log_written) report_.earlier_log_left = !RemoveEarlierOutput(*earlier_log_, out);
    return 1;
  } catch (const DataWriteFailed &w) {
    std::string note = WriteLimitNote(w.error);
    std::string shown = folder_.Shown(out_);
    std::string text = Format("There was an error writing the data file:\n\n%s%s\n\nError %d: %s\n",
                              shown.c_str(), mfc::HostPathNote(shown).c_str(), (int)w.error.cause(), FileErrorText(w.error.cause()).c_str()) +
                       (note.empty() ? note : note + "\n");
    Log(text);
    OutputBox(text);
    return Stop();
  } catch (const mfc::FileException &e) {
    /* Closing or renaming the data file failed. */
    std::string shown = folder_.Shown(out_);
    std::string text = "There was an error writing the data file:\n\n" + shown + mfc::HostPathNote(shown) +
                       "\n\nError: " + FileErrorText(e.cause()) + LimitLine(e);
    Log(text + "\n");
    OutputBox(text);
    return Stop();
  }
}

}  // namespace

int32_t WriteDataFile(const BuildFolder &folder, CFileList &list, const std::string &output_path, int32_t bs,
                      bool with_directory, bool stop_on_errors, BuildReport *report) {
  /* The build's inputs are its sources, read now; what an earlier build
  ** packed (a data file this one writes) is no longer one. */
  rf_Run run;
  Build b(folder, list, output_path, bs, with_directory, stop_on_errors);
  int32_t result = b.Run();
  if (report) *report = b.Report();
  return result;
}

int32_t WriteDataFile(CFileList &list, const std::string &output_path, int32_t bs,
                      bool with_directory, bool stop_on_errors, BuildReport *report) {
  BuildFolder folder(output_path);
  return WriteDataFile(folder, list, output_path, bs, with_directory, stop_on_errors, report);
}

}  // namespace sp
