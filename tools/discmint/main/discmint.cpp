/*
 * Runs discmint after the standard output check, taking the overwrite answer from standard input.
 */
#include <cstdio>

#include "discmint/mint.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  return mintMain(argc, argv, stdin);
}
