/*
** Configuration lines.  The directory is built while they are parsed: a
** new [section] closes the entry before it and opens the next one at the
** end of the last.  Every value is checked: a line that would give an
** entry inside the directory or over an earlier entry, a padding of 0 or a
** directory without room for one entry ends the run with a message.
*/
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <sys/stat.h>

#include "discimage/discimage.h"
#include "platform/regularfile.h"

uint32_t cdImageLimit = CD_IMAGE_LIMIT;

const char *const optionNames[CD_KEY_COUNT] = {"Signature", "MaxEntries", "DirLocation", "Padding",
                                               "ExtraSize", "Path",       "Flags",       "IncludeBIOS",
                                               "BIOSPath",  "Location"};

void cdDiag(const cdConfig &c, const char *fmt, ...) {
  if (!c.verbose) return;
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
}

// Unlike refuse, these messages are printed only with -v or errorsAlways.
void cdError(const cdConfig &c, const char *fmt, ...) {
  if (!c.verbose && !c.errorsAlways) return;
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
}

namespace {

/* Errors of this kit's own checks are always shown. */
int refuse(const char *fmt, const std::string &what) {
  printf(fmt, what.c_str());
  return 1;
}

// Reads the leading decimal digits and stops at the first other character, so the caller can look
// at a suffix: "12KB" gives 12 with *end 2. Fails with no digits, or once the value passes
// 0xFFFFFFFF, which is checked at each digit.
bool digits(const std::string &v, size_t *end, uint64_t *out) {
  size_t i = 0;
  uint64_t n = 0;
  while (i < v.size() && isdigit((unsigned char)v[i])) {
    n = n * 10 + (uint64_t)(v[i] - '0');
    if (n > 0xFFFFFFFFull) return false;
    i++;
  }
  *end = i;
  *out = n;
  return i > 0;
}

bool parseDecimal(const std::string &v, int64_t *out) {
  size_t end;
  uint64_t n;
  if (!digits(v, &end, &n) || end != v.size()) return false;
  *out = (int64_t)n;
  return true;
}

// Takes an optional 0x prefix, then hex digits only: "F0040000" gives 0xF0040000. A bare "0x"
// keeps i at 0 and fails at 'x'. Empty text fails.
bool parseHex(const std::string &v, uint32_t *out) {
  size_t i = (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) ? 2 : 0;
  if (i >= v.size()) return false;
  uint64_t n = 0;
  for (; i < v.size(); i++) {
    if (!isxdigit((unsigned char)v[i])) return false;
    n = n * 16 + (uint64_t)(isdigit((unsigned char)v[i]) ? v[i] - '0' : (tolower((unsigned char)v[i]) - 'a' + 10));
    if (n > 0xFFFFFFFFull) return false;
  }
  *out = (uint32_t)n;
  return true;
}

// Needs a nonzero a, which is why Padding 0 is refused; roundUp(300, 256) is 512.
uint64_t roundUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

/* White space outside double quotes goes, and the quotes too. */
std::string normalise(const std::string &line) {
  std::string s;
  bool quoted = false;
  for (char ch : line) {
    if (ch == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && isspace((unsigned char)ch)) continue;
    s.push_back(ch);
  }
  return s;
}

// The buffer is cleared and at most 15 bytes are copied, so the name always ends with a zero byte,
// and longer names are cut.
void copyName(char dst[CD_NAME_MAX + 1], const std::string &s) {
  memset(dst, 0, CD_NAME_MAX + 1);
  memcpy(dst, s.data(), s.size() < CD_NAME_MAX ? s.size() : CD_NAME_MAX);
}

int openSection(cdConfig &c, const std::string &name) {
  if (c.inEntry) {
    // The earlier entry is closed first, so its padded size is known and c.next points past it.
    int rc = cdCloseEntry(c);
    if (rc) return rc;
  }
  cdDiag(c, "----New section\n");
  if (c.entries.empty()) {
    /* The directory must hold the header and at least one entry. */
    if (c.maxEntries < 2 || c.maxEntries > cdImageLimit / CD_RECORD)
      return refuse("MaxEntries must be between 2 and 67108863%s\n", "");
    // The first entry starts after the directory records plus ExtraSize, padded: MaxEntries=8 with
    // Padding 4 gives 8 * 32 = 256.
    c.next = roundUp((uint64_t)c.maxEntries * CD_RECORD + c.extraSize, c.padding);
  }
  cdEntry e;
  copyName(e.name, name);
  std::string n = e.name;
  char buf[CD_PATH_MAX + 1];
  // Sections named pe, hal and target get a path under obj/<base name>/, e.g. obj/ui/pe.zcof; any
  // other name is its own path until a Path line changes it.
  if (n == "pe" || n == "hal" || n == "target") {
    const char *fmt = n == "pe" ? "obj/%s/pe.zcof" : n == "hal" ? "obj/%s/hal.cof" : "obj/%s/target.zcof";
    snprintf(buf, sizeof buf, fmt, c.baseName.c_str());
    e.path = buf;
  } else {
    e.path = n;
  }
  // The entry copies the global values at this point, and later Padding or ExtraSize lines in the
  // section change only this entry.
  e.padding = c.padding;
  e.extraSize = c.extraSize;
  if (c.next > cdImageLimit) return refuse("entry '%s' starts beyond the image size limit\n", n);
  e.start = (uint32_t)c.next;
  c.entries.push_back(e);
  c.inEntry = true;
  cdDiag(c, "--- %s\n", e.name);
  return 0;
}

/* Location: the entry moves to an absolute address, never into the
** directory or over the entries before it. */
int setLocation(cdConfig &c, cdEntry &e, uint32_t addr, const std::string &line) {
  // The lowest allowed start is the end of the directory records for the first entry, otherwise
  // the end of the entry before it. With DirLocation F0040000 and MaxEntries 8, Location F0040100
  // gives start 0x100, while F0040080 is refused.
  uint64_t dirEnd = (uint64_t)c.maxEntries * CD_RECORD;
  uint64_t prevEnd = dirEnd;
  if (c.entries.size() > 1) {
    const cdEntry &p = c.entries[c.entries.size() - 2];
    prevEnd = (uint64_t)p.start + p.size;
  }
  // addr is compared with dirLocation first, so the subtraction cannot wrap.
  if (addr < c.dirLocation || (uint64_t)(addr - c.dirLocation) < prevEnd)
    return refuse("Location overlaps the directory or an earlier entry: '%s'\n", line);
  e.start = addr - c.dirLocation;
  return 0;
}

int setKey(cdConfig &c, int key, const std::string &v, const std::string &line) {
  // e is null only in the global section, and Path, Flags and Location get here only inside a
  // section.
  cdEntry *e = c.inEntry ? &c.entries.back() : nullptr;
  uint32_t u = 0;
  int64_t d = 0;
  switch (key) {
    case CD_KEY_SIGNATURE: copyName(c.signature, v); return 0;
    case CD_KEY_MAXENTRIES:
      if (!parseDecimal(v, &d) || d < 2 || d > cdImageLimit / CD_RECORD)
        return refuse("MaxEntries must be between 2 and 67108863: '%s'\n", line);
      c.maxEntries = d;
      return 0;
    case CD_KEY_DIRLOCATION:
      if (!parseHex(v, &u)) return refuse("Bad address: '%s'\n", line);
      c.dirLocation = u;
      return 0;
    case CD_KEY_PADDING:
    case CD_KEY_EXTRASIZE:
      if (!cdParseSize(v, &u)) return refuse("Bad size: '%s'\n", line);
      if (key == CD_KEY_PADDING && u == 0) return refuse("Padding must not be 0: '%s'\n", line);
      if (key == CD_KEY_PADDING) (e ? e->padding : c.padding) = u;
      else (e ? e->extraSize : c.extraSize) = u;
      return 0;
    case CD_KEY_PATH:
      if (v.size() > CD_PATH_MAX) return refuse("Path longer than 255 characters: '%s'\n", line);
      e->path = v;
      return 0;
    // Only the exact value coff sets the flag; any other value clears the entry's flags.
    case CD_KEY_FLAGS: e->flags = v == "coff" ? CD_FLAG_COFF : 0; return 0;
    case CD_KEY_INCLUDEBIOS:
      if (!parseDecimal(v, &d)) return refuse("Bad number: '%s'\n", line);
      c.includeBios = d;
      return 0;
    case CD_KEY_BIOSPATH: c.biosPath = v.substr(0, CD_PATH_MAX); return 0;
    case CD_KEY_LOCATION:
      if (!parseHex(v, &u)) return refuse("Bad address: '%s'\n", line);
      return setLocation(c, *e, u, line);
  }
  return 0;
}

bool globalKey(int k) {
  return k == CD_KEY_SIGNATURE || k == CD_KEY_MAXENTRIES || k == CD_KEY_DIRLOCATION || k == CD_KEY_PADDING ||
         k == CD_KEY_EXTRASIZE || k == CD_KEY_INCLUDEBIOS || k == CD_KEY_BIOSPATH;
}

// Padding and ExtraSize are both global and entry keys, and setKey chooses their target by whether
// a section is open.
bool entryKey(int k) {
  return k == CD_KEY_PADDING || k == CD_KEY_EXTRASIZE || k == CD_KEY_PATH || k == CD_KEY_FLAGS ||
         k == CD_KEY_LOCATION;
}

}  // namespace

