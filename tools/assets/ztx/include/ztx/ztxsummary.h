/*
** The summary lines the container tools share.
*/
#ifndef ZTX_ZTXSUMMARY_H
#define ZTX_ZTXSUMMARY_H

/* " File      : %s\n" */
void ztx_print_file_line(const char *name);
/* " Materials : %d\n", " Bitmaps   : %d\n", " Cluts     : %d\n" */
void ztx_print_counts(int materials, int bitmaps, int cluts);

#endif
