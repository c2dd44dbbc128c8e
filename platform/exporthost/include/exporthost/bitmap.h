/*
** Bitmaps of the host.  Pixels are either palette indexes with a palette
** of 16-bit red, green and blue entries (a paletted bitmap reports its
** palette size above 0), or 16-bit red, green, blue and alpha colours.
** Reads outside the bitmap or the palette answer false and zeros.
*/
#ifndef EXPORTHOST_BITMAP_H
#define EXPORTHOST_BITMAP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace exporthost {

struct Color48 {
  uint16_t r = 0, g = 0, b = 0;
};

struct Color64 {
  uint16_t r = 0, g = 0, b = 0, a = 0;
};

struct BitmapInfo {
  int32_t width = 0, height = 0;
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
};

class Window;

class Bitmap {
 public:
  /* A true-colour bitmap, all pixels zero. */
  Bitmap(int32_t width, int32_t height);
  /* A paletted bitmap, all indexes zero. */
  Bitmap(int32_t width, int32_t height, std::vector<Color48> palette);

  const BitmapInfo &Info() const { return info_; }
  int32_t Width() const { return info_.width; }
  int32_t Height() const { return info_.height; }

  bool Paletted() const { return !palette_.empty(); }
  int32_t PaletteSize() const { return (int32_t)palette_.size(); }

  /* Reads of the storage, one pixel or entry at a time or several. */
  bool GetIndexPixels(int32_t x, int32_t y, int32_t count, uint8_t *out) const;
  bool GetPalette(int32_t start, int32_t count, Color48 *out) const;
  bool GetPixels(int32_t x, int32_t y, int32_t count, Color64 *out) const;

  /* Writes, for whoever builds the bitmap. */
  bool SetIndexPixel(int32_t x, int32_t y, uint8_t index);
  bool SetPixel(int32_t x, int32_t y, const Color64 &c);

  /* Opens the host's bitmap window on this bitmap; the host records the
  ** title and the call's arguments (see Host::DisplayedBitmaps). */
  void Display(const std::string &title, int32_t position = 5, bool autonomous = false,
               bool crop = true, void *cropCallback = nullptr);

 private:
  bool Inside(int32_t x, int32_t y, int32_t count) const;

  BitmapInfo info_;
  std::vector<Color48> palette_;
  std::vector<uint8_t> indexes_;
  std::vector<Color64> pixels_;
};

}  // namespace exporthost

#endif
