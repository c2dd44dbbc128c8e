#include <cstdio>

#include "discimage/forge.h"

int main(int argc, char **argv) { return forgeMain(argc, argv, stdin); }
