/*
** Polygon sorting and quadrangle merging: the strip order for each
** unshared corner, the 20-degree fold limit, attributes that keep
** triangles apart, greedy order, and the edge index against the pairwise
** scan.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../src/polysort.h"
#include "testsupport/testsupport.h"

namespace polysort_test {
using namespace meshout;
namespace {

struct NPoint {
  int32_t x, y, z;
};

struct TPoly {
  uint16_t flags = ZQD_SHADE_COLOURED;
  int16_t vertexCount = 3;
  int32_t vertices[4] = {0, 0, 0, 0};
  int32_t faceNormal = 0;
  uint8_t colours[4][4] = {};
  int32_t u[4] = {0, 0, 0, 0};
  int32_t v[4] = {0, 0, 0, 0};
  int32_t material = 0;
  int32_t alpha = 0;
  int32_t frames = 1;
  int32_t action = 0;
  int32_t friction = 0;
};

TPoly tri(int32_t a, int32_t b, int32_t c, int32_t normal = 0) {
  TPoly p;
  p.vertices[0] = a;
  p.vertices[1] = b;
  p.vertices[2] = c;
  p.faceNormal = normal;
  return p;
}

/* Corner attributes that follow the vertex, so shared corners agree. */
void paintByVertex(TPoly *p) {
  for (int k = 0; k < 3; k++) {
    int32_t v = p->vertices[k];
    p->colours[k][0] = (uint8_t)(v * 40);
    p->colours[k][1] = 7;
    p->colours[k][2] = (uint8_t)v;
    p->u[k] = v * 0x4000;
    p->v[k] = 0x10000 - v * 0x4000;
  }
}

NPoint unitNormal(double degrees) {
  double r = degrees * 3.141592653589793 / 180;
  return NPoint{0, (int32_t)(std::sin(r) * 65536), (int32_t)(std::cos(r) * 65536)};
}

bool samePolys(const std::vector<TPoly> &a, const std::vector<TPoly> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::memcmp(&a[i], &b[i], sizeof(TPoly)) != 0) return false;
  return true;
}

}  // namespace

TEST(MeshoutPolySort, UntexturedFirstThenByMaterialStable) {
  std::vector<TPoly> polys;
  const int mats[] = {-1, 2, 0, -1, 1, 0, 2, -1};  /* -1: untextured */
  for (int i = 0; i < 8; i++) {
    TPoly p = tri(i, i + 1, i + 2);
    p.friction = i;  /* marks the original position */
    if (mats[i] >= 0) {
      p.flags = ZQD_SHADE_TEXTURED;
      p.material = mats[i];
    }
    if (i == 3) p.vertexCount = 1;  /* removed ones are sorted too */
    polys.push_back(p);
  }
  ASSERT_EQ(polySort(&polys, 3), POLYSORT_OK);
  const int order[] = {0, 3, 7, 2, 5, 4, 1, 6};
  ASSERT_EQ(polys.size(), 8u);
  for (int i = 0; i < 8; i++) EXPECT_EQ(polys[i].friction, order[i]) << i;
}

TEST(MeshoutPolySort, MaterialOutsideTheListIsAnUnderrun) {
  for (int32_t bad : {3, -1}) {
    std::vector<TPoly> polys(3);
    polys[1].flags = ZQD_SHADE_TEXTURED;
    polys[1].material = bad;
    polys[1].friction = 42;
    EXPECT_EQ(polySort(&polys, 3), POLYSORT_UNDERRUN);
    EXPECT_EQ(polys.size(), 3u);
    EXPECT_EQ(polys[1].friction, 42);
  }
  std::vector<TPoly> none;
  EXPECT_EQ(polySort(&none, 0), POLYSORT_OK);
}

TEST(MeshoutPolySort, FlatSquareBecomesAStripForEachUnsharedCorner) {
  /* Square 0-1-2-3; a holds 0, 1, 2 rotated so that its unshared corner
  ** (vertex 1) sits at position ua; b is 0, 2, 3. */
  std::vector<NPoint> normals = {unitNormal(0)};
  struct Case {
    int32_t a[3];
    int32_t quad[4];
  } cases[] = {
      {{1, 2, 0}, {1, 2, 0, 3}},  /* ua 0: a0, a1, a2, q */
      {{0, 1, 2}, {3, 0, 2, 1}},  /* ua 1: q, a0, a2, a1 */
      {{2, 0, 1}, {3, 0, 2, 1}},  /* ua 2: q, a1, a0, a2 */
  };
  for (const Case &c : cases) {
    std::vector<TPoly> polys = {tri(c.a[0], c.a[1], c.a[2]), tri(0, 2, 3)};
    for (TPoly &p : polys) paintByVertex(&p);
    polyMergePairwise(&polys, normals.data(), normals.size());
    ASSERT_EQ(polys[0].vertexCount, 4) << c.a[0];
    EXPECT_EQ(polys[1].vertexCount, 1);
    for (int k = 0; k < 4; k++) {
      int32_t v = c.quad[k];
      EXPECT_EQ(polys[0].vertices[k], v) << "ua case " << c.a[0] << " corner " << k;
      EXPECT_EQ(polys[0].colours[k][0], (uint8_t)(v * 40));
      EXPECT_EQ(polys[0].colours[k][2], (uint8_t)v);
    }
    /* Both strip triangles are the two input triangles. */
    auto has = [&](int k0, int32_t x, int32_t y, int32_t z) {
      int32_t s[3] = {polys[0].vertices[k0], polys[0].vertices[k0 + 1], polys[0].vertices[k0 + 2]};
      std::sort(s, s + 3);
      return s[0] == x && s[1] == y && s[2] == z;
    };
    EXPECT_TRUE(has(0, 0, 1, 2) || has(0, 0, 2, 3));
    EXPECT_TRUE(has(1, 0, 1, 2) || has(1, 0, 2, 3));
  }
}

