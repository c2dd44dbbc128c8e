/*
** 16-bit pixels (Y:6 Cr:5 Cb:5) to the window's RGB words, with results
** identical to YcrcbToRgb of the widened word.  A table of every value's
** colour (256 KiB, made on first use) is the reference; sixteen pixels at a
** time are converted by the fastest way the processor allows:
**
** - arithmetic (AVX-512): each byte is (y + c1 [+ c2]) >> 22 clamped to
**   0..255, where y, c1 and c2 are the terms of YcrcbToRgb's sums (its
**   clamped channels times their factors, in double precision) scaled by
**   255 * 2^22 and rounded to integers, looked up in five small tables (64
**   entries for Y, 32 for each chroma factor).  At that scale an integer
**   sum lands on the same side of each byte boundary as the double sum,
**   except at exact ties (n + 0.5), which the double sums break either
**   way; calibration moves such a term by a unit to match.  The start-up
**   check converts all 65536 values and takes this way only when every one
**   agrees with the table;
** - the table through AVX2's gather;
** - the table one pixel at a time (also rows of fewer than sixteen
**   pixels; longer rows end with their last sixteen pixels, overlapping).
**
** Sixteen equal pixels (the inside of a fill) take one table look-up and
** the stores.
*/
#include "rgb16.h"

#include <cstring>

#include "winhost/color.h"

uint32_t Rgb16Widen(uint16_t p) {
  return ((uint32_t)(p >> 10) << 26) | (((uint32_t)p << 14) & 0xF80000) | (((uint32_t)p << 11) & 0xF800);
}

/* ---- the table ---- */

static uint32_t rgb16_cache[65536];
static bool rgb16_table_ready;

static const uint32_t *rgb16_table() {
  if (!rgb16_table_ready) {
    for (uint32_t p = 0; p < 65536; p++) rgb16_cache[p] = YcrcbToRgb(Rgb16Widen((uint16_t)p));
    rgb16_table_ready = true;
  }
  return rgb16_cache;
}

/* ---- the arithmetic ---- */

enum { RGB16_SHIFT = 22 };

/* The terms, 64-byte aligned for the vector loads: y (the rounding's half
** included) and the chroma factors of red (Cr), green (Cr, Cb) and blue
** (Cb).  The largest sum, y + bcb, stays below 2^31. */
struct alignas(64) Rgb16Terms {
  int32_t y[64];
  int32_t rcr[32], gcr[32], gcb[32], bcb[32];
};
static Rgb16Terms rgb16_terms;

static double rgb16_clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

static int32_t rgb16_scaled(double v) {
  double s = v * (255.0 * (1 << RGB16_SHIFT));
  return (int32_t)(s < 0 ? s - 0.5 : s + 0.5);
}

static uint32_t rgb16_byte(int32_t sum) {
  int32_t b = sum >> RGB16_SHIFT;
  return (uint32_t)(b < 0 ? 0 : b > 255 ? 255 : b);
}

static uint32_t rgb16_one(const Rgb16Terms &t, uint16_t p) {
  uint32_t y = p >> 10, cr = (p >> 5) & 31, cb = p & 31;
  return rgb16_byte(t.y[y] + t.rcr[cr]) << 16 | rgb16_byte(t.y[y] + t.gcr[cr] + t.gcb[cb]) << 8 |
         rgb16_byte(t.y[y] + t.bcb[cb]);
}

/* The terms as YcrcbToRgb forms its products. */
static void rgb16_make_terms(Rgb16Terms *t) {
  for (int i = 0; i < 64; i++)
    t->y[i] = rgb16_scaled(rgb16_clamp(((double)(i << 2) - 16.0) / 219.0, 0.0, 1.0)) + (1 << (RGB16_SHIFT - 1));
  for (int i = 0; i < 32; i++) {
    double c = rgb16_clamp(((double)(i << 3) - 128.0) / 224.0, -0.5, 0.5);
    t->rcr[i] = rgb16_scaled(1.4 * c);
    t->gcr[i] = rgb16_scaled(-(0.714 * c));
    t->gcb[i] = rgb16_scaled(-(0.344 * c));
    t->bcb[i] = rgb16_scaled(1.772 * c);
  }
}

