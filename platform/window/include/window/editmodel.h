/*
** The text of a multi-line edit control, kept apart from any toolkit so
** that every backend and the host agree on one set of index rules:
**
**   - text is 8-bit bytes; a line ends with CR LF and only CR LF, so a
**     character index counts bytes and a line break counts two;
**   - a selection is an anchor and a caret; GetSel answers them in order
**     (start <= end), and the caret is where typing happens;
**   - an index of -1 in SetSel means the end of the text, so (0, -1)
**     selects everything; indexes beyond the text clamp to its end;
**   - line queries taking -1 mean "the caret's line" as described at each.
**
** Lines are logical (CR LF separated): a display that wraps long lines
** shows more rows than LineCount answers.
*/
#ifndef WINDOW_EDITMODEL_H
#define WINDOW_EDITMODEL_H

#include <cstdint>
#include <string>

namespace wnd {

/* Keys that reach a window as key-downs only (they make no character). */
enum class Key : uint32_t { Left = 1, Up, Right, Down, Delete };

class EditModel {
 public:
  /* Selection as (start, end) with start <= end. */
  void GetSel(int32_t *start, int32_t *end) const;
  /* Selects [anchor, caret); -1 (or any negative) means the text's end. */
  void SetSel(int32_t anchor, int32_t caret);
  int32_t Caret() const { return caret_; }
  int32_t Anchor() const { return anchor_; }

  /* Replaces the selection with bytes; the caret ends after them with an
  ** empty selection.  With no selection this inserts at the caret. */
  void ReplaceSel(const char *bytes, size_t len);
  void ReplaceSel(const std::string &s) { ReplaceSel(s.data(), s.size()); }
  /* Deletes the selection (nothing when it is empty). */
  void Clear();

  /* Number of lines; an empty text has one. */
  int32_t LineCount() const;
  /* Index of the first character of a line; -1 means the caret's line;
  ** a line past the last answers -1. */
  int32_t LineIndex(int32_t line) const;
  /* Line holding a character index; -1 means the line of the selection's
  ** start (the caret's line when nothing is selected). */
  int32_t LineFromChar(int32_t index) const;
  /* Length, without its line break, of the line holding a character
  ** index; with -1: the characters on the selection's lines that are not
  ** selected (the caret's line length when nothing is selected). */
  int32_t LineLength(int32_t index) const;

  const std::string &Text() const { return text_; }
  int32_t TextLength() const { return (int32_t)text_.size(); }
  /* Replaces the whole text; the caret goes to its start. */
  void SetText(const std::string &s);

  /* What the control does with a typed character it is left to handle:
  ** 8 deletes the selection or the character before the caret (a line
  ** break as a whole), 13 inserts CR LF, 9 and bytes from 32 up replace
  ** the selection, other control characters do nothing. */
  void TypeChar(uint8_t c);
  /* Default handling of a key-down: Delete removes the selection or the
  ** character after the caret; Left and Right move the caret (a line
  ** break counts as one step); Up and Down keep the column when they can. */
  void KeyDown(Key k);

  /* Counters that change with every change of the text or of the
  ** selection, so a view can tell when to refresh. */
  uint64_t TextRevision() const { return text_rev_; }
  uint64_t SelRevision() const { return sel_rev_; }

 private:
  int32_t Clamp(int32_t i) const;
  int32_t LineStartAt(int32_t index) const;
  int32_t LineEndAt(int32_t index) const;
  void Erase(int32_t from, int32_t to);

  std::string text_;
  int32_t anchor_ = 0;
  int32_t caret_ = 0;
  uint64_t text_rev_ = 0;
  uint64_t sel_rev_ = 0;
};

}  // namespace wnd

#endif