TEST(MeshoutPolySort, TexturedQuadTakesUvAndKeepsFirstValues) {
  std::vector<NPoint> normals = {unitNormal(0)};
  std::vector<TPoly> polys = {tri(0, 1, 2), tri(0, 2, 3)};
  for (TPoly &p : polys) {
    paintByVertex(&p);
    p.flags = ZQD_SHADE_TEXTURED;
    p.material = 5;
  }
  polys[0].alpha = 9;
  polys[0].action = 3;
  polys[1].alpha = 200;  /* differing alpha and action still merge */
  polys[1].action = 4;
  polyMergePairwise(&polys, normals.data(), normals.size());
  ASSERT_EQ(polys[0].vertexCount, 4);
  EXPECT_EQ(polys[0].vertices[0], 3);
  EXPECT_EQ(polys[0].u[0], 3 * 0x4000);
  EXPECT_EQ(polys[0].v[0], 0x10000 - 3 * 0x4000);
  EXPECT_EQ(polys[0].u[3], 1 * 0x4000);
  EXPECT_EQ(polys[0].alpha, 9);
  EXPECT_EQ(polys[0].action, 3);
  EXPECT_EQ(polys[0].material, 5);
  /* Alpha not 0: the colours follow the corners too. */
  EXPECT_EQ(polys[0].colours[0][2], 3);
}

TEST(MeshoutPolySort, FoldOfNineteenDegreesMergesTwentyOneDoesNot) {
  for (double fold : {0.0, 19.0, 20.5, 21.0, 90.0}) {
    std::vector<NPoint> normals = {unitNormal(0), unitNormal(fold)};
    std::vector<TPoly> polys = {tri(0, 1, 2, 0), tri(0, 2, 3, 1)};
    polyMergePairwise(&polys, normals.data(), normals.size());
    EXPECT_EQ(polys[0].vertexCount, fold < 20 ? 4 : 3) << fold;
  }
}

TEST(MeshoutPolySort, DotProductsNextToTheLimitDecide) {
  /* The limit is cos 20 degrees = 0.939692620785908...; 16.16 normals give
  ** dot products that are multiples of 2^-32, none of them equal to it.
  ** The smallest one at or above it, 4035949075 / 2^32, merges, and the
  ** next one down does not.  a = (1, 0, 65536) and b = (x, 0, 61583) give
  ** (x + 61583 * 65536) / 2^32, and 61583 * 65536 + 45587 = 4035949075. */
  const struct {
    int32_t x;
    bool merges;
  } cases[] = {{45587, true}, {45586, false}, {45600, true}, {0, false}};
  for (const auto &c : cases) {
    std::vector<NPoint> normals = {{1, 0, 65536}, {c.x, 0, 61583}};
    std::vector<TPoly> polys = {tri(0, 1, 2, 0), tri(0, 2, 3, 1)};
    polyMergePairwise(&polys, normals.data(), normals.size());
    EXPECT_EQ(polys[0].vertexCount, c.merges ? 4 : 3) << c.x;
  }
}

