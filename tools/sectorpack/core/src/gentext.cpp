/*
** Generated directory tables and include files.  The format strings are
** the files' exact text, tabs and padding included.
*/
#include <locale.h>
#include <wctype.h>

#include <cstdarg>
#include <cstdio>

#include "sectorpack/gentext.h"
#include "sectorpack/layout.h"

namespace sp {

namespace {

void Append(std::string *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

void Append(std::string *out, const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if ((size_t)n < sizeof buf) {
    out->append(buf, (size_t)n);
    return;
  }
  std::string big((size_t)n + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  big.resize((size_t)n);
  *out += big;
}

bool IsSeparator(char c) { return c == ' ' || c == '\\' || c == '/' || c == ':' || c == '.' || c == '-'; }

/* The UTF-8 character at s[i]: its code point and length, or length 0
** when the bytes there are no character (a stray or cut byte, an
** overlong form, a surrogate, a value past U+10FFFF). */
size_t DecodeUtf8(const std::string &s, size_t i, char32_t *cp) {
  const unsigned char b = (unsigned char)s[i];
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (b >= 0xF8 || len == 0 || i + len > s.size()) return 0;
  char32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; k++) {
    const unsigned char t = (unsigned char)s[i + k];
    if ((t & 0xC0) != 0x80) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return len;
}

void EncodeUtf8(char32_t c, std::string *out) {
  if (c < 0x80) {
    *out += (char)c;
  } else if (c < 0x800) {
    *out += (char)(0xC0 | (c >> 6));
    *out += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += (char)(0xE0 | (c >> 12));
    *out += (char)(0x80 | ((c >> 6) & 0x3F));
    *out += (char)(0x80 | (c & 0x3F));
  } else {
    *out += (char)(0xF0 | (c >> 18));
    *out += (char)(0x80 | ((c >> 12) & 0x3F));
    *out += (char)(0x80 | ((c >> 6) & 0x3F));
    *out += (char)(0x80 | (c & 0x3F));
  }
}

/* The upper case of one character as the C library's UTF-8 locale maps
** it, whatever locale the program runs in: one character for one, so a
** letter with no capital of its own (the sharp s) stays as it is. */
char32_t UpperOf(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  if (!utf8) return c;
  wint_t up = towupper_l((wint_t)c, utf8);
  return up > 0 && up <= 0x10FFFF ? (char32_t)up : c;
}

/* Upper case, character by character through UTF-8, with the separators
** as '_'.  Bytes that are no UTF-8 character (a name from a list written
** in another encoding) are kept as they are, so such a name changes only
** in its ASCII letters. */
std::string Canonical(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = (unsigned char)s[i];
    size_t len = c < 0x80 ? 1 : DecodeUtf8(s, i, &c);
    if (len == 0) {
      out += s[i++];
      continue;
    }
    i += len;
    c = UpperOf(c);
    if (c < 0x80 && IsSeparator((char)c)) c = '_';
    EncodeUtf8(c, &out);
  }
  return out;
}

/* The fields of the include files in their order, with the bit, the C
** format, the export line and the assembly value format. */
struct Field {
  int32_t bit;
  const char *define;
  const char *exporter;
  const char *equate;
};

const Field kFields[] = {
    {kOptFileRef, "#define %s_FILEREF     \t\t(%d)\n", "\t.export\t%s_FILEREF\n", "\t%s_FILEREF =     %d\n"},
    {kOptBlock, "#define %s_BLOCK       \t\t(%d)\n", "\t.export\t%s_BLOCK\n", "\t%s_BLOCK =       %d\n"},
    {kOptNumBlocks, "#define %s_NUMBLOCKS   \t\t(%d)\n", "\t.export\t%s_NUMBLOCKS\n", "\t%s_NUMBLOCKS =   %d\n"},
    {kOptNumBytes, "#define %s_NUMBYTES    \t\t(%d)\n", "\t.export\t%s_NUMBYTES\n", "\t%s_NUMBYTES =    %d\n"},
    {kOptBlockOffset, "#define %s_BLOCKOFFSET \t\t(%d)\n", "\t.export\t%s_BLOCKOFFSET\n", "\t%s_BLOCKOFFSET = %d\n"},
    {kOptByteOffset, "#define %s_BYTEOFFSET  \t\t(%d)\n", "\t.export\t%s_BYTEOFFSET\n", "\t%s_BYTEOFFSET =  %d\n"},
};

int32_t FieldValue(int32_t bit, int32_t index, const Placement &p) {
  switch (bit) {
    case kOptFileRef: return index;
    case kOptBlock: return (int32_t)p.block;
    case kOptNumBlocks: return (int32_t)p.span;
    case kOptNumBytes: return p.size;
    case kOptBlockOffset: return (int32_t)p.block_offset;
    default: return (int32_t)p.offset;
  }
}

}  // namespace

std::string OutputName(const std::string &output_path, const std::string &suffix) {
  size_t sep = output_path.find_last_of("\\/");
  size_t last = sep == std::string::npos ? 0 : sep + 1;
  size_t dot = output_path.rfind('.');
  if (dot != std::string::npos && dot >= last) return output_path.substr(0, dot) + suffix;
  return output_path + suffix;
}

std::string MakeSymbolName(const std::string &name, const std::string &home) {
  std::string n = Canonical(name), h = Canonical(home);
  if (!h.empty() && n.compare(0, h.size(), h) == 0) n.erase(0, h.size());
  size_t lead = n.find_first_not_of('_');
  n.erase(0, lead == std::string::npos ? n.size() : lead);
  if (!n.empty() && n[0] >= '0' && n[0] <= '9') n = "_" + n;
  return n;
}

std::string DirectorySourceText(const CFileList &list, int32_t bs, bool assembly) {
  std::string out;
  std::vector<Placement> places = PlaceEntries(list, bs, 0);
  if (assembly) {
    out += "\n\n";
    out += "; Each table entry consists of 8 scalars, as follows:\n\n";
    out += "; 1) blocknumber\n; 2) numblocks\n; 3) numbytes\n; 4) block_offset\n";
    out += "; 5) byte_offset\n; 6) reserved1\n; 7) reserved2\n; 8) reserved3\n";
    out += "\n\n";
    out += "\n\t.export\t_tavo_dat_directory\n_tavo_dat_directory:\n";
    for (const Placement &p : places)
      Append(&out, "\t.dc.s\t%d,%d,%d,%d,%d,0,0,0\n", (int32_t)p.block, (int32_t)p.span, p.size,
             (int32_t)p.block_offset, (int32_t)p.offset);
    return out;
  }
  out += "\n\n#include <tavo\\sfs.h>\n\n";
  out += "\n\n/*\n";
  out += " Each table entry consists of 8 scalars, as follows:\n\n";
  out += " 1) blocknumber\n 2) numblocks\n 3) numbytes\n 4) block_offset\n";
  out += " 5) byte_offset\n 6) reserved1\n 7) reserved2\n 8) reserved3\n";
  out += "*/\n\n\n";
  out += "SFS_Directory_Info tavo_dat_directory[] = \n{\n";
  for (const Placement &p : places)
    Append(&out, "\t%d,%d,%d,%d,%d,0,0,0,\n", (int32_t)p.block, (int32_t)p.span, p.size,
           (int32_t)p.block_offset, (int32_t)p.offset);
  out += "};\n\n";
  return out;
}

std::string IncludeFileText(const CFileList &list, const std::string &home, int32_t bs,
                            bool assembly, int32_t bits) {
  std::string out;
  std::vector<Placement> places = PlaceEntries(list, bs, 0);
  std::vector<const CFileEntry *> entries = list.InUse();
  for (size_t i = 0; i < entries.size(); i++) {
    std::string stem = MakeSymbolName(entries[i]->name, home);
    const Placement &p = places[i];
    if (assembly) {
      for (const Field &f : kFields)
        if (bits & f.bit) Append(&out, f.exporter, stem.c_str());
      out += "\n";
      for (const Field &f : kFields)
        if (bits & f.bit) Append(&out, f.equate, stem.c_str(), FieldValue(f.bit, (int32_t)i, p));
      out += "\n\n\n";
    } else {
      for (const Field &f : kFields)
        if (bits & f.bit) Append(&out, f.define, stem.c_str(), FieldValue(f.bit, (int32_t)i, p));
      out += "\n";
    }
  }
  return out;
}

}  // namespace sp
