/*
** The generated sources written beside the data file: the directory
** table (-dat.c with LF line ends, or -dat.s) and the per-file
** definitions (-dat.h or -dat.i, with CR LF line ends), and dialog 136
** that edits the option bits of the include files.
*/
#ifndef SECTORPACK_GENSOURCE_H
#define SECTORPACK_GENSOURCE_H

#include <cstdint>
#include <string>

#include "mfc/dialog.h"
#include "sectorpack/filelist.h"
#include "sectorpack/outfolder.h"

namespace sp {

/* Write -dat.s (assembly) or -dat.c.  1 when the file was written; 0
** after a message box when it could not be (the caller goes on).  With
** `folder`, the file is made in the folder held for the build of
** output_path (outfolder.h), with the data file and its log; without, in
** the folder its name leads to now. */
int32_t WriteDirectorySource(const BuildFolder &folder, const CFileList &list, const std::string &output_path,
                             int32_t bs, bool assembly);
int32_t WriteDirectorySource(const CFileList &list, const std::string &output_path, int32_t bs,
                             bool assembly);
/* Write -dat.i (assembly) or -dat.h with the definitions of bits. */
int32_t WriteIncludeFile(const BuildFolder &folder, const CFileList &list, const std::string &output_path,
                         const std::string &home, int32_t bs, bool assembly, int32_t bits);
int32_t WriteIncludeFile(const CFileList &list, const std::string &output_path,
                         const std::string &home, int32_t bs, bool assembly, int32_t bits);

/* Dialog 136, "Header File Options": one option word at a time.  OK packs
** the boxes back and writes the word at once to "Export Options" under
** "C/C++ Export Options" or "Asm Export Options"; FILENAME is not offered
** for the assembly word and never set in it. */
class CHeaderOptionsDlg : public mfc::Dialog {
 public:
  enum : int32_t {
    kFileRef = 1010, kBlock = 1016, kNumBlocks = 1017, kNumBytes = 1018,
    kBlockOffset = 1019, kByteOffset = 1020, kFileName = 1021,
  };
  CHeaderOptionsDlg(int32_t word, bool assembly);
  int32_t Word() const { return word_; }

  /* The "?" buttons: the field's description in a message box. */
  void OnDescribeField(int32_t button);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int32_t id) override;

 private:
  int32_t word_;
  bool assembly_;
  int32_t values_[7]; /* FILEREF .. FILENAME; FILENAME -1 when not offered */
};

/* Runs dialog 136 on *word; on OK the word is updated (and saved). */
int32_t EditHeaderOptions(int32_t *word, bool assembly);

}  // namespace sp

#endif
