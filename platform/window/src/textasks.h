/*
** What drawing a text asks FreeType for: the ems, along each axis, of the
** fonts cairo and Pango make to draw and measure it (the renderer's, see
** cairorender.cpp).
*/
#pragma once

#include <pango/pango.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace wnd {
namespace cairorender {

/* What a text drawn on cr asks the font engine for.  FreeType sets no
** face to an em of more than 65535 pixels along either axis: it takes
** the em cairo asks for along each axis in 64ths of a pixel, rounds it
** to whole pixels and refuses past that.  When cairo is refused a size,
** it marks the font face it asked with failed, for good, and that face
** is the one every size of the font file shares.  Each font of another
** size made on it before then (Pango keeps the fonts it made, per
** thread) fails when it next draws, and puts the context it draws on in
** error, which drops every later drawing on that context: the rest of
** the list, drawn straight or through cairo's group.  A text zoomed past
** the engine's sizes lost the texts of other lists drawn later on that
** thread, so that what a list drew hung on the lists drawn before it.
** So a text is drawn only when every em drawing it asks for is taken,
** reckoned as the libraries reckon them, and any other text is drawn.
**
** Cairo takes a font's matrix apart along the font's axes: the font
** matrix, then the transformation, then the surface's device scale, map
** the em square by a linear map t; the em along x is the length of t's
** image of the x unit vector, the em along y t's area (mirroring left
** out) over that length.  A stretch along x or a shear along x (x' = x +
** k y) leaves the em along y as it was; a shear along y lengthens the em
** along x and shortens the one along y.
**
** Pango makes the fonts it draws and measures with under the
** transformation m it is given (the device scale it does not see): it
** asks fontconfig for the size described times m's scale along y (its
** height scale, taken apart as cairo does), in 1024ths of a pixel,
** rounded, and gives the font a matrix of that size over the height
** scale.  It asks for each font of the text:
**   - the font itself, drawn under m, and under m and the device scale;
**   - its metrics, which it measures by laying out a sample text in the
**     font described at the size fontconfig gave the font (the size
**     asked for, or a bitmap face's own size, which the font's matrix
**     scales), under m again; so a scalable font's sample is asked at the
**     em times the height scale once more (twelve pixels stretched a
**     hundred times along y asked for an em of 1200 by 120000 pixels;
**     stretched along x, for 1200 by 12);
**   - for a character the font has no glyph for, a box of hex digits in
**     the monospace face, at the size fontconfig was asked for over the
**     height scale squared (the em over the height scale), over 2.2,
**     under m and with the device scale.
** Fontconfig's slant of an upright face is a shear along x, which
** changes no em.  A bitmap face fontconfig scales to the size asked for
** is reckoned as a scalable face of that size: cairo asks for the face's
** strike and scales its pictures (see PicturesPastCairo). */
constexpr double kMostEmPixels = 65535;

/* Whether FreeType sets a face to an em of em pixels along one axis, as
** cairo asks for it (in 64ths, from a half up).  Not "larger than": an
** em that is not a number is refused too. */
inline bool EngineTakes(double em) { return em * 64 + 0.5 < (kMostEmPixels + 0.5) * 64; }

/* A linear map, as cairo's matrices hold one: the images (xx, yx) and
** (xy, yy) of the x and y unit vectors. */
struct Linear {
  double xx, yx, xy, yy;
};

/* The ems along x and y of a font whose em square a linear map takes to
** device pixels: the length of the x unit vector's image, and the area
** over it.  A font of scale f under that map has f times these. */
struct Ems {
  double x, y;
  explicit Ems(const Linear &t)
      : x(std::sqrt(t.xx * t.xx + t.yx * t.yx)), y(x > 0 ? std::abs(t.xx * t.yy - t.yx * t.xy) / x : 0) {}
  /* Whether FreeType takes the font of scale f (below 1, 1). */
  bool Taken(double f) const { return EngineTakes(f * x) && EngineTakes(f * y); }
};

/* The scale of the matrix Pango gives a font described at `units` Pango
** units under a transformation of height scale `height`. */
inline double PangoFontScale(double units, double height) {
  return std::floor(0.5 + height * units) / PANGO_SCALE / height;
}

/* Bitmap faces (emoji's colour pictures among them) are taken to come in
** strikes of at most 255 pixels, as an embedded strike's size is a byte
** in an OpenType font's bitmap tables. */
constexpr double kLargestStrikePixels = 255;

/* The ems a text drawn on cr asks for: cr's transformation is that of
** the text context the text is laid out in, and Pango's. */
class TextAsks {
 public:
  /* For a text whose font is described at `pixels`. */
  TextAsks(cairo_t *cr, double pixels) : TextAsks(cr, Transformation(cr), pixels) {}
  TextAsks(cairo_t *cr, const Linear &m, double pixels)
      : m_(m), drawn_(WithDeviceScale(cr, m)), drawnEms_(Same(drawn_, m) ? m_ : Ems(drawn_)) {
    pixels_ = pixels;
    height_ = m_.y;
  }
  /* Whether every em the text may ask for is far within FreeType's, by
  ** bounds above each that leave out Pango's rounding: the font's own
  ** scale is at most its em and half a 1024th of a pixel over the
  ** height scale (`slack`); the sample's, the size fontconfig is asked
  ** for and that, and half a 1024th more; the hex box's, its size over
  ** 2.2 and the same.  True of nearly every text. */
  bool FarWithin() const {
    const double slack = 0.5 / PANGO_SCALE / height_, font = pixels_ + slack;
    const double hex = (pixels_ / height_ + slack / height_) / 2.2 + 2 * slack + 1.0 / PANGO_SCALE;
    const double sample = std::max(pixels_ * height_, kLargestStrikePixels) + 2 * slack + 1.0 / PANGO_SCALE;
    const double most = std::max(std::max(font, hex), sample) * std::max(m_.x, m_.y);
    const double drawn = std::max(font, hex) * std::max(drawnEms_.x, drawnEms_.y);
    return most < kMostEmPixels && drawn < kMostEmPixels;
  }
  /* Whether the font, drawn and with the device scale, is taken. */
  bool FontTaken() const {
    const double f = PangoFontScale(pixels_ * PANGO_SCALE, height_);
    return m_.Taken(f) && drawnEms_.Taken(f);
  }
  /* Whether the metrics sample of a font fontconfig gave `units` Pango
  ** units is taken. */
  bool SampleTaken(double units) const { return m_.Taken(PangoFontScale(units, height_)); }
  /* Whether the box of hex digits of a glyph the font lacks is taken. */
  bool HexBoxTaken() const {
    const double size = Asked() / PANGO_SCALE / height_ / height_;
    const double f = PangoFontScale(std::floor(size / 2.2 * PANGO_SCALE + 0.5), height_);
    return m_.Taken(f) && drawnEms_.Taken(f);
  }
  /* Whether the other ems the text asks for are taken, whatever its
  ** fonts: scalable at the size asked for or bitmap faces of any strike,
  ** each with characters it lacks. */
  bool SamplesTakenWhateverTheFonts() const {
    return SampleTaken(Asked()) && SampleTaken(kLargestStrikePixels * PANGO_SCALE) && HexBoxTaken();
  }
  /* The map from cr's user space to device pixels, and a bound above
  ** the largest scale of the font drawn (as cairo reckons it: the larger
  ** sum of a row's magnitudes). */
  const Linear &drawn() const { return drawn_; }
  double DrawnScale() const {
    const Linear &t = drawn_;
    return (pixels_ + 0.5 / PANGO_SCALE / height_) *
           std::max(std::abs(t.xx) + std::abs(t.xy), std::abs(t.yx) + std::abs(t.yy));
  }

 private:
  /* cr's transformation, and m with the device scale of the surface cr
  ** draws on. */
  static Linear Transformation(cairo_t *cr) {
    Linear t{1, 0, 0, 1};
    cairo_user_to_device_distance(cr, &t.xx, &t.yx);
    cairo_user_to_device_distance(cr, &t.xy, &t.yy);
    return t;
  }
  static Linear WithDeviceScale(cairo_t *cr, const Linear &m) {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
    return {m.xx * sx, m.yx * sy, m.xy * sx, m.yy * sy};
  }
  static bool Same(const Linear &a, const Linear &b) {
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
  }
  /* The size fontconfig is asked for, in Pango units. */
  double Asked() const { return std::floor(0.5 + height_ * pixels_ * PANGO_SCALE); }

  Ems m_;
  Linear drawn_;
  Ems drawnEms_;
  /* The em described, in pixels, and m's height scale. */
  double pixels_ = 0, height_ = 1;
};

}  // namespace cairorender
}  // namespace wnd