bool cdParseSize(const std::string &v, uint32_t *out) {
  size_t end;
  uint64_t n;
  if (!digits(v, &end, &n)) return false;
  // KB is checked first and may appear anywhere in the text: "4KB" gives 4096 and "2MB" gives
  // 2097152, while "4194304KB" gives 2^32 and is refused.
  if (v.find("KB") != std::string::npos) n *= 1024;
  else if (v.find("MB") != std::string::npos) n *= 1048576;
  if (n > 0xFFFFFFFFull) return false;
  *out = (uint32_t)n;
  return true;
}

int cdParseLine(cdConfig &c, const std::string &raw) {
  // This check runs on the raw line, before normalising, so lines of two characters or fewer and
  // comment lines are skipped.
  if (raw.size() <= 2 || raw[0] == '#') return 0;
  std::string line = normalise(raw);
  cdDiag(c, "%s\n", line.c_str());
  if (!line.empty() && line[0] == '[') {
    // Only the six letters after '[' are compared. A global section after any entry is an error.
    if (line.compare(1, 6, "global") == 0) {
      if (!c.entries.empty()) {
        cdError(c, "global section has to be the first section\n");
        return 1;
      }
      cdDiag(c, "----GLOBAL SECTION\n");
      return 0;
    }
    size_t close = line.find(']');
    if (close == std::string::npos) {
      cdError(c, "Syntax error: %s", line.c_str());
      return 1;
    }
    // The name is the text between '[' and the first ']'.
    return openSection(c, line.substr(1, close - 1));
  }
  size_t eq = line.find('=');
  if (eq == std::string::npos) {
    cdError(c, "Syntax error in line: '%s'\n", line.c_str());
    return 1;
  }
  std::string key = line.substr(0, eq), value = line.substr(eq + 1);
  int k = 0;
  while (k < CD_KEY_COUNT && key != optionNames[k]) k++;
  if (k == CD_KEY_COUNT) {
    cdError(c, "Unkown Option: '%s'\n", line.c_str());
    return 1;
  }
  if (c.inEntry ? !entryKey(k) : !globalKey(k)) {
    cdError(c, "Invalid Option: '%s'\n", line.c_str());
    return 1;
  }
  return setKey(c, k, value, line);
}

