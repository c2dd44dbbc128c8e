#include "pixconv/pcoutput.h"

int main(int argc, char **argv) { return pcMain(argc, argv); }
