/*
 * Tests an edit model through its public calls. Each test builds a model with Make, applies an
 * edit, key or query, and checks the text, caret, selection or line results. Text uses "\r\n" line
 * breaks, and the cases show a break moving and deleting as one unit. Revisions are checked to
 * tell text changes from selection-only changes.
 */
#include "window/editmodel.h"

#include <gtest/gtest.h>

namespace editmodel_test {

namespace {

using wnd::EditModel;
using wnd::Key;

EditModel Make(const std::string &text, int32_t anchor, int32_t caret) {
  EditModel m;
  m.SetText(text);
  // The selection is set after the text, so it is clamped to the new length: (2, 100) on an
  // 8-character text reads back as 2 to 8.
  m.SetSel(anchor, caret);
  return m;
}

TEST(EditModel, SelectionRulesMinusOneIsEndAndZeroMinusOneIsAll) {
  struct Case {
    // a and c are the anchor and caret passed in; s and e are what GetSel returns, ordered, so (3,
    // 1) reads back as 1 to 3.
    int32_t a, c, s, e;
  } cases[] = {
      {0, -1, 0, 8}, {-1, -1, 8, 8}, {3, 1, 1, 3}, {2, 100, 2, 8}, {5, 5, 5, 5},
  };
  for (const Case &k : cases) {
    EditModel m = Make("ab\r\ncd\r\n", k.a, k.c);
    int32_t s, e;
    m.GetSel(&s, &e);
    EXPECT_EQ(s, k.s) << k.a << "," << k.c;
    EXPECT_EQ(e, k.e) << k.a << "," << k.c;
  }
  // Caret reports the caret end, not the selection start: anchor 2, caret 0 gives 0.
  EditModel m = Make("abc", 2, 0);
  EXPECT_EQ(m.Caret(), 0);
}

TEST(EditModel, ReplaceSelInsertsAtCaretOrReplacesSelection) {
  EditModel m = Make("hello", 5, 5);
  m.ReplaceSel(" world");
  EXPECT_EQ(m.Text(), "hello world");
  // Inserting six characters at caret 5 leaves the caret after them, at 11.
  EXPECT_EQ(m.Caret(), 11);
  m.SetSel(0, 5);
  m.ReplaceSel("HI");
  EXPECT_EQ(m.Text(), "HI world");
  int32_t s, e;
  m.GetSel(&s, &e);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 2);
  m.SetSel(0, 3);
  m.Clear();
  EXPECT_EQ(m.Text(), "world");
  m.Clear();  // empty selection: nothing
  EXPECT_EQ(m.Text(), "world");
}

TEST(EditModel, LineQueries) {
  // lines: "one" [0,3) "" [5,5) "three" [7,12)
  EditModel m = Make("one\r\n\r\nthree", 9, 9);
  EXPECT_EQ(m.LineCount(), 3);
  EXPECT_EQ(EditModel().LineCount(), 1);
  EXPECT_EQ(Make("x\r\n", 0, 0).LineCount(), 2);
  struct {
    int32_t line, index;
  } idx[] = {{0, 0}, {1, 5}, {2, 7}, {3, -1}, {-1, 7}};
  for (auto &k : idx) EXPECT_EQ(m.LineIndex(k.line), k.index) << k.line;
  // An index on a line break (4) belongs to the line before it, and an index past the end (99)
  // falls on the last line.
  struct {
    int32_t ch, line, len;
  } from[] = {{0, 0, 3}, {3, 0, 3}, {4, 0, 3}, {5, 1, 0}, {7, 2, 5}, {12, 2, 5}, {99, 2, 5}};
  for (auto &k : from) {
    EXPECT_EQ(m.LineFromChar(k.ch), k.line) << k.ch;
    EXPECT_EQ(m.LineLength(k.ch), k.len) << k.ch;
  }
  EXPECT_EQ(m.LineFromChar(-1), 2);
  EXPECT_EQ(m.LineLength(-1), 5);
  // With a selection from "ne" of line 0 to "th" of line 2, -1 counts the
  // unselected characters of those lines: "o" and "ree".
  m.SetSel(1, 9);
  EXPECT_EQ(m.LineFromChar(-1), 0);
  EXPECT_EQ(m.LineLength(-1), 4);
}

TEST(EditModel, TypedCharacters) {
  struct Case {
    const char *text;
    int32_t a, c;
    // ch is one byte: 13 inserts "\r\n", 9 a tab, and 8 deletes backward, or the selection if
    // there is one.
    uint8_t ch;
    const char *after;
    int32_t caret;
  } cases[] = {
      {"ab", 2, 2, 'x', "abx", 3},
      {"ab", 0, 2, 'x', "x", 1},
      {"ab", 1, 1, 13, "a\r\nb", 3},
      {"ab", 1, 1, 9, "a\tb", 2},
      {"ab", 1, 1, 1, "ab", 1},        // other control characters do nothing
      {"a\r\nb", 3, 3, 8, "ab", 1},    // a line break goes as a whole
      {"abc", 2, 2, 8, "ac", 1},
      {"abc", 0, 0, 8, "abc", 0},
      {"abc", 1, 3, 8, "a", 1},
      {"ab", 1, 1, 0xE9, "a\xE9" "b", 2},  // 8-bit text is kept as bytes
  };
  for (const Case &k : cases) {
    EditModel m = Make(k.text, k.a, k.c);
    m.TypeChar(k.ch);
    EXPECT_EQ(m.Text(), k.after) << k.text << " " << (int)k.ch;
    EXPECT_EQ(m.Caret(), k.caret) << k.text << " " << (int)k.ch;
  }
}

TEST(EditModel, KeyDowns) {
  struct Case {
    const char *text;
    int32_t a, c;
    // Left and Right step over a whole CR LF. Left collapses a selection to its start. Down from
    // column 3 onto "xy" is clamped to its end, 8, and Up on the first line leaves the caret where
    // it is.
    Key key;
    const char *after;
    int32_t caret;
  } cases[] = {
      {"a\r\nb", 1, 1, Key::Delete, "ab", 1},
      {"abc", 3, 3, Key::Delete, "abc", 3},
      {"abc", 0, 2, Key::Delete, "c", 0},
      {"a\r\nb", 3, 3, Key::Left, "a\r\nb", 1},
      {"a\r\nb", 1, 1, Key::Right, "a\r\nb", 3},
      {"abc", 1, 3, Key::Left, "abc", 1},
      {"abcd\r\nxy", 3, 3, Key::Down, "abcd\r\nxy", 8},
      {"abcd\r\nxy", 7, 7, Key::Up, "abcd\r\nxy", 1},
      {"abcd", 2, 2, Key::Up, "abcd", 2},
  };
  for (const Case &k : cases) {
    EditModel m = Make(k.text, k.a, k.c);
    m.KeyDown(k.key);
    EXPECT_EQ(m.Text(), k.after) << k.text << " " << (int)k.key;
    EXPECT_EQ(m.Caret(), k.caret) << k.text << " " << (int)k.key;
  }
}

TEST(EditModel, RevisionsTellTextFromSelectionChanges) {
  EditModel m;
  // Revisions are compared only relative to earlier values: SetSel raises only the selection
  // revision, and ReplaceSel raises the text revision.
  uint64_t t = m.TextRevision(), s = m.SelRevision();
  m.SetSel(0, 0);
  EXPECT_EQ(m.TextRevision(), t);
  EXPECT_GT(m.SelRevision(), s);
  m.ReplaceSel("x");
  EXPECT_GT(m.TextRevision(), t);
}

}  // namespace

}  // namespace editmodel_test
