/*
** The generated sources as text: the directory table (-dat.c or -dat.s)
** and the per-file definitions (-dat.h or -dat.i).  All four describe the
** list as the data file lays it out without a directory (offset 0 first).
** Texts use "\n" line ends; the writers decide how a line end is stored.
*/
#ifndef SECTORPACK_GENTEXT_H
#define SECTORPACK_GENTEXT_H

#include <cstdint>
#include <string>

#include "sectorpack/filelist.h"

namespace sp {

/* Option bits of the include files. */
enum : int32_t {
  kOptFileRef = 1,
  kOptBlock = 2,
  kOptNumBlocks = 4,
  kOptNumBytes = 8,
  kOptBlockOffset = 16,
  kOptByteOffset = 32,
  kOptFileName = 64, /* kept in the C word; no definition is written for it */
  kOptDefault = kOptBlock | kOptNumBlocks | kOptNumBytes,
};

/* The name of a generated file: when the output path's last component
** (after its last '\' or '/') holds a dot, the text from that last dot on
** is replaced by suffix; otherwise suffix is appended. */
std::string OutputName(const std::string &output_path, const std::string &suffix);

/* The symbol stem of one entry: upper case (of every letter of a UTF-8
** name, one character for one), separators (space, '\', '/', ':', '.',
** '-') as '_', the home directory's prefix removed, leading underscores
** removed, and one '_' before a leading digit. */
std::string MakeSymbolName(const std::string &name, const std::string &home);

std::string DirectorySourceText(const CFileList &list, int32_t bs, bool assembly);
std::string IncludeFileText(const CFileList &list, const std::string &home, int32_t bs,
                            bool assembly, int32_t bits);

}  // namespace sp

#endif
