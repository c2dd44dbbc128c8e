/*
** Cold glyph rendering: every printable ASCII glyph of DejaVu Sans at
** 16 px measured and rendered through the outline scaler context (metrics,
** then image, as the glyph cache asks for them) beside a raw FreeType loop
** that loads and renders the same glyphs with the same flags.  Both write
** each image into a buffer; before timing, the two images of every glyph
** are compared and a mismatch fails the benchmark (no ratio is printed).
** The ratio is the context's overhead over the engine.
*/
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "fontfile.h"
#include "ratio.h"
#include "vndescriptor.h"
#include "vnfontregistry.h"
#include "vnoutlinecontext.h"

namespace {

const int kFirst = 0x21, kLast = 0x7E;

using fontfile::FontBytes;

vnGScalerContext *MakeContext(bool aa) {
  static uint32_t id = vnGFontList::AddMemoryFont((uint32_t)FontBytes().size(), FontBytes().data(), false, 0);
  vnGScalerRecord rec;
  std::memset(&rec, 0, sizeof rec);
  rec.fFontID = id;
  rec.fTextSize = 16 << 16;
  rec.fMatrix.Reset();
  rec.fFlags = aa ? kScalerFlag_AntiAlias : 0;
  rec.fEncoding = 1;
  rec.fEmbolden = 0x10000;
  vnGScalerContextCreateProc proc = vnGScalerContextT2K::Create;
  uint32_t lengths[2] = {sizeof proc, sizeof rec};
  vnDescriptor *d = vnDescriptor::CreateFor(2, lengths);
  std::memcpy(vnDescriptor::AddRecord(d, kRecord_ScalerCreateProc, sizeof proc), &proc, sizeof proc);
  std::memcpy(vnDescriptor::AddRecord(d, kRecord_FontScalerDesc, sizeof rec), &rec, sizeof rec);
  vnDescriptor::ComputeChecksum(d);
  vnGScalerContext *ctx = proc(d);
  vnDescriptor::Delete(d);
  return ctx;
}

/* Every glyph's rows (only the bytes that hold pixels) one after another. */
using Images = std::vector<std::vector<uint8_t>>;

void OursOnce(vnGScalerContext *ctx, bool aa, uint8_t *scratch, Images *out) {
  for (int c = kFirst; c <= kLast; c++) {
    vnGGlyph g{};
    g.fCharCode = (uint16_t)c;
    ctx->ComputeGlyphMetrics(&g);
    ctx->RenderGlyphImage(&g, scratch);
    if (out) {
      uint32_t used = aa ? g.fWidth : (g.fWidth + 7u) / 8;
      std::vector<uint8_t> img;
      for (uint32_t y = 0; y < g.fHeight; y++)
        img.insert(img.end(), scratch + y * g.fRowBytes, scratch + y * g.fRowBytes + used);
      out->push_back(img);
    }
    benchmark::DoNotOptimize(scratch[0]);
  }
}

void PeerOnce(FT_Face face, bool aa, uint8_t *scratch, Images *out) {
  int32_t flags = FT_LOAD_NO_BITMAP | (aa ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  for (int c = kFirst; c <= kLast; c++) {
    FT_Load_Char(face, c, flags);
    FT_Render_Glyph(face->glyph, aa ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
    const FT_Bitmap &b = face->glyph->bitmap;
    uint32_t used = aa ? b.width : (b.width + 7u) / 8;
    for (uint32_t y = 0; y < b.rows; y++) std::memcpy(scratch + y * used, b.buffer + y * b.pitch, used);
    if (out) out->emplace_back(scratch, scratch + used * b.rows);
    benchmark::DoNotOptimize(scratch[0]);
  }
}

struct Peer {
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  Peer() {
    FT_Init_FreeType(&ft);
    FT_New_Memory_Face(ft, FontBytes().data(), (FT_Long)FontBytes().size(), 0, &face);
    if (face) FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);
  }
  ~Peer() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(ft);
  }
};

bool Agree(bool aa) {
  std::vector<uint8_t> scratch(1 << 16);
  Images ours, peer;
  vnGScalerContext *ctx = MakeContext(aa);
  OursOnce(ctx, aa, scratch.data(), &ours);
  delete ctx;
  Peer p;
  if (!p.face) return false;
  PeerOnce(p.face, aa, scratch.data(), &peer);
  return ours == peer;
}

void BM_ContextGlyphs(benchmark::State &state, bool aa) {
  if (FontBytes().empty() || !Agree(aa)) {
    state.SkipWithError("the context and FreeType disagree");
    return;
  }
  std::vector<uint8_t> scratch(1 << 16);
  vnGScalerContext *ctx = MakeContext(aa);
  for (auto _ : state) OursOnce(ctx, aa, scratch.data(), nullptr);
  delete ctx;
  state.SetItemsProcessed(state.iterations() * (kLast - kFirst + 1));
}

void BM_FreeTypeGlyphs(benchmark::State &state, bool aa) {
  Peer p;
  if (!p.face || !Agree(aa)) {
    state.SkipWithError("the context and FreeType disagree");
    return;
  }
  std::vector<uint8_t> scratch(1 << 16);
  for (auto _ : state) PeerOnce(p.face, aa, scratch.data(), nullptr);
  state.SetItemsProcessed(state.iterations() * (kLast - kFirst + 1));
}

BENCHMARK_CAPTURE(BM_ContextGlyphs, grey, true);
BENCHMARK_CAPTURE(BM_FreeTypeGlyphs, grey, true);
BENCHMARK_CAPTURE(BM_ContextGlyphs, mono, false);
BENCHMARK_CAPTURE(BM_FreeTypeGlyphs, mono, false);
BENCH_RATIO("BM_ContextGlyphs/grey", "BM_FreeTypeGlyphs/grey");
BENCH_RATIO("BM_ContextGlyphs/mono", "BM_FreeTypeGlyphs/mono");

}  // namespace
