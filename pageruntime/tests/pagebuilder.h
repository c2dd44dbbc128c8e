/*
** Test-side writers of the page runtime's files: page files (.tvk), CLUT
** files and string-table files, with every field under the test's control
** so that broken files are as easy to make as good ones.
**
** PageBuilder lays a page out as it is told: the 16-byte header (magic,
** version, flags and root offset, each overridable), then whatever is
** appended or placed at a chosen offset (odd ones too).  Objects are
** described by PageBuilder::Object and written by Put; their attributes may
** come in any order, repeat a name, carry any type byte, an interned or a
** forced name offset, and a value that is a number, a string appended with
** the object, or a label: an offset bound later (forward references),
** resolved by Build.  The attribute count is computed unless forced.
**
** Script payloads are compiled by the kit's own Vela compiler
** (CompileVela), as a page author's tools would.
*/
#ifndef PAGERUNTIME_TESTS_PAGEBUILDER_H
#define PAGERUNTIME_TESTS_PAGEBUILDER_H

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "testsupport/testsupport.h"
#include "vela.h"
#include "velacompile.h"
#include "velaexec.h"

namespace pagebuilder {

/* An attribute value, table element or root: a number, or a label whose
** offset is filled in by Build. */
struct Value {
  uint32_t raw = 0;
  int label = -1;
  Value() {}
  Value(uint32_t v) : raw(v) {}
  static Value Label(int l) {
    Value v;
    v.label = l;
    return v;
  }
};

enum : uint8_t { kInteger = 1, kBoolean = 2, kColor = 3, kString = 4, kScript = 5, kObject = 6, kTable = 7 };

class PageBuilder {
 public:
  struct Attr {
    uint8_t type = 0;
    std::string name;
    std::optional<uint32_t> nameOffset; /* forced: used as is (bits 23-0) */
    Value value;
    std::optional<std::string> text; /* a string appended with the object */
  };

  class Object {
   public:
    Object(uint16_t x = 0, uint16_t y = 0, uint16_t w = 0, uint16_t h = 0) : x(x), y(y), w(w), h(h) {}
    Object &Int(const std::string &n, int32_t v) { return Add(kInteger, n, Value((uint32_t)v)); }
    Object &Bool(const std::string &n, bool v) { return Add(kBoolean, n, Value(v ? 1u : 0u)); }
    Object &Color(const std::string &n, uint32_t v) { return Add(kColor, n, Value(v)); }
    Object &Str(const std::string &n, const std::string &s) {
      Add(kString, n, Value());
      attrs.back().text = s;
      return *this;
    }
    /* A string, script, object or table attribute at a known offset or
    ** label. */
    Object &StrAt(const std::string &n, Value v) { return Add(kString, n, v); }
    Object &Script(const std::string &n, Value v) { return Add(kScript, n, v); }
    Object &Obj(const std::string &n, Value v) { return Add(kObject, n, v); }
    Object &Table(const std::string &n, Value v) { return Add(kTable, n, v); }
    /* Any type byte, interned name. */
    Object &Raw(uint8_t type, const std::string &n, Value v) { return Add(type, n, v); }
    /* Any type byte and a forced name offset. */
    Object &Forced(uint8_t type, uint32_t nameOffset, Value v) {
      Add(type, "", v);
      attrs.back().nameOffset = nameOffset;
      return *this;
    }
    /* The attribute count written instead of the real one. */
    Object &Count(uint32_t n) {
      count = n;
      return *this;
    }
    Object &Add(uint8_t type, const std::string &n, Value v) {
      Attr a;
      a.type = type;
      a.name = n;
      a.value = v;
      attrs.push_back(a);
      return *this;
    }

    uint16_t x, y, w, h;
    std::vector<Attr> attrs;
    std::optional<uint32_t> count;
  };

  PageBuilder() : bytes_(16, 0) {
    Magic("TVKF");
    Version(0x200);
    Flags(1);
    Root(Value(0u));
  }

  /* ---- header ---- */
  PageBuilder &Magic(const std::string &m) {
    std::memcpy(bytes_.data(), (m + std::string(4, '\0')).data(), 4);
    return *this;
  }
  PageBuilder &Version(uint32_t v) { return Set32(4, v); }
  PageBuilder &Flags(uint32_t v) { return Set32(8, v); }
  PageBuilder &Root(Value v) {
    fixups_.push_back({12, v});
    return *this;
  }

  /* ---- layout ---- */
  uint32_t Here() const { return (uint32_t)bytes_.size(); }
  PageBuilder &PadTo(uint32_t offset, uint8_t fill = 0) {
    if (offset > bytes_.size()) bytes_.resize(offset, fill);
    return *this;
  }
  uint32_t Bytes(const std::vector<uint8_t> &b) {
    uint32_t at = Here();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return at;
  }
  PageBuilder &Set32(uint32_t offset, uint32_t v) {
    PadTo(offset + 4);
    bo_put_be32(bytes_.data() + offset, v);
    return *this;
  }
  PageBuilder &Set16(uint32_t offset, uint16_t v) {
    PadTo(offset + 2);
    bo_put_be16(bytes_.data() + offset, v);
    return *this;
  }
  int NewLabel() {
    labels_.push_back(std::nullopt);
    return (int)labels_.size() - 1;
  }
  PageBuilder &Bind(int label, uint32_t offset) {
    labels_.at(label) = offset;
    return *this;
  }

