/*
** The renderer's quick look at a text's ems (TextAsks::FarWithin), the
** plain way: on seeded random transformations, device scales and sizes,
** many of them put just each side of FreeType's largest em, a text found
** far within is one the exact reckoning takes whatever its fonts: its own
** font drawn and measured, the metrics samples at the size asked and at
** the largest strike, and the box of hex digits.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "../src/textasks.h"

namespace textasks_test {
namespace {

using wnd::cairorender::Linear;
using wnd::cairorender::TextAsks;

/* A context on a surface of device scale (sx, sy), which Scale sets. */
struct Surface {
  cairo_surface_t *s;
  cairo_t *cr;
  Surface(double sx, double sy) : s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4)) {
    Scale(sx, sy);
    cr = cairo_create(s);
  }
  void Scale(double sx, double sy) { cairo_surface_set_device_scale(s, sx, sy); }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
};

/* Whether the exact reckoning takes every em the text may ask for. */
bool TakenWhateverTheFonts(const TextAsks &a) { return a.FontTaken() && a.SamplesTakenWhateverTheFonts(); }

/* A transformation of one kind: any, along the axes, a shear along x or
** y, a turn and zoom, each maybe mirrored. */
Linear RandomLinear(std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  auto any = [&] { return u(rng) * std::pow(10.0, 3 * u(rng)); };
  const double t = u(rng) * M_PI, z = std::pow(10.0, 2 * u(rng)), k = any();
  switch (rng() % 5) {
    case 0:
      return {any(), any(), any(), any()};
    case 1:
      return {any(), 0, 0, any()};
    case 2:
      return {1, 0, k, 1};
    case 3:
      return {1, k, 0, 1};
    default:
      return {z * std::cos(t), z * std::sin(t), -z * std::sin(t), (rng() % 2 ? -z : z) * std::cos(t)};
  }
}

Linear Scaled(const Linear &m, double z) { return {m.xx * z, m.yx * z, m.xy * z, m.yy * z}; }

TEST(TextAsks, WhatIsFarWithinIsTakenExactly) {
  std::mt19937_64 rng(20261217);
  std::uniform_real_distribution<double> u(0, 1);
  int far = 0, near = 0;
  Surface surface(1, 1);
  for (int i = 0; i < 60000; i++) {
    const double sx = rng() % 3 ? 1 : std::pow(10.0, 2 * u(rng) - 1), sy = rng() % 2 ? sx : std::pow(10.0, 2 * u(rng) - 1);
    surface.Scale(sx, sy);
    const double pixels = rng() % 2 ? 12 : 1 + rng() % 1000;
    Linear m = RandomLinear(rng);
    /* Half of them zoomed so that a font's em, the sample's or the hex
    ** box's lands within a few per cent of FreeType's largest. */
    if (rng() % 2) {
      const double target = 65535 * (0.97 + 0.06 * u(rng));
      const wnd::cairorender::Ems e(m);
      const double h = e.y, most = std::max(e.x, e.y);
      switch (rng() % 3) {
        case 0:  /* the font itself: pixels × z × most */
          m = Scaled(m, target / (pixels * most));
          break;
        case 1:  /* the sample: pixels × h z × z most */
          m = Scaled(m, std::sqrt(target / (pixels * h * most)));
          break;
        default:  /* the hex box: pixels / (h z) / 2.2 × z most */
          m = Linear{m.xx * target * 2.2 * h / (pixels * most), m.yx * target * 2.2 * h / (pixels * most), m.xy, m.yy};
          break;
      }
    }
    const TextAsks asks(surface.cr, m, pixels);
    const bool fast = asks.FarWithin(), exact = TakenWhateverTheFonts(asks);
    far += fast;
    near += exact && !fast;
    ASSERT_TRUE(!fast || exact) << "far within but not taken: " << m.xx << " " << m.yx << " " << m.xy << " " << m.yy
                                << " on device scale " << sx << " by " << sy << ", " << pixels << " px";
  }
  /* Both kinds were met: the quick look settles most texts, and leaves
  ** some that the exact reckoning takes. */
  EXPECT_GT(far, 10000);
  EXPECT_GT(near, 100);
}

/* Transformations that are not numbers, or that flatten the plane, are
** neither far within nor taken. */
TEST(TextAsks, DegenerateTransformationsAreNotTaken) {
  Surface surface(1, 1);
  const double nan = std::nan(""), inf = INFINITY;
  for (const Linear &m : {Linear{0, 0, 0, 0}, Linear{1, 0, 0, 0}, Linear{0, 0, 0, 1}, Linear{1, 2, 2, 4},
                          Linear{nan, 0, 0, 1}, Linear{1, 0, 0, nan}, Linear{inf, 0, 0, 1}, Linear{1, 0, inf, 1}}) {
    SCOPED_TRACE(testing::Message() << m.xx << " " << m.yx << " " << m.xy << " " << m.yy);
    const TextAsks asks(surface.cr, m, 12);
    EXPECT_FALSE(asks.FarWithin());
    EXPECT_FALSE(TakenWhateverTheFonts(asks));
  }
}

}  // namespace
}  // namespace textasks_test
