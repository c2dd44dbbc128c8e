/*
** Geometry and text conversion against plain peers measured in the same
** run: UTF-8 decoding against the C library's iconv, exact cubic bounds
** of ready-made paths against a straightforward double-precision solver
** over the same curves, and building plus iterating a path against
** std::vector storage of the same verbs.  Each result is checked: the
** decoded text unit for unit against iconv's, the bounds within 1/16 of a
** unit of the solver's, the iteration's digest of points against the
** vector's.
*/
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ratio.h"
#include "vnpath.h"
#include "vnunicode.h"

namespace {

/* Mixed text: ASCII with two- and three-byte sequences. */
const std::string &Utf8Text() {
  static std::string text;
  if (text.empty()) {
    std::mt19937 gen(7);
    for (int i = 0; i < 1 << 16; i++) {
      uint16_t u = (gen() % 4 == 0) ? (uint16_t)(0x80 + gen() % 0x7000) : (uint16_t)(0x20 + gen() % 0x5F);
      if (u >= 0xD800 && u < 0xE000) u = 'x';
      char buf[3];
      text.append(buf, (size_t)vnUTF16_ToUTF8Char(u, buf));
    }
  }
  return text;
}

/* The text as iconv decodes it. */
std::vector<uint16_t> IconvUnits() {
  const std::string &t = Utf8Text();
  std::vector<uint16_t> out(t.size());
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  char *in = const_cast<char *>(t.data()), *o = (char *)out.data();
  size_t inLeft = t.size(), outLeft = out.size() * 2;
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft / 2);
  return out;
}

void BM_UTF8Decode(benchmark::State &st) {
  const std::string &t = Utf8Text();
  std::vector<uint16_t> out(t.size());
  int32_t n = 0;
  for (auto _ : st) benchmark::DoNotOptimize(n = vnUTF8_ToUTF16((int32_t)t.size(), t.data(), out.data()));
  st.SetBytesProcessed(st.iterations() * (int64_t)t.size());
  out.resize((size_t)n);
  BenchCheck(st, out == IconvUnits(), "decoded text differs from iconv's");
}

void BM_UTF8DecodeIconv(benchmark::State &st) {
  const std::string &t = Utf8Text();
  std::vector<uint16_t> out(t.size());
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  for (auto _ : st) {
    char *in = const_cast<char *>(t.data()), *o = (char *)out.data();
    size_t inLeft = t.size(), outLeft = out.size() * 2;
    iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(outLeft);
  }
  iconv_close(cd);
  st.SetBytesProcessed(st.iterations() * (int64_t)t.size());
  std::vector<uint16_t> ours(t.size());
  ours.resize((size_t)vnUTF8_ToUTF16((int32_t)t.size(), t.data(), ours.data()));
  BenchCheck(st, ours == IconvUnits(), "iconv's text differs from ours");
}

struct Cubics {
  std::vector<vnPoint> pts;
  std::vector<vnPath> paths; /* one cubic each, made once */
  Cubics() : pts(4 * 1024), paths(1024) {
    std::mt19937 gen(3);
    std::uniform_int_distribution<int32_t> d(-1000 << 16, 1000 << 16);
    for (auto &p : pts) p.Set(d(gen), d(gen));
    for (size_t i = 0; i < paths.size(); i++) {
      paths[i].MoveToPoint(pts[4 * i]);
      paths[i].CurveToPoint(pts[4 * i + 1], pts[4 * i + 2], pts[4 * i + 3]);
    }
  }
};
const Cubics &Curves() {
  static Cubics c;
  return c;
}

/* Bounds as left, top, right, bottom in 16.16 units. */
struct Box {
  double l, t, r, b;
};

/* The straightforward peer: per axis, the roots of the derivative in
** double precision, each one inside (0, 1) evaluated on the curve. */
Box DoubleCubicBounds(const vnPoint *p) {
  double box[4] = {std::min<double>(p[0].fX, p[3].fX), std::min<double>(p[0].fY, p[3].fY),
                   std::max<double>(p[0].fX, p[3].fX), std::max<double>(p[0].fY, p[3].fY)};
  for (int axis = 0; axis < 2; axis++) {
    double z[4];
    for (int k = 0; k < 4; k++) z[k] = axis ? p[k].fY : p[k].fX;
    double a = -z[0] + 3 * z[1] - 3 * z[2] + z[3], b = 2 * (z[0] - 2 * z[1] + z[2]), c = z[1] - z[0];
    double roots[2];
    int n = 0;
    if (std::fabs(a) < 1e-12) {
      if (std::fabs(b) > 1e-12) roots[n++] = -c / b;
    } else {
      double disc = b * b - 4 * a * c;
      if (disc >= 0) {
        double s = std::sqrt(disc);
        roots[n++] = (-b + s) / (2 * a);
        roots[n++] = (-b - s) / (2 * a);
      }
    }
    for (int k = 0; k < n; k++) {
      double t = roots[k];
      if (t <= 0 || t >= 1) continue;
      double u = 1 - t, v = u * u * u * z[0] + 3 * u * u * t * z[1] + 3 * u * t * t * z[2] + t * t * t * z[3];
      box[axis] = std::min(box[axis], v);
      box[axis + 2] = std::max(box[axis + 2], v);
    }
  }
  return {box[0], box[1], box[2], box[3]};
}

