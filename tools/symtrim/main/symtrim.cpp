#include "symtrim/strip.h"

int main(int argc, char **argv) { return stripMain(argc, argv); }
