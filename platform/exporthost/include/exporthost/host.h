/*
** The host interface a plug-in is given: the main window (parent of
** dialogs and message boxes), the progress display and the scene's root
** node.  The host owns the scene: the root node with its subtree, and the
** materials, texture maps and bitmaps nodes refer to.
**
** What the user sees is recorded instead of shown: progress calls,
** message boxes and bitmap windows land in lists that tests read.
** Message boxes and bitmap windows go to one process-wide record (the
** plug-in may not know its host when it reports), which ScopedUiRecord
** empties and restores.
*/
#ifndef EXPORTHOST_HOST_H
#define EXPORTHOST_HOST_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exporthost/bitmap.h"
#include "exporthost/ids.h"
#include "exporthost/scene.h"

namespace exporthost {

/* A top-level or dialog window: a title, a parent and a place.  Windows
** are positioned in the host's virtual screen; CenterWindow moves one to
** the middle of another. */
class Window {
 public:
  explicit Window(std::string title = std::string(), Window *parent = nullptr);
  virtual ~Window();
  const std::string &Title() const { return title_; }
  void SetTitle(std::string t) { title_ = std::move(t); }
  Window *Parent() const { return parent_; }
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool enabled = true;
  bool centred = false; /* set by CenterWindow */

 private:
  std::string title_;
  Window *parent_;
};

/* Moves `w` to the centre of `parent` (of the screen when none). */
void CenterWindow(Window *w, Window *parent);

/* Progress callback: the host asks it whether to stop; its argument is
** the value given to ProgressStart. */
using ProgressFn = uint32_t (*)(void *arg);

struct ProgressEvent {
  enum Kind { Start, Update, End } kind = Start;
  std::string title;    /* Start; Update when a new title was given */
  int32_t percent = 0;  /* Update */
  int32_t flag = 0;     /* Start, Update */
};

class Host {
 public:
  Host();
  virtual ~Host();
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  Window *GetMainWindow() { return &main_; }
  Node *GetRootNode() { return &root_; }

  /* Progress display.  Update's title may be null (keep the title).
  ** Calls outside a Start/End pair are recorded all the same. */
  void ProgressStart(const char *title, int32_t flag, ProgressFn fn, void *arg);
  void ProgressUpdate(int32_t percent, int32_t flag = 1, const char *title = nullptr);
  void ProgressEnd();
  const std::vector<ProgressEvent> &Progress() const { return progress_; }
  bool ProgressActive() const { return progressActive_; }

  /* Ownership of what nodes refer to. */
  Material *Own(std::unique_ptr<Material> m);
  Texmap *Own(std::unique_ptr<Texmap> t);
  Bitmap *Own(std::unique_ptr<Bitmap> b);

 private:
  Window main_;
  Node root_;
  std::vector<ProgressEvent> progress_;
  bool progressActive_ = false;
  std::vector<std::unique_ptr<Material>> materials_;
  std::vector<std::unique_ptr<Texmap>> texmaps_;
  std::vector<std::unique_ptr<Bitmap>> bitmaps_;
};

/* The export interface the host passes beside itself; nothing is read
** from it. */
class ExportInterface {
 public:
  virtual ~ExportInterface();
};

/* ---- message boxes ----------------------------------------------------- */

constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbIconError = 0x10;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr int32_t kIdOk = 1;
constexpr int32_t kIdCancel = 2;

struct MessageBoxRecord {
  std::string parentTitle; /* title of the parent window, "" for none */
  std::string text;
  std::string caption;
  uint32_t flags = 0;
};

/* Shows (records) a message box; answers kIdOk. */
int32_t MessageBox(Window *parent, const std::string &text, const std::string &caption, uint32_t flags);

struct DisplayedBitmap {
  const Bitmap *bitmap = nullptr;
  std::string title;
  int32_t position = 0;
  bool autonomous = false;
  bool crop = false;
};

/* The process-wide record of message boxes and bitmap windows. */
const std::vector<MessageBoxRecord> &MessageBoxes();
const std::vector<DisplayedBitmap> &DisplayedBitmaps();
void RecordDisplayedBitmap(const DisplayedBitmap &d);

/* Empties the record for its lifetime and puts the old one back after. */
class ScopedUiRecord {
 public:
  ScopedUiRecord();
  ~ScopedUiRecord();
  ScopedUiRecord(const ScopedUiRecord &) = delete;
  ScopedUiRecord &operator=(const ScopedUiRecord &) = delete;

 private:
  std::vector<MessageBoxRecord> savedBoxes_;
  std::vector<DisplayedBitmap> savedBitmaps_;
};

/* ---- common controls --------------------------------------------------- */

/* The module handle a plug-in library is given; opaque. */
using ModuleHandle = void *;

/* Set-up calls a plug-in makes once when loaded; counted. */
void InitCustomControls(ModuleHandle module);
void InitCommonControls();
int32_t CustomControlsInits();
int32_t CommonControlsInits();

/* ---- strings ----------------------------------------------------------- */

/* printf into a string of any length. */
std::string StrPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* A growable string with the host's printf. */
class CStr {
 public:
  CStr() = default;
  CStr(const char *s) : s_(s ? s : "") {}
  void printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  const char *data() const { return s_.c_str(); }
  operator const char *() const { return s_.c_str(); }
  const std::string &str() const { return s_; }
  int32_t Length() const { return (int32_t)s_.size(); }

 private:
  std::string s_;
};

/* A set of bits of a given size; bits outside read as clear. */
class BitArray {
 public:
  BitArray() = default;
  explicit BitArray(int32_t n) { SetSize(n); }
  void SetSize(int32_t n) { bits_.assign(n > 0 ? (size_t)n : 0, false); }
  int32_t GetSize() const { return (int32_t)bits_.size(); }
  void Set(int32_t i) { if (i >= 0 && (size_t)i < bits_.size()) bits_[i] = true; }
  void Clear(int32_t i) { if (i >= 0 && (size_t)i < bits_.size()) bits_[i] = false; }
  void ClearAll() { bits_.assign(bits_.size(), false); }
  bool operator[](int32_t i) const { return i >= 0 && (size_t)i < bits_.size() && bits_[i]; }
  int32_t NumberSet() const;

 private:
  std::vector<bool> bits_;
};

}  // namespace exporthost

#endif
