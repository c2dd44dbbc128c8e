/*
 * Installs the interrupt and exit handlers before smfflat_main runs; its result is the process's
 * exit status.
 */
#include "smfflat/smfflat.h"
#include "smfflat/smfoutput.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  smf_install_handlers();
  return smfflat_main(argc, argv);
}
