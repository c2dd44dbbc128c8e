/*
** Paths handed to FreeType's rasterizers by the fill benchmarks, converted
** once outside the timed loop.
*/
#ifndef BENCH_DRAWLIB_FTOUTLINE_H
#define BENCH_DRAWLIB_FTOUTLINE_H

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "vnpath.h"

/* A path as a FreeType outline, in 26.6 units with y up on a target
** `height` pixels tall; the outline points into the vectors. */
struct FtOutline {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Outline outline;
  void From(const vnPath &src, int height) {
    vnPath::Iter it(&src, true);
    vnPoint pts[4];
    int v;
    auto add = [&](const vnPoint &p, char tag) {
      /* 26.6, y up */
      points.push_back({(FT_Pos)(p.fX >> 10), (FT_Pos)(((int64_t)height << 16) - p.fY) >> 10});
      tags.push_back(tag);
    };
    bool open = false;
    while ((v = it.Next(pts)) != kvnPathDone) {
      switch (v) {
        case kvnPathMove:
          if (open) contours.push_back((short)(points.size() - 1));
          add(pts[0], FT_CURVE_TAG_ON);
          open = true;
          break;
        case kvnPathLine: add(pts[1], FT_CURVE_TAG_ON); break;
        case kvnPathQuad:
          add(pts[1], FT_CURVE_TAG_CONIC);
          add(pts[2], FT_CURVE_TAG_ON);
          break;
        case kvnPathCubic:
          add(pts[1], FT_CURVE_TAG_CUBIC);
          add(pts[2], FT_CURVE_TAG_CUBIC);
          add(pts[3], FT_CURVE_TAG_ON);
          break;
        case kvnPathClose:
          contours.push_back((short)(points.size() - 1));
          open = false;
          break;
      }
    }
    if (open) contours.push_back((short)(points.size() - 1));
    outline.n_contours = (short)contours.size();
    outline.n_points = (short)points.size();
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    outline.flags = FT_OUTLINE_NONE;
  }
};

#endif
