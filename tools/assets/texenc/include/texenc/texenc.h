/*
** The texture encoder: one true-colour picture (4-byte pixels blue, green,
** red, unused; rows in the caller's order) becomes a single-material ZTX
** file: depth choice, size checks with demotion, the mipmap chain with a
** transparency-aware box filter, a palette per level for indexed depths,
** and 16-bit GRB or YCrCb colour words.
**
** The encoder prints nothing.  Every outcome comes back in a TexResult so
** that each caller words its own messages; every check happens before the
** file is created, so a refused texture leaves no file.
*/
#ifndef TEXENC_TEXENC_H
#define TEXENC_TEXENC_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "texenc/options.h"
#include "texenc/quantize.h"

/* Largest pixel count of a texture: level-0 data of any depth fits 2048
** bytes once demoted. */
enum { TEX_MAX_PIXELS = 4096, TEX_IMAGE_MAX_WIDTH = 1024, TEX_IMAGE_MAX_HEIGHT = 512 };

/* Size findings, as bits.  Faults refuse the texture; warnings do not. */
enum {
  TEX_FAULT_WIDTH_POW2 = 1 << 0,      /* texture: width not a power of 2 */
  TEX_FAULT_HEIGHT_POW2 = 1 << 1,     /* texture: height not a power of 2 */
  TEX_FAULT_TOO_BIG = 1 << 2,         /* texture: more than 4096 pixels */
  TEX_FAULT_IMG_WIDTH = 1 << 3,       /* image: width above 1024 */
  TEX_FAULT_IMG_HEIGHT = 1 << 4,      /* image: height above 512 */
  TEX_FAULT_IMG_MULTIPLE = 1 << 5,    /* image: width not a multiple of the depth's row unit */
  TEX_FAULT_WIDTH_STORE = 1 << 6,     /* width cannot be stored in width4 */
  TEX_FAULT_HEIGHT_STORE = 1 << 7,    /* height cannot be stored in height4 */
  TEX_WARN_WIDTH_TILE = 1 << 8,       /* image: width not a power of 2 */
  TEX_WARN_HEIGHT_TILE = 1 << 9,      /* image: height not a power of 2 */
  TEX_WARNINGS = TEX_WARN_WIDTH_TILE | TEX_WARN_HEIGHT_TILE
};

enum TexStatus {
  TEX_OK = 0,
  TEX_ERR_SIZE,      /* see TexResult::sizeFindings */
  TEX_ERR_DEPTH,     /* depthMode or source depth the encoder cannot use */
  TEX_ERR_MEMORY,    /* a working buffer could not be had */
  TEX_ERR_QUANTIZE,  /* the quantizer failed (TexResult::quant) or found 0 colours */
  TEX_ERR_CREATE,    /* the output could not be created */
  TEX_ERR_WRITE      /* the output could not be written whole (it is removed) */
};

/* What the encoder settled on; complete once the checks have passed. */
struct TexPlan {
  int32_t width = 0, height = 0;
  int32_t sourceDepth = 0;
  int32_t pixelType = 0;      /* 1 4-bit, 2 16-bit, 3 8-bit */
  int32_t levels = 0;
  bool transparent = false;   /* final: requested and the colour occurs */
  uint8_t flags = 0;
};

/* With TEX_ERR_MEMORY, the working buffer that could not be had. */
enum TexBuffer {
  TEX_BUFFER_PALETTE = 0,  /* a level's palette and indexes, or any other */
  TEX_BUFFER_ADAPT_BITS,   /* the adaptive trial's per-pixel indexes */
  TEX_BUFFER_ADAPT_COLORS, /* the adaptive trial's colours */
  TEX_BUFFER_MIPMAP        /* the next mipmap level, halved from the last */
};

/* For tests: while one lives, the named buffer's allocation fails. */
class TexScopedAllocFailure {
 public:
  explicit TexScopedAllocFailure(TexBuffer which);
  ~TexScopedAllocFailure();
  TexScopedAllocFailure(const TexScopedAllocFailure &) = delete;
  TexScopedAllocFailure &operator=(const TexScopedAllocFailure &) = delete;

 private:
  int saved_;
};

struct TexResult {
  TexStatus status = TEX_OK;
  TexBuffer buffer = TEX_BUFFER_PALETTE; /* with TEX_ERR_MEMORY */
  uint32_t sizeFindings = 0;  /* TEX_FAULT_* and TEX_WARN_* bits */
  int64_t pixelCount = 0;
  QuantStatus quant = QUANT_OK;
  TexPlan plan;
  int sysErr = 0; /* with TEX_ERR_CREATE and TEX_ERR_WRITE: errno's value, or OF_EINPUT */
};

/* Caller-specific steps.  All optional. */
struct TexHooks {
  bool imageMode = false;  /* image size rules instead of the texture rules; no demotion */
  bool noMipmaps = false;  /* a single level */
  /* Gains applied before GRB packing (channel x gain / 255, at most 255). */
  int32_t gainRed = 255, gainGreen = 255, gainBlue = 255;
  /* After the checks, before any level is built or the file is made. */
  std::function<void(const TexPlan &)> beforeWrite;
  /* After each indexed level's quantization, before its count is rounded:
  ** may change palette entries (4 bytes each) of a transparent texture. */
  std::function<void(uint8_t *palette, int32_t count, const uint16_t *indexes,
                     int32_t width, int32_t height)> border;
};

/* Encodes the picture into path.  options is read, and for a transparent
** 16-bit texture its transparent colour is reset to black, which the
** caller keeps for later textures. */
TexResult encodeTexture(const uint8_t *image, int32_t width, int32_t height, TextureOptions &options,
                        const std::string &path, int32_t sourceDepth, const TexHooks &hooks = TexHooks());

/* Helpers with their own uses and tests. */
bool hasTransparentColour(const uint8_t *image, int32_t width, int32_t height, const TextureOptions &options);
/* The image replaced by its half-size copy (width / 2 x height / 2). */
void halveImage(std::vector<uint8_t> *image, int32_t width, int32_t height, const TextureOptions &options);
/* count pixels to big-endian words in out (2 x count bytes). */
void packGrb655(const uint8_t *pixels, int32_t count, uint8_t *out,
                int32_t gainRed = 255, int32_t gainGreen = 255, int32_t gainBlue = 255);
/* keyToZero: pixels equal to the transparent colour pack as Y = Cr = Cb = 0
** (transparent 16-bit textures). */
void packYCrCb655(const uint8_t *pixels, int32_t count, uint8_t *out, const TextureOptions &options,
                  bool keyToZero);

#endif
