/*
** Test-side builders of KX COFF objects and "!<arch>" archives.  They are
** written from the file format alone, independently of the linker's own
** writer, and describe a file declaratively: sections with data,
** relocations and line records, symbols with their auxiliary entries, and
** switches that break one thing on purpose for the malformed-input tests.
*/
#ifndef OBJLINK_TESTS_COFFBUILD_H
#define OBJLINK_TESTS_COFFBUILD_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/* Declarative fixtures leave most fields to their defaults. */
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace cb {

using Bytes = std::vector<uint8_t>;
using Aux = std::array<uint8_t, 18>;

// Appends the low 16 bits of v high byte first, so 0x0121 becomes 01 21.
inline void put16(Bytes &b, uint32_t v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}
// Appends v as four bytes, most significant first: 0x12345678 becomes 12 34 56 78.
inline void put32(Bytes &b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
}
// Overwrites four bytes already in place, big-endian, as the auxiliary builders and the string
// table's size word need.
inline void set32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (24 - 8 * i));
}
inline void set16(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}
// Reads a big-endian word through at(), so a read past the end throws std::out_of_range instead of
// reading stray memory.
inline uint32_t get32(const Bytes &b, size_t at) {
  return (uint32_t)b.at(at) << 24 | (uint32_t)b.at(at + 1) << 16 | (uint32_t)b.at(at + 2) << 8 | b.at(at + 3);
}
inline uint16_t get16(const Bytes &b, size_t at) { return (uint16_t)(b.at(at) << 8 | b.at(at + 1)); }

// Written as 14 bytes: vaddr, symndx, type and offset, in that order.
struct Reloc {
  uint32_t vaddr;
  uint32_t symndx;
  uint16_t type; /* kind << 8 | 1 (section) or 2 (symbol) */
  int32_t offset;
};

// Written as addr, then lnno in 4 bytes (long form) or 2 bytes (short form), then lines: 10 or 8
// bytes.
struct Line {
  uint32_t addr;
  uint32_t lnno;
  uint16_t lines = 0;
};

struct Section {
  std::string name;
  uint32_t flags = 0x20;
  Bytes data;             /* written unless flags has 0x80 */
  // Only the header's size field uses sizeOf(); the bytes written and the offsets that follow
  // always use data.size().
  uint32_t size = 0;      /* 0: the data's size */
  uint32_t paddr = 0, vaddr = 0;
  std::vector<Reloc> relocs;
  std::vector<Line> lines;
  // Any value of 0 or more is written as is in place of the computed field; -1 leaves the computed
  // one.
  int64_t scnptrFix = -1; /* overrides of the computed offsets */
  int64_t nrelocFix = -1;
  uint32_t sizeOf() const { return size ? size : (uint32_t)data.size(); }
};

struct Sym {
  std::string name;
  uint32_t value = 0;
  int16_t scnum = 0;
  uint16_t type = 0;
  uint8_t sclass = 2;
  std::vector<Aux> aux;
  // Changes only the count byte of the entry: the records written, and nsyms, still come from aux.
  int naux = -1;           /* overrides aux.size() in the entry */
  // The name is still appended to the string table, so later symbols keep their computed offsets.
  int64_t nameOffset = -1; /* overrides the string offset */
};

// Copies at most 18 bytes, zero-padded, so a name of 18 or more bytes carries no terminator.
inline Aux auxFile(const std::string &name) {
  Aux a{};
  memcpy(a.data(), name.data(), name.size() < 18 ? name.size() : 18);
  return a;
}
// Four big-endian words at bytes 0, 4, 8 and 12; the last two bytes stay zero.
inline Aux auxFunction(uint32_t tag, uint32_t fsize, uint32_t lnnptr, uint32_t endndx) {
  Aux a{};
  set32(a.data(), tag);
  set32(a.data() + 4, fsize);
  set32(a.data() + 8, lnnptr);
  set32(a.data() + 12, endndx);
  return a;
}
inline Aux auxSection(uint32_t len, uint16_t nrel, uint16_t nlin) {
  Aux a{};
  set32(a.data(), len);
  set16(a.data() + 4, nrel);
  set16(a.data() + 6, nlin);
  return a;
}

