/*
** tfn2ztx: joins the single-material ZTX files named in a TFN texture list
** into one multi-material file.
*/
#ifndef TFN2ZTX_TFN2ZTX_H
#define TFN2ZTX_TFN2ZTX_H

/* The program; returns the exit status. */
int tfnMain(int argc, char **argv);

#endif
