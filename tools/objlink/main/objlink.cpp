/*
 * Checks standard output, then runs ldMain and returns its status.
 */
#include "objlink/ld.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  return ldMain(argc, argv);
}
