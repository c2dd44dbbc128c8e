#include <cstdio>

#include "discmint/mint.h"

int main(int argc, char **argv) { return mintMain(argc, argv, stdin); }