/* Moves each entry of a chroma term table by at most two units where that
** makes its channel (the byte at byte_shift) agree with YcrcbToRgb (the
** table of every value's colour) for every pixel using the entry: those
** whose 5-bit field at field_shift is the entry's index. */
static void rgb16_calibrate(Rgb16Terms *t, int32_t *term, int field_shift, int byte_shift) {
  static const int32_t moves[] = {0, -1, 1, -2, 2};
  const uint32_t *want = rgb16_table();
  for (uint32_t i = 0; i < 32; i++) {
    const int32_t base = term[i];
    for (int32_t m : moves) {
      term[i] = base + m;
      bool agree = true;
      /* k's bits are the pixel's other eleven, the field spliced in. */
      for (uint32_t k = 0; k < 2048 && agree; k++) {
        uint32_t low = k & ((1u << field_shift) - 1), p = (k - low) << 5 | i << field_shift | low;
        agree = ((rgb16_one(*t, (uint16_t)p) ^ want[p]) >> byte_shift & 255) == 0;
      }
      if (agree) break;
      term[i] = base;
    }
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RGB16_VECTORS 1

/* Whether the sixteen pixels at src are all equal, and the first. */
__attribute__((target("avx2"))) static inline bool rgb16_uniform(const unsigned char *src, uint16_t *first) {
  __m256i raw = _mm256_loadu_si256((const __m256i *)src);
  std::memcpy(first, src, 2);
  return _mm256_movemask_epi8(_mm256_cmpeq_epi16(raw, _mm256_set1_epi16((short)*first))) == -1;
}

/* The arithmetic over blocks of sixteen from pixel i on: the first
** always, the next ones until a block of equal pixels (left to the caller)
** or the row's last whole block.  Returns where it stopped.  The tables'
** registers are loaded once per call, so rows of fills, which call it
** seldom, do not pay for them. */
__attribute__((target("avx512f,avx2"))) static int32_t rgb16_arith_blocks(const unsigned char *src, uint32_t *dst,
                                                                         int32_t i, int32_t w,
                                                                         const Rgb16Terms &t) {
  const __m512i y0 = _mm512_load_si512(t.y), y1 = _mm512_load_si512(t.y + 16);
  const __m512i y2 = _mm512_load_si512(t.y + 32), y3 = _mm512_load_si512(t.y + 48);
  const __m512i r0 = _mm512_load_si512(t.rcr), r1 = _mm512_load_si512(t.rcr + 16);
  const __m512i gr0 = _mm512_load_si512(t.gcr), gr1 = _mm512_load_si512(t.gcr + 16);
  const __m512i gb0 = _mm512_load_si512(t.gcb), gb1 = _mm512_load_si512(t.gcb + 16);
  const __m512i b0 = _mm512_load_si512(t.bcb), b1 = _mm512_load_si512(t.bcb + 16);
  const __m512i zero = _mm512_setzero_si512(), top = _mm512_set1_epi32(255), ybit = _mm512_set1_epi32(0x8000);
  /* The zero-masked forms with every lane on: the plain ones leave GCC 12
  ** warning about their undefined pass-through operand. */
  const __mmask16 all = 0xFFFF;
  uint16_t first;
  do {
    __m256i raw = _mm256_loadu_si256((const __m256i *)(src + (size_t)i * 2));
    /* The look-ups use the low five bits of each index: p >> 10 for Y
    ** (its sixth bit, p's top bit, picks the upper half of its table),
    ** p >> 5 for Cr and p itself for Cb. */
    __m512i p = _mm512_maskz_cvtepu16_epi32(all, raw);
    __m512i yi = _mm512_maskz_srli_epi32(all, p, 10), ci = _mm512_maskz_srli_epi32(all, p, 5);
    __mmask16 upper = _mm512_test_epi32_mask(p, ybit);
    __m512i y = _mm512_mask_mov_epi32(_mm512_permutex2var_epi32(y0, yi, y1), upper,
                                      _mm512_permutex2var_epi32(y2, yi, y3));
    __m512i r = _mm512_add_epi32(y, _mm512_permutex2var_epi32(r0, ci, r1));
    __m512i g = _mm512_add_epi32(_mm512_add_epi32(y, _mm512_permutex2var_epi32(gr0, ci, gr1)),
                                 _mm512_permutex2var_epi32(gb0, p, gb1));
    __m512i b = _mm512_add_epi32(y, _mm512_permutex2var_epi32(b0, p, b1));
    r = _mm512_maskz_min_epi32(all, _mm512_maskz_max_epi32(all, _mm512_maskz_srai_epi32(all, r, RGB16_SHIFT), zero), top);
    g = _mm512_maskz_min_epi32(all, _mm512_maskz_max_epi32(all, _mm512_maskz_srai_epi32(all, g, RGB16_SHIFT), zero), top);
    b = _mm512_maskz_min_epi32(all, _mm512_maskz_max_epi32(all, _mm512_maskz_srai_epi32(all, b, RGB16_SHIFT), zero), top);
    __m512i rgb = _mm512_or_si512(_mm512_or_si512(_mm512_maskz_slli_epi32(all, r, 16), _mm512_maskz_slli_epi32(all, g, 8)), b);
    _mm512_storeu_si512(dst + i, rgb);
    i += 16;
  } while (i + 16 <= w && !rgb16_uniform(src + (size_t)i * 2, &first));
  return i;
}

/* Sixteen pixels at a time; returns how many it converted (a multiple of
** 16). */
__attribute__((target("avx512f,avx2"))) static int32_t rgb16_arith_avx512(const unsigned char *src, uint32_t *dst,
                                                                         int32_t w, const Rgb16Terms &t,
                                                                         const uint32_t *table) {
  int32_t i = 0;
  uint16_t first;
  while (i + 16 <= w) {
    if (rgb16_uniform(src + (size_t)i * 2, &first)) {
      _mm512_storeu_si512(dst + i, _mm512_set1_epi32((int)table[first]));
      i += 16;
    } else {
      i = rgb16_arith_blocks(src, dst, i, w, t);
    }
  }
  return i;
}

/* Table look-ups sixteen at a time through AVX2's gather; returns how
** many pixels it converted (a multiple of 16). */
__attribute__((target("avx2"))) static int32_t rgb16_gather_avx2(const unsigned char *src, uint32_t *dst, int32_t w,
                                                             const uint32_t *table) {
  int32_t i = 0;
  for (; i + 16 <= w; i += 16) {
    __m256i p = _mm256_loadu_si256((const __m256i *)(src + (size_t)i * 2));
    uint16_t first;
    std::memcpy(&first, src + (size_t)i * 2, 2);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(p, _mm256_set1_epi16((short)first))) == -1) {
      __m256i c = _mm256_set1_epi32((int)table[first]);
      _mm256_storeu_si256((__m256i *)(dst + i), c);
      _mm256_storeu_si256((__m256i *)(dst + i + 8), c);
      continue;
    }
    __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(p));
    __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(p, 1));
    _mm256_storeu_si256((__m256i *)(dst + i), _mm256_i32gather_epi32((const int *)table, lo, 4));
    _mm256_storeu_si256((__m256i *)(dst + i + 8), _mm256_i32gather_epi32((const int *)table, hi, 4));
  }
  return i;
}
#endif

