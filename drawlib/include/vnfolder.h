/*
** vnFolderIterator: walks the entries of one folder and names them; the
** font registry uses it to find the ".ttf" files of the system's fonts
** folder.  The folder is kept as text in a fixed buffer of
** kFolderIterator_MaxPath bytes; one directory search is open at a time.
**
** Every path text fits kFolderIterator_MaxPath with its terminator: a
** folder too long for it (with the two search-pattern characters) is
** reported ("Overrun kFolderIterator_MaxPath") and leaves the iterator at
** its end, so Next answers false.
**
** The system folder and its "Fonts" folder come from settings (see
** findfile/findfile.h): UseWindowsFontsPath("Fonts") gives the fonts
** folder, any other name the system folder, a '/', the name and a '/'.
** Separators are '/'.
**
** GetFileName without a current entry (before the first Next, or after
** the last) throws the text "end of folder" (a const char*).
*/
#ifndef VNFOLDER_H
#define VNFOLDER_H

#include <cstdint>

#include "vntypes.h"

enum { kFolderIterator_MaxPath = 260 };

class vnFolderIterator {
 public:
  explicit vnFolderIterator(const char *folder);
  virtual ~vnFolderIterator();
  vnFolderIterator(const vnFolderIterator &) = delete;
  vnFolderIterator &operator=(const vnFolderIterator &) = delete;

  void SetFolder(const char *folder);
  /* "Error getting windows directory in UseWindowsFontsPath" when the
  ** setting is unusable. */
  void UseWindowsFontsPath(const char *name);
  void Reset();
  bool Next();
  const char *GetFileName();
  /* Names without a '.' are skipped; the text from the last '.' must equal
  ** suffix, ASCII case ignored. */
  bool NextFileSuffix(const char *suffix);
  /* The folder, a '/' unless it already ends in one, the name.  The
  ** answer is the size needed (terminator included); a size above
  ** kFolderIterator_MaxPath fails "Overrun kFolderIterator_MaxPath". */
  int32_t GetPathAndName(char *buffer);
  const char *GetFolder() const { return fPath; }
  /* True when the current entry is a sub-folder (false without one). */
  bool IsFolder() const;

  struct FindState;

 private:
  /* Bounded copy into fPath; false (reported, iterator ended) when too long. */
  bool StorePath(const char *text);

  char fPath[kFolderIterator_MaxPath];
  FindState *fFind;
};

#endif
