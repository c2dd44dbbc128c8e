/*
** Partitions and the entries added to them.  "main" exists from the start
** and holds every pseudo entry, each where its partition was created.
*/
#include <cstdarg>
#include <sys/stat.h>

#include "diskpress/diskpress.h"

void dpFatal(const char *fmt, ...) {
  fflush(stdout);
  fputs("error: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputc('\n', stderr);
}

namespace {

void createPartition(dpState *st, const std::string &name) {
  st->parts.push_back(dpPartition{});
  dpPartition &p = st->parts.back();
  p.name = name;
  dpEntry pseudo;
  pseudo.target = "_" + name + "_";
  pseudo.partition = (int)(st->parts.size() - 1);
  dpPartition &main = st->parts.front();
  p.pseudo = main.entries.size();
  main.entries.push_back(pseudo);
}

}  // namespace

void dpInit(dpState *st) {
  st->parts.clear();
  createPartition(st, "main");
  st->current = 0;
}

void dpSelectPartition(dpState *st, const std::string &name) {
  for (size_t i = 0; i < st->parts.size(); i++)
    if (st->parts[i].name == name) {
      st->current = i;
      return;
    }
  createPartition(st, name);
  st->current = st->parts.size() - 1;
}

bool dpAddFile(dpState *st, const std::string &host, const std::string &target, bool compress) {
  /* Only regular files: opening a FIFO or a device would block or never
  ** end. */
  struct stat sb;
  if (stat(host.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) {
    printf("can't open '%s'\n", host.c_str());
    return false;
  }
  FILE *fp = fopen(host.c_str(), "rb");
  if (!fp) {
    printf("can't open '%s'\n", host.c_str());
    return false;
  }
  bool ok = fseeko(fp, 0, SEEK_END) == 0;
  off_t len = ok ? ftello(fp) : -1;
  fclose(fp);
  if (len < 0) {
    printf("can't open '%s'\n", host.c_str());
    return false;
  }
  /* The size word keeps 31 bits of size. */
  if (len > 0x7FFFFFFF) {
    printf("'%s' is 2 GiB or larger\n", host.c_str());
    return false;
  }
  dpEntry e;
  e.host = host;
  e.target = target;
  e.origSize = (uint32_t)len;
  e.compress = compress;
  st->parts[st->current].entries.push_back(e);
  return true;
}
