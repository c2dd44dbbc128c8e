/*
** The emulated screen: frame buffer, palette and pixel conversion.
** Invariant: the frame buffer holds width x height words whenever it is
** not null; every rectangle is clipped to it before a pixel is touched.
*/
#include <cstring>
#include <new>

#include "rgb16.h"
#include "winhost/color.h"
#include "winhost/host.h"
#include "winhost/screen.h"

// Bounds each side, so a frame holds at most 4096 x 4096 words (64 MiB); ScreenInit computes the
// product in size_t.
enum { SCREEN_MAX_SIDE = 4096 };

// The one screen's state. ScreenShutdown zeroes all of it, so a null frame means no screen, and
// ScreenInit refuses to run again while frame is set.
static struct {
  int32_t width, height, depth;
  uint32_t palette[SCREEN_PALETTE_SIZE];
  uint32_t *frame;
} g_screen;

// The screen window's File menu; MENU_LOAD_PAGE and MENU_EXIT are the command codes
// ScreenHandleMessage acts on.
static wnd::Menu screen_menu() {
  wnd::Menu m;
  m.title = "&File";
  m.items = {{"&Load TAVO Page File...", MENU_LOAD_PAGE}, {"", 0}, {"E&xit", MENU_EXIT}};
  return m;
}

// Fails on a second call without ScreenShutdown and on sides outside 1..SCREEN_MAX_SIDE. The depth
// is stored unchecked; ScreenUpdateRect converts only 8, 16 and 32.
bool ScreenInit(int32_t width, int32_t height, int32_t depth) {
  if (g_screen.frame || width <= 0 || height <= 0 || width > SCREEN_MAX_SIDE ||
      height > SCREEN_MAX_SIDE)
    return false;
  // The trailing () zero-fills the frame to black. On allocation failure it returns before
  // g_screen changes.
  uint32_t *frame = new (std::nothrow) uint32_t[(size_t)width * (size_t)height]();
  if (!frame) return false;
  g_screen.frame = frame;
  g_screen.width = width;
  g_screen.height = height;
  g_screen.depth = depth;
  // The window is optional: without a backend the screen still exists and takes updates. The frame
  // pointer is handed to the window, so ScreenShutdown's delete must not precede its closing.
  if (wnd::Backend *b = HostBackend())
    b->CreateScreenWindow("TAVO Screen", screen_menu(), {frame, width, height});
  return true;
}

void ScreenShutdown() {
  delete[] g_screen.frame;
  // Also clears the palette and depth, so a later ScreenInit starts from an all-zero palette.
  std::memset(&g_screen, 0, sizeof g_screen);
}

void ScreenSetDepth(int32_t depth) { g_screen.depth = depth; }

// Converts each YCrCb word once, so 8-bit rows index ready RGB words. Entries past count keep
// their old values. Null or negative input stores nothing and returns 0.
int32_t ScreenSetPalette(const uint32_t *words, int32_t count) {
  if (!words || count < 0) return 0;
  if (count > SCREEN_PALETTE_SIZE) count = SCREEN_PALETTE_SIZE;
  for (int32_t i = 0; i < count; i++) g_screen.palette[i] = YcrcbToRgb(words[i]);
  return count;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SCREEN_GATHER 1

/* 8-bit pixels through the palette, sixteen at a time through AVX2's
** gather; sixteen equal pixels (a fill's inside) need one look-up.
** Returns how many pixels it converted (a multiple of 16). */
__attribute__((target("avx2"))) static int32_t gather8_avx2(const unsigned char *src, uint32_t *dst, int32_t w,
                                                            const uint32_t *palette) {
  int32_t i = 0;
  for (; i + 16 <= w; i += 16) {
    __m128i p = _mm_loadu_si128((const __m128i *)(src + i));
    // The mask is 0xFFFF only when all sixteen bytes equal the first; one palette look-up then
    // fills both halves.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(p, _mm_set1_epi8((char)src[i]))) == 0xFFFF) {
      __m256i c = _mm256_set1_epi32((int)palette[src[i]]);
      _mm256_storeu_si256((__m256i *)(dst + i), c);
      _mm256_storeu_si256((__m256i *)(dst + i + 8), c);
      continue;
    }
    __m256i lo = _mm256_cvtepu8_epi32(p);
    // Shifting p right by 8 bytes brings pixels 8..15 down for widening. Each 32-bit index is
    // scaled by 4 to address a palette word.
    __m256i hi = _mm256_cvtepu8_epi32(_mm_srli_si128(p, 8));
    _mm256_storeu_si256((__m256i *)(dst + i), _mm256_i32gather_epi32((const int *)palette, lo, 4));
    _mm256_storeu_si256((__m256i *)(dst + i + 8), _mm256_i32gather_epi32((const int *)palette, hi, 4));
  }
  return i;
}

