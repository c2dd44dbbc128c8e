/*
** The ZQD writer against bytes written out by hand and against a small
** record walker of the test's own.
*/
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/outputs.h"
#include "testsupport/privatedev.h"
#include "testsupport/testsupport.h"
#include "platform/inputs.h"
#include "platform/regularfile.h"
#include "zqd/zqdwriter.h"

namespace writer_test {

namespace {

using Bytes = std::vector<uint8_t>;

void Be32(Bytes &b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
}

uint32_t Get16(const Bytes &b, size_t at) { return (uint32_t)b[at] << 8 | b[at + 1]; }
uint32_t Get32(const Bytes &b, size_t at) { return Get16(b, at) << 16 | Get16(b, at + 2); }

ZqdPolygon Tri(int a, int b, int c) {
  ZqdPolygon p;
  p.vertexCount = 3;
  p.vertices[0] = a;
  p.vertices[1] = b;
  p.vertices[2] = c;
  p.flags = ZQD_SHADE_COLOURED;
  return p;
}

ZqdPolygon Quad(int a, int b, int c, int d) {
  ZqdPolygon p = Tri(a, b, c);
  p.vertexCount = 4;
  p.vertices[3] = d;
  return p;
}

ZqdObject Object(const std::vector<ZqdPolygon> &polys, const std::vector<ZqdPoint> &pts) {
  ZqdObject o;
  o.polygons = polys.data();
  o.polygonCount = polys.size();
  o.vertices = pts.data();
  o.vertexCount = pts.size();
  return o;
}

Bytes Encode(const std::vector<ZqdPolygon> &polys, const std::vector<ZqdPoint> &pts,
             ZqdWriteOptions opt = ZqdWriteOptions()) {
  Bytes out;
  std::string message;
  EXPECT_TRUE(zqd_encode(Object(polys, pts), opt, &out, &message)) << message;
  return out;
}

/* One record as the walker sees it. */
struct Walked {
  uint32_t type, texture;
  size_t at; /* offset of the record */
};

/* Walks the records by the layout rules alone: 3 vertices when the type's
** lowest bit is set, colour words for 0x0800 or 0x1000, UV words for
** 0x0200.  Checks that the records fill the file exactly. */
std::vector<Walked> Walk(const Bytes &b) {
  std::vector<Walked> recs;
  EXPECT_GE(b.size(), 8u);
  size_t p = b[3] == 0x11 ? 32 : 8;
  uint32_t count = Get32(b, 4);
  for (uint32_t i = 0; i < count; i++) {
    uint32_t type = Get16(b, p);
    size_t n = (type & 1) ? 3 : 4;
    recs.push_back({type, Get16(b, p + 2), p});
    p += 4 + 12 * n + ((type & 0x1800) ? 4 * n : 0) + ((type & 0x0200) ? 4 * n : 0);
  }
  EXPECT_EQ(p, b.size());
  return recs;
}

const std::vector<ZqdPoint> kPoints = {
    {0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x8000}, {-0x20000, 0x30000, -5}, {7, -0x10000, 0x40000}};

TEST(ZqdWriter, WorkedExampleByteForByte) {
  ZqdPolygon p = Tri(0, 1, 2);
  for (auto &c : p.colours) c[0] = 255;
  Bytes want = {'Z', 'Q', 'D', 0x11, 0, 0, 0, 1};
  for (uint32_t v : {0u, 0u, 0u, 0x10000u, 0x10000u, 0x8000u}) Be32(want, v);
  Bytes rec = {0x0C, 0x3B, 0x00, 0x00,
               0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00,
               0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00};
  want.insert(want.end(), rec.begin(), rec.end());
  EXPECT_EQ(Encode({p}, kPoints), want);
}

TEST(ZqdWriter, EmptyAndAllRemovedObjectsAreEightBytes) {
  const Bytes want = {'Z', 'Q', 'D', 0x10, 0, 0, 0, 0};
  EXPECT_EQ(Encode({}, {}), want);
  ZqdPolygon gone = Tri(0, 0, 1);
  gone.vertexCount = 1;
  EXPECT_EQ(Encode({gone, gone}, kPoints), want);
  int32_t box[6] = {9, 9, 9, 9, 9, 9};
  std::vector<ZqdPolygon> polys = {gone};
  EXPECT_FALSE(zqd_compute_box(Object(polys, kPoints), box));
  EXPECT_EQ(box[0], 9);
}

TEST(ZqdWriter, MixedObjectComesGroupedByTheTwelvePasses) {
  /* Each polygon is tagged through its action number (its position in the
  ** array); the passes must reorder them by kind and keep array order
  ** within a kind. */
  struct Shape {
    bool quad;
    uint16_t flags;
    int32_t alpha;
  };
  const uint16_t C = ZQD_SHADE_COLOURED, T = ZQD_SHADE_TEXTURED;
  const Shape shapes[] = {
      {true, T | C, 9},  {false, C, 0},  {true, T, 0},   {false, T, 200}, {true, C, 0},  {false, T | C, 0},
      {false, C, 0},     {true, T | C, 0}, {false, T, 0}, {true, C, 3},    {false, C, 4}, {true, T, 5},
      {false, T | C, 6}, {false, T, 0},
  };
  std::vector<ZqdPolygon> polys;
  for (size_t i = 0; i < sizeof shapes / sizeof shapes[0]; i++) {
    ZqdPolygon p = shapes[i].quad ? Quad(0, 1, 2, 3) : Tri(2, 3, 4);
    p.flags = shapes[i].flags;
    p.alpha = shapes[i].alpha;
    p.action = (int32_t)i + 1;
    p.material = 7;
    polys.push_back(p);
  }
  ZqdPolygon removed = Tri(0, 1, 2);
  removed.vertexCount = 1;
  polys.insert(polys.begin() + 3, removed);

  Bytes b = Encode(polys, kPoints);
  EXPECT_EQ(Get32(b, 4), 14u);
  std::vector<Walked> recs = Walk(b);
  ASSERT_EQ(recs.size(), 14u);
  /* Expected order: pass by pass, (type word, action). */
  const std::pair<uint32_t, uint32_t> want[] = {
      {0x0C3B, 2},  {0x0C3B, 7},                 /* 1 opaque Gouraud triangles */
      {0x0C3C, 5},                               /* 2 opaque Gouraud quadrangles */
      {0x063B, 9},  {0x063B, 14},                /* 3 opaque textured triangles */
      {0x063C, 3},                               /* 4 */
      {0x0E3B, 6},                               /* 5 opaque textured Gouraud triangles */
      {0x0E3C, 8},                               /* 6 */
      {0x1C3B, 11},                              /* 7 transparent Gouraud triangles */
      {0x1C3C, 10},                              /* 8 */
      {0x163B, 4},                               /* 9 transparent textured triangles */
      {0x163C, 12},                              /* 10 */
      {0x1E3B, 13},                              /* 11 */
      {0x1E3C, 1},                               /* 12 */
  };
  for (size_t i = 0; i < recs.size(); i++) {
    EXPECT_EQ(recs[i].type, want[i].first | 0x8000) << i;
    EXPECT_EQ(recs[i].texture >> 12, want[i].second) << i;
    /* Material 7 only in textured records. */
    EXPECT_EQ(recs[i].texture & 0xFFF, (recs[i].type & 0x0200) ? 7u : 0u) << i;
  }
  /* The box covers every vertex used: points 0-3 and 2-4. */
  const uint32_t box[6] = {(uint32_t)-0x20000, (uint32_t)-0x10000, (uint32_t)-5, 0x10000, 0x30000, 0x40000};
  for (int a = 0; a < 6; a++) EXPECT_EQ(Get32(b, 8 + 4 * a), box[a]) << a;
}

TEST(ZqdWriter, ColourAndUvWords) {
  /* Transparent textured: one alpha-only word per corner, then UVs. */
  ZqdPolygon t = Quad(0, 1, 2, 3);
  t.flags = ZQD_SHADE_TEXTURED;
  t.alpha = 0x1C8; /* low byte 0xC8 */
  t.material = 4095;
  const int32_t us[4] = {0x10000, -0x10000, 0x40, -1};
  const int32_t vs[4] = {0x8000, 0x3F, -0x40, 0x7FFFFFFF};
  for (int k = 0; k < 4; k++) {
    t.u[k] = us[k];
    t.v[k] = vs[k];
    t.colours[k][3] = 1; /* ignored in the alpha-only form */
  }
  /* Opaque textured with depth cue: no colour words at all. */
  ZqdPolygon d = Tri(4, 3, 2);
  d.flags = ZQD_SHADE_TEXTURED;
  d.u[0] = 0x20000;
  /* Opaque textured Gouraud: full colour words, green first. */
  ZqdPolygon g = Tri(0, 1, 2);
  g.flags = ZQD_SHADE_TEXTURED | ZQD_SHADE_COLOURED;
  const uint8_t rgba[3][4] = {{1, 2, 3, 4}, {0x10, 0x20, 0x30, 0}, {255, 0, 128, 0}};
  for (int k = 0; k < 3; k++)
    for (int c = 0; c < 4; c++) g.colours[k][c] = rgba[k][c];
  ZqdWriteOptions opt;
  opt.depthCue = true;
  Bytes b = Encode({t, d, g}, kPoints, opt);
  std::vector<Walked> recs = Walk(b);
  ASSERT_EQ(recs.size(), 3u);

  EXPECT_EQ(recs[0].type, 0x263Bu);
  size_t p = recs[0].at + 4 + 36;
  EXPECT_EQ(Get32(b, p), 0x08000000u); /* u = 2.0 -> 2048, v = 0 */
  EXPECT_EQ(Get32(b, recs[0].at + 4), 7u); /* first vertex: point 4 */

  EXPECT_EQ(recs[1].type, 0x2E3Bu);
  p = recs[1].at + 4 + 36;
  EXPECT_EQ(Get32(b, p), 0x02010304u);
  EXPECT_EQ(Get32(b, p + 4), 0x20103000u);
  EXPECT_EQ(Get32(b, p + 8), 0x00FF8000u);

  EXPECT_EQ(recs[2].type, 0x163Cu); /* transparent: no depth cue */
  EXPECT_EQ(recs[2].texture, 4095u);
  p = recs[2].at + 4 + 48;
  for (int k = 0; k < 4; k++) EXPECT_EQ(Get32(b, p + 4 * k), 0xC8u) << k;
  p += 16;
  const uint32_t uv[4] = {0x04000200, 0xFC000000, 0x0001FFFF, 0xFFFFFFFF};
  for (int k = 0; k < 4; k++) EXPECT_EQ(Get32(b, p + 4 * k), uv[k]) << k;
}

TEST(ZqdWriter, TypeWordOptionsAndActions) {
  ZqdPolygon tex = Tri(0, 1, 2);
  tex.flags = ZQD_SHADE_TEXTURED;
  tex.material = 0x123;
  ZqdPolygon gour = Tri(0, 1, 2);
  ZqdWriteOptions all;
  all.bilinear = all.perspective = all.depthCue = true;
  EXPECT_EQ(zqd_polygon_type(tex, all), 0x27BB);
  EXPECT_EQ(zqd_polygon_type(gour, all), 0x2C3B); /* no texture bits on Gouraud */
  gour.alpha = 1;
  EXPECT_EQ(zqd_polygon_type(gour, all), 0x1C3B); /* no depth cue when transparent */

  struct {
    int32_t action;
    uint16_t texture;
    bool actionBit;
  } cases[] = {{0, 0x0123, false}, {1, 0x1123, true}, {15, 0xF123, true}, {16, 0x0123, true}, {17, 0x1123, true}};
  for (auto &c : cases) {
    tex.action = c.action;
    EXPECT_EQ(zqd_polygon_texture(tex), c.texture) << c.action;
    EXPECT_EQ((zqd_polygon_type(tex, ZqdWriteOptions()) & 0x8000) != 0, c.actionBit) << c.action;
    EXPECT_EQ(zqd_polygon_type(tex, ZqdWriteOptions()) & 0x7FFF, 0x063B) << c.action;
  }
  /* Action 16 in a file: only 0x8000 changes. */
  tex.action = 16;
  Bytes b = Encode({tex}, kPoints);
  EXPECT_EQ(Get16(b, 32), 0x863Bu);
  EXPECT_EQ(Get16(b, 34), 0x0123u);
}

TEST(ZqdWriter, RefusesWhatTheFormatCannotHold) {
  ts::TempDir dir;
  ZqdPolygon tex = Tri(0, 1, 2);
  tex.flags = ZQD_SHADE_TEXTURED;
  struct {
    int32_t material;
    int32_t vertex;
    bool ok;
  } cases[] = {{4095, 2, true}, {4096, 2, false}, {-1, 2, false}, {0, 5, false}, {0, -1, false}};
  for (auto &c : cases) {
    tex.material = c.material;
    tex.vertices[2] = c.vertex;
    std::vector<ZqdPolygon> polys = {tex};
    std::string message;
    std::filesystem::path out = dir / "m.ZQD";
    std::filesystem::remove(out);
    ZqdWriteStatus st = zqd_write_file(out.string(), Object(polys, kPoints), ZqdWriteOptions(), &message);
    EXPECT_EQ(st, c.ok ? ZQD_WRITE_OK : ZQD_WRITE_BAD_OBJECT) << c.material << " " << c.vertex;
    EXPECT_EQ(std::filesystem::exists(out), c.ok) << c.material;
    if (!c.ok) {
      EXPECT_FALSE(message.empty());
    }
  }
  /* A material index is no concern of untextured polygons. */
  ZqdPolygon gour = Tri(0, 1, 2);
  gour.material = 99999;
  Bytes b = Encode({gour}, kPoints);
  EXPECT_EQ(Get16(b, 34), 0u);
}

TEST(ZqdWriter, FileErrorsAreReported) {
  ts::TempDir dir;
  std::vector<ZqdPolygon> polys = {Tri(0, 1, 2)};
  std::string message;
  EXPECT_EQ(zqd_write_file((dir / "no" / "m.ZQD").string(), Object(polys, kPoints), ZqdWriteOptions(), &message),
            ZQD_WRITE_NOT_CREATED);
  EXPECT_EQ(message, "ZQD output file could not be created");
  /* A file the run has read is one of its inputs: refused in the kit's
  ** one wording, the file as it was. */
  std::string input = (dir / "in.ZQD").string();
  ts::WriteFile(input, std::string("model"));
  FILE *in = rf_fopen(input.c_str());
  ASSERT_NE(in, nullptr);
  fclose(in);
  EXPECT_EQ(zqd_write_file(input, Object(polys, kPoints), ZqdWriteOptions(), &message), ZQD_WRITE_NOT_CREATED);
  EXPECT_EQ(message, "output file " + input + " is one of the inputs; nothing written");
  EXPECT_EQ(ts::ReadFile(input), (Bytes{'m', 'o', 'd', 'e', 'l'}));
  rf_ForgetInputs();
  std::filesystem::remove(input);
  /* A device of the system's own: only a /dev of the test's own may be at
  ** stake if the writer regresses; the rest goes on either way. */
  bool isolated = ts::WithPrivateDev([&] {
    message.clear();
    EXPECT_EQ(zqd_write_file("/dev/full", Object(polys, kPoints), ZqdWriteOptions(), &message), ZQD_WRITE_FAILED);
    EXPECT_NE(message.find("could not be written"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  });
  if (!isolated) fprintf(stderr, "the /dev/full case: %s\n", ts::kNoPrivateDev);
  message.clear();
  ASSERT_EQ(zqd_write_file((dir / "ok.ZQD").string(), Object(polys, kPoints), ZqdWriteOptions(), &message),
            ZQD_WRITE_OK);
  EXPECT_EQ(ts::ReadFile(dir / "ok.ZQD"), Encode(polys, kPoints));
  /* A write the file system refuses (files may grow to 16 bytes; the
  ** signal ignored) leaves the earlier file as it was. */
  ZqdWriteStatus st;
  {
    ts::FileSizeLimit limit(16);
    st = zqd_write_file((dir / "ok.ZQD").string(), Object({Tri(0, 1, 2), Tri(1, 2, 3)}, kPoints), ZqdWriteOptions(),
                        &message);
  }
  EXPECT_EQ(st, ZQD_WRITE_FAILED);
  EXPECT_EQ(message, "ZQD output file could not be written: File too large");
  EXPECT_EQ(ts::ReadFile(dir / "ok.ZQD"), Encode(polys, kPoints));
  EXPECT_EQ(ts::EntryNames(dir.path()), std::vector<std::string>{"ok.ZQD"});
}

}  // namespace

}  // namespace writer_test
