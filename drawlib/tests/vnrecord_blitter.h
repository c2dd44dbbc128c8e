/*
** Test blitter that records every span as pixels (with a write count per
** pixel) and logs the calls.
*/
#ifndef VNRECORD_BLITTER_H
#define VNRECORD_BLITTER_H

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vngblitter.h"

class RecordBlitter : public vnGBlitter {
 public:
  struct Call {
    char kind; /* 'H' or 'R' */
    int32_t y, x, width, height;
    bool operator==(const Call &o) const {
      return kind == o.kind && y == o.y && x == o.x && width == o.width && height == o.height;
    }
  };
  /* With rects false, BlitRect falls back to the base (rows of BlitH). */
  explicit RecordBlitter(bool rects = true) : rects_(rects) {}

  void BlitH(int32_t y, int32_t x, int32_t width) override {
    calls.push_back({'H', y, x, width, 1});
    for (int32_t i = 0; i < width; i++) hits[{x + i, y}]++;
  }
  void BlitRect(int32_t y, int32_t x, int32_t width, int32_t height) override {
    if (!rects_) {
      vnGBlitter::BlitRect(y, x, width, height);
      return;
    }
    calls.push_back({'R', y, x, width, height});
    for (int32_t j = 0; j < height; j++)
      for (int32_t i = 0; i < width; i++) hits[{x + i, y + j}]++;
  }

  std::set<std::pair<int, int>> Pixels() const {
    std::set<std::pair<int, int>> s;
    for (auto &h : hits) s.insert(h.first);
    return s;
  }
  bool EachOnce() const {
    for (auto &h : hits)
      if (h.second != 1) return false;
    return true;
  }

  std::vector<Call> calls;
  std::map<std::pair<int, int>, int> hits; /* (x, y) -> writes */

 private:
  bool rects_;
};

#endif