FILE *cdOpenRegular(const std::string &path) { return rf_fopen(path.c_str()); }

int cdCloseEntry(cdConfig &c) {
  if (!c.inEntry) return 0;
  cdEntry &e = c.entries.back();
  c.inEntry = false;
  // resolve runs first, so a placeholder becomes a built-in image or a real path before the length
  // is taken.
  if (c.resolve) c.resolve(c, e);
  uint64_t len;
  if (e.image) {
    len = e.imageLen;
  } else {
    cdDiag(c, "---opening %s\n", e.path.c_str());
    struct stat sb;
    FILE *fp = cdOpenRegular(e.path);
    // The length comes from fstat on the opened file. A file that cannot be opened, or is not a
    // regular file, ends the run with a message that is printed even without -v.
    bool ok = fp && fstat(fileno(fp), &sb) == 0 && S_ISREG(sb.st_mode);
    if (fp) fclose(fp);
    if (!ok) {
      printf("Couldn't open %s\n", e.path.c_str());
      return 1;
    }
    len = (uint64_t)sb.st_size;
  }
  // A length of 10 with ExtraSize 0 and Padding 4 gives a padded size of 12.
  uint64_t padded = roundUp(len + e.extraSize, e.padding);
  cdDiag(c, "--- orglen: %d \n", (int)len);
  cdDiag(c, "--- newlen: %d \n", (int)(len + e.extraSize));
  cdDiag(c, "--- padlen: %d \n", (int)padded);
  if ((uint64_t)e.start + padded > cdImageLimit) return refuse("entry '%s' ends beyond the image size limit\n", e.name);
  e.length = (uint32_t)len;
  e.size = (uint32_t)padded;
  e.closed = true;
  // The next section starts right after this entry, including an entry moved by Location.
  c.next = (uint64_t)e.start + padded;
  return 0;
}