  /* ---- pieces ---- */
  /* Appended; unterminated strings are for the end of a file. */
  uint32_t String(const std::string &s, bool terminated = true) {
    uint32_t at = Here();
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    if (terminated) bytes_.push_back(0);
    return at;
  }
  /* The same name is written once. */
  uint32_t Name(const std::string &s) {
    auto it = names_.find(s);
    if (it != names_.end()) return it->second;
    return names_[s] = String(s);
  }
  /* A script block: length word (real length unless overridden), code. */
  uint32_t Script(const std::vector<uint8_t> &code, std::optional<uint32_t> length = std::nullopt) {
    uint32_t at = Here();
    PadTo(at + 4);
    bo_put_be32(bytes_.data() + at, length ? *length : (uint32_t)code.size());
    Bytes(code);
    return at;
  }
  /* A table: count word (real count unless overridden; bits 31-24 are
  ** free for junk), then the elements. */
  uint32_t Table(const std::vector<Value> &elements, std::optional<uint32_t> countWord = std::nullopt) {
    uint32_t at = Here();
    Set32(at, countWord ? *countWord : (uint32_t)elements.size());
    for (size_t i = 0; i < elements.size(); i++) {
      Set32(at + 4 + 4 * (uint32_t)i, elements[i].raw);
      if (elements[i].label >= 0) fixups_.push_back({at + 4 + 4 * (uint32_t)i, elements[i]});
    }
    return at;
  }
  /* A table of strings appended after it. */
  uint32_t StringTable(const std::vector<std::string> &strings) {
    std::vector<Value> offsets;
    for (const auto &s : strings) offsets.push_back(Value(String(s)));
    return Table(offsets);
  }

  /* Writes the object at offset (default: the end) and binds label to it
  ** when given; its strings and new names are appended after the end. */
  uint32_t Put(const Object &o, std::optional<uint32_t> offset = std::nullopt, int label = -1) {
    uint32_t at = offset ? *offset : Here();
    uint32_t size = 12 + 8 * (uint32_t)o.attrs.size();
    PadTo(at + size);
    bo_put_be16(&bytes_[at], o.x);
    bo_put_be16(&bytes_[at + 2], o.y);
    bo_put_be16(&bytes_[at + 4], o.w);
    bo_put_be16(&bytes_[at + 6], o.h);
    bo_put_be32(&bytes_[at + 8], o.count ? *o.count : (uint32_t)o.attrs.size());
    for (size_t i = 0; i < o.attrs.size(); i++) {
      const Attr &a = o.attrs[i];
      uint32_t name = a.nameOffset ? *a.nameOffset : Name(a.name);
      uint32_t value = a.text ? String(*a.text) : a.value.raw;
      uint32_t p = at + 12 + 8 * (uint32_t)i;
      bo_put_be32(&bytes_[p], (uint32_t)a.type << 24 | (name & 0xFFFFFF));
      bo_put_be32(&bytes_[p + 4], value);
      if (!a.text && a.value.label >= 0) fixups_.push_back({p + 4, a.value});
    }
    if (label >= 0) Bind(label, at);
    return at;
  }

  /* The page with every label resolved. */
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out = bytes_;
    for (const Fixup &f : fixups_) {
      uint32_t v = f.value.raw;
      if (f.value.label >= 0) {
        if (!labels_.at(f.value.label)) throw std::logic_error("pagebuilder: unbound label");
        v = *labels_.at(f.value.label);
      }
      bo_put_be32(out.data() + f.at, v);
    }
    return out;
  }

 private:
  struct Fixup {
    uint32_t at;
    Value value;
  };
  std::vector<uint8_t> bytes_;
  std::map<std::string, uint32_t> names_;
  std::vector<std::optional<uint32_t>> labels_;
  std::vector<Fixup> fixups_;
};

/* ---- conveniences ---- */

/* A text style object as pages describe them. */
inline PageBuilder::Object TextStyleObject(const std::string &name, const std::string &font, int32_t size,
                                           uint32_t color) {
  PageBuilder::Object o;
  o.Str("name", name).Str("font", font).Int("size", size).Color("color", color);
  return o;
}

/* A widget of a type, named, at a place. */
inline PageBuilder::Object Widget(const std::string &type, const std::string &name, uint16_t x, uint16_t y,
                                  uint16_t w, uint16_t h) {
  PageBuilder::Object o(x, y, w, h);
  o.Str("type", type).Str("name", name);
  return o;
}