/* Symbol shorthands: external defined in section n, undefined, common,
** static, function, file. */
inline Sym ext(const std::string &n, int16_t scnum, uint32_t value) { return Sym{n, value, scnum, 0, 2}; }
inline Sym undef(const std::string &n) { return Sym{n, 0, 0, 0, 2}; }
// Packs the log2 alignment into bits 28 and up of the value, so size 5 with log2 3 gives
// 0x30000005; a size reaching bit 28 would run into it.
inline Sym common(const std::string &n, uint32_t size, uint32_t log2align) {
  return Sym{n, size | log2align << 28, 0, 0, 2};
}
inline Sym stat(const std::string &n, int16_t scnum, uint32_t value) { return Sym{n, value, scnum, 0, 3}; }
inline Sym func(const std::string &n, int16_t scnum, uint32_t value, std::vector<Aux> aux = {}) {
  Sym s{n, value, scnum, 0x20, 2};
  s.aux = aux;
  return s;
}
inline Sym file(const std::string &n) {
  Sym s{".file", 0, -2, 0, 103};
  s.aux.push_back(auxFile(n));
  return s;
}

struct Object {
  uint16_t magic = 0x0121;
  // True gives 44-byte section headers with 32-bit relocation and line counts and 10-byte line
  // records; false gives 40 bytes, 16-bit counts and 8-byte records.
  bool longForm = true;        /* 44-byte headers, 10-byte line records */
  bool optHeader = false;      /* executables carry entry and mpe */
  uint32_t entry = 0, mpe = 3;
  std::vector<Section> sects;
  std::vector<Sym> syms;
  /* faults */
  int64_t nscnsFix = -1, symptrFix = -1, nsymsFix = -1, strsizeFix = -1;
  bool noFinalNul = false;
  size_t truncate = SIZE_MAX;

