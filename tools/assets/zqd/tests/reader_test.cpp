/*
** What the ZQD writer writes, the reader reads back; and the reader stops
** at a cut record.
*/
#include <gtest/gtest.h>

#include "testsupport/testsupport.h"
#include "zqd/zqd.h"
#include "zqd/zqdreader.h"
#include "zqd/zqdwriter.h"

namespace reader_test {

namespace {

// Three polygons, one of them removed, so the count is 2. The Gouraud triangle comes out first
// (pass 1) and the transparent textured quadrangle last (pass 10).
TEST(ZqdReader, ReadsBackWhatTheWriterWrote) {
  // Extreme coordinates test the box and the signed reading of 16.16 words.
  const std::vector<ZqdPoint> pts = {{1, 2, 3}, {-4, 5, -6}, {0x7FFFFFFF, (int32_t)0x80000000, 0}, {9, 9, 9}};
  std::vector<ZqdPolygon> polys(3);
  polys[0].flags = ZQD_SHADE_TEXTURED;
  polys[0].vertexCount = 4;
  polys[0].vertices[0] = 3;
  polys[0].vertices[1] = 2;
  polys[0].vertices[2] = 1;
  polys[0].vertices[3] = 0;
  polys[0].alpha = 0x80;
  polys[0].material = 12;
  polys[0].u[2] = -0x8000;
  polys[1].flags = ZQD_SHADE_COLOURED;
  polys[1].vertices[0] = 0;
  polys[1].vertices[1] = 1;
  polys[1].vertices[2] = 2;
  polys[1].colours[1][0] = 200;
  polys[1].action = 3;
  polys[2] = polys[1];
  polys[2].vertexCount = 1; /* removed */
  ZqdObject obj{polys.data(), polys.size(), pts.data(), pts.size()};
  ts::TempDir dir;
  std::string message;
  ZqdWriteOptions opt;
  opt.bilinear = true;
  ASSERT_EQ(zqd_write_file((dir / "r.ZQD").string(), obj, opt, &message), ZQD_WRITE_OK) << message;

  FILE *f = fopen((dir / "r.ZQD").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ZqdFileHeader h;
  ASSERT_EQ(zqd_read_header(f, &h), ZQD_READ_OK);
  EXPECT_TRUE(h.hasBox);
  EXPECT_EQ(h.polygonCount, 2u);
  // All four points are used: the minima are -4, 0x80000000 and -6, and the maxima are 0x7FFFFFFF,
  // 9 and 9.
  const int32_t box[6] = {-4, (int32_t)0x80000000, -6, 0x7FFFFFFF, 9, 9};
  for (int a = 0; a < 6; a++) EXPECT_EQ(h.box[a], box[a]) << a;

  ZqdRecord r;
  ASSERT_EQ(zqd_read_record(f, &r), ZQD_READ_OK);
  // 0x8C3B is action, Gouraud, exported and triangle. Texture 0x3000 is action 3 with material 0.
  EXPECT_EQ(r.type, 0x8C3B);
  EXPECT_EQ(r.texture, 0x3000);
  EXPECT_EQ(r.vertexCount, 3);
  EXPECT_EQ(r.xyz[1][2], -6);
  EXPECT_TRUE(r.hasColours);
  EXPECT_FALSE(r.hasUvs);
  // Red 200 lands in the second byte because the file order is green, red, blue, alpha.
  EXPECT_EQ(r.colours[1], 0x00C80000u);

  ASSERT_EQ(zqd_read_record(f, &r), ZQD_READ_OK);
  // 0x1000 + 0x0400 + 0x0200 + 0x0100 + 0x3C: transparent, exported, textured, bilinear and
  // quadrangle.
  EXPECT_EQ(r.type, 0x173C);
  EXPECT_EQ(r.texture, 12);
  EXPECT_EQ(r.vertexCount, 4);
  EXPECT_EQ(r.xyz[0][0], 9);
  EXPECT_EQ(r.xyz[1][1], (int32_t)0x80000000);
  EXPECT_EQ(r.colours[3], 0x80u);
  // -0x8000 shifted right by 6 gives -512.
  EXPECT_EQ(zqd_uv_u(r.uvs[2]), -512);
  EXPECT_EQ(zqd_uv_v(r.uvs[2]), 0);
  // A clean end of file reads as truncated too.
  EXPECT_EQ(zqd_read_record(f, &r), ZQD_READ_TRUNCATED); /* the end of the file */
  fclose(f);

  /* Every cut inside a record is seen. */
  std::vector<uint8_t> whole = ts::ReadFile(dir / "r.ZQD");
  // The 32-byte header with box, plus 52 and 84 bytes for the two records.
  EXPECT_EQ(whole.size(), 32u + zqd_record_size(0x8C3B) + zqd_record_size(0x173C));
  // Every cut lies past the header, so one of the two record reads must run short.
  for (size_t n = 33; n < whole.size(); n += 7) {
    ts::WriteFile(dir / "cut.ZQD", std::vector<uint8_t>(whole.begin(), whole.begin() + n));
    f = fopen((dir / "cut.ZQD").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(zqd_read_header(f, &h), ZQD_READ_OK);
    ZqdReadStatus st = zqd_read_record(f, &r);
    if (st == ZQD_READ_OK) st = zqd_read_record(f, &r);
    EXPECT_EQ(st, ZQD_READ_TRUNCATED) << n;
    fclose(f);
  }
}

}  // namespace

}  // namespace reader_test
