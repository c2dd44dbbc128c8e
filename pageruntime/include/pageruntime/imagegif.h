/*
** The GIF decoder (87a and 89a): the header with the logical screen and the
** global colour table, then extension, image and trailer blocks, with each
** image's LZW data decoded row by row into a callback.
**
** Input comes through a callback in pieces of up to 1024 bytes.  Colour
** tables are read into words 0xRRGGBB00.  Every image of a file is decoded
** from row 0 (its left and top are not used), interlaced images in the four
** passes {0, 8}, {4, 8}, {2, 4}, {1, 2} (start row, step).  Decoding stops
** quietly where the data or the file ends: the rows decoded so far stand.
*/
#ifndef PAGERUNTIME_IMAGEGIF_H
#define PAGERUNTIME_IMAGEGIF_H

#include <cstdint>
#include <vector>

/* Reads up to count bytes into buffer; answers how many (0 at the end). */
typedef uint32_t (*GifInputFn)(void *context, uint8_t *buffer, uint32_t count);
/* Takes one decoded row of count bytes (the image's width); false stops the
** decoding with a failure. */
typedef bool (*GifRowFn)(void *context, uint32_t row, const uint8_t *bytes, uint32_t count);

enum { GIF_MAX_CODES = 4096, GIF_INPUT_SIZE = 1024 };

struct GifColorTable {
  uint32_t words[256];
  uint32_t count; /* 0: absent */
};

struct GifReader {
  GifInputFn input;
  GifRowFn row;
  void *context;

  uint8_t signature[6];
  uint16_t screenWidth, screenHeight;
  uint8_t screenFlags, background, aspect;
  GifColorTable global, local;
  const GifColorTable *current;

  uint8_t gcFlags, transparent; /* graphic control: read, not used */
  uint16_t delay;

  uint16_t left, top, width, height; /* the current image */
  uint8_t imageFlags;
  std::vector<uint8_t> rowBuffer;

  uint16_t prefix[GIF_MAX_CODES];
  uint8_t suffix[GIF_MAX_CODES];
  uint8_t stack[GIF_MAX_CODES + 1];

  uint32_t bitBuffer, bitCount, blockLeft;

  uint8_t inBuffer[GIF_INPUT_SIZE];
  uint32_t inPos, inCount;
};

void GifReaderInit(GifReader *g, GifInputFn input, GifRowFn row, void *context);
/* Signature, logical screen and global colour table; false when the
** signature is wrong or the header is short. */
bool GifReadHeader(GifReader *g);
/* The blocks up to the trailer or the end of the file (both success, the
** end even inside a block's header or data); false on malformed content:
** a bad minimum code size or code, or a graphic-control block size other
** than 4. */
bool GifReadBlocks(GifReader *g);

#endif
