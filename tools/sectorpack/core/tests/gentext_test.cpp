/*
 * Tests for the generated texts: the directory table as C or as assembly, per-entry defines or
 * equates chosen by option bits, symbol names made from paths and the home directory, and output
 * file names. Expected texts are compared whole. The fixed headers kCHead and kSHead are joined to
 * the rows each case expects.
 */
#include "sectorpack/gentext.h"

#include <gtest/gtest.h>

namespace gentext_test {

namespace {

// 100 bytes at 0, then an aligned 3000 bytes that start at 2048 (block 1) and touch blocks 1 and
// 2.
sp::CFileList TwoEntries() {
  sp::CFileList l;
  l.AddEntry("C:\\DATA\\LEVEL 1\\movie.dat", 0, 0, 100);
  l.AddEntry("C:\\DATA\\1UP.BIN", 1, 0, 3000);
  return l;
}

const char kCHead[] =
    "\n\n#include <tavo\\sfs.h>\n\n"
    "\n\n/*\n"
    " Each table entry consists of 8 scalars, as follows:\n\n"
    " 1) blocknumber\n 2) numblocks\n 3) numbytes\n 4) block_offset\n"
    " 5) byte_offset\n 6) reserved1\n 7) reserved2\n 8) reserved3\n"
    "*/\n\n\n"
    "SFS_Directory_Info tavo_dat_directory[] = \n{\n";

const char kSHead[] =
    "\n\n"
    "; Each table entry consists of 8 scalars, as follows:\n\n"
    "; 1) blocknumber\n; 2) numblocks\n; 3) numbytes\n; 4) block_offset\n"
    "; 5) byte_offset\n; 6) reserved1\n; 7) reserved2\n; 8) reserved3\n"
    "\n\n"
    "\n\t.export\t_tavo_dat_directory\n_tavo_dat_directory:\n";

/* Concatenation out of line: GCC 12 warns falsely on string + literal. */
std::string Join(const char *a, const char *b) {
  std::string s(a);
  s.append(b);
  return s;
}

// Rows follow the header's eight scalars, and byte offsets count from 0 with no directory in
// front. The second row is block 1, 2 blocks, 3000 bytes, offset 0 in its block, byte 2048.
TEST(SpGenText, DirectoryTableInC) {
  EXPECT_EQ(sp::DirectorySourceText(TwoEntries(), 2048, false),
            Join(kCHead, "\t0,1,100,0,0,0,0,0,\n\t1,2,3000,0,2048,0,0,0,\n};\n\n"));
}

// Assembly rows have no trailing comma. An empty list yields the assembly header alone, or the C
// header plus the closing brace.
TEST(SpGenText, DirectoryTableInAssembly) {
  EXPECT_EQ(sp::DirectorySourceText(TwoEntries(), 2048, true),
            Join(kSHead, "\t.dc.s\t0,1,100,0,0,0,0,0\n\t.dc.s\t1,2,3000,0,2048,0,0,0\n"));
  sp::CFileList empty;
  EXPECT_EQ(sp::DirectorySourceText(empty, 2048, true), kSHead);
  EXPECT_EQ(sp::DirectorySourceText(empty, 2048, false), Join(kCHead, "};\n\n"));
}

// The table uses the touched-blocks count, not the directory rule. The aligned 2048 bytes take 1
// block, and the zero-length entry takes 0.
TEST(SpGenText, BlockSpanValuesInTables) {
  sp::CFileList l;
  l.AddEntry("a", 1, 0, 2048); /* aligned, exactly one block */
  l.AddEntry("b", 0, 0, 0);    /* zero length */
  l.AddEntry("c", 0, 0, 1);
  l.AddEntry("d", 0, 0, 2050); /* 2049 to 4098: blocks 1 and 2 */
  l.AddEntry("e", 0, 0, 2050); /* 4099 to 6148: blocks 2 and 3 */
  EXPECT_EQ(sp::DirectorySourceText(l, 2048, false),
            Join(kCHead,
                "\t0,1,2048,0,0,0,0,0,\n\t1,0,0,0,2048,0,0,0,\n\t1,1,1,0,2048,0,0,0,\n"
                "\t1,2,2050,1,2049,0,0,0,\n\t2,2,2050,3,4099,0,0,0,\n};\n\n"));
}

// q starts at byte 2047 and its last byte is 4096, so 2050 bytes touch blocks 0, 1 and 2.
TEST(SpGenText, ItemOf2050BytesCanSpanThreeSectors) {
  sp::CFileList l;
  l.AddEntry("p", 0, 0, 2047);
  l.AddEntry("q", 0, 0, 2050);
  EXPECT_EQ(sp::DirectorySourceText(l, 2048, true),
            Join(kSHead, "\t.dc.s\t0,1,2047,0,0,0,0,0\n\t.dc.s\t0,3,2050,2047,2047,0,0,0\n"));
}

// Each define is padded to a fixed width and followed by two tabs and the value in parentheses,
// with a blank line after each entry. FILEREF is the entry's index, and BYTEOFFSET is its offset
// from 0. Option 0 leaves only two newlines.
TEST(SpGenText, CHeaderDefines) {
  EXPECT_EQ(sp::IncludeFileText(TwoEntries(), "C:\\DATA\\", 2048, false, sp::kOptDefault),
            "#define LEVEL_1_MOVIE_DAT_BLOCK       \t\t(0)\n"
            "#define LEVEL_1_MOVIE_DAT_NUMBLOCKS   \t\t(1)\n"
            "#define LEVEL_1_MOVIE_DAT_NUMBYTES    \t\t(100)\n"
            "\n"
            "#define _1UP_BIN_BLOCK       \t\t(1)\n"
            "#define _1UP_BIN_NUMBLOCKS   \t\t(2)\n"
            "#define _1UP_BIN_NUMBYTES    \t\t(3000)\n"
            "\n");
  /* All bits: six definitions each, nothing for FILENAME. */
  EXPECT_EQ(sp::IncludeFileText(TwoEntries(), "C:\\DATA\\", 2048, false, 127),
            "#define LEVEL_1_MOVIE_DAT_FILEREF     \t\t(0)\n"
            "#define LEVEL_1_MOVIE_DAT_BLOCK       \t\t(0)\n"
            "#define LEVEL_1_MOVIE_DAT_NUMBLOCKS   \t\t(1)\n"
            "#define LEVEL_1_MOVIE_DAT_NUMBYTES    \t\t(100)\n"
            "#define LEVEL_1_MOVIE_DAT_BLOCKOFFSET \t\t(0)\n"
            "#define LEVEL_1_MOVIE_DAT_BYTEOFFSET  \t\t(0)\n"
            "\n"
            "#define _1UP_BIN_FILEREF     \t\t(1)\n"
            "#define _1UP_BIN_BLOCK       \t\t(1)\n"
            "#define _1UP_BIN_NUMBLOCKS   \t\t(2)\n"
            "#define _1UP_BIN_NUMBYTES    \t\t(3000)\n"
            "#define _1UP_BIN_BLOCKOFFSET \t\t(0)\n"
            "#define _1UP_BIN_BYTEOFFSET  \t\t(2048)\n"
            "\n");
  EXPECT_EQ(sp::IncludeFileText(TwoEntries(), "C:\\DATA\\", 2048, false, 0), "\n\n");
}

// After RemoveAt(0), 1UP.BIN is index 0 and placed at 0, so FILEREF and BYTEOFFSET become 0. All
// exports come first, then a blank line, then the equates.
TEST(SpGenText, AssemblyIncludeEquates) {
  sp::CFileList l = TwoEntries();
  l.RemoveAt(0);
  EXPECT_EQ(sp::IncludeFileText(l, "C:\\DATA\\", 2048, true, sp::kOptFileRef | sp::kOptBlockOffset |
                                                                 sp::kOptByteOffset | sp::kOptFileName),
            "\t.export\t_1UP_BIN_FILEREF\n"
            "\t.export\t_1UP_BIN_BLOCKOFFSET\n"
            "\t.export\t_1UP_BIN_BYTEOFFSET\n"
            "\n"
            "\t_1UP_BIN_FILEREF =     0\n"
            "\t_1UP_BIN_BLOCKOFFSET = 0\n"
            "\t_1UP_BIN_BYTEOFFSET =  0\n"
            "\n\n\n");
  // An empty home keeps drive and folders in the symbol, with each ':' and '\' becoming '_'.
  EXPECT_EQ(sp::IncludeFileText(l, "", 2048, true, sp::kOptBlock | sp::kOptNumBlocks | sp::kOptNumBytes),
            "\t.export\tC__DATA_1UP_BIN_BLOCK\n"
            "\t.export\tC__DATA_1UP_BIN_NUMBLOCKS\n"
            "\t.export\tC__DATA_1UP_BIN_NUMBYTES\n"
            "\n"
            "\tC__DATA_1UP_BIN_BLOCK =       0\n"
            "\tC__DATA_1UP_BIN_NUMBLOCKS =   2\n"
            "\tC__DATA_1UP_BIN_NUMBYTES =    3000\n"
            "\n\n\n");
  EXPECT_EQ(sp::IncludeFileText(l, "", 2048, true, 0), "\n\n\n\n");
}

// The home prefix is stripped, other characters become '_', letters are upper-cased, and a leading
// digit gets a '_'. '/' and '\' match each other in the home test. A name of only underscores
// yields an empty symbol.
TEST(SpGenText, SymbolNames) {
  struct {
    const char *name, *home, *want;
  } cases[] = {
      {"C:\\DATA\\LEVEL 1\\movie.dat", "C:\\DATA\\", "LEVEL_1_MOVIE_DAT"},
      {"C:\\DATA\\1UP.BIN", "C:\\DATA\\", "_1UP_BIN"},
      {"D:\\OTHER\\A-B.PIC", "C:\\DATA\\", "D__OTHER_A_B_PIC"},
      {"c:\\data\\x.bin", "C:\\DATA\\", "X_BIN"},         /* case folds before the prefix test */
      {"C:\\DATA\\x.bin", "C:\\DATA", "X_BIN"},           /* home without its backslash */
      {"/home/me/data/9lives.tvx", "/home/me/data/", "_9LIVES_TVX"},
      {"/home/me/data/sub/a.b", "/home/me/", "DATA_SUB_A_B"},
      {"C:/DATA/mixed\\seps.x", "C:\\DATA\\", "MIXED_SEPS_X"},
      {"C:\\DATA\\caf\xc3\xa9.bin", "C:\\DATA\\", "CAF\xc3\x89_BIN"}, /* UTF-8 letters too */
      {"___", "", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(sp::MakeSymbolName(c.name, c.home), c.want) << c.name;
}

// Every letter of a UTF-8 name is upper-cased, one character for one and
// whatever locale the program runs in: the sharp s, which has no capital
// of its own, stays (turning it into SS would make STRASSE and STRAßE one
// symbol), as do letters of scripts without case.  The home directory is
// matched in upper case too.  Bytes that are no UTF-8 character (a list
// written in another encoding, an overlong form, a cut sequence, a
// surrogate) stay as they are.
TEST(SpGenText, SymbolNamesUpperCaseEveryLetter) {
  struct {
    const char *name, *home, *want;
  } cases[] = {
      {"sprites/\xc3\x9cn\xc3\xaf" "code \xc3\x9f.bin", "", "SPRITES_\xc3\x9cN\xc3\x8f" "CODE_\xc3\x9f_BIN"},
      {"C:\\Donn\xc3\xa9" "es\\\xc3\xa9lan.bin", "c:\\DONN\xc3\x89" "ES\\", "\xc3\x89LAN_BIN"},
      {"stra\xc3\x9f" "e-ma\xc3\x9f.bin", "", "STRA\xc3\x9f" "E_MA\xc3\x9f_BIN"},
      {"\xcf\x83\xcf\x86\xce\xb1\xce\xaf\xcf\x81\xce\xb1.tvx", "", /* Greek */
       "\xce\xa3\xce\xa6\xce\x91\xce\x8a\xce\xa1\xce\x91_TVX"},
      {"\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.dat", "", "\xd0\xa4\xd0\x90\xd0\x99\xd0\x9b_DAT"}, /* Cyrillic */
      {"\xc3\xa6\xc3\xb8\xc3\xa5 \xc5\x93.bin", "", "\xc3\x86\xc3\x98\xc3\x85_\xc5\x92_BIN"},
      {"\xc4\xb1.bin", "", "I_BIN"}, /* dotless i: a capital of one byte */
      {"\xc4\xa1\xc4\xaf.bin", "", "\xc4\xa0\xc4\xae_BIN"}, /* capitals whose low byte is ' ' or '.' */
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.bin", "", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e_BIN"},
      {"\xf0\x90\x90\xa8.bin", "", "\xf0\x90\x90\x80_BIN"}, /* Deseret, four bytes */
      {"caf\xe9.bin", "", "CAF\xe9_BIN"},                    /* Latin-1 */
      {"a\xc0\xafz", "", "A\xc0\xafZ"},                      /* overlong '/' */
      {"a\xed\xa0\x80z", "", "A\xed\xa0\x80Z"},              /* surrogate */
      {"end\xc3", "", "END\xc3"},                              /* cut at the end */
      {"\xc3\xa9\xc3", "", "\xc3\x89\xc3"},
  };
  // Byte-for-byte comparison, with the input name in the failure message.
  for (const auto &c : cases) EXPECT_EQ(sp::MakeSymbolName(c.name, c.home), c.want) << c.name;
}

// The last extension of the final path part is replaced by the suffix. A dot in a folder name is
// left alone, only the last of several dots counts, a trailing dot is dropped, and a name without
// an extension just gets the suffix appended.
TEST(SpGenText, OutputNames) {
  struct {
    const char *path, *suffix, *want;
  } cases[] = {
      {"C:\\TAVO\\TAVO.DAT", "-dat.c", "C:\\TAVO\\TAVO-dat.c"},
      {"C:\\TAVO\\TAVO.DAT", "-dat.i", "C:\\TAVO\\TAVO-dat.i"},
      {"DATA", "-dat.c", "DATA-dat.c"},
      {"C:\\OUT.V2\\DATA", "-dat.c", "C:\\OUT.V2\\DATA-dat.c"},
      {"/home/me/out.v2/data", "-dat.h", "/home/me/out.v2/data-dat.h"},
      {"/home/me/game.pack.dat", "-dat.s", "/home/me/game.pack-dat.s"},
      {"x.", "-dat.c", "x-dat.c"},
  };
  for (const auto &c : cases) EXPECT_EQ(sp::OutputName(c.path, c.suffix), c.want) << c.path;
}

}  // namespace

}  // namespace gentext_test