/* A whole page: the root (a frame-sized group) with the given children and
** text styles, written after them. */
inline std::vector<uint8_t> SimplePage(const std::vector<PageBuilder::Object> &children,
                                       const std::vector<PageBuilder::Object> &styles = {},
                                       const std::string &colorTable = "") {
  PageBuilder b;
  std::vector<Value> kids, st;
  for (const auto &c : children) kids.push_back(Value(b.Put(c)));
  for (const auto &s : styles) st.push_back(Value(b.Put(s)));
  uint32_t kidTable = b.Table(kids), styleTable = b.Table(st);
  PageBuilder::Object root(0, 0, 720, 480);
  root.Str("type", "group").Table("children", Value(kidTable)).Table("textStyles", Value(styleTable));
  if (!colorTable.empty()) root.Str("colorTable", colorTable);
  b.Root(Value(b.Put(root)));
  return b.Build();
}

/* A CLUT file: one unread byte, then the words big-endian. */
inline std::vector<uint8_t> ClutFile(const std::vector<uint32_t> &words, uint8_t first = 0) {
  std::vector<uint8_t> out(1 + 4 * words.size());
  out[0] = first;
  for (size_t i = 0; i < words.size(); i++) bo_put_be32(&out[1 + 4 * i], words[i]);
  return out;
}

/* A string-table file: count at 20, 12-byte entries from 36 {length,
** offset, unread}, the strings after the entries (no terminators).  The
** count is the real one unless forced; an empty string gives an entry of
** length 0. */
inline std::vector<uint8_t> StringTableFile(const std::vector<std::string> &strings,
                                            std::optional<uint32_t> count = std::nullopt) {
  std::vector<uint8_t> out(36 + 12 * strings.size(), 0);
  bo_put_be32(&out[20], count ? *count : (uint32_t)strings.size());
  for (size_t i = 0; i < strings.size(); i++) {
    bo_put_be32(&out[36 + 12 * i], (uint32_t)strings[i].size());
    bo_put_be32(&out[36 + 12 * i + 4], (uint32_t)out.size());
    out.insert(out.end(), strings[i].begin(), strings[i].end());
  }
  return out;
}

/* Vela source compiled by the kit's compiler into an object file, as a
** page's "scripts" name them. */
inline std::vector<uint8_t> CompileVelaFile(const std::string &source) {
  ts::TempDir dir;
  std::string src = (dir / "s.vs").string(), obj = (dir / "s.vo").string();
  ts::WriteFile(src, source);
  VelaInterpreter *in = VelaMakeInterpreter(VELA_SEMISPACE_BYTES, 0, VELA_STACK_WORDS);
  if (!in) throw std::runtime_error("pagebuilder: no interpreter");
  bool ok = false;
  int status = VelaTry(in, [&] {
    VelaEnterCompiler(in);
    ok = VelaCompileFile(in, src.c_str(), obj.c_str());
  });
  if (in->compiler) VelaFreeCompiler((VelaCompiler *)in->compiler);
  in->compiler = nullptr;
  VelaFreeInterpreter(in);
  if (status != 0 || !ok) throw std::runtime_error("pagebuilder: cannot compile: " + source);
  std::vector<uint8_t> bytes = ts::ReadFile(obj);
  if (bytes.size() < 8) throw std::runtime_error("pagebuilder: short object file");
  return bytes;
}

/* Vela source compiled into the object code a page holds (the items of an
** object file without its 8-byte header). */
inline std::vector<uint8_t> CompileVela(const std::string &source) {
  std::vector<uint8_t> bytes = CompileVelaFile(source);
  return std::vector<uint8_t>(bytes.begin() + 8, bytes.end());
}

/* The pages the fuzz seeds and the mutation tests start from: valid pages
** and slightly broken ones (old version, cut in half, bad counts and
** offsets). */
inline std::vector<std::vector<uint8_t>> FuzzSeedPages() {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(SimplePage(
      {Widget("text", "hello", 10, 10, 100, 20).Str("content", "Hello"),
       Widget("image", "pic", 10, 40, 64, 64).Str("src", "pic.tvx").Bool("hidden", false)},
      {TextStyleObject("body", "font.ttf", 18, 236)}, "page.clt"));
  {
    PageBuilder b;
    PageBuilder::Object root(0, 0, 720, 480);
    root.Str("type", "group").Script("onLoad", Value(b.Script(CompileVela("x = 1;"))))
        .Int("dup", 1).Int("dup", 2).Str("n", "42abc").Obj("none", Value(0u));
    b.Root(Value(b.Put(root, 17)));
    seeds.push_back(b.Build());
  }
  seeds.push_back(PageBuilder().Version(0x102).Build());
  std::vector<uint8_t> cut = seeds[0];
  cut.resize(cut.size() / 2);
  seeds.push_back(cut);
  {
    PageBuilder b;
    PageBuilder::Object o;
    o.Int("a", 1).Count(0x7FFFFFFF).Forced(4, 0xFFFFFF, Value(0xFFFFFFFFu));
    b.Root(Value(b.Put(o)));
    seeds.push_back(b.Build());
  }
  return seeds;
}

}  // namespace pagebuilder

#endif
