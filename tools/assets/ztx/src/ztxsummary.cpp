/*
 * Prints the aligned summary lines the container tools share to standard output.
 */
#include "ztx/ztxsummary.h"

#include <cstdio>

void ztx_print_file_line(const char *name) { printf(" File      : %s\n", name); }

void ztx_print_counts(int materials, int bitmaps, int cluts) {
  printf(" Materials : %d\n", materials);
  printf(" Bitmaps   : %d\n", bitmaps);
  printf(" Cluts     : %d\n", cluts);
}
