/*
 * Calls so_CheckStandardOutput, then runs tfnMain and returns its status as the exit status.
 */
#include "tfn2ztx/tfn2ztx.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  return tfnMain(argc, argv);
}
