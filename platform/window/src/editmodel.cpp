/*
** Edit-control text model: index rules in editmodel.h.
*/
#include "window/editmodel.h"

#include <algorithm>

namespace wnd {

// A line break is the two-byte CR LF pair. Line lookups search for it, and caret moves, Backspace
// and Delete treat the pair as one unit.
static const char kBreak[] = "\r\n";

// Any index outside 0..length, negative ones included, maps to the end of the text and not to 0.
// For example, with length 5, both Clamp(-3) and Clamp(7) give 5.
int32_t EditModel::Clamp(int32_t i) const {
  int32_t n = TextLength();
  if (i < 0 || i > n) return n;
  return i;
}

/* A line starts after the last CR LF that ends at or before index. */
int32_t EditModel::LineStartAt(int32_t index) const {
  if (index < 2) return 0;
  // Searching backward from index-2 counts a break whose LF sits at index-1. In "ab\r\ncd", index
  // 4 finds the break at 2 and returns 4. Index 3, between CR and LF, finds nothing and returns 0.
  size_t p = text_.rfind(kBreak, (size_t)index - 2);
  return p == std::string::npos ? 0 : (int32_t)p + 2;
}

int32_t EditModel::LineEndAt(int32_t index) const {
  // The result is the position of the CR that ends the line, or the text length on the last line.
  size_t p = text_.find(kBreak, (size_t)LineStartAt(index));
  return p == std::string::npos ? TextLength() : (int32_t)p;
}

void EditModel::GetSel(int32_t *start, int32_t *end) const {
  *start = std::min(anchor_, caret_);
  *end = std::max(anchor_, caret_);
}

void EditModel::SetSel(int32_t anchor, int32_t caret) {
  anchor_ = Clamp(anchor);
  caret_ = Clamp(caret);
  sel_rev_++;
}

void EditModel::ReplaceSel(const char *bytes, size_t len) {
  int32_t s, e;
  GetSel(&s, &e);
  text_.replace((size_t)s, (size_t)(e - s), bytes, len);
  // The inserted bytes end up before the caret and the selection collapses. Both revision counters
  // move because the text and the selection both changed.
  anchor_ = caret_ = s + (int32_t)len;
  text_rev_++;
  sel_rev_++;
}

void EditModel::Erase(int32_t from, int32_t to) {
  // An empty or reversed range changes nothing, not even the revisions. The range is not clamped,
  // so callers pass in-range indices.
  if (to <= from) return;
  text_.erase((size_t)from, (size_t)(to - from));
  anchor_ = caret_ = from;
  text_rev_++;
  sel_rev_++;
}

void EditModel::Clear() {
  int32_t s, e;
  GetSel(&s, &e);
  Erase(s, e);
}

void EditModel::SetText(const std::string &s) {
  text_ = s;
  anchor_ = caret_ = 0;
  text_rev_++;
  sel_rev_++;
}

int32_t EditModel::LineCount() const {
  // Empty text is one line, and a trailing CR LF adds an empty last line: "a\r\n" counts 2.
  int32_t n = 1;
  for (size_t p = text_.find(kBreak); p != std::string::npos; p = text_.find(kBreak, p + 2)) n++;
  return n;
}

int32_t EditModel::LineIndex(int32_t line) const {
  if (line < 0) return LineStartAt(caret_);
  size_t start = 0;
  for (int32_t i = 0; i < line; i++) {
    size_t p = text_.find(kBreak, start);
    if (p == std::string::npos) return -1;
    start = p + 2;
  }
  return (int32_t)start;
}

int32_t EditModel::LineFromChar(int32_t index) const {
  if (index < 0) {
    int32_t s, e;
    GetSel(&s, &e);
    index = s;
  }
  // Only breaks whose LF lies before index count. An index between CR and LF therefore still
  // belongs to the earlier line.
  index = Clamp(index);
  int32_t line = 0;
  for (size_t p = text_.find(kBreak); p != std::string::npos && (int32_t)p + 2 <= index;
       p = text_.find(kBreak, p + 2))
    line++;
  return line;
}

int32_t EditModel::LineLength(int32_t index) const {
  if (index < 0) {
    int32_t s, e;
    GetSel(&s, &e);
    if (s == e) return LineEndAt(caret_) - LineStartAt(caret_);
    // With a selection, the result counts the characters outside it on the lines it touches. In
    // "abc\r\ndef" with selection 1..6, it is 1 ("a") plus 2 ("ef"), so 3.
    return (s - LineStartAt(s)) + (LineEndAt(e) - e);
  }
  index = Clamp(index);
  return LineEndAt(index) - LineStartAt(index);
}

void EditModel::TypeChar(uint8_t c) {
  if (c == 13) {
    ReplaceSel(kBreak, 2);
  } else if (c == 8) {
    int32_t s, e;
    GetSel(&s, &e);
    if (s != e) {
      Erase(s, e);
    } else if (caret_ > 0) {
      // Backspace right after a CR LF removes both bytes, so a lone CR or LF is never left behind.
      bool pair = caret_ >= 2 && text_.compare((size_t)caret_ - 2, 2, kBreak) == 0;
      Erase(caret_ - (pair ? 2 : 1), caret_);
    }
  } else if (c == 9 || c >= 32) {
    char b = (char)c;
    ReplaceSel(&b, 1);
  }
}

void EditModel::KeyDown(Key k) {
  int32_t s, e;
  GetSel(&s, &e);
  int32_t n = TextLength();
  switch (k) {
    case Key::Delete:
      if (s != e) {
        Erase(s, e);
      } else if (caret_ < n) {
        // Near the end, compare reads fewer than 2 bytes and cannot match, so a single character
        // is removed.
        bool pair = text_.compare((size_t)caret_, 2, kBreak) == 0;
        Erase(caret_, caret_ + (pair ? 2 : 1));
      }
      break;
    case Key::Left:
      if (s != e) {
        SetSel(s, s);
      } else if (caret_ > 0) {
        bool pair = caret_ >= 2 && text_.compare((size_t)caret_ - 2, 2, kBreak) == 0;
        int32_t to = caret_ - (pair ? 2 : 1);
        SetSel(to, to);
      }
      break;
    case Key::Right:
      if (s != e) {
        SetSel(e, e);
      } else if (caret_ < n) {
        bool pair = text_.compare((size_t)caret_, 2, kBreak) == 0;
        int32_t to = caret_ + (pair ? 2 : 1);
        SetSel(to, to);
      }
      break;
    case Key::Up:
    case Key::Down: {
      // The column is taken before moving. The target line's length caps it, so Down from column 5
      // onto "ab" lands at that line's end.
      int32_t column = caret_ - LineStartAt(caret_);
      int32_t line = LineFromChar(caret_) + (k == Key::Up ? -1 : 1);
      int32_t start = line < 0 ? -1 : LineIndex(line);
      if (start < 0) break;
      int32_t to = start + std::min(column, LineLength(start));
      SetSel(to, to);
      break;
    }
  }
}

}  // namespace wnd
