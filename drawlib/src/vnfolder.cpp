/*
** Folder iteration over the directory-search stand-in.
*/
#include "vnfolder.h"

#include <cstring>

#include "findfile/findfile.h"
#include "vnstring.h"

// Search state kept behind a pointer. fMore and fCurrent together decide whether GetFileName and
// IsFolder have an entry to report.
struct vnFolderIterator::FindState {
  ff_Search *fHandle; /* nil when no search is open */
  ff_FindData fData;  /* the current entry */
  uint8_t fMore;      /* 1 while entries may remain */
  uint8_t fCurrent;   /* 1 while fData holds an entry */
};

namespace {

const char kOverrun[] = "Overrun kFolderIterator_MaxPath";

}  // namespace

// The state starts with no open search, fMore 1 and fCurrent 0, so the first Next opens the
// search.
vnFolderIterator::vnFolderIterator(const char *folder) : fFind(new FindState{nullptr, {}, 1, 0}) {
  fPath[0] = 0;
  SetFolder(folder);
}

vnFolderIterator::~vnFolderIterator() {
  if (fFind->fHandle) ff_FindClose(fFind->fHandle);
  delete fFind;
}

bool vnFolderIterator::StorePath(const char *text) {
  size_t n = std::strlen(text);
  /* room for the two pattern characters and the terminator */
  if (n + 3 > kFolderIterator_MaxPath) {
    vnAssertFunc(__LINE__, __FILE__, kOverrun);
    fPath[0] = 0;
    return false;
  }
  std::memcpy(fPath, text, n + 1);
  return true;
}

void vnFolderIterator::SetFolder(const char *folder) {
  bool ok = StorePath(folder ? folder : "");
  // Any open search is closed first. A rejected path then leaves fMore 0, so Next returns false at
  // once.
  Reset();
  if (!ok) fFind->fMore = 0;
}

// A name equal to "Fonts" (any case) uses the fonts folder; any other name, and nil, use the
// system folder. A non-Fonts name is appended as "/name", and a trailing '/' is added only when a
// name was given. Any failure leaves the iterator with no entries.
void vnFolderIterator::UseWindowsFontsPath(const char *name) {
  char buf[kFolderIterator_MaxPath];
  uint32_t n;
  if (name && vnStrCaseCompare(name, "Fonts") == 0) {
    n = ff_GetFontsFolder(buf, sizeof buf);
  } else {
    n = ff_GetSystemFolder(buf, sizeof buf);
  }
  if (n == 0) {
    vnAssertFunc(__LINE__, __FILE__, "Error getting windows directory in UseWindowsFontsPath");
    buf[0] = 0;
  }
  bool ok = n > 0;
  if (ok && name && vnStrCaseCompare(name, "Fonts") != 0) {
    // Counts the separator, the terminator and one spare byte beyond the two lengths.
    size_t need = n + std::strlen(name) + 3;
    if (need > sizeof buf) {
      ok = false;
      vnAssertFunc(__LINE__, __FILE__, kOverrun);
    } else {
      std::strcat(buf, "/");
      std::strcat(buf, name);
    }
  }
  if (ok && name && buf[std::strlen(buf) - 1] != '/') {
    if (std::strlen(buf) + 4 > sizeof buf) {
      ok = false;
      vnAssertFunc(__LINE__, __FILE__, kOverrun);
    } else {
      std::strcat(buf, "/");
    }
  }
  ok = ok && StorePath(buf);
  Reset();
  if (!ok) fFind->fMore = 0;
}

void vnFolderIterator::Reset() {
  if (fFind->fHandle) ff_FindClose(fFind->fHandle);
  fFind->fHandle = nullptr;
  fFind->fMore = 1;
  fFind->fCurrent = 0;
}

bool vnFolderIterator::Next() {
  FindState *f = fFind;
  if (!f->fMore) return false;
  if (!f->fHandle) {
    char pattern[kFolderIterator_MaxPath];
    size_t n = std::strlen(fPath);
    /* StorePath keeps room for the two pattern characters */
    std::memcpy(pattern, fPath, n);
    std::memcpy(pattern + n, "/*", 3);
    f->fHandle = ff_FindFirst(pattern, &f->fData);
    if (!f->fHandle) {
      f->fMore = 0;
      f->fCurrent = 0;
      return false;
    }
  } else if (!ff_FindNext(f->fHandle, &f->fData)) {
    ff_FindClose(f->fHandle);
    f->fHandle = nullptr;
    f->fMore = 0;
    f->fCurrent = 0;
    return false;
  }
  f->fCurrent = 1;
  return true;
}

const char *vnFolderIterator::GetFileName() {
  // Throws a string literal, not a vnException, when Next has not produced a current entry.
  if (!fFind->fMore || !fFind->fCurrent) throw "end of folder";
  return fFind->fData.cFileName;
}

// Compares from the last '.' in the name, ignoring case, so ".ttf" matches "a.TTF" but not
// "a.ttf.bak". Names without a dot are skipped.
bool vnFolderIterator::NextFileSuffix(const char *suffix) {
  while (Next()) {
    const char *dot = std::strrchr(GetFileName(), '.');
    if (dot && vnStrCaseCompare(dot, suffix) == 0) return true;
  }
  return false;
}

// Returns the size needed, counting a separator and the terminator, even when buffer is nil, so a
// caller can size its buffer first. The separator is inserted only when fPath is non-empty and
// does not already end in '/'.
int32_t vnFolderIterator::GetPathAndName(char *buffer) {
  const char *name = GetFileName();
  size_t n = std::strlen(fPath);
  size_t size = n + std::strlen(name) + 2;
  vnASSERT(size <= kFolderIterator_MaxPath, kOverrun);
  if (!buffer) return (int32_t)size;
  std::memcpy(buffer, fPath, n);
  if (n > 0 && fPath[n - 1] != '/') buffer[n++] = '/';
  std::strcpy(buffer + n, name);
  return (int32_t)size;
}

// Returns false between entries and after the end, where GetFileName would throw.
bool vnFolderIterator::IsFolder() const { return fFind->fMore && fFind->fCurrent && fFind->fData.fIsFolder; }
