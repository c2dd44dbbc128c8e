/*
 * Checks standard output, then runs bmp2ztx and returns its status.
 */
#include "bmp2ztx/bmp2ztx.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  return b2zMain(argc, argv);
}
