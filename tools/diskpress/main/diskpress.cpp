#include "diskpress/diskpress.h"

int main(int argc, char **argv) { return dpMain(argc, argv); }