  // The first three loops compute the offsets in the order the bytes are later appended: headers,
  // all raw data, all relocations, all line records, symbols, strings. The two halves must keep
  // that order in step.
  Bytes build() const {
    uint32_t shsz = longForm ? 44 : 40, lnsz = longForm ? 10 : 8;
    // Example: long form, no optional header, two sections gives 20 + 2 * 44 = 108 as the first
    // data offset.
    uint32_t pos = 20 + (optHeader ? 8 : 0) + shsz * (uint32_t)sects.size();
    std::vector<uint32_t> dat(sects.size()), rel(sects.size()), lin(sects.size());
    for (size_t i = 0; i < sects.size(); i++) {
      // A section whose flags have 0x80, or whose size is zero, gets data offset 0.
      bool raw = !(sects[i].flags & 0x80) && sects[i].sizeOf() > 0;
      dat[i] = raw ? pos : 0;
      if (raw) pos += (uint32_t)sects[i].data.size();
    }
    for (size_t i = 0; i < sects.size(); i++) {
      rel[i] = sects[i].relocs.empty() ? 0 : pos;
      pos += 14 * (uint32_t)sects[i].relocs.size();
    }
    for (size_t i = 0; i < sects.size(); i++) {
      lin[i] = sects[i].lines.empty() ? 0 : pos;
      pos += lnsz * (uint32_t)sects[i].lines.size();
    }
    // Each symbol counts one entry plus one for each of its aux records.
    uint32_t symptr = pos;
    uint32_t nsyms = 0;
    for (const Sym &s : syms) nsyms += 1 + (uint32_t)s.aux.size();

    Bytes b;
    put16(b, magic);
    put16(b, nscnsFix >= 0 ? (uint32_t)nscnsFix : (uint32_t)sects.size());
    put32(b, 0);
    put32(b, symptrFix >= 0 ? (uint32_t)symptrFix : symptr);
    put32(b, nsymsFix >= 0 ? (uint32_t)nsymsFix : nsyms);
    put16(b, optHeader ? 8 : 0);
    // Bit 0x4000 marks the long form and 2 is set for magic 0x0120; 4 is always set. A long-form
    // 0x0120 object thus gets 0x4006.
    put16(b, (longForm ? 0x4000 : 0) | (magic == 0x0120 ? 2 : 0) | 4);
    if (optHeader) {
      put32(b, entry);
      put32(b, mpe);
    }
    for (size_t i = 0; i < sects.size(); i++) {
      const Section &s = sects[i];
      uint8_t name[8] = {};
      // Section names are cut to 8 bytes and zero-padded; no string table entry is made for them.
      memcpy(name, s.name.data(), s.name.size() < 8 ? s.name.size() : 8);
      b.insert(b.end(), name, name + 8);
      put32(b, s.paddr);
      put32(b, s.vaddr);
      put32(b, s.sizeOf());
      put32(b, s.scnptrFix >= 0 ? (uint32_t)s.scnptrFix : dat[i]);
      put32(b, rel[i]);
      put32(b, lin[i]);
      uint32_t nrel = s.nrelocFix >= 0 ? (uint32_t)s.nrelocFix : (uint32_t)s.relocs.size();
      if (longForm) {
        put32(b, nrel);
        put32(b, (uint32_t)s.lines.size());
      } else {
        put16(b, nrel);
        put16(b, (uint32_t)s.lines.size());
      }
      put32(b, s.flags);
    }
    for (const Section &s : sects)
      if (!(s.flags & 0x80)) b.insert(b.end(), s.data.begin(), s.data.end());
    for (const Section &s : sects)
      for (const Reloc &r : s.relocs) {
        put32(b, r.vaddr);
        put32(b, r.symndx);
        put16(b, r.type);
        put32(b, (uint32_t)r.offset);
      }
    for (const Section &s : sects)
      for (const Line &l : s.lines) {
        put32(b, l.addr);
        if (longForm) put32(b, l.lnno); else put16(b, l.lnno);
        put16(b, l.lines);
      }
    // The first four bytes hold the table's size, filled in later, so the first name sits at
    // offset 4.
    std::string strings(4, '\0');
    for (const Sym &s : syms) {
      // A zero first word sends every name, even a short one, through the string table. For
      // example "_main" gets offset 4 and the next name gets 10.
      put32(b, 0);
      put32(b, s.nameOffset >= 0 ? (uint32_t)s.nameOffset : (uint32_t)strings.size());
      strings += s.name;
      strings += '\0';
      put32(b, s.value);
      put16(b, (uint16_t)s.scnum);
      put16(b, s.type);
      b.push_back(s.sclass);
      b.push_back((uint8_t)(s.naux >= 0 ? s.naux : (int)s.aux.size()));
      for (const Aux &a : s.aux) b.insert(b.end(), a.begin(), a.end());
    }
    // The size word counts itself: one symbol "_f" gives 4 + 3 = 7. noFinalNul overwrites the last
    // name's terminator.
    if (!syms.empty() || strsizeFix >= 0) {
      if (noFinalNul) strings.back() = 'x';
      set32((uint8_t *)&strings[0], strsizeFix >= 0 ? (uint32_t)strsizeFix : (uint32_t)strings.size());
      b.insert(b.end(), strings.begin(), strings.end());
    }
    // The cut happens after everything is laid out, so the headers still give the offsets of the
    // full file.
    if (truncate < b.size()) b.resize(truncate);
    return b;
  }
};

/* Archive members and the archive: "!<arch>\n", the "/" symbol table
** (padded to an even size so the next header follows directly), the "//"
** names member when a name does not fit or `extended` asks for it, then
** the members, each padded to an even size. */
struct Member {
  std::string name;
  Bytes data;
  std::vector<std::string> defines;
};

