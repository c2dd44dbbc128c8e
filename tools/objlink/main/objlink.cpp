#include "objlink/ld.h"

int main(int argc, char **argv) { return ldMain(argc, argv); }
