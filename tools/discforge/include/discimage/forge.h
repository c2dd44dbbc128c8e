/*
** discforge: a disc image of the built-in boot loader, the built-in
** target page runtime and the page data file named on the command line
** (stored as ui.dat).
*/
#ifndef DISCIMAGE_FORGE_H
#define DISCIMAGE_FORGE_H

#include <cstdio>
#include <string>
#include <vector>

#define DISCFORGE_VERSION "1.00"

/* The built-in configuration lines. */
extern const std::vector<std::string> forgeConfig;

/* The data file's base name: after the last '/', cut at the last '.'. */
std::string forgeBaseName(const std::string &path);

/* Runs discforge; `answers` gives the overwrite answer.  Returns the exit
** status. */
int forgeMain(int argc, char **argv, FILE *answers);
/* The same over other configuration lines (tests). */
int forgeRun(int argc, char **argv, FILE *answers, const std::vector<std::string> &lines);

#endif
