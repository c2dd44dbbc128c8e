/*
** The host interface, windows, the record of what the user would see,
** the common-control set-up calls and the string helpers.
*/
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "exporthost/host.h"

namespace exporthost {

/* ---- windows ---------------------------------------------------------- */

Window::Window(std::string title, Window *parent) : title_(std::move(title)), parent_(parent) {}

Window::~Window() = default;

// The window is centred on its parent, or on the 1024 x 768 virtual screen when there is none. The
// result can be negative: a 320 x 240 dialog on a 200 x 100 parent at (0, 0) lands at (-60, -70).
// centred is set either way.
void CenterWindow(Window *w, Window *parent) {
  if (!w) return;
  /* The virtual screen is 1024 x 768. */
  int32_t px = 0, py = 0, pw = 1024, ph = 768;
  if (parent) {
    px = parent->x;
    py = parent->y;
    pw = parent->width;
    ph = parent->height;
  }
  w->x = px + (pw - w->width) / 2;
  w->y = py + (ph - w->height) / 2;
  w->centred = true;
}

/* ---- host ------------------------------------------------------------- */

Host::Host() : main_("Host"), root_("Scene Root") {
  // The main window matches the virtual screen that CenterWindow uses when there is no parent.
  main_.width = 1024;
  main_.height = 768;
}

Host::~Host() = default;

// Logs a Start event and marks progress active. The callback is called once and its answer is
// ignored.
void Host::ProgressStart(const char *title, int32_t flag, ProgressFn fn, void *arg) {
  ProgressEvent e;
  e.kind = ProgressEvent::Start;
  e.title = title ? title : "";
  e.flag = flag;
  progress_.push_back(e);
  progressActive_ = true;
  /* The host asks the callback once whether to stop; nothing stops. */
  if (fn) (void)fn(arg);
}

void Host::ProgressUpdate(int32_t percent, int32_t flag, const char *title) {
  ProgressEvent e;
  e.kind = ProgressEvent::Update;
  e.percent = percent;
  e.flag = flag;
  // Without a title the event keeps an empty one.
  if (title) e.title = title;
  progress_.push_back(e);
}

void Host::ProgressEnd() {
  ProgressEvent e;
  e.kind = ProgressEvent::End;
  progress_.push_back(e);
  // The End event carries no title, percent or flag, and clears the active flag.
  progressActive_ = false;
}

// The host keeps ownership. The returned pointer stays valid for the host's life because the
// vector holds unique_ptrs, so growth moves only the owners, not the objects. The Texmap and
// Bitmap overloads work the same way.
Material *Host::Own(std::unique_ptr<Material> m) {
  materials_.push_back(std::move(m));
  return materials_.back().get();
}

Texmap *Host::Own(std::unique_ptr<Texmap> t) {
  texmaps_.push_back(std::move(t));
  return texmaps_.back().get();
}

Bitmap *Host::Own(std::unique_ptr<Bitmap> b) {
  bitmaps_.push_back(std::move(b));
  return bitmaps_.back().get();
}

ExportInterface::~ExportInterface() = default;

/* ---- the record of what the user would see ----------------------------- */

namespace {

std::vector<MessageBoxRecord> &host_boxes() {
  static std::vector<MessageBoxRecord> b;
  return b;
}

std::vector<DisplayedBitmap> &host_shown_bitmaps() {
  static std::vector<DisplayedBitmap> b;
  return b;
}

// These counters live for the whole process: nothing resets them, and ScopedUiRecord leaves them
// alone.
int32_t host_custom_inits = 0;
int32_t host_common_inits = 0;

}  // namespace

// Nothing is shown; the box is logged and the answer is always OK.
int32_t MessageBox(Window *parent, const std::string &text, const std::string &caption, uint32_t flags) {
  MessageBoxRecord r;
  r.parentTitle = parent ? parent->Title() : "";
  r.text = text;
  r.caption = caption;
  r.flags = flags;
  host_boxes().push_back(r);
  return kIdOk;
}

const std::vector<MessageBoxRecord> &MessageBoxes() { return host_boxes(); }
const std::vector<DisplayedBitmap> &DisplayedBitmaps() { return host_shown_bitmaps(); }
void RecordDisplayedBitmap(const DisplayedBitmap &d) { host_shown_bitmaps().push_back(d); }

// The current records are swapped out, so code in this scope starts from empty lists. The
// destructor swaps the saved lists back and drops what was logged in between.
ScopedUiRecord::ScopedUiRecord() {
  savedBoxes_.swap(host_boxes());
  savedBitmaps_.swap(host_shown_bitmaps());
}

ScopedUiRecord::~ScopedUiRecord() {
  host_boxes().swap(savedBoxes_);
  host_shown_bitmaps().swap(savedBitmaps_);
}

void InitCustomControls(ModuleHandle) { host_custom_inits++; }
void InitCommonControls() { host_common_inits++; }
int32_t CustomControlsInits() { return host_custom_inits; }
int32_t CommonControlsInits() { return host_common_inits; }

/* ---- strings ---------------------------------------------------------- */

namespace {

// Formatting takes two passes. The first vsnprintf measures the output and uses up ap, which is
// why va_copy is needed for the second pass. The buffer gets n+1 bytes for the terminator and is
// then trimmed to n. An empty result or a negative return gives an empty string.
std::string host_vformat(const char *fmt, va_list ap) {
  va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string out;
  if (n > 0) {
    out.resize((size_t)n + 1);
    std::vsnprintf(out.data(), out.size(), fmt, again);
    out.resize((size_t)n);
  }
  va_end(again);
  return out;
}

}  // namespace

std::string StrPrintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = host_vformat(fmt, ap);
  va_end(ap);
  return s;
}

void CStr::printf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  s_ = host_vformat(fmt, ap);
  va_end(ap);
}

// Counts the bits that are set.
int32_t BitArray::NumberSet() const {
  int32_t n = 0;
  for (bool b : bits_) n += b ? 1 : 0;
  return n;
}

}  // namespace exporthost
