/*
** A started runtime for tests of frames and widgets, with a small "test"
** scripting language that does not need Vela.
**
** The test language records every operation in Calls() ("attach", "reset",
** "load:<file>", "run:<code>") and runs a script's code as commands
** separated by ';':
**   log:<text>        records <text> alone
**   unload            unloads the running frame's page
**   goto:<file>       loads <file> into the running frame
**   top:<file>        loads <file> into the top frame
**   unload-top        unloads the top frame's page
**   focus:<name>      focuses the running frame's widget of that name
**   hide:<name>, show:<name>
**   save:<name>       remembers that widget (valid until the entry ends)
**   invalidate-saved  queues its full redraw; records "<dead|alive> <queued|not queued>"
**   state             records "widgets=<count> focus=<set|none>"
** Its load-file operation fails for names that start with "bad".
** Code is read as it runs, command by command, after the commands before it
** did their work: a script that released its page still reads its code.
*/
#ifndef PAGERUNTIME_TESTS_FRAMEFIXTURE_H
#define PAGERUNTIME_TESTS_FRAMEFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pageruntime/frame.h"
#include "pageruntime/gfx.h"
#include "pageruntime/glyphcache.h"
#include "pageruntime/imagecache.h"
#include "pageruntime/runtime.h"
#include "pageruntime/scripthost.h"
#include "pageruntime/timer.h"
#include "pageruntime/widget.h"
#include "pagebuilder.h"
#include "testsupport/testsupport.h"
#include "winhost/hostfile.h"
#include "winhost/screen.h"

namespace framefixture {

/* The font the pages of the tests name in their styles. */
inline const char *const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<std::string> &Calls() {
  static std::vector<std::string> calls;
  return calls;
}

inline uint32_t &Now() {
  static uint32_t now = 100;
  return now;
}

/* The widget of the last save command. */
inline Widget *&Saved() {
  static Widget *saved = nullptr;
  return saved;
}

/* Widgets named in commands are looked up in the running frame. */
inline void RunCommand(Frame *frame, const std::string &cmd) {
  auto arg = [&](size_t n) { return cmd.substr(n); };
  if (cmd.rfind("log:", 0) == 0) {
    Calls().push_back(arg(4));
  } else if (cmd == "unload") {
    PekUnloadPage(frame);
  } else if (cmd.rfind("goto:", 0) == 0) {
    PekLoadPage(frame, arg(5).c_str());
  } else if (cmd == "unload-top") {
    PekUnloadPage(PekGetTopFrame());
  } else if (cmd.rfind("top:", 0) == 0) {
    PekLoadPage(PekGetTopFrame(), arg(4).c_str());
  } else if (cmd.rfind("focus:", 0) == 0) {
    FrameSetFocus(frame, FrameFindWidget(frame, arg(6).c_str()));
  } else if (cmd.rfind("hide:", 0) == 0) {
    if (Widget *w = FrameFindWidget(frame, arg(5).c_str())) WidgetHide(w);
  } else if (cmd.rfind("save:", 0) == 0) {
    Saved() = FrameFindWidget(frame, arg(5).c_str());
  } else if (cmd == "invalidate-saved") {
    WidgetInvalidate(Saved(), WIDGET_REDRAW_FULL);
    Calls().push_back(std::string(WidgetIsDead(Saved()) ? "dead" : "alive") +
                      ((Saved()->flags & WIDGET_QUEUED) ? " queued" : " not queued"));
  } else if (cmd == "state") {
    int n = 0;
    for (Widget *w = frame->widgets; w; w = w->listNext) n++;
    Calls().push_back("widgets=" + std::to_string(n) + " focus=" + (frame->focus ? "set" : "none"));
  } else if (cmd.rfind("show:", 0) == 0) {
    if (Widget *w = FrameFindWidget(frame, arg(5).c_str())) WidgetShow(w);
  }
}

inline bool TestAttach(Frame *) {
  Calls().push_back("attach");
  return true;
}
inline void TestReset(Frame *) { Calls().push_back("reset"); }
inline bool TestLoadFile(Frame *, const char *name) {
  Calls().push_back(std::string("load:") + name);
  return std::string(name).rfind("bad", 0) != 0;
}
inline bool TestRunCode(Frame *frame, const uint8_t *code, uint32_t length) {
  Calls().push_back("run:" + std::string((const char *)code, length));
  /* Each command is read from the code only when its turn comes. */
  uint32_t start = 0;
  for (uint32_t i = 0; i <= length; i++) {
    if (i == length || code[i] == ';') {
      RunCommand(frame, std::string((const char *)code + start, i - start));
      start = i + 1;
    }
  }
  return true;
}
inline const ScriptLanguageOps testLanguage = {TestAttach, TestReset, TestLoadFile, TestRunCode};

/* Script attribute bytes for the test language. */
inline std::vector<uint8_t> Code(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class RuntimeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Now() = 100;
    HostSetClock([] { return Now(); });
    ScreenShutdown();
    arena_.assign(IMAGE_ARENA_SIZE / 4, 0);
    ASSERT_TRUE(PekInit(arena_.data(), IMAGE_ARENA_SIZE));
    ScriptLanguageRegister("test", &testLanguage);
    Calls().clear();
  }
  void TearDown() override {
    {
      ts::CaptureFd quiet(2);
      PekDestroyTopFrame();
      WidgetRedrawQueued();
      GlyphCacheShutdown();
      ImageCacheInit(nullptr, 0);
    }
    GfxCloseScreen();
    PekResetEventLists();
    HostSetClock(nullptr);
  }

