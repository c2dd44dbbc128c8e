/*
** pagepeek_demo FOLDER: writes pagepeek's demo pages (demo.tvk, the page
** to switch to demo2.tvk, their colour table and image) into FOLDER.
*/
#include <cstdio>
#include <exception>

#include "demopage.h"
#include "platform/stdoutcheck.h"

int main(int argc, char **argv) {
  so_CheckStandardOutput();
  if (argc != 2) {
    std::fprintf(stderr, "usage: pagepeek_demo FOLDER\n");
    return 1;
  }
  try {
    demopage::Write(argv[1]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pagepeek_demo: %s\n", e.what());
    return 1;
  }
  std::printf("%s/demo.tvk\n", argv[1]);
  return 0;
}
