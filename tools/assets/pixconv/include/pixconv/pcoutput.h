/*
** pixconv's outputs, each built in memory and written in one piece.
*/
#ifndef PIXCONV_PCOUTPUT_H
#define PIXCONV_PCOUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "pixconv/pcimage.h"

/* Output format ids. */
enum {
  PC_E888ALPHA = 0, PC_E888ALPHAZ, PC_E655, PC_E655Z, PC_RGBALPHA1555, PC_EGRB655,
  PC_GRB, PC_RGB, PC_GRBA, PC_RGBA, PC_BMPA, PC_BMP, PC_ZTX_YCC, PC_ZTX,
  PC_FORMATS
};

/* Appends one pixel in a raw format (0 to 9). */
void pcPutPixel(std::vector<uint8_t> *out, int32_t format, const PcEntry &px);

/* A BMP file of the picture: indexed pictures keep their depth and a full
** palette; others become 24-bit (PC_BMP) or 32-bit (PC_BMPA).  Rows go out
** in the reverse of the held order. */
void pcBuildBmp(const PcImage &img, int32_t format, std::vector<uint8_t> *out);

/* A single-level ZTX texture (PC_ZTX_YCC or PC_ZTX).  False, with its
** message printed, when the picture cannot be stored as a texture. */
bool pcBuildZtx(const PcImage &img, int32_t format, std::vector<uint8_t> *out);

/* The command-line program; returns the exit status. */
int pcMain(int argc, char **argv);

#endif
