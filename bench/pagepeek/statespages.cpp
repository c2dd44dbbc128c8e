/*
** pagepeek_statespages DIR: writes the pages of a showAll row drawn in
** many states (statespages.h) into DIR, for bench/pagepeek/states.sh to
** time pagepeek on:
**
**   letters-S-R.tvk  R rows of a list of 1000 letters, after texts of S
**                    scales in turn (S and R: 1 and 4000, 8000 or 16000;
**                    4000, 8000 and 16000 each with as many rows)
**   letters-S-S-own.tvk  the same, the rows in a scale of their own: the
**                    list in one state, the texts in S
**   pages-S-R.tvk    R = 200 rows of the 255 choices of every page of 256
**                    codes, after texts of S = 1, 4, 5, 8 or 100 scales
**   ideographsN-S-R.tvk  R = 200 rows of a list of N ideographs (50000,
**                    after 1, 8 or 100 scales; 1000, after 1, 9, 12 or 100)
**   notutf8-8-200.tvk  200 rows of a list of 1000 choices holding a byte
**                    that is not UTF-8, after 8 scales
*/
#include <cstdio>
#include <exception>
#include <string>

#include "statespages.h"
#include "testsupport/testsupport.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pagepeek_statespages DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto write = [&](const char *name, statespages::Kind kind, int states, int rows, bool own = false,
                   int choices = 1000) {
    const std::string path = dir + "/" + name + "-" + std::to_string(states) + "-" + std::to_string(rows) +
                             (own ? "-own" : "") + ".tvk";
    ts::WriteFile(path, statespages::Page(kind, states, rows, choices, 720, 480, own));
  };
  try {
    for (int rows : {4000, 8000, 16000}) {
      write("letters", statespages::Kind::Letter, 1, rows);
      write("letters", statespages::Kind::Letter, rows, rows);
      write("letters", statespages::Kind::Letter, rows, rows, true);
    }
    for (int states : {1, 4, 5, 8, 100}) write("pages", statespages::Kind::EveryPage, states, 200);
    for (int states : {1, 8, 100}) write("ideographs50000", statespages::Kind::Ideograph, states, 200, false, 50000);
    for (int states : {1, 9, 12, 100}) write("ideographs1000", statespages::Kind::Ideograph, states, 200);
    write("notutf8", statespages::Kind::NotUtf8, 8, 200);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pagepeek_statespages: %s\n", e.what());
    return 1;
  }
  return 0;
}
