/*
** Random scenes shared by the fill benchmarks: star polygons and circles
** spread over a w x h target.  The seed picks the scene, so a benchmark
** draws the same shapes on every run.
*/
#ifndef BENCH_DRAWLIB_SCENES_H
#define BENCH_DRAWLIB_SCENES_H

#include <cmath>
#include <random>
#include <vector>

#include "vnpath.h"

namespace scenes {

/* 50 closed 24-point stars, radius 20 to 120, every other point pulled in. */
inline std::vector<vnPath> Stars(int w, int h, unsigned seed) {
  const double one = 0x10000;
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> cx(0, w), cy(0, h), rad(20, 120), jitter(0.4, 1.0);
  std::vector<vnPath> out;
  for (int s = 0; s < 50; s++) {
    vnPath p;
    double x = cx(gen), y = cy(gen), r = rad(gen);
    for (int i = 0; i < 24; i++) {
      double a = i * 2 * M_PI / 24, rr = (i & 1) ? r * jitter(gen) : r;
      vnFixed px = (vnFixed)((x + rr * std::cos(a)) * one), py = (vnFixed)((y + rr * std::sin(a)) * one);
      if (i == 0)
        p.MoveTo(px, py);
      else
        p.LineTo(px, py);
    }
    p.Close();
    out.push_back(p);
  }
  return out;
}

/* 50 circles, radius 10 to 150. */
inline std::vector<vnPath> Circles(int w, int h, unsigned seed) {
  const double one = 0x10000;
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> cx(0, w), cy(0, h), rad(10, 150);
  std::vector<vnPath> out;
  for (int s = 0; s < 50; s++) {
    vnPath p;
    p.AddCircle((vnFixed)(cx(gen) * one), (vnFixed)(cy(gen) * one), (vnFixed)(rad(gen) * one));
    out.push_back(p);
  }
  return out;
}

}  // namespace scenes

#endif
