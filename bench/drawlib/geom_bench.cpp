/*
** Geometry and text conversion against plain peers measured in the same
** run: UTF-8 decoding against the C library's iconv, exact cubic bounds
** against the same bounds found in double precision, and building plus
** iterating a path against std::vector storage of the same verbs.
*/
#include <benchmark/benchmark.h>
#include <iconv.h>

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

void BM_UTF8Decode(benchmark::State &st) {
  const std::string &t = Utf8Text();
  std::vector<uint16_t> out(t.size());
  for (auto _ : st) benchmark::DoNotOptimize(vnUTF8_ToUTF16((int32_t)t.size(), t.data(), out.data()));
  st.SetBytesProcessed(st.iterations() * (int64_t)t.size());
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
}

struct Cubics {
  std::vector<vnPoint> pts;
  Cubics() : pts(4 * 1024) {
    std::mt19937 gen(3);
    std::uniform_int_distribution<int32_t> d(-1000 << 16, 1000 << 16);
    for (auto &p : pts) p.Set(d(gen), d(gen));
  }
};
const Cubics &Curves() {
  static Cubics c;
  return c;
}

void BM_CubicBoundsExact(benchmark::State &st) {
  const Cubics &c = Curves();
  for (auto _ : st) {
    vnFixed acc = 0;
    for (size_t i = 0; i < c.pts.size(); i += 4) {
      vnPath p;
      p.MoveToPoint(c.pts[i]);
      p.CurveToPoint(c.pts[i + 1], c.pts[i + 2], c.pts[i + 3]);
      vnRect r;
      p.ComputeBounds(&r, true);
      acc ^= r.fLeft ^ r.fBottom;
    }
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * (int64_t)(c.pts.size() / 4));
}

/* The same bounds in double precision: roots of the derivative, with the
** points kept in a std::vector as the peer's path storage. */
void BM_CubicBoundsDouble(benchmark::State &st) {
  const Cubics &c = Curves();
  for (auto _ : st) {
    double acc = 0;
    for (size_t i = 0; i < c.pts.size(); i += 4) {
      std::vector<double> xs = {(double)c.pts[i].fX, (double)c.pts[i + 1].fX, (double)c.pts[i + 2].fX,
                                (double)c.pts[i + 3].fX};
      std::vector<double> ys = {(double)c.pts[i].fY, (double)c.pts[i + 1].fY, (double)c.pts[i + 2].fY,
                                (double)c.pts[i + 3].fY};
      double box[4] = {std::min(xs[0], xs[3]), std::min(ys[0], ys[3]), std::max(xs[0], xs[3]), std::max(ys[0], ys[3])};
      for (int axis = 0; axis < 2; axis++) {
        const std::vector<double> &z = axis ? ys : xs;
        double a = -z[0] + 3 * z[1] - 3 * z[2] + z[3], b = 2 * (z[0] - 2 * z[1] + z[2]), cc = z[1] - z[0];
        double roots[2];
        int n = 0;
        if (std::fabs(a) < 1e-12) {
          if (std::fabs(b) > 1e-12) roots[n++] = -cc / b;
        } else {
          double disc = b * b - 4 * a * cc;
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
      acc += box[0] + box[3];
    }
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * (int64_t)(c.pts.size() / 4));
}

void BM_PathBuildIterate(benchmark::State &st) {
  const Cubics &c = Curves();
  for (auto _ : st) {
    vnPath p;
    p.MoveToPoint(c.pts[0]);
    for (size_t i = 1; i + 2 < c.pts.size(); i += 3) p.CurveToPoint(c.pts[i], c.pts[i + 1], c.pts[i + 2]);
    p.Close();
    vnPath::Iter it(&p, true);
    vnPoint pts[4];
    vnFixed acc = 0;
    int v;
    while ((v = it.Next(pts)) != kvnPathDone) acc ^= pts[0].fX + v;
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * (int64_t)(c.pts.size() / 3));
}

void BM_VectorBuildIterate(benchmark::State &st) {
  const Cubics &c = Curves();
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
    benchmark::DoNotOptimize(acc);
  }
  st.SetItemsProcessed(st.iterations() * (int64_t)(c.pts.size() / 3));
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
