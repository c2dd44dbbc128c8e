/*
** The desktop entry and MIME type of the list files.
*/
#include "sectorpack/desktop.h"
#include "sectorpack/document.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "outfile/outfile.h"
#include "platform/regularfile.h"

extern char **environ;

namespace sp {

namespace desktop {
namespace {

namespace fs = std::filesystem;

/* A desktop entry's quoted argument: '"', '`', '$' and '\' escaped with a
** backslash and '%' doubled (else it would start a field code such as %f),
** then written as a string value, whose escapes are undone first: every
** backslash doubled again, and a line feed, carriage return or tab as
** \n, \r or \t (a line end written as it is would end the value, and
** the next line would be a key of its own). */
std::string QuoteExec(const std::string &arg) {
  std::string q = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    if (c == '%') q += '%';
    q += c;
  }
  q += '"';
  std::string out;
  for (char c : q) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

bool ValidUtf8(const std::string &s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = (unsigned char)s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; k++) {
      unsigned char d = (unsigned char)s[i + k];
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    /* Overlong forms, surrogates and values past Unicode's range. */
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += len;
  }
  return true;
}

std::string XmlEscape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

/* A desktop entry value holds no line ends. */
std::string OneLine(std::string s) {
  for (char &c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

/* Makes folder and those above it that are missing; false with the first
** folder that could not be made and the system's reason in *error (a
** file where a folder above it should be: "Not a directory"). */
bool MakeFolders(const fs::path &folder, std::string *error) {
  fs::path at;
  struct stat st;
  for (const fs::path &part : folder) {
    at /= part;
    if (::stat(at.c_str(), &st) == 0) continue;
    if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot make the folder " + at.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "cannot make the folder " + folder.string() + ": " + std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

/* Writes text to path unless it already holds it; answers whether it
** wrote, false with *error on failure. */
bool WriteIfChanged(const fs::path &path, const std::string &text, bool *wrote, std::string *error) {
  *wrote = false;
  /* Only a regular file is read, never waited on: a FIFO's open would
  ** wait for a writer, and the window must not freeze. */
  std::string old;
  if (rf_read_edited(path.c_str(), &old) && old == text) return true;
  if (!MakeFolders(path.parent_path(), error)) return false;
  int err = 0;
  /* Written from the window, which must not freeze on a FIFO. */
  if (of_WriteFileAs(path.c_str(), text.data(), text.size(), OF_NOWAIT, &err) != OF_WRITTEN) {
    *error = "cannot write " + path.string() + ": " + rf_ErrorText(err);
    return false;
  }
  *wrote = true;
  return true;
}

/* Runs tool with one argument when it is on the PATH, its output
** discarded; false when it ran and failed. */
bool RunTool(const char *tool, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(tool));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, tool, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return true; /* not installed: nothing to update */
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace
}  // namespace desktop

std::string XdgDataHome() {
  const char *x = std::getenv("XDG_DATA_HOME");
  if (x && x[0] == '/') return x;
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

std::string MimeTypeOf(const std::string &type_id) {
  std::string m = "application/x-";
  for (char c : type_id) m += (char)std::tolower((unsigned char)c);
  return m;
}

std::string DesktopExecProblem(const std::string &program) {
  for (char c : program) {
    unsigned char u = (unsigned char)c;
    if ((u < 0x20 && c != '\n' && c != '\r' && c != '\t') || u == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", u);
      return std::string("the program's path holds the control character ") + code +
             ", which a desktop entry cannot hold";
    }
  }
  if (!desktop::ValidUtf8(program)) return "the program's path is not UTF-8 text, which a desktop entry must be";
  return "";
}

std::string DesktopEntryText(const mfc::CDocTemplate &t, const std::string &program) {
  using D = mfc::CDocTemplate;
  std::string id = t.GetDocString(D::regFileTypeId);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + desktop::OneLine(t.GetDocString(D::windowTitle)) + "\n"
         "Comment=" + desktop::OneLine(t.GetDocString(D::regFileTypeName)) + "\n"
         "Exec=" + desktop::QuoteExec(program) + " %f\n"
         "Terminal=false\n"
         "MimeType=" + MimeTypeOf(id) + ";\n"
         "Categories=Development;\n";
}

std::string MimePackageText(const mfc::CDocTemplate &t) {
  using D = mfc::CDocTemplate;
  std::string ext = t.GetDocString(D::filterExt);
  std::string lower;
  for (char c : ext) lower += (char)std::tolower((unsigned char)c);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" + desktop::XmlEscape(MimeTypeOf(t.GetDocString(D::regFileTypeId))) + "\">\n"
         "    <comment>" + desktop::XmlEscape(t.GetDocString(D::regFileTypeName)) + "</comment>\n"
         "    <glob pattern=\"*" + desktop::XmlEscape(lower) + "\"/>\n"
         "    <magic priority=\"60\">\n"
         "      <match type=\"string\" offset=\"0\" value=\"" + std::string(kListMagic, kListMagicBytes) + "\"/>\n"
         "    </magic>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

bool RegisterDocumentType(const mfc::CDocTemplate &t, const std::string &program,
                          const std::string &data_home, std::string *error) {
  namespace fs = std::filesystem;
  std::string id = t.GetDocString(mfc::CDocTemplate::regFileTypeId);
  *error = DesktopExecProblem(program);
  if (!error->empty()) return false;
  fs::path base(data_home);
  fs::path apps = base / "applications", mime = base / "mime";
  bool wrote_entry = false, wrote_mime = false;
  if (!desktop::WriteIfChanged(apps / (id + ".desktop"), DesktopEntryText(t, program), &wrote_entry, error))
    return false;
  if (!desktop::WriteIfChanged(mime / "packages" / (id + ".xml"), MimePackageText(t), &wrote_mime, error))
    return false;
  if (wrote_entry && !desktop::RunTool("update-desktop-database", {"-q", apps.string()}))
    *error = "update-desktop-database failed for " + apps.string();
  if (wrote_mime && !desktop::RunTool("update-mime-database", {mime.string()}))
    *error = "update-mime-database failed for " + mime.string();
  return true;
}

bool UnregisterDocumentType(const mfc::CDocTemplate &t, const std::string &data_home,
                            std::vector<std::string> *removed, std::string *error) {
  namespace fs = std::filesystem;
  std::string id = t.GetDocString(mfc::CDocTemplate::regFileTypeId);
  fs::path base(data_home);
  fs::path apps = base / "applications", mime = base / "mime";
  struct Registered {
    fs::path file, database;
    const char *tool;
  } files[] = {{apps / (id + ".desktop"), apps, "update-desktop-database"},
               {mime / "packages" / (id + ".xml"), mime, "update-mime-database"}};
  bool ok = true;
  for (const Registered &r : files) {
    std::error_code ec;
    if (!fs::remove(r.file, ec)) {
      if (ec && ok) *error = "cannot remove " + r.file.string() + ": " + ec.message();
      ok = ok && !ec;
      continue;
    }
    removed->push_back(r.file.string());
    std::vector<std::string> args = {r.database.string()};
    if (r.database == apps) args.insert(args.begin(), "-q");
    if (!desktop::RunTool(r.tool, args) && ok) {
      *error = std::string(r.tool) + " failed for " + r.database.string();
      ok = false;
    }
  }
  return ok;
}

}  // namespace sp
