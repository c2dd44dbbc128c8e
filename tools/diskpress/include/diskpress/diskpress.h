/*
** diskpress: packs host files into one RAM-disk image for the target.  The
** image is a directory of 12-byte records (name offset, data offset, size
** word) with the names after it, then the files' data, grouped in
** partitions that each start on a cache-block boundary.  Every number in
** the image is a big-endian u32.
*/
#ifndef DISKPRESS_DISKPRESS_H
#define DISKPRESS_DISKPRESS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <functional>
#include <unordered_map>
#include <vector>

#include <zlib.h>

#include "platform/hashbytes.h"

#define DP_SIZE_COMPRESSED 0x80000000u /* bit 31 of the size word */
#define DP_MAX_LIST_LINE 99            /* characters of a list line */
#define DP_BUFSIZE 65536               /* deflate input and output buffers */

/* One record of the directory.  A pseudo entry stands for a partition:
** it has no host file and `partition` names the partition it describes. */
struct dpEntry {
  std::string host;          /* empty for a pseudo entry */
  std::string target;
  int partition = -1;        /* >= 0 for a pseudo entry */
  uint32_t origSize = 0;     /* bits 0-30 of the size word */
  uint32_t storedSize = 0;
  uint32_t nameOffset = 0;
  uint32_t dataOffset = 0;
  bool compress = false;     /* asked for; cleared when stored raw */
};

struct dpPartition {
  std::string name;
  std::vector<dpEntry> entries; /* in the order they were added */
  size_t pseudo = 0;            /* index of its pseudo entry in "main" */
};

struct dpState {
  std::vector<dpPartition> parts; /* creation order; "main" first */
  /* name -> index in parts; the names come from lists (hashbytes.h) */
  std::unordered_map<std::string, size_t, hb_TextHash, std::equal_to<>> partIndex;
  size_t current = 0;
  bool compress = false;
  bool quiet = false;
  uint32_t blockSize = 0;         /* bytes; 0: partitions align to 4 */
  std::string output = "ramdisk.dat";
  bool outputExists = false;      /* the output's file before the run: */
  dev_t outputDev = 0;            /* never an input (a scan skips it, */
  ino_t outputIno = 0;            /* a list naming it is refused) */
  z_stream zs{};
  bool zInit = false;
};

/* Runs diskpress; returns the exit status. */
int dpMain(int argc, char **argv);

/* Prints "error: " and the message on the standard error stream. */
void dpFatal(const char *fmt, ...);

/* Partitions (partition.cpp). */
void dpInit(dpState *st);
/* Makes the named partition current, creating it (and its pseudo entry in
** "main") when needed. */
void dpSelectPartition(dpState *st, const std::string &name);
/* Records the output's device and inode, when it exists, so that no
** name of it (a link, a hard link) is taken as an input. */
void dpNoteOutput(dpState *st);
/* Whether the file with this status is the output. */
bool dpIsOutput(const dpState *st, dev_t dev, ino_t ino);
/* Appends a file to the current partition; false after "can't open" (or
** a size message, or a note that it is the output) on the standard
** output.  Nothing is opened before the checks. */
bool dpAddFile(dpState *st, const std::string &host, const std::string &target, bool compress);

/* Directory scan (scan.cpp); false on a fatal error (already reported). */
bool dpAddDirectory(dpState *st, const std::string &dir);

/* File lists (filelist.cpp). */
enum { DP_LINE_SKIP, DP_LINE_FILE, DP_LINE_PARTITION, DP_LINE_ILLEGAL };
struct dpListLine {
  int kind = DP_LINE_SKIP;
  int compress = -1;         /* -1: the current flag, 0 raw, 1 compressed */
  std::string target, host;  /* host as written */
  std::string partition;
};
/* Parses one line (without its line end). */
dpListLine dpParseListLine(const std::string &line);
/* The host path a list names, on this system: backslashes become slashes
** and a leading drive letter is dropped ("c:\work\a.bin" is "/work/a.bin",
** "c:a.bin" is "a.bin"). */
std::string dpHostPath(const std::string &written);
/* Reads a list ("-" is the standard input); false on a fatal error. */
bool dpAddList(dpState *st, const std::string &name);

/* The image (image.cpp); false on a fatal error (already reported). */
bool dpWriteImage(dpState *st);

#endif
