/*
** A text op for the renderer's tests: a text in rect, in face at a
** height in pixels, clipped to clip or not; the weight, slant and colour
** are the defaults of a DrawOp, for a test to set where it needs them.
*/
#ifndef WINDOW_TESTS_TEXTOP_H
#define WINDOW_TESTS_TEXTOP_H

#include <cstdint>
#include <string>

#include "window/backend.h"

namespace window_test {

inline wnd::DrawOp TextOp(const std::string &text, const char *face, int32_t height, wnd::Rect rect, bool clipped,
                          wnd::Rect clip) {
  wnd::DrawOp op;
  op.kind = wnd::DrawOp::Kind::Text;
  op.text = text;
  op.font.face = face;
  op.font.height = height;
  op.rect = rect;
  op.clipped = clipped;
  op.clip = clip;
  return op;
}

}  // namespace window_test

#endif
