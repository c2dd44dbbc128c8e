/*
** Whole ZTX files in memory: the writer used by the texture encoders
** (bmp2ztx, pixconv, the exporter) and a checked reader.
**
** The writer lays the file out as every tool of the kit does: header,
** material table, padding to 8, all bitmap records, then all CLUT records,
** with the level entries pointing at them.  It validates everything before
** the file is created, so a refused texture leaves no file behind.
*/
#ifndef ZTX_ZTXFILE_H
#define ZTX_ZTXFILE_H

#include "ztx/ztx.h"

#include <cstdint>
#include <string>
#include <vector>

/* One mipmap level.  width and height are in pixels; pixels holds the
** record's stored bytes (ztx_pixel_bytes long: 4-bit packed two to a byte
** with the left pixel in the high nibble, 8-bit indexes, or 16-bit words
** already big-endian); clut holds the colour words in host order and is
** empty exactly for 16-bit pixels. */
struct ZtxLevelData {
  int32_t width = 0, height = 0;
  uint32_t bitmapLoad = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint16_t> clut;
  uint32_t clutLoad = 0;
};

/* One material: its flags and its levels, level 0 first.  The material
** entry's width4 and height4 are those of level 0. */
struct ZtxMaterialData {
  uint8_t flags = 0;
  std::vector<ZtxLevelData> levels;
};

enum ZtxStatus {
  ZTX_OK = 0,
  ZTX_ERR_FLAGS,     /* pixel type or colour space invalid */
  ZTX_ERR_LEVELS,    /* no levels, more than 20, or counts past 65535 */
  ZTX_ERR_SIZE,      /* a side the container cannot store */
  ZTX_ERR_PIXELS,    /* pixel byte count does not match the size */
  ZTX_ERR_CLUT,      /* CLUT missing, too large, or given for 16-bit */
  ZTX_ERR_TOO_BIG,   /* offsets would pass 4 GiB */
  ZTX_ERR_CREATE,    /* output could not be created */
  ZTX_ERR_WRITE,     /* output could not be written whole */
  ZTX_ERR_OPEN,      /* input could not be opened or read */
  ZTX_ERR_MAGIC,     /* not "ZTX" 0x10 */
  ZTX_ERR_TRUNCATED, /* a table or record runs past the end of the file */
};

/* A short English description, e.g. "file is truncated". */
const char *ztx_status_text(ZtxStatus s);

/* Checks one material as the writer would; ZTX_OK when it can be written.
** On ZTX_ERR_SIZE, *badSide (when given) receives the offending side. */
ZtxStatus ztx_check_material(const ZtxMaterialData &m, int32_t *badSide = nullptr);

/* Lays out the materials into *out (replaced). */
ZtxStatus ztx_build(const std::vector<ZtxMaterialData> &materials, std::vector<uint8_t> *out);

/* ztx_build, then the file is written whole through asset_write_file: a
** failed write leaves no partial file and an earlier output as it was.
** With ZTX_ERR_CREATE or ZTX_ERR_WRITE, *sysErr (when given) holds the
** errno-like code: OF_EINPUT for an output that is one of the inputs. */
ZtxStatus ztx_write_file(const std::string &path, const std::vector<ZtxMaterialData> &materials,
                         int *sysErr = nullptr);
/* The single-material case of the encoders. */
ZtxStatus ztx_write_texture(const std::string &path, const ZtxMaterialData &material, int *sysErr = nullptr);

/* Reads a file's materials with every count, offset and record length
** checked against the file's size.  Records are taken from the level
** entries' offsets; load addresses are kept.  *header (when given)
** receives the header as stored. */
ZtxStatus ztx_parse(const std::vector<uint8_t> &bytes, std::vector<ZtxMaterialData> *materials,
                    ZtxHeader *header = nullptr);
ZtxStatus ztx_read_file(const std::string &path, std::vector<ZtxMaterialData> *materials,
                        ZtxHeader *header = nullptr);

#endif
