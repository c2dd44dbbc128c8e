/*
** The disc image TAVO.CD shared by discforge and discmint: a directory of
** 32-byte records at the start (record 0 the header, then one per entry,
** unused records zero), then each entry's data at its start offset, every
** byte not written 0xFF; optionally preceded by a BIOS region.  What goes
** in is described by configuration lines built into each program.  Every
** number in the image is a big-endian u32.
*/
#ifndef DISCIMAGE_DISCIMAGE_H
#define DISCIMAGE_DISCIMAGE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#define CD_RECORD 32
#define CD_NAME_MAX 15
#define CD_PATH_MAX 255
#define CD_FLAG_COFF 1
#define CD_FLAG_LOADED 2
#define CD_DEFAULT_SIGNATURE "TAVOROM-DISK"
#define CD_DEFAULT_DIRLOCATION 0xF0040000u
/* Images are built in memory and described by 32-bit offsets; an image
** past this size is refused. */
#define CD_IMAGE_LIMIT 0x7FFFFFFFu

/* The size limit in force: CD_IMAGE_LIMIT.  The fuzz targets lower it,
** since a configuration line may ask for an image of gigabytes, and
** building one takes time in proportion to the bytes asked for. */
extern uint32_t cdImageLimit;

/* Keys of the configuration lines, numbered as `optionNames`. */
enum {
  CD_KEY_SIGNATURE, CD_KEY_MAXENTRIES, CD_KEY_DIRLOCATION, CD_KEY_PADDING, CD_KEY_EXTRASIZE,
  CD_KEY_PATH, CD_KEY_FLAGS, CD_KEY_INCLUDEBIOS, CD_KEY_BIOSPATH, CD_KEY_LOCATION, CD_KEY_COUNT
};
extern const char *const optionNames[CD_KEY_COUNT];

struct cdEntry {
  char name[CD_NAME_MAX + 1] = {};
  uint32_t start = 0;        /* from the start of the directory */
  uint32_t size = 0;         /* padded size */
  uint32_t flags = 0;
  std::string path;
  uint32_t padding = 4;      /* the global values when the section began */
  uint32_t extraSize = 0;
  const uint8_t *image = nullptr; /* built-in data, when the path names one */
  uint32_t imageLen = 0;
  uint32_t length = 0;       /* data length, once closed */
  bool closed = false;
};

/* One program's run: its identity, its settings and the entries. */
struct cdConfig {
  /* program */
  const char *program = "";     /* "discforge" or "discmint" */
  const char *version = "";
  bool verbose = false;         /* diagnostic lines */
  bool errorsAlways = false;    /* configuration and image errors without -v */
  bool mintMessages = false;    /* discmint's size and loading lines */
  std::string output = "TAVO.CD";
  std::string baseName;
  FILE *answers = stdin;        /* where the overwrite answer is read */
  /* Gives an entry its source when it is closed: a built-in image or a
  ** file path.  Called with the path as configured. */
  std::function<void(cdConfig &, cdEntry &)> resolve;
  /* Built-in data for an entry when the data is loaded (discmint's first
  ** entry); null to keep the entry's own source. */
  std::function<void(cdConfig &, size_t index, cdEntry &)> beforeLoad;

  /* global settings */
  char signature[CD_NAME_MAX + 1] = CD_DEFAULT_SIGNATURE;
  int64_t maxEntries = -1;
  uint32_t dirLocation = CD_DEFAULT_DIRLOCATION;
  uint32_t padding = 4;
  uint32_t extraSize = 0;
  int64_t includeBios = 0;
  std::string biosPath;

  /* parse state */
  std::vector<cdEntry> entries;
  bool inEntry = false;         /* a [name] section is open */
  uint64_t next = 0;            /* start of the next entry */
};

/* Prints a diagnostic line (only with -v). */
void cdDiag(const cdConfig &c, const char *fmt, ...);

/* Opens a data file for reading, or nil when it is missing, unreadable or
** not a regular file (rf_fopen: a FIFO nobody writes to never
** blocks the run). */
FILE *cdOpenRegular(const std::string &path);
/* Prints an error shown with -v, or always when the program wants. */
void cdError(const cdConfig &c, const char *fmt, ...);

/* Size values: decimal, times 1024 with "KB", times 1048576 with "MB";
** false when there is no number or it does not fit in 32 bits. */
bool cdParseSize(const std::string &v, uint32_t *out);

/* Parses one configuration line; 0 to go on, else the exit status. */
int cdParseLine(cdConfig &c, const std::string &line);
/* Closes the open entry: takes its length from its source and pads it;
** 0, or the exit status after a message. */
int cdCloseEntry(cdConfig &c);

/* Parses the lines, reads every input (the entries' data files, the
** BIOS), asks before replacing an existing output, then writes the
** image; returns the exit status.  `lastPath`, when not empty, replaces
** the path of the last entry before it is closed (discmint's FILENAME). */
int cdBuild(cdConfig &c, const std::vector<std::string> &lines, const std::string &lastPath = "");

/* The image in memory (directory and data) for the kept entries; the
** count of entries written goes to *count.  Empty after "malloc failed!". */
bool cdAssemble(cdConfig &c, std::vector<uint8_t> *img, uint32_t *count);

#endif