// Cuts s to w characters or pads it with spaces to w.
inline std::string arField(const std::string &s, size_t w) {
  std::string f = s.substr(0, w);
  f.resize(w, ' ');
  return f;
}

// Builds the 60-byte member header (16 + 12 + 6 + 6 + 8 + 10 bytes, then "`\n"), with the size in
// decimal.
inline void arHeader(Bytes &b, const std::string &name, size_t size) {
  std::string h = arField(name, 16) + arField("0", 12) + arField("0", 6) + arField("0", 6) +
                  arField("644", 8) + arField(std::to_string(size), 10) + "`\n";
  b.insert(b.end(), h.begin(), h.end());
}

struct Archive {
  std::vector<Member> members;
  bool extended = false;      /* put every name into "//" */
  bool symtab = true;
  int64_t symCountFix = -1;   /* faults of the symbol table */
  bool symNamesUnterminated = false;

  Bytes build() const {
    std::string names;
    std::vector<std::string> field(members.size());
    // Sixteen bytes hold at most 15 characters plus the closing '/'. One longer name brings in
    // "//", and then only the long names go there unless extended is set.
    bool needNames = extended;
    for (const Member &m : members) needNames |= m.name.size() > 15;
    for (size_t i = 0; i < members.size(); i++) {
      const std::string &n = members[i].name;
      if (needNames && (extended || n.size() > 15)) {
        field[i] = "/" + std::to_string(names.size());
        // The field "/N" gives the byte offset N of this "name/\n" entry; the first long name
        // becomes "/0".
        names += n + "/\n";
      } else {
        field[i] = n + "/";
      }
    }
    if (names.size() % 2) names += '\n';
    uint32_t nsym = 0;
    std::string symnames;
    for (const Member &m : members)
      for (const std::string &d : m.defines) {
        nsym++;
        symnames += d;
        symnames += '\0';
      }
    // The count word, one word per name, then the names: one define "_libfn" gives 4 + 4 + 7 = 15,
    // padded to 16.
    size_t symsize = 4 + 4 * (size_t)nsym + symnames.size();
    if (symsize % 2) {
      symnames += '\0';
      symsize++;
    }
    // Replaces every NUL in the names, the padding included, with 'x'.
    if (symNamesUnterminated)
      for (char &c : symnames) c = c ? c : 'x';
    // Member offsets count from the start of the file, magic included, and point at each member's
    // header.
    size_t pos = 8 + (symtab ? 60 + symsize : 0) + (needNames ? 60 + names.size() : 0);
    std::vector<uint32_t> off(members.size());
    for (size_t i = 0; i < members.size(); i++) {
      off[i] = (uint32_t)pos;
      pos += 60 + members[i].data.size() + (members[i].data.size() % 2);
    }
    const char magic[] = "!<arch>\n";
    Bytes b(magic, magic + 8);
    if (symtab) {
      arHeader(b, "/", symsize);
      // Only the count word changes; one offset is still written for each define.
      put32(b, symCountFix >= 0 ? (uint32_t)symCountFix : nsym);
      for (size_t i = 0; i < members.size(); i++)
        for (size_t k = 0; k < members[i].defines.size(); k++) put32(b, off[i]);
      b.insert(b.end(), symnames.begin(), symnames.end());
    }
    if (needNames) {
      arHeader(b, "//", names.size());
      b.insert(b.end(), names.begin(), names.end());
    }
    for (size_t i = 0; i < members.size(); i++) {
      arHeader(b, field[i], members[i].data.size());
      b.insert(b.end(), members[i].data.begin(), members[i].data.end());
      // An odd-sized member gets a '\n' pad byte, which matches the offsets computed above.
      if (members[i].data.size() % 2) b.push_back('\n');
    }
    return b;
  }
};

}  // namespace cb

#endif
