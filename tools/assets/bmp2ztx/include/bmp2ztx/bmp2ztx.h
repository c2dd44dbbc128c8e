/*
** bmp2ztx: BMP pictures to ZTX textures (or ZTI images) through the
** texture encoder.
*/
#ifndef BMP2ZTX_BMP2ZTX_H
#define BMP2ZTX_BMP2ZTX_H

#include <cstdint>

#include "texenc/options.h"

enum { BORDER_NONE = 0, BORDER_FIXED = 1, BORDER_AVERAGE = 2, BORDER_MOST_USED = 3 };

struct B2zSettings {
  TextureOptions tex;
  int32_t flip = 0;
  int32_t borderMode = BORDER_NONE;
  int32_t borderRed = 0, borderGreen = 0, borderBlue = 0;
  int32_t noMipmaps = 0;
  int32_t imageMode = 0;
};

/* Sets palette entry 0 of a transparent level by the border mode; count
** is the level's colour count before rounding, indexes its pixels. */
void b2zBorder(const B2zSettings &s, uint8_t *palette, int32_t count, const uint16_t *indexes,
               int32_t width, int32_t height);

/* bmp2ztx's own working buffers, each with the message that names it
** when it cannot be had (the encoder's are TexBuffer). */
enum B2zBuffer {
  B2Z_BUFFER_NAMES = 0, /* the planned inputs and outputs */
  B2Z_BUFFER_PIXELS,    /* a picture's pixels as read */
  B2Z_BUFFER_WORKING    /* the picture with its rows in order and its palette expanded */
};

/* Throws std::bad_alloc when a test made `which` fail. */
void b2zAllocCheck(B2zBuffer which);

/* For tests: while one lives, the named buffer's allocation fails. */
class B2zScopedAllocFailure {
 public:
  explicit B2zScopedAllocFailure(B2zBuffer which);
  ~B2zScopedAllocFailure();
  B2zScopedAllocFailure(const B2zScopedAllocFailure &) = delete;
  B2zScopedAllocFailure &operator=(const B2zScopedAllocFailure &) = delete;

 private:
  int saved_;
};

/* The program; returns the exit status. */
int b2zMain(int argc, char **argv);

#endif
