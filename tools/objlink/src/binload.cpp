/*
** Wrapping a raw binary file as an object of one data section, so that
** option -b can link it like any other input.
*/
#include <cctype>
#include <cstring>

#include "objlink/coff.h"
#include "platform/byteorder.h"

namespace {

bool nameChar(char c) { return isalnum((unsigned char)c) || c == '_'; }

}  // namespace

coff *binLoad(const char *filename, FILE *fp, uint32_t alignment) {
  if (fseek(fp, 0, SEEK_END) != 0) return nullptr;
  long fsize = ftell(fp);
  /* The section size is rounded up to 4 and must stay a positive i32. */
  if (fsize < 0 || fsize > 0x7FFFFFF0L) {
    fprintf(stderr, "%s: file too large\n", filename);
    return nullptr;
  }
  std::vector<uint8_t> bytes((size_t)fsize);
  fseek(fp, 0, SEEK_SET);
  if (fsize && fread(bytes.data(), 1, (size_t)fsize, fp) != (size_t)fsize) {
    fprintf(stderr, "%s: read error\n", filename);
    return nullptr;
  }

  /* Section name: at most 7 name characters from the start of the base
  ** name; the file name itself is cut at the same place. */
  const char *base = strrchr(filename, '/');
  base = base ? base + 1 : filename;
  size_t n = 0;
  while (n < 7 && nameChar(base[n])) n++;
  std::string cut(filename, (size_t)(base - filename) + n);

  coff *obj = new coff;
  obj->filename = cut;
  obj->magic = 0;
  obj->flags = COFF_F_LONG;
  obj->nsect = 1;
  obj->sect.resize(1);
  secthdr &sh = obj->sect[0];
  memcpy(sh.sname, base, n);
  sh.sname[n] = 0;
  sh.name = sh.sname;
  sh.owner = obj;
  sh.size = (int32_t)((fsize + 3) & ~3L);
  sh.data.assign((size_t)sh.size, 0);
  if (fsize) memcpy(sh.data.data(), bytes.data(), (size_t)fsize);
  sh.hasdata = true;
  sh.flags = (int32_t)(STYP_DATA | (alignment << 16));

  static const char fileName[] = ".file";
  obj->strtab.assign(4 + sizeof fileName, 0);
  bo_put_be32(obj->strtab.data(), (uint32_t)obj->strtab.size());
  memcpy(obj->strtab.data() + 4, fileName, sizeof fileName);
  obj->strtabsize = (int32_t)obj->strtab.size();

  obj->nsyms = 2;
  obj->symptr.resize(2);
  symbol &fs = obj->symptr[0];
  fs.owner = obj;
  fs.index = 0;
  fs.xname = 4;
  fs.name = obj->strtab.data() + 4;
  fs.sectx = -2;
  fs.sclass = C_FILE;
  fs.flags = SYM_SPECIAL;
  fs.naux = 1;
  symbol &ax = obj->symptr[1];
  ax.owner = obj;
  ax.index = 1;
  ax.isaux = true;
  memcpy(ax.aux.raw, cut.data(), cut.size() < 14 ? cut.size() : 14);
  return obj;
}
