/*
 * Runs the standard-output check, then hands the arguments to stripMain, whose return value
 * becomes the exit status.
 */
#include "symtrim/strip.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  return stripMain(argc, argv);
}