 public:
  Frame *Top() { return PekGetTopFrame(); }
  /* Writes a page file; answers its path. */
  std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::string p = (dir_ / name).string();
    ts::WriteFile(p, bytes);
    return p;
  }
  std::string Path(const std::string &name) { return (dir_ / name).string(); }
  void Tick(uint32_t ms = 0) {
    Now() += ms;
    PekTick();
  }
  uint8_t Pixel8(int x, int y) { return GfxScreen()->fPixels[y * 720 + x]; }

  ts::TempDir dir_;
  std::vector<uint32_t> arena_;
};

/* The text without its collection reports: every collection prints one
** line, and when one falls is no concern of a test that reads what a
** script printed. */
inline std::string WithoutCollectionReports(const std::string &text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(at, 6, "[GC - ") != 0) out += text.substr(at, end - at);
    at = end;
  }
  return out;
}

/* The runtime with Vela's compiler, for tests that type into the console. */
class VelaFixture : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    ScriptEnableCompiler();
  }

 public:
  /* What the message window shows for a line typed into the console of
  ** `frame` (the top frame's when null). */
  std::string Console(const std::string &line, Frame *frame = nullptr) {
    ts::CaptureFd out(2);
    ScriptConsoleEval(frame ? frame : Top(), line.data(), (uint32_t)line.size());
    return out.Stop();
  }
  /* The line's statements typed as one block, which shows the value of
  ** the last. */
  std::string Block(const std::string &line) { return Console("{ " + line + (line.back() == ';' ? " }" : "; }")); }
};

/* Builds a page whose root is a group of 720 x 480 (unless changed through
** root) in the test language, with the children, script attributes and
** other root attributes given. */
struct PageSpec {
  std::vector<pagebuilder::PageBuilder::Object> children;
  std::vector<pagebuilder::PageBuilder::Object> styles;
  std::vector<std::pair<std::string, std::string>> scripts; /* root script attributes */
  std::vector<std::string> scriptFiles;
  std::string language = "test";
  std::string start;
  uint32_t flags = 1;
  pagebuilder::PageBuilder::Object root{0, 0, 720, 480};
};

/* A script attribute in the test language, written as a block when the
** object is put with PutObject. */
inline pagebuilder::PageBuilder::Object &Script(pagebuilder::PageBuilder::Object &o, const std::string &name,
                                                const std::string &code) {
  o.Add(pagebuilder::kScript, name, pagebuilder::Value());
  o.attrs.back().text = code;
  return o;
}

/* Puts the object after writing the blocks of its script attributes. */
inline uint32_t PutObject(pagebuilder::PageBuilder &b, pagebuilder::PageBuilder::Object o) {
  for (auto &a : o.attrs)
    if (a.type == pagebuilder::kScript && a.text) {
      a.value = pagebuilder::Value(b.Script(Code(*a.text)));
      a.text.reset();
    }
  return b.Put(o);
}

/* A group with the children, put into b; answers its offset. */
inline uint32_t PutGroup(pagebuilder::PageBuilder &b, pagebuilder::PageBuilder::Object group,
                         const std::vector<uint32_t> &children) {
  std::vector<pagebuilder::Value> kids;
  for (uint32_t c : children) kids.push_back(pagebuilder::Value(c));
  group.Table("children", pagebuilder::Value(b.Table(kids)));
  return PutObject(b, group);
}

inline std::vector<uint8_t> BuildPage(const PageSpec &spec) {
  using pagebuilder::Value;
  pagebuilder::PageBuilder b;
  b.Flags(spec.flags);
  std::vector<Value> kids, st;
  for (const auto &c : spec.children) kids.push_back(Value(PutObject(b, c)));
  for (const auto &s : spec.styles) st.push_back(Value(b.Put(s)));
  pagebuilder::PageBuilder::Object root = spec.root;
  if (!spec.children.empty()) root.Table("children", Value(b.Table(kids)));
  if (!spec.styles.empty()) root.Table("textStyles", Value(b.Table(st)));
  if (!spec.scriptFiles.empty()) root.Table("scripts", Value(b.StringTable(spec.scriptFiles)));
  for (const auto &s : spec.scripts) Script(root, s.first, s.second);
  if (!spec.language.empty()) root.Str("scriptingLanguage", spec.language);
  if (!spec.start.empty()) root.Str("start", spec.start);
  bool typed = false;
  for (const auto &a : root.attrs) typed |= a.name == "type";
  if (!typed) root.Str("type", "group");
  b.Root(Value(PutObject(b, root)));
  return b.Build();
}

inline pagebuilder::PageBuilder::Object Obj(const std::string &type, const std::string &name, uint16_t x,
                                            uint16_t y, uint16_t w, uint16_t h) {
  pagebuilder::PageBuilder::Object o(x, y, w, h);
  if (!type.empty()) o.Str("type", type);
  if (!name.empty()) o.Str("name", name);
  return o;
}

/* A page whose root group lists itself among its children. */
inline std::vector<uint8_t> CyclePage(const std::string &language) {
  pagebuilder::PageBuilder b;
  int self = b.NewLabel();
  auto root = Obj("group", "g", 0, 0, 10, 10);
  if (!language.empty()) root.Str("scriptingLanguage", language);
  root.Table("children", pagebuilder::Value(b.Table({pagebuilder::Value::Label(self)})));
  b.Put(root, std::nullopt, self);
  b.Root(pagebuilder::Value::Label(self));
  return b.Build();
}

}  // namespace framefixture

#endif
