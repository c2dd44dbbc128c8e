/*
 * Runs diskpress after the standard output check and returns its exit status.
 */
#include "diskpress/diskpress.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  return dpMain(argc, argv);
}
