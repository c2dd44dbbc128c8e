/*
** File lists: one entry per line, decided by the first character.  Lines
** are at most DP_MAX_LIST_LINE characters; a longer line is an error rather
** than being cut into two entries.  Lists written on Windows (CR LF line
** ends, backslashes, drive letters) are read as well.
*/
#include <cctype>

#include "diskpress/diskpress.h"
#include "platform/regularfile.h"

namespace {

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace((unsigned char)s[b])) b++;
  while (e > b && isspace((unsigned char)s[e - 1])) e--;
  return s.substr(b, e - b);
}

bool blank(const std::string &s) {
  for (char c : s)
    if (!isspace((unsigned char)c)) return false;
  return true;
}

/* Reads one line without its end into *line; false at the end of input.
** A line ends at LF, CR LF or a lone CR (old Mac lists).  *tooLong tells
** a line longer than the limit (it is read whole). */
bool readLine(FILE *fp, std::string *line, bool *tooLong) {
  line->clear();
  int c;
  bool any = false;
  while ((c = fgetc(fp)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      int next = fgetc(fp);
      if (next != '\n' && next != EOF) ungetc(next, fp);
      break;
    }
    line->push_back((char)c);
  }
  *tooLong = line->size() > DP_MAX_LIST_LINE;
  return any;
}

}  // namespace

dpListLine dpParseListLine(const std::string &line) {
  dpListLine r;
  /* A NUL would cut the host path but stay in the stored name. */
  if (line.find('\0') != std::string::npos) {
    r.kind = DP_LINE_ILLEGAL;
    return r;
  }
  if (line.empty() || line[0] == '#' || blank(line)) return r;
  std::string rest = line.substr(1);
  switch (line[0]) {
    case 'A': case 'a': r.compress = -1; break;
    case 'U': case 'u': r.compress = 0; break;
    case 'Z': case 'z': r.compress = 1; break;
    case 'P': case 'p':
      r.partition = trim(rest);
      r.kind = r.partition.empty() ? DP_LINE_ILLEGAL : DP_LINE_PARTITION;
      return r;
    default: r.kind = DP_LINE_ILLEGAL; return r;
  }
  if (blank(rest)) return r; /* the letter alone adds nothing */
  size_t eq = rest.find('=');
  if (eq == std::string::npos) {
    r.target = r.host = trim(rest);
  } else {
    r.target = trim(rest.substr(0, eq));
    r.host = trim(rest.substr(eq + 1));
    if (r.target.empty() || r.host.empty()) {
      r.kind = DP_LINE_ILLEGAL;
      return r;
    }
  }
  r.kind = DP_LINE_FILE;
  return r;
}

std::string dpHostPath(const std::string &written) {
  std::string p = written;
  if (p.size() >= 2 && isalpha((unsigned char)p[0]) && p[1] == ':') p.erase(0, 2);
  for (char &c : p)
    if (c == '\\') c = '/';
  return p;
}

bool dpAddList(dpState *st, const std::string &name) {
  bool isStdin = name == "-";
  /* A list named by a name is a regular file: a FIFO with no writer
  ** would be waited on for ever, a device read without end ("-" is the
  ** way to give a stream). */
  FILE *fp = isStdin ? stdin : rf_fopen(name.c_str());
  /* A list is an input like the files it names, from a name or not. */
  if (isStdin) rf_EnterInput(fileno(stdin));
  if (!fp) {
    dpFatal("can't open '%s'", name.c_str());
    return false;
  }
  bool ok = true;
  std::string line;
  bool tooLong = false;
  while (ok && readLine(fp, &line, &tooLong)) {
    if (tooLong) {
      dpFatal("line longer than %d characters in '%s'", DP_MAX_LIST_LINE, name.c_str());
      ok = false;
      break;
    }
    dpListLine l = dpParseListLine(line);
    switch (l.kind) {
      case DP_LINE_SKIP: break;
      case DP_LINE_PARTITION: dpSelectPartition(st, l.partition); break;
      case DP_LINE_ILLEGAL:
        dpFatal("illegal syntax '%s'", line.c_str());
        ok = false;
        break;
      case DP_LINE_FILE: {
        std::string host = dpHostPath(l.host);
        bool z = l.compress < 0 ? st->compress : l.compress == 1;
        if (!dpAddFile(st, host, l.target, z)) {
          dpFatal("adding file '%s'\n", host.c_str());
          ok = false;
        }
        break;
      }
    }
  }
  if (ok && ferror(fp)) {
    dpFatal("can't open '%s'", name.c_str());
    ok = false;
  }
  if (!isStdin) fclose(fp);
  return ok;
}
