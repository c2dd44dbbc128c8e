/*
** Big-endian numbers in files and byte buffers for the asset formats, all
** through platform/byteorder.h.  Every read reports whether the whole value
** was there, so a truncated file is seen instead of leaving stale data.
*/
#ifndef ASSETCOMMON_BEIO_H
#define ASSETCOMMON_BEIO_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "outfile/outfile.h"

/* Sequential file access at the current position; false on a short
** transfer or an error. */
bool asset_read_u8(FILE *f, uint8_t *v);
bool asset_read_be16(FILE *f, uint16_t *v);
bool asset_read_be32(FILE *f, uint32_t *v);
bool asset_write_u8(FILE *f, uint8_t v);
bool asset_write_be16(FILE *f, uint16_t v);
bool asset_write_be32(FILE *f, uint32_t v);

/* Appending to a byte buffer that is written out in one piece. */
void asset_put_u8(std::vector<uint8_t> *buf, uint8_t v);
void asset_put_be16(std::vector<uint8_t> *buf, uint16_t v);
void asset_put_be32(std::vector<uint8_t> *buf, uint32_t v);
void asset_put_bytes(std::vector<uint8_t> *buf, const void *p, size_t n);

/* Whole files.  asset_read_file fails on a missing or unreadable file.
** asset_write_file writes every byte through the kit's output files
** (outfile/outfile.h): a file is replaced only once the new one is whole,
** a device, FIFO or standard output is written in place, and a failure
** removes nothing but the run's temporary file (of_WriteFile).  On
** failure *sysErr (when given) holds errno's value. */
bool asset_read_file(const std::string &path, std::vector<uint8_t> *out);
of_Written asset_write_file(const std::string &path, const std::vector<uint8_t> &bytes, int *sysErr = nullptr);

#endif