TEST(MeshoutPolySort, DifferingAttributesKeepTriangles) {
  std::vector<NPoint> normals = {unitNormal(0)};
  enum { COLOUR, UV, MATERIAL, FRICTION, FLAGS, ONE_VERTEX, BAD_NORMAL, NONE };
  for (int what = COLOUR; what <= NONE; what++) {
    std::vector<TPoly> polys = {tri(0, 1, 2), tri(0, 2, 3)};
    for (TPoly &p : polys) {
      paintByVertex(&p);
      p.flags = ZQD_SHADE_TEXTURED | ZQD_SHADE_COLOURED;
    }
    TPoly &b = polys[1];
    switch (what) {
      case COLOUR: b.colours[1][3] = 1; break;  /* corner holding vertex 2 */
      case UV: b.v[0] += 1; break;              /* corner holding vertex 0 */
      case MATERIAL: b.material = 1; break;
      case FRICTION: b.friction = 2; break;
      case FLAGS: b.flags = ZQD_SHADE_TEXTURED; break;
      case ONE_VERTEX: b.vertices[1] = 4; paintByVertex(&b); break;
      case BAD_NORMAL: b.faceNormal = 7; break;
      default: break;
    }
    polyMergePairwise(&polys, normals.data(), normals.size());
    EXPECT_EQ(polys[0].vertexCount, what == NONE ? 4 : 3) << what;
  }
  /* Untextured: only the colours count, u and v do not. */
  std::vector<TPoly> plain = {tri(0, 1, 2), tri(0, 2, 3)};
  plain[1].u[0] = 99;
  polyMergePairwise(&plain, normals.data(), normals.size());
  EXPECT_EQ(plain[0].vertexCount, 4);
}

TEST(MeshoutPolySort, FirstPartnerFoundWins) {
  std::vector<NPoint> normals = {unitNormal(0)};
  /* Triangle 0 shares an edge with 1 and with 2; 1 wins, and 2 then pairs
  ** with 3. */
  std::vector<TPoly> polys = {tri(0, 1, 2), tri(0, 2, 3), tri(1, 2, 4), tri(2, 4, 5)};
  for (int pass = 0; pass < 2; pass++) {
    std::vector<TPoly> p = polys;
    if (pass) polyMergeQuads(&p, normals.data(), normals.size());
    else polyMergePairwise(&p, normals.data(), normals.size());
    EXPECT_EQ(p[0].vertexCount, 4);
    EXPECT_EQ(p[1].vertexCount, 1);
    EXPECT_EQ(p[2].vertexCount, 4);
    EXPECT_EQ(p[3].vertexCount, 1);
  }
}

TEST(MeshoutPolySort, EdgeIndexEqualsPairwiseScan) {
  ts::Random rnd(2602);
  int repeatedKept = 0, repeatedRemoved = 0;
  for (int round = 0; round < 30; round++) {
    /* A grid of n x n squares split along random diagonals, shuffled,
    ** with random attributes so that only some neighbours agree. */
    int n = (int)rnd.Range(2, 14);
    std::vector<NPoint> normals;
    for (int k = 0; k < 6; k++) normals.push_back(unitNormal(rnd.Range(0, 30)));
    std::vector<TPoly> polys;
    auto vid = [n](int x, int y) { return y * (n + 1) + x; };
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        int32_t a = vid(x, y), b = vid(x + 1, y), c = vid(x + 1, y + 1), d = vid(x, y + 1);
        if (rnd.Bool()) {
          polys.push_back(tri(a, b, c));
          polys.push_back(tri(a, c, d));
        } else {
          polys.push_back(tri(a, b, d));
          polys.push_back(tri(b, c, d));
        }
      }
    for (TPoly &p : polys) {
      int r = (int)rnd.Range(0, 2);
      std::rotate(p.vertices, p.vertices + r, p.vertices + 3);
      if (rnd.Bool()) std::swap(p.vertices[1], p.vertices[2]);
      /* A repeated corner is painted like its twin, so that it can merge
      ** with a triangle holding that vertex. */
      if (rnd.Range(0, 13) == 0) p.vertices[2] = p.vertices[0];
      paintByVertex(&p);
      p.faceNormal = (int32_t)rnd.Range(0, 6);  /* 6 is outside the list */
      if (rnd.Range(0, 5) == 0) p.friction = 1;
      if (rnd.Range(0, 7) == 0) p.flags = ZQD_SHADE_TEXTURED;
      if (rnd.Range(0, 9) == 0) p.colours[rnd.Range(0, 2)][1] = 8;
      if (rnd.Range(0, 11) == 0) p.vertexCount = 1;
    }
    for (size_t i = polys.size(); i > 1; i--) std::swap(polys[i - 1], polys[(size_t)rnd.Range(0, (int64_t)i - 1)]);
    std::vector<TPoly> slow = polys, fast = polys;
    polyMergePairwise(&slow, normals.data(), normals.size());
    polyMergeQuads(&fast, normals.data(), normals.size());
    ASSERT_TRUE(samePolys(slow, fast)) << "round " << round;
    /* Merges a triangle with a repeated corner took part in, as the one
    ** that became the quadrangle and as the one merged away. */
    for (size_t i = 0; i < polys.size(); i++) {
      if (polys[i].vertexCount != 3 || !polysort_detail::polyRepeatsCorner(polys[i].vertices)) continue;
      if (slow[i].vertexCount == 4) repeatedKept++;
      if (slow[i].vertexCount == 1) repeatedRemoved++;
    }
  }
  EXPECT_GT(repeatedKept, 0);
  EXPECT_GT(repeatedRemoved, 0);
}

}  // namespace polysort_test
