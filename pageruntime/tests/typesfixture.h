/*
** Pages of the value and text widget types for their tests: a root group
** with a background colour, text styles in DejaVu Sans (fonts-dejavu-core)
** and the widgets given, loaded into the top frame on the 8-bit screen.
** Drawing is checked against reference renderings made with the drawing
** glue directly on a screen cleared to the same background.
*/
#ifndef PAGERUNTIME_TESTS_TYPESFIXTURE_H
#define PAGERUNTIME_TESTS_TYPESFIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framefixture.h"
#include "pageruntime/textlayout.h"
#include "pageruntime/widgettypes.h"

namespace typesfixture {

using Object = pagebuilder::PageBuilder::Object;

using framefixture::kFont;
enum : uint8_t { kBg = 9, kInk = 200, kHighlightInk = 120 };

/* "body" (size 24, kInk) and "lit" (size 24, kHighlightInk). */
inline std::vector<Object> Styles(int32_t size = 24) {
  return {pagebuilder::TextStyleObject("body", kFont, size, kInk),
          pagebuilder::TextStyleObject("lit", kFont, size, kHighlightInk)};
}

class TypesTest : public framefixture::RuntimeFixture {
 public:
  /* Loads the widgets and draws them; false when the page did not load. */
  bool Load(const std::vector<Object> &children, std::vector<Object> styles = Styles()) {
    framefixture::PageSpec spec;
    spec.root.Color("bgColor", kBg);
    spec.children = children;
    spec.styles = std::move(styles);
    std::string p = Write("page.tvk", framefixture::BuildPage(spec));
    bool ok = PekLoadPage(Top(), p.c_str());
    Tick();
    return ok;
  }
  /* The same with widgets that the function puts into the page itself
  ** (for objects holding tables of other objects); it answers their
  ** offsets. */
  bool LoadBuilt(const std::function<std::vector<uint32_t>(pagebuilder::PageBuilder &)> &put,
                 std::vector<Object> styles = Styles()) {
    using pagebuilder::Value;
    pagebuilder::PageBuilder b;
    std::vector<Value> kids, st;
    for (uint32_t o : put(b)) kids.push_back(Value(o));
    for (const auto &x : styles) st.push_back(Value(b.Put(x)));
    Object root(0, 0, 720, 480);
    root.Str("type", "group").Color("bgColor", kBg).Str("scriptingLanguage", "test");
    root.Table("children", Value(b.Table(kids))).Table("textStyles", Value(b.Table(st)));
    b.Root(Value(b.Put(root)));
    std::string p = Write("page.tvk", b.Build());
    bool ok = PekLoadPage(Top(), p.c_str());
    Tick();
    return ok;
  }
  Widget *W(const char *name) { return FrameFindWidget(Top(), name); }
  template <class T>
  T *As(const char *name) {
    return (T *)W(name);
  }
  const TextStyle *Style(const char *name) { return FrameFindTextStyle(Top(), name); }

  /* The pixels of a rectangle, row by row. */
  std::vector<uint8_t> Grab(PekRect r) {
    std::vector<uint8_t> out;
    for (int y = r.y; y < r.y + r.h; y++)
      for (int x = r.x; x < r.x + r.w; x++) out.push_back(Pixel8(x, y));
    return out;
  }
  void Clear(PekRect r) { GfxFillRect(&r, kBg); }
  /* Draws a run as the widgets do: baseline at y. */
  void Ink(const TextStyle *s, const std::string &text, int32_t x, int32_t y) {
    GfxSetTextStyle(s);
    GfxDrawText(text.data(), (int32_t)text.size(), x, y);
  }
  int32_t Width(const TextStyle *s, const std::string &text) {
    int32_t w = 0;
    GfxMeasureText(s, text.data(), (int32_t)text.size(), &w, nullptr, nullptr);
    return w;
  }
  int32_t Ascent(const TextStyle *s, const std::string &text) {
    int32_t a = 0;
    GfxMeasureText(s, text.data(), (int32_t)text.size(), nullptr, nullptr, &a);
    return a;
  }
  /* How many pixels of the rectangle are not background. */
  int Inked(PekRect r) {
    int n = 0;
    for (uint8_t p : Grab(r)) n += p != kBg;
    return n;
  }
  /* Sends a direction to the focused widget through the frame. */
  void Key(intptr_t dir) { PekPostEvent(EVENT_DIRECTION, dir, 0); }
  /* The value as a string (kind 1) or a number (kind 2). */
  std::string StringValue(Widget *w) {
    PekValue v = {};
    EXPECT_TRUE(WidgetGetValue(w, &v));
    EXPECT_EQ(v.kind, (uint32_t)PEK_VALUE_STRING);
    return std::string(PekValueString(&v), v.length);
  }
  int32_t IntValue(Widget *w) {
    PekValue v = {};
    EXPECT_TRUE(WidgetGetValue(w, &v));
    EXPECT_EQ(v.kind, (uint32_t)PEK_VALUE_INTEGER);
    return PekValueInteger(&v);
  }
  bool SetInt(Widget *w, int32_t i) {
    PekValue v;
    PekValueSetInteger(&v, i);
    return WidgetSetValue(w, &v);
  }
  bool SetString(Widget *w, const std::string &s) {
    PekValue v;
    PekValueSetString(&v, s.data(), (uint32_t)s.size());
    return WidgetSetValue(w, &v);
  }
};

/* A text container with its lines, put into b. */
inline uint32_t PutContainer(pagebuilder::PageBuilder &b, Object container, const std::vector<Object> &lines) {
  std::vector<pagebuilder::Value> offsets;
  for (const auto &l : lines) offsets.push_back(pagebuilder::Value(b.Put(l)));
  container.Table("children", pagebuilder::Value(b.Table(offsets)));
  return b.Put(container);
}

/* A line of a text container. */
inline Object Line(uint16_t x, uint16_t y, const std::string &content, const std::string &style = "body") {
  Object o(x, y, 0, 0);
  if (!style.empty()) o.Str("style", style);
  o.Str("content", content);
  return o;
}

}  // namespace typesfixture

#endif
