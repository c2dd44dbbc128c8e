/*
** The pages of a showAll row drawn in many states of the text attribute,
** written by pagepeek_bench and by pagepeek_statespages (for pagepeek
** itself, bench/pagepeek/states.sh): rows of one "choices" string in
** styles of the plain scale, each row followed by a text in one of states
** styles of other horizontal scales, in turn, which the rows' styles
** keep, so that the one list is drawn in that many states.
*/
#ifndef BENCH_PAGEPEEK_STATESPAGES_H
#define BENCH_PAGEPEEK_STATESPAGES_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pagebuilder.h"

namespace statespages {

/* What each choice of the list is. */
enum class Kind {
  Letter,      /* "a", in ascii */
  Ideograph,   /* one ideograph of 80 pages of 256 codes, in UTF-8 */
  EveryPage,   /* 255 choices, one code of each page of 256 past the first, in UTF-8 */
  NotUtf8      /* "a" and a byte that starts no UTF-8 sequence, in UTF-8 */
};

inline std::string FontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

/* code (below 0x10000) in UTF-8, as the library decodes it. */
inline std::string Utf8(uint32_t code) {
  std::string out;
  if (code < 0x800) {
    out += (char)(0xC0 | (code >> 6));
  } else {
    out += (char)(0xE0 | (code >> 12));
    out += (char)(0x80 | ((code >> 6) & 0x3F));
  }
  out += (char)(0x80 | (code & 0x3F));
  return out;
}

/* The "choices" string: choices of kind (EveryPage holds its own 255). */
inline std::string List(Kind kind, int choices) {
  std::string list;
  if (kind == Kind::EveryPage) {
    for (uint32_t page = 1; page < 256; page++) list += "|" + Utf8(page << 8 | (page * 37 & 0xFF));
    return list;
  }
  for (int i = 0; i < choices; i++)
    list += kind == Kind::Letter    ? std::string("|a")
            : kind == Kind::NotUtf8 ? std::string("|a\x80")
                                    : "|" + Utf8(0x4E00 + (uint32_t)(i * 7919) % (80 * 256));
  return list;
}

/* rows showAll rows of the list (choices of kind), each followed by a text
** in the next of states styles of scales 1.125, 1.375, 1.625 and so on (a
** scale of its own each; past 100 states in steps that keep the last below
** 17.2, as a text zoomed in many small steps).
** Own: the rows' styles set a scale of their own (1.0625), so that the
** texts' scales leave the list in one state, the rest of the page alike. */
inline std::vector<uint8_t> Page(Kind kind, int states, int rows, int choices, uint16_t width, uint16_t height,
                                 bool own = false) {
  using pagebuilder::PageBuilder;
  using pagebuilder::Value;
  PageBuilder b;
  std::vector<Value> styles;
  for (int size : {12, 13}) {
    auto o = pagebuilder::TextStyleObject("s" + std::to_string(size), FontPath(), size, 1 + size % 7);
    if (kind != Kind::Letter) o.Str("encoding", "utf8");
    if (own) o.Int("horScale", 0x11000);
    styles.push_back(Value(b.Put(o)));
  }
  const int32_t step = states <= 100 ? 0x4000 : std::max(1, 0x100000 / states);
  for (int k = 0; k < states; k++) {
    auto o = pagebuilder::TextStyleObject("t" + std::to_string(k), FontPath(), 12, 3);
    o.Int("horScale", 0x12000 + step * k);
    styles.push_back(Value(b.Put(o)));
  }
  const uint32_t list = b.String(List(kind, choices));
  std::vector<Value> texts;
  for (int k = 0; k < states; k++) {
    auto text = pagebuilder::Widget("text", "text" + std::to_string(k), 0, (uint16_t)(height - 20), 40, 20);
    text.Str("value", "a").Str("textStyle", "t" + std::to_string(k));
    texts.push_back(Value(b.Put(text)));
  }
  auto sel = pagebuilder::Widget("select", "row", 0, 0, width, height);
  sel.StrAt("choices", Value(list)).Bool("showAll", true);
  sel.Str("textStyle", "s12").Str("highlightTextStyle", "s13");
  const Value row(b.Put(sel));
  std::vector<Value> kids;
  for (int i = 0; i < rows; i++) kids.push_back(row), kids.push_back(texts[(size_t)(i % states)]);
  PageBuilder::Object root(0, 0, width, height);
  root.Str("type", "group").Str("name", "root").Color("bgColor", 0);
  root.Table("children", Value(b.Table(kids))).Table("textStyles", Value(b.Table(styles)));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

}  // namespace statespages

#endif
