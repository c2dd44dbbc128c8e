#include "smfflat/smfflat.h"
#include "smfflat/smfoutput.h"

int main(int argc, char **argv) {
  smf_install_handlers();
  return smfflat_main(argc, argv);
}
