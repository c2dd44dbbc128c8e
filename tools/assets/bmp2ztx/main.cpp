#include "bmp2ztx/bmp2ztx.h"

int main(int argc, char **argv) { return b2zMain(argc, argv); }
