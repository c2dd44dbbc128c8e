#include "tfn2ztx/tfn2ztx.h"

int main(int argc, char **argv) { return tfnMain(argc, argv); }
