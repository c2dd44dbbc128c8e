/*
** Partitions and the entries added to them.  "main" exists from the start
** and holds every pseudo entry, each where its partition was created.
*/
#include <cstdarg>
#include <sys/stat.h>

#include "diskpress/diskpress.h"
#include "platform/regularfile.h"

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
  st->partIndex[name] = st->parts.size() - 1;
}

}  // namespace

void dpInit(dpState *st) {
  st->parts.clear();
  st->partIndex.clear();
  createPartition(st, "main");
  st->current = 0;
}

void dpSelectPartition(dpState *st, const std::string &name) {
  auto it = st->partIndex.find(name);
  if (it != st->partIndex.end()) {
    st->current = it->second;
    return;
  }
  createPartition(st, name);
  st->current = st->parts.size() - 1;
}

void dpNoteOutput(dpState *st) {
  struct stat sb;
  st->outputExists = stat(st->output.c_str(), &sb) == 0;
  st->outputDev = st->outputExists ? sb.st_dev : 0;
  st->outputIno = st->outputExists ? sb.st_ino : 0;
}

bool dpIsOutput(const dpState *st, dev_t dev, ino_t ino) {
  return st->outputExists && dev == st->outputDev && ino == st->outputIno;
}

bool dpAddFile(dpState *st, const std::string &host, const std::string &target, bool compress) {
  /* Only regular files: opening a FIFO or a device would block or never
  ** end. */
  FILE *fp = rf_fopen(host.c_str());
  if (!fp) {
    printf("can't open '%s'\n", host.c_str());
    return false;
  }
  struct stat sb;
  bool ok = fstat(fileno(fp), &sb) == 0;
  fclose(fp);
  /* The image being replaced cannot be part of itself. */
  if (ok && dpIsOutput(st, sb.st_dev, sb.st_ino)) {
    printf("'%s' is the output image\n", host.c_str());
    return false;
  }
  off_t len = ok ? sb.st_size : -1;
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
