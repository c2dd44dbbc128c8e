/*
** encodeTexture: checks, depth, levels, then the file.  The order matters
** for what a caller can rely on: size faults that do not depend on the
** depth are found before any quantization (so an oversized picture is
** never quantized), the depth-dependent ones before the file is created.
*/
#include <new>
#include <vector>

#include "texenc/texenc.h"
#include "ztx/ztxfile.h"

namespace {

bool isPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

/* Faults a level-0 side can have whatever the depth. */
uint32_t texSizeFaults(int32_t w, int32_t h, bool imageMode, int64_t pixels) {
  uint32_t f = 0;
  if (imageMode) {
    if (w > TEX_IMAGE_MAX_WIDTH) f |= TEX_FAULT_IMG_WIDTH;
    if (h > TEX_IMAGE_MAX_HEIGHT) f |= TEX_FAULT_IMG_HEIGHT;
    return f;
  }
  if (!isPow2(w)) f |= TEX_FAULT_WIDTH_POW2;
  if (!isPow2(h)) f |= TEX_FAULT_HEIGHT_POW2;
  if (pixels > TEX_MAX_PIXELS) f |= TEX_FAULT_TOO_BIG;
  return f;
}

uint32_t texStoreFaults(int32_t w, int32_t h) {
  uint32_t f = 0;
  if (ztx_check_side(w) != ZTX_SIDE_OK) f |= TEX_FAULT_WIDTH_STORE;
  if (ztx_check_side(h) != ZTX_SIDE_OK) f |= TEX_FAULT_HEIGHT_STORE;
  return f;
}

int gTexFailAlloc = -1; /* the TexBuffer a test makes fail, or -1 */

/* Runs work, which makes the buffer `which`; false with TEX_ERR_MEMORY
** naming it when the buffer cannot be had. */
template <typename Work>
bool texTry(TexBuffer which, TexResult *res, Work &&work) {
  try {
    if (gTexFailAlloc == (int)which) throw std::bad_alloc();
    work();
    return true;
  } catch (const std::bad_alloc &) {
    res->status = TEX_ERR_MEMORY;
    res->buffer = which;
    return false;
  }
}

/* Sizes a working buffer. */
template <typename T>
bool texAllocate(std::vector<T> *v, size_t n, TexBuffer which, TexResult *res) {
  return texTry(which, res, [&] { v->resize(n); });
}

/* The next mipmap level in place of the last. */
bool texHalve(std::vector<uint8_t> *img, int32_t w, int32_t h, const TextureOptions &o, TexResult *res) {
  return texTry(TEX_BUFFER_MIPMAP, res, [&] { halveImage(img, w, h, o); });
}

/* Pixel type from depthMode and the source depth; 0 when unchosen, -1
** when the trial quantization failed, -2 when its buffers could not be
** had (res says which). */
int32_t texChooseDepth(const uint8_t *image, int32_t n, const TextureOptions &o, int32_t srcDepth,
                       TexResult *res) {
  switch (o.depthMode) {
    case TEX_DEPTH_4BIT: case TEX_DEPTH_16BIT: case TEX_DEPTH_8BIT: return o.depthMode;
    case TEX_DEPTH_SOURCE:
      return srcDepth == 4 ? TEX_DEPTH_4BIT : srcDepth == 8 ? TEX_DEPTH_8BIT
             : srcDepth == 24 ? TEX_DEPTH_16BIT : 0;
    case TEX_DEPTH_ADAPTIVE: break;
    default: return 0;
  }
  if (srcDepth == 4) return TEX_DEPTH_4BIT;
  if (srcDepth != 8 && srcDepth != 24) return 0;
  int32_t k = srcDepth == 8 ? 256 : 512;
  std::vector<uint16_t> indexes;
  std::vector<uint8_t> palette;
  if (!texAllocate(&indexes, (size_t)n, TEX_BUFFER_ADAPT_BITS, res) ||
      !texAllocate(&palette, 4 * (size_t)k, TEX_BUFFER_ADAPT_COLORS, res))
    return -2;
  int32_t count = quantizeColours(k, image, n, palette.data(), indexes.data(), o, &res->quant);
  if (count == 0) return -1;
  if (count > 256) return TEX_DEPTH_16BIT;
  return count > 16 ? TEX_DEPTH_8BIT : TEX_DEPTH_4BIT;
}

int32_t texDemote(int32_t type, int64_t pixels) {
  if (pixels > 2048) return TEX_DEPTH_4BIT;
  if (pixels > 1024 && type == TEX_DEPTH_16BIT) return TEX_DEPTH_8BIT;
  return type;
}

int32_t texLevelCount(int32_t w, int32_t h, const TextureOptions &o, bool noMipmaps) {
  if (noMipmaps) return 1;
  int64_t least = (int64_t)o.mipWidth * o.mipHeight;
  int32_t levels = 1;
  for (int64_t a = w / 2, b = h / 2; a * b >= least && levels < ZTX_MAX_LEVELS; a /= 2, b /= 2) levels++;
  /* A chain stops before a side drops below 4: width4 and height4 would
  ** be 0. */
  int32_t storable = ztx_storable_levels(w, h, levels);
  return storable < levels ? storable : levels;
}

/* One indexed level: quantize, let the caller adjust the palette, round
** the count up to a multiple of 4 and convert the palette. */
bool texIndexedLevel(const std::vector<uint8_t> &img, int32_t w, int32_t h, const TextureOptions &o,
                     const TexPlan &plan, const TexHooks &hooks, ZtxLevelData *level, TexResult *res) {
  int32_t n = w * h, k = plan.pixelType == TEX_DEPTH_4BIT ? 16 : 256;
  std::vector<uint8_t> palette;
  std::vector<uint16_t> indexes;
  if (!texAllocate(&palette, 4 * (size_t)k, TEX_BUFFER_PALETTE, res) ||
      !texAllocate(&indexes, (size_t)n, TEX_BUFFER_PALETTE, res))
    return false;
  int32_t count = quantizeColours(k, img.data(), n, palette.data(), indexes.data(), o, &res->quant);
  if (count == 0) {
    res->status = TEX_ERR_QUANTIZE;
    return false;
  }
  if (plan.transparent && hooks.border) hooks.border(palette.data(), count, indexes.data(), w, h);
  count = (count + 3) & ~3;
  std::vector<uint8_t> words(2 * (size_t)count);
  if (o.colourMode == TEX_COLOUR_YCRCB)
    packYCrCb655(palette.data(), count, words.data(), o, false);
  else
    packGrb655(palette.data(), count, words.data(), hooks.gainRed, hooks.gainGreen, hooks.gainBlue);
  for (int32_t i = 0; i < count; i++) level->clut.push_back((uint16_t)(words[2 * i] << 8 | words[2 * i + 1]));
  if (plan.pixelType == TEX_DEPTH_8BIT) {
    level->pixels.resize((size_t)n);
    for (int32_t i = 0; i < n; i++) level->pixels[i] = (uint8_t)indexes[i];
  } else {
    level->pixels.resize((size_t)n / 2);
    for (int32_t i = 0; i + 1 < n; i += 2)
      level->pixels[i / 2] = (uint8_t)(indexes[i] << 4 | (indexes[i + 1] & 0x0F));
  }
  return true;
}

void texDirectLevel(const std::vector<uint8_t> &img, int32_t w, int32_t h, const TextureOptions &o,
                    const TexPlan &plan, const TexHooks &hooks, ZtxLevelData *level) {
  level->pixels.resize(2 * (size_t)w * h);
  if (o.colourMode == TEX_COLOUR_YCRCB)
    packYCrCb655(img.data(), w * h, level->pixels.data(), o, plan.transparent);
  else
    packGrb655(img.data(), w * h, level->pixels.data(), hooks.gainRed, hooks.gainGreen, hooks.gainBlue);
}

TexResult texEncode(const uint8_t *image, int32_t width, int32_t height, TextureOptions &options,
                    const std::string &path, int32_t sourceDepth, const TexHooks &hooks) {
  TexResult res;
  TexPlan &plan = res.plan;
  plan.width = width;
  plan.height = height;
  plan.sourceDepth = sourceDepth;
  res.pixelCount = (int64_t)width * height;
  if (width <= 0 || height <= 0) {
    res.status = TEX_ERR_SIZE;
    res.sizeFindings = (width <= 0 ? TEX_FAULT_WIDTH_STORE : 0) | (height <= 0 ? TEX_FAULT_HEIGHT_STORE : 0);
    return res;
  }
  res.sizeFindings = texSizeFaults(width, height, hooks.imageMode, res.pixelCount);
  if (res.sizeFindings) {
    res.status = TEX_ERR_SIZE;
    return res;
  }
  /* The image rules bound the picture to 1024 x 512, the texture rules to
  ** 4096 pixels, so the trial quantization below stays small. */
  int32_t n = width * height;
  int32_t type = texChooseDepth(image, n, options, sourceDepth, &res);
  if (type == -2) return res; /* a buffer of the trial, named in res */
  if (type < 0) {
    res.status = TEX_ERR_QUANTIZE;
    return res;
  }
  if (type == 0) {
    res.status = TEX_ERR_DEPTH;
    return res;
  }
  if (hooks.imageMode) {
    int32_t unit = type == TEX_DEPTH_4BIT ? 16 : type == TEX_DEPTH_8BIT ? 8 : 4;
    if (width % unit) res.sizeFindings |= TEX_FAULT_IMG_MULTIPLE;
    if (!isPow2(width)) res.sizeFindings |= TEX_WARN_WIDTH_TILE;
    if (!isPow2(height)) res.sizeFindings |= TEX_WARN_HEIGHT_TILE;
  } else {
    type = texDemote(type, res.pixelCount);
  }
  plan.pixelType = type;
  res.sizeFindings |= texStoreFaults(width, height);
  if (res.sizeFindings & ~(uint32_t)TEX_WARNINGS) {
    res.status = TEX_ERR_SIZE;
    return res;
  }

  std::vector<uint8_t> img(image, image + 4 * (size_t)n);
  plan.transparent = options.transparent && hasTransparentColour(image, width, height, options);
  if (plan.transparent && type == TEX_DEPTH_16BIT) {
    /* In 16-bit textures black is the transparent colour: the key pixels
    ** turn black so that they pack to the word 0. */
    for (size_t i = 0; i < (size_t)n; i++) {
      uint8_t *p = &img[4 * i];
      if (p[2] == options.transparentRed && p[1] == options.transparentGreen && p[0] == options.transparentBlue)
        p[0] = p[1] = p[2] = 0;
    }
    options.transparentRed = options.transparentGreen = options.transparentBlue = 0;
  }
  TextureOptions o = options;
  o.transparent = plan.transparent ? 1 : 0;
  plan.levels = texLevelCount(width, height, o, hooks.noMipmaps);
  plan.flags = ztx_make_flags(type, options.colourMode, plan.transparent);
  if (hooks.beforeWrite) hooks.beforeWrite(plan);

  ZtxMaterialData m;
  m.flags = plan.flags;
  m.levels.resize((size_t)plan.levels);
  int32_t w = width, h = height;
  for (int32_t k = 0; k < plan.levels; k++) {
    if (k > 0) {
      if (!texHalve(&img, w, h, o, &res)) return res;
      w /= 2;
      h /= 2;
    }
    ZtxLevelData &level = m.levels[(size_t)k];
    level.width = w;
    level.height = h;
    if (type == TEX_DEPTH_16BIT)
      texDirectLevel(img, w, h, o, plan, hooks, &level);
    else if (!texIndexedLevel(img, w, h, o, plan, hooks, &level, &res))
      return res;
  }
  ZtxStatus s = ztx_write_texture(path, m, &res.sysErr);
  if (s == ZTX_ERR_CREATE)
    res.status = TEX_ERR_CREATE;
  else if (s != ZTX_OK)
    res.status = TEX_ERR_WRITE;
  return res;
}

}  // namespace

TexResult encodeTexture(const uint8_t *image, int32_t width, int32_t height, TextureOptions &options,
                        const std::string &path, int32_t sourceDepth, const TexHooks &hooks) {
  try {
    return texEncode(image, width, height, options, path, sourceDepth, hooks);
  } catch (const std::bad_alloc &) {
    TexResult res;
    res.status = TEX_ERR_MEMORY;
    return res;
  }
}

TexScopedAllocFailure::TexScopedAllocFailure(TexBuffer which) : saved_(gTexFailAlloc) { gTexFailAlloc = (int)which; }
TexScopedAllocFailure::~TexScopedAllocFailure() { gTexFailAlloc = saved_; }
