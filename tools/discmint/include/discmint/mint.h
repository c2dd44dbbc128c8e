/*
** discmint: a disc image of the built-in boot loader and one target
** program (by default ./cd_app.cof), always written to TAVO.CD.
*/
#ifndef DISCMINT_MINT_H
#define DISCMINT_MINT_H

#include <cstdio>
#include <string>
#include <vector>

#define DISCMINT_VERSION "1.08"

extern const std::vector<std::string> mintConfig;

/* Runs discmint; `answers` gives the overwrite answer.  Returns the exit
** status. */
int mintMain(int argc, char **argv, FILE *answers);
/* The same over other configuration lines (tests). */
int mintRun(int argc, char **argv, FILE *answers, const std::vector<std::string> &lines);

#endif