// The static local caches the CPU query after the first call.
static bool have_avx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

static void convert_row(const unsigned char *src, uint32_t *dst, int32_t w, int32_t depth) {
  if (depth == 8) {
    const uint32_t *palette = g_screen.palette;
    int32_t i = 0;
#ifdef SCREEN_GATHER
    /* A row of sixteen or more ends with its last sixteen pixels, which
    ** overlap pixels already converted (to the same words). */
    if (have_avx2()) {
      i = gather8_avx2(src, dst, w, palette);
      // For w = 37 the gather covers 0..31, and this call redoes 21..36, rewriting 21..31 with the
      // same words; i = w then skips the scalar loop. For w < 16 the gather returns 0 and the
      // scalar loop converts the whole row.
      if (w >= 16 && i < w) i = w, gather8_avx2(src + w - 16, dst + w - 16, 16, palette);
    }
#endif
    // Converts rows of fewer than sixteen pixels, and every row when AVX2 is missing.
    for (; i < w; i++) dst[i] = palette[src[i]];
  } else if (depth == 16) {
    Rgb16ConvertRow(src, dst, w);
  } else {
    // ScreenUpdateRect only passes depths 8, 16 and 32, so this branch reads 32-bit words. memcpy
    // allows any alignment.
    for (int32_t i = 0; i < w; i++) {
      uint32_t p;
      std::memcpy(&p, src + (size_t)i * 4, 4);
      dst[i] = YcrcbToRgb(p);
    }
  }
}

void ScreenUpdateRect(const void *pixels, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!g_screen.frame) return;
  // Clipping uses int64 so x + w cannot overflow. For x = -5, w = 10 and width 640, l = 0 and r =
  // 5.
  int64_t l = x < 0 ? 0 : x, t = y < 0 ? 0 : y;
  int64_t r = (int64_t)x + w, b = (int64_t)y + h;
  if (r > g_screen.width) r = g_screen.width;
  if (b > g_screen.height) b = g_screen.height;
  // An empty or fully off-screen rectangle returns without invalidating.
  if (r <= l || b <= t) return;
  int32_t depth = g_screen.depth;
  // Source rows use the frame's width as stride, in source pixels. For depth 16, width 640, row 2
  // and l = 10, the row starts at byte (2*640+10)*2 = 2580. Null pixels or another depth still
  // invalidates.
  if (pixels && (depth == 8 || depth == 16 || depth == 32)) {
    size_t bpp = (size_t)depth / 8;
    size_t stride = (size_t)g_screen.width;
    for (int64_t row = t; row < b; row++) {
      const unsigned char *src =
          (const unsigned char *)pixels + ((size_t)row * stride + (size_t)l) * bpp;
      convert_row(src, g_screen.frame + (size_t)row * stride + (size_t)l, (int32_t)(r - l), depth);
    }
  }
  // Right and bottom are exclusive, as produced by the clip.
  if (wnd::Backend *bk = HostBackend())
    bk->Invalidate({(int32_t)l, (int32_t)t, (int32_t)r, (int32_t)b});
}

const uint32_t *ScreenFrameBuffer() { return g_screen.frame; }
int32_t ScreenWidth() { return g_screen.width; }
int32_t ScreenHeight() { return g_screen.height; }
int32_t ScreenDepth() { return g_screen.depth; }

// An out-of-range index gives 0 instead of reading past the palette.
uint32_t ScreenPaletteEntry(int32_t index) {
  return index >= 0 && index < SCREEN_PALETTE_SIZE ? g_screen.palette[index] : 0;
}
