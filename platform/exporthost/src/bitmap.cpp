/*
** Bitmaps: paletted or true-colour storage with checked reads.
*/
#include <utility>

#include "exporthost/bitmap.h"
#include "exporthost/host.h"

namespace exporthost {

namespace {
// Returns the pixel count for a width x height image. It gives 0 when either side is zero or
// negative, so a negative size never turns into a huge size_t. The product is taken in size_t, so
// 70000 x 70000 does not overflow int32.
size_t bitmap_area(int32_t w, int32_t h) { return w > 0 && h > 0 ? (size_t)w * (size_t)h : 0; }
}  // namespace

// A true-colour bitmap fills pixels_ with w*h default Color64 values and leaves indexes_ empty.
// Negative sizes clamp to 0, giving an empty image whose reads all fail.
Bitmap::Bitmap(int32_t width, int32_t height) {
  info_.width = width > 0 ? width : 0;
  info_.height = height > 0 ? height : 0;
  pixels_.assign(bitmap_area(width, height), Color64());
}

// A paletted bitmap starts every index at 0 and leaves pixels_ empty. Paletted() is what selects
// between the two stores.
Bitmap::Bitmap(int32_t width, int32_t height, std::vector<Color48> palette) : palette_(std::move(palette)) {
  info_.width = width > 0 ? width : 0;
  info_.height = height > 0 ? height : 0;
  indexes_.assign(bitmap_area(width, height), 0);
}

// Checks that a run of count pixels starting at (x, y) fits on row y. x + count is summed in int64
// so it cannot wrap. With width 4: x=2, count=2 gives 4 <= 4 and is inside; count=3 is outside. A
// zero-length run at x == width also counts as inside.
bool Bitmap::Inside(int32_t x, int32_t y, int32_t count) const {
  return x >= 0 && y >= 0 && count >= 0 && y < info_.height && (int64_t)x + count <= info_.width;
}

bool Bitmap::GetIndexPixels(int32_t x, int32_t y, int32_t count, uint8_t *out) const {
  // On the wrong storage kind or an out-of-range run, all count outputs are zeroed so the caller
  // never sees stale data. out must have room for count entries.
  if (!Paletted() || !Inside(x, y, count)) {
    for (int32_t i = 0; i < count; i++) out[i] = 0;
    return false;
  }
  // Row-major addressing: pixel (x, y) lives at y*width + x.
  for (int32_t i = 0; i < count; i++) out[i] = indexes_[(size_t)y * info_.width + x + i];
  return true;
}

bool Bitmap::GetPalette(int32_t start, int32_t count, Color48 *out) const {
  // The range check is done in int64, so start + count cannot wrap. On failure the whole output is
  // filled with default colours.
  bool ok = start >= 0 && count >= 0 && (int64_t)start + count <= (int64_t)palette_.size();
  for (int32_t i = 0; i < count; i++) out[i] = ok ? palette_[start + i] : Color48();
  return ok;
}

bool Bitmap::GetPixels(int32_t x, int32_t y, int32_t count, Color64 *out) const {
  // This mirrors GetIndexPixels for the true-colour store: a paletted bitmap refuses and zeroes
  // the output.
  if (Paletted() || !Inside(x, y, count)) {
    for (int32_t i = 0; i < count; i++) out[i] = Color64();
    return false;
  }
  for (int32_t i = 0; i < count; i++) out[i] = pixels_[(size_t)y * info_.width + x + i];
  return true;
}

// A write that is rejected for the wrong kind or out of range changes nothing and returns false.
bool Bitmap::SetIndexPixel(int32_t x, int32_t y, uint8_t index) {
  if (!Paletted() || !Inside(x, y, 1)) return false;
  indexes_[(size_t)y * info_.width + x] = index;
  return true;
}

bool Bitmap::SetPixel(int32_t x, int32_t y, const Color64 &c) {
  if (Paletted() || !Inside(x, y, 1)) return false;
  pixels_[(size_t)y * info_.width + x] = c;
  return true;
}

// Nothing is drawn; a DisplayedBitmap holding a pointer to this bitmap is added to the host
// record. That record entry is only usable while this bitmap lives. The last parameter is ignored.
void Bitmap::Display(const std::string &title, int32_t position, bool autonomous, bool crop, void *) {
  DisplayedBitmap d;
  d.bitmap = this;
  d.title = title;
  d.position = position;
  d.autonomous = autonomous;
  d.crop = crop;
  RecordDisplayedBitmap(d);
}

}  // namespace exporthost
