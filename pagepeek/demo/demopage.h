/*
** The demo page set: two pages, their colour table and an image, written
** into a folder by the page builders.  pagepeek's end-to-end tests and the
** demo generator (pagepeek_demo) both write it from here, so the tests see
** exactly the page a user is shown.
**
** demo.tvk (8-bit, colour table demo.clt): a title, a striped image, a
** slider with onChange, a select with onClick, a number, a four-digit PIN
** field that echoes '*', a status text and a text container; Up and Down
** move between slider1, choice, count and pin; onLoad prints, starts a
** 500 ms timer that prints, and pushes an event target observing Enter
** (which hides the image); onUnload removes both and prints.
** demo2.tvk: the page to switch to, with a title of its own.
*/
#ifndef PAGERUNTIME_TESTS_DEMOPAGE_H
#define PAGERUNTIME_TESTS_DEMOPAGE_H

#include <filesystem>
#include <string>
#include <vector>

#include "imagebuilder.h"
#include "pagebuilder.h"
#include "testsupport/testsupport.h"
#include "winhost/color.h"

namespace demopage {

/* Colour-table indexes of the demo's colours, and the colours. */
enum : uint32_t { kBack = 0, kWhite = 1, kFill = 2, kTrack = 3, kStripeA = 4, kStripeB = 5, kTitle = 6, kHigh = 7 };
inline const std::vector<uint32_t> &Rgb() {
  static const std::vector<uint32_t> rgb = {0x102050, 0xFFFFFF, 0xFFC000, 0x404040,
                                            0xE02020, 0x20C040, 0xFFFF80, 0x00C0FF};
  return rgb;
}

/* The image: 160 x 100, vertical stripes 20 pixels wide alternating
** between kStripeA and kStripeB. */
enum { kImageX = 520, kImageY = 20, kImageW = 160, kImageH = 100, kStripe = 20 };
/* The slider: 0..10, starting at 5, filled from the left, with a highlight
** frame of the default width (4) while it has the focus. */
enum { kSliderX = 40, kSliderY = 100, kSliderW = 300, kSliderH = 30, kFrameW = 4 };
/* The title's box. */
enum { kTitleX = 40, kTitleY = 20, kTitleW = 400, kTitleH = 50 };

inline std::vector<uint8_t> Clut() {
  std::vector<uint32_t> words;
  for (uint32_t c : Rgb()) words.push_back(RgbToYcrcb(c << 8));
  return pagebuilder::ClutFile(words);
}

inline std::vector<uint8_t> Image() {
  imagebuilder::Tvx t;
  t.width = kImageW;
  t.height = kImageH;
  t.clut = "demo.clt";
  for (int y = 0; y < kImageH; y++)
    for (int x = 0; x < kImageW; x++) t.pixels.push_back((x / kStripe) % 2 ? kStripeB : kStripeA);
  return imagebuilder::TvxBytes(t);
}

inline std::string DejaVu() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

using pagebuilder::PageBuilder;
using pagebuilder::Value;

inline PageBuilder::Object Nav(PageBuilder::Object o, const std::string &up, const std::string &down) {
  o.Str("up", up).Str("down", down);
  return o;
}

inline uint32_t Code(PageBuilder &b, const std::string &vela) { return b.Script(pagebuilder::CompileVela(vela)); }

/* onLoad prints, starts a 500 ms timer, and pushes a target whose observer
** of Enter (the select event) hides the image. */
inline const char *const kOnLoad =
    "stdout.Display(\"demo loaded\\n\");\n"
    "tick = new Timer(function() { stdout.Display(\"timer fired\\n\"); }, 500);\n"
    "watch = new EventTarget();\n"
    "watch.ObserveEvent(0x80002, function(e) {\n"
    "  stdout.Display(\"Enter observed\\n\");\n"
    "  widgets.picture.Hide(true);\n"
    "});\n"
    "watch.Push();\n";

inline std::vector<uint8_t> MainPage() {
  using pagebuilder::Widget;
  PageBuilder b;
  b.Flags(1);
  std::vector<Value> kids, styles;
  styles.push_back(Value(b.Put(pagebuilder::TextStyleObject("title", DejaVu(), 32, kTitle))));
  styles.push_back(Value(b.Put(pagebuilder::TextStyleObject("body", DejaVu(), 18, kWhite))));
  styles.push_back(Value(b.Put(pagebuilder::TextStyleObject("high", DejaVu(), 18, kFill))));

  auto title = Widget("text", "title", kTitleX, kTitleY, kTitleW, kTitleH);
  title.Str("value", "TAVO demo").Str("textStyle", "title");
  kids.push_back(Value(b.Put(title)));

  auto picture = Widget("image", "picture", kImageX, kImageY, kImageW, kImageH);
  picture.Str("src", "stripes.tvx");
  kids.push_back(Value(b.Put(picture)));

  auto slider = Nav(Widget("slider", "slider1", kSliderX, kSliderY, kSliderW, kSliderH), "pin", "choice");
  slider.Int("min", 0).Int("max", 10).Int("value", 5).Color("fgColor", kFill).Color("bgColor", kTrack);
  slider.Str("navigate", "leftRight").Bool("immediate", true).Bool("highlightFrame", true).Color("frameColor", kHigh);
  slider.Script("onChange", Value(Code(b, "stdout.Display(\"slider now \", widgets.slider1.value, \"\\n\");")));
  kids.push_back(Value(b.Put(slider)));

  auto choice = Nav(Widget("select", "choice", 40, 160, 300, 30), "slider1", "count");
  choice.Str("choices", "|Red|Green|Blue").Str("textStyle", "body").Str("highlightTextStyle", "high");
  choice.Str("navigate", "leftRight").Bool("highlightFrame", true).Color("frameColor", kHigh);
  choice.Script("onClick", Value(Code(b, "stdout.Display(\"chose \", widgets.choice.value, \"\\n\");")));
  kids.push_back(Value(b.Put(choice)));

  auto count = Nav(Widget("number", "count", 40, 210, 100, 30), "choice", "pin");
  count.Int("min", 0).Int("max", 99).Int("value", 7).Int("size", 2);
  count.Str("textStyle", "body").Str("highlightTextStyle", "high").Str("navigate", "leftRight");
  count.Bool("highlightFrame", true).Color("frameColor", kHigh);
  kids.push_back(Value(b.Put(count)));

  auto pin = Nav(Widget("text", "pin", 40, 260, 200, 30), "count", "slider1");
  pin.Int("maxLength", 4).Str("echoChar", "*").Str("textStyle", "body").Str("highlightTextStyle", "high");
  pin.Bool("highlightFrame", true).Color("frameColor", kHigh);
  kids.push_back(Value(b.Put(pin)));

  auto status = Widget("text", "status", 40, 420, 640, 30);
  status.Str("value", "Left and Right change, Up and Down move, digits jump").Str("textStyle", "body");
  kids.push_back(Value(b.Put(status)));

  std::vector<Value> lines;
  const char *texts[] = {"First note", "Second note", "Third note"};
  for (int i = 0; i < 3; i++) {
    PageBuilder::Object line(4, (uint16_t)(22 + 26 * i), 0, 0);
    line.Str("style", "body").Str("content", texts[i]);
    lines.push_back(Value(b.Put(line)));
  }
  auto notes = Widget("textContainer", "notes", 400, 160, 280, 100);
  notes.Table("children", Value(b.Table(lines))).Color("bgColor", kTrack);
  kids.push_back(Value(b.Put(notes)));

  PageBuilder::Object root(0, 0, 720, 480);
  root.Str("type", "group").Str("name", "root").Color("bgColor", kBack);
  root.Table("children", Value(b.Table(kids))).Table("textStyles", Value(b.Table(styles)));
  root.Str("colorTable", "demo.clt").Str("start", "slider1");
  root.Script("onLoad", Value(Code(b, kOnLoad)));
  root.Script("onUnload", Value(Code(b, "watch.Remove(); tick.Clear(); stdout.Display(\"demo unloaded\\n\");")));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

inline std::vector<uint8_t> SecondPage() {
  PageBuilder b;
  b.Flags(1);
  uint32_t style = b.Put(pagebuilder::TextStyleObject("title", DejaVu(), 32, kTitle));
  auto title = pagebuilder::Widget("text", "title", kTitleX, kTitleY, kTitleW, kTitleH);
  title.Str("value", "Second page").Str("textStyle", "title");
  uint32_t t = b.Put(title);
  PageBuilder::Object root(0, 0, 720, 480);
  root.Str("type", "group").Color("bgColor", kTrack).Str("colorTable", "demo.clt");
  root.Table("children", Value(b.Table({Value(t)}))).Table("textStyles", Value(b.Table({Value(style)})));
  root.Script("onLoad", Value(Code(b, "stdout.Display(\"second page loaded\\n\");")));
  b.Root(Value(b.Put(root)));
  return b.Build();
}

/* Writes demo.tvk, demo2.tvk, demo.clt and stripes.tvx into dir. */
inline void Write(const std::filesystem::path &dir) {
  std::filesystem::create_directories(dir);
  ts::WriteFile((dir / "demo.clt").string(), Clut());
  ts::WriteFile((dir / "stripes.tvx").string(), Image());
  ts::WriteFile((dir / "demo.tvk").string(), MainPage());
  ts::WriteFile((dir / "demo2.tvk").string(), SecondPage());
}

}  // namespace demopage

#endif