/* The two agree when every side of every curve's bounds lies within 1/16
** of a unit (4096 in 16.16) of the other's: the exact bounds chop the
** curve in 16.16 fixed point, which over coordinates of up to 1000 units
** strays by a few hundredths (0.033 at worst on these curves), the peer
** works in double. */
bool BoundsAgree(const std::vector<Box> &a, const std::vector<Box> &b) {
  const double slack = 4096;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::fabs(a[i].l - b[i].l) > slack || std::fabs(a[i].t - b[i].t) > slack ||
        std::fabs(a[i].r - b[i].r) > slack || std::fabs(a[i].b - b[i].b) > slack)
      return false;
  return true;
}

const std::vector<Box> &ReferenceBounds() {
  static std::vector<Box> ref;
  if (ref.empty())
    for (size_t i = 0; i < Curves().pts.size(); i += 4) ref.push_back(DoubleCubicBounds(&Curves().pts[i]));
  return ref;
}

void BM_CubicBoundsExact(benchmark::State &st) {
  const Cubics &c = Curves();
  std::vector<Box> out(c.paths.size());
  for (auto _ : st) {
    for (size_t i = 0; i < c.paths.size(); i++) {
      vnRect r;
      c.paths[i].ComputeBounds(&r, true);
      out[i] = {(double)r.fLeft, (double)r.fTop, (double)r.fRight, (double)r.fBottom};
    }
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * (int64_t)c.paths.size());
  if (!BoundsAgree(out, ReferenceBounds())) st.SkipWithError("exact bounds disagree with the double solver");
}

void BM_CubicBoundsDouble(benchmark::State &st) {
  const Cubics &c = Curves();
  std::vector<Box> out(c.paths.size());
  for (auto _ : st) {
    for (size_t i = 0; i < c.paths.size(); i++) out[i] = DoubleCubicBounds(&c.pts[4 * i]);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * (int64_t)c.paths.size());
  if (!BoundsAgree(out, ReferenceBounds())) st.SkipWithError("double bounds disagree with themselves");
}

/* The digest both iterations make: each curve's start x plus its verb
** (4), xored together. */
vnFixed ReferenceDigest() {
  const Cubics &c = Curves();
  vnFixed acc = 0;
  vnPoint last = c.pts[0];
  for (size_t i = 1; i + 2 < c.pts.size(); i += 3) {
    acc ^= last.fX + 4;
    last = c.pts[i + 2];
  }
  return acc;
}

void BM_PathBuildIterate(benchmark::State &st) {
  const Cubics &c = Curves();
  vnFixed digest = 0;
  for (auto _ : st) {
    vnPath p;
    p.MoveToPoint(c.pts[0]);
    for (size_t i = 1; i + 2 < c.pts.size(); i += 3) p.CurveToPoint(c.pts[i], c.pts[i + 1], c.pts[i + 2]);
    p.Close();
    vnPath::Iter it(&p, true);
    vnPoint pts[4];
    vnFixed acc = 0;
    int v;
    while ((v = it.Next(pts)) != kvnPathDone)
      if (v == kvnPathCubic) acc ^= pts[0].fX + v;
    benchmark::DoNotOptimize(digest = acc);
  }
  st.SetItemsProcessed(st.iterations() * (int64_t)(c.pts.size() / 3));
  BenchCheck(st, digest == ReferenceDigest(), "iterated curves differ from the ones built");
}

void BM_VectorBuildIterate(benchmark::State &st) {
  const Cubics &c = Curves();
  vnFixed digest = 0;
  for (auto _ : st) {
    std::vector<vnPoint> pts;
    std::vector<uint8_t> verbs;
    pts.push_back(c.pts[0]);
    verbs.push_back(1);
    for (size_t i = 1; i + 2 < c.pts.size(); i += 3) {
      pts.insert(pts.end(), {c.pts[i], c.pts[i + 1], c.pts[i + 2]});
      verbs.push_back(4);
    }
    verbs.push_back(5);
    vnFixed acc = 0;
    size_t k = 0;
    vnPoint last = pts[0];
    for (uint8_t v : verbs) {
      if (v == 1) last = pts[k++];
      else if (v == 4) {
        acc ^= last.fX + v;
        last = pts[k + 2];
        k += 3;
      }
    }
    benchmark::DoNotOptimize(digest = acc);
  }
  st.SetItemsProcessed(st.iterations() * (int64_t)(c.pts.size() / 3));
  BenchCheck(st, digest == ReferenceDigest(), "iterated curves differ from the ones built");
}

}  // namespace

BENCHMARK(BM_UTF8Decode);
BENCHMARK(BM_UTF8DecodeIconv);
BENCHMARK(BM_CubicBoundsExact);
BENCHMARK(BM_CubicBoundsDouble);
BENCHMARK(BM_PathBuildIterate);
BENCHMARK(BM_VectorBuildIterate);
BENCH_RATIO("BM_UTF8Decode", "BM_UTF8DecodeIconv");
BENCH_RATIO("BM_CubicBoundsExact", "BM_CubicBoundsDouble");
BENCH_RATIO("BM_PathBuildIterate", "BM_VectorBuildIterate");