/* ---- choosing the way ---- */

static int32_t rgb16_method = -1;      /* RGB16_*; -1 before the first use */
static int32_t rgb16_best = RGB16_TABLE; /* what the processor and the check allow */

static void rgb16_convert_with(int32_t method, const unsigned char *src, uint32_t *dst, int32_t w) {
  int32_t i = 0;
#ifdef RGB16_VECTORS
  /* A row of sixteen or more ends with its last sixteen pixels, which
  ** overlap pixels already converted (to the same words). */
  const bool tail = w >= 16 && w % 16 != 0;
  if (method == RGB16_ARITHMETIC) {
    i = rgb16_arith_avx512(src, dst, w, rgb16_terms, rgb16_table());
    if (tail) i = w, rgb16_arith_avx512(src + (size_t)(w - 16) * 2, dst + w - 16, 16, rgb16_terms, rgb16_table());
  } else if (method == RGB16_GATHER) {
    i = rgb16_gather_avx2(src, dst, w, rgb16_table());
    if (tail) i = w, rgb16_gather_avx2(src + (size_t)(w - 16) * 2, dst + w - 16, 16, rgb16_table());
  }
#endif
  const uint32_t *table = rgb16_table();
  for (; i < w; i++) {
    uint16_t p;
    std::memcpy(&p, src + (size_t)i * 2, 2);
    dst[i] = table[p];
  }
}

/* The start-up check: one row of every value (no sixteen of them equal,
** so all go through the arithmetic) against YcrcbToRgb. */
static bool rgb16_arithmetic_agrees() {
  static uint16_t values[65536];
  static uint32_t out[65536];
  for (uint32_t p = 0; p < 65536; p++) values[p] = (uint16_t)p;
  rgb16_convert_with(RGB16_ARITHMETIC, (const unsigned char *)values, out, 65536);
  return std::memcmp(out, rgb16_table(), sizeof out) == 0;
}

static void rgb16_choose() {
  rgb16_best = RGB16_TABLE;
#ifdef RGB16_VECTORS
  if (__builtin_cpu_supports("avx2")) rgb16_best = RGB16_GATHER;
  if (__builtin_cpu_supports("avx512f")) {
    rgb16_make_terms(&rgb16_terms);
    rgb16_calibrate(&rgb16_terms, rgb16_terms.rcr, 5, 16);
    rgb16_calibrate(&rgb16_terms, rgb16_terms.gcr, 5, 8);
    rgb16_calibrate(&rgb16_terms, rgb16_terms.gcb, 0, 8);
    rgb16_calibrate(&rgb16_terms, rgb16_terms.bcb, 0, 0);
    if (rgb16_arithmetic_agrees()) rgb16_best = RGB16_ARITHMETIC;
  }
#endif
  rgb16_method = rgb16_best;
}

int32_t Rgb16Method() {
  if (rgb16_method < 0) rgb16_choose();
  return rgb16_method;
}

int32_t Rgb16UseMethod(int32_t method) {
  if (rgb16_method < 0) rgb16_choose();
  rgb16_method = method >= RGB16_TABLE && method <= rgb16_best ? method : rgb16_best;
  return rgb16_method;
}

void Rgb16ConvertRow(const unsigned char *src, uint32_t *dst, int32_t w) {
  if (rgb16_method < 0) rgb16_choose();
  rgb16_convert_with(rgb16_method, src, dst, w);
}
