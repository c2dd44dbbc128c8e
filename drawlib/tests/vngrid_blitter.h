/*
** Test blitter over a fixed pixel grid: counts writes per pixel and
** remembers whether anything fell outside the grid or came out of order.
*/
#ifndef VNGRID_BLITTER_H
#define VNGRID_BLITTER_H

#include <vector>

#include "vngblitter.h"

class GridBlitter : public vnGBlitter {
 public:
  GridBlitter(int left, int top, int width, int height)
      : left_(left), top_(top), w_(width), h_(height), count(width * height, 0) {}
  void BlitH(int32_t y, int32_t x, int32_t width) override {
    if (width <= 0) outside = true;
    if (y < lastY_ || (y == lastY_ && x < lastRight_)) unordered = true;
    lastY_ = y;
    lastRight_ = x + width;
    spans++;
    for (int32_t i = 0; i < width; i++) {
      int px = x + i - left_, py = y - top_;
      if (px < 0 || py < 0 || px >= w_ || py >= h_)
        outside = true;
      else
        count[py * w_ + px]++;
    }
  }
  bool At(int x, int y) const { return count[(y - top_) * w_ + (x - left_)] != 0; }
  bool EachAtMostOnce() const {
    for (int c : count)
      if (c > 1) return false;
    return true;
  }
  int Filled() const {
    int n = 0;
    for (int c : count) n += c != 0;
    return n;
  }

  int left_, top_, w_, h_;
  std::vector<int> count;
  bool outside = false, unordered = false;
  long spans = 0;

 private:
  int32_t lastY_ = INT32_MIN, lastRight_ = INT32_MIN;
};

#endif
