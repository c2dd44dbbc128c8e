/*
 * Checks standard output, then runs pcMain and returns its exit status.
 */
#include "pixconv/pcoutput.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  return pcMain(argc, argv);
}
