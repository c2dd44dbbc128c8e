/*
** Directory search in the style of the original host's find-first /
** find-next calls, over opendir/readdir.
**
** ff_FindFirst takes a pattern "<folder>/<name pattern>"; the name pattern
** may be "*" (every entry) or a plain name.  Every entry counts, "." and
** ".." and sub-folders included, as the original calls report them.  The
** entries are read at once and handed out sorted by name (byte order), so
** a search never depends on the order the file system keeps.
**
** ff_GetSystemFolder stands for the host's system ("Windows") folder: the
** environment setting TAVO_SYSTEM_DIR, or "/usr/share" when unset.
** ff_GetFontsFolder stands for that folder's "Fonts" folder: the setting
** TAVO_FONTS_DIR, or the folder of the DejaVu fonts when unset.
*/
#ifndef FINDFILE_FINDFILE_H
#define FINDFILE_FINDFILE_H

#include <cstdint>

enum { kFF_MaxPath = 260 };

struct ff_FindData {
  char cFileName[kFF_MaxPath]; /* the entry's name, zero-terminated */
  uint8_t fIsFolder;           /* 1 for a sub-folder */
};

struct ff_Search;

/* The first entry into data, or nil (with data untouched) when the folder
** cannot be read or holds no matching entry. */
ff_Search *ff_FindFirst(const char *pattern, ff_FindData *data);
/* true and the next entry into data, or false when none is left. */
bool ff_FindNext(ff_Search *search, ff_FindData *data);
void ff_FindClose(ff_Search *search);

/* Copies the folder into buffer (size bytes, terminator included); answers
** the length written, or 0 when it does not fit. */
uint32_t ff_GetSystemFolder(char *buffer, uint32_t size);
uint32_t ff_GetFontsFolder(char *buffer, uint32_t size);

#endif
