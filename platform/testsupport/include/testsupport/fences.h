/*
** The fenced blocks of the kit's guides (the Markdown files under docs/), whose examples the
** tests run as written: a block opens with a line "```KIND" and closes
** with the next line starting "```".
*/
#ifndef TESTSUPPORT_FENCES_H
#define TESTSUPPORT_FENCES_H

#include <istream>
#include <string>

namespace ts {

struct Fence {
  std::string kind;    /* the opening line after "```" */
  std::string body;    /* the lines between, each ending in "\n" */
  int line = 0;        /* the opening line's number */
  bool closed = false; /* false when the text ended inside the block */
};

/* Reads the next block from `in` into *f, skipping the text before it;
** false when the text holds no further block.  *line counts the lines
** read so far, across calls. */
inline bool NextFence(std::istream &in, int *line, Fence *f) {
  std::string l;
  *f = Fence();
  while (std::getline(in, l)) {
    ++*line;
    if (l.rfind("```", 0) != 0) continue;
    f->kind = l.substr(3);
    f->line = *line;
    while (std::getline(in, l)) {
      ++*line;
      if (l.rfind("```", 0) == 0) {
        f->closed = true;
        break;
      }
      f->body += l + "\n";
    }
    return true;
  }
  return false;
}

}  // namespace ts

#endif
