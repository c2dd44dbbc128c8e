/*
 * Runs discforge, reading the overwrite answer from standard input.
 */
#include <cstdio>

#include "discimage/forge.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  return forgeMain(argc, argv, stdin);
}
