/*
** Profile store.  The INI form: "[section]" lines, then "key=value"
** lines; the key is everything before the first '=', so keys may hold
** spaces and slashes.  Saving goes through the kit's output files
** (outfile/outfile.h), so a crash never leaves half a profile.
*/
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sstream>

#include "mfc/profile.h"
#include "outfile/outfile.h"
#include "platform/regularfile.h"

namespace mfc {

int32_t Profile::GetInt(const std::string &section, const std::string &key, int32_t def) const {
  auto it = values_.find({section, key});
  if (it == values_.end() || it->second.empty()) return def;
  const char *s = it->second.c_str();
  char *end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return def;
  return (int32_t)v;
}

std::string Profile::GetString(const std::string &section, const std::string &key,
                               const std::string &def) const {
  auto it = values_.find({section, key});
  return it == values_.end() ? def : it->second;
}

bool Profile::WriteInt(const std::string &section, const std::string &key, int32_t value) {
  return WriteString(section, key, std::to_string(value));
}

namespace {

/* Whether the INI form reads the three back as written: no line breaks
** anywhere (a trailing CR would be taken for a CR LF line end), and a key
** without '=' that does not look like a comment or a section header. */
bool Storable(const std::string &section, const std::string &key, const std::string &value) {
  for (const std::string *s : {&section, &key, &value})
    if (s->find_first_of("\r\n") != std::string::npos) return false;
  if (key.find('=') != std::string::npos) return false;
  return key.empty() || (key[0] != ';' && key[0] != '[');
}

}  // namespace

bool Profile::WriteString(const std::string &section, const std::string &key,
                          const std::string &value) {
  if (!Storable(section, key, value)) return false;
  values_[{section, key}] = value;
  return Save();
}

bool Profile::Has(const std::string &section, const std::string &key) const {
  return values_.count({section, key}) != 0;
}

IniProfile::IniProfile(std::string path) : path_(std::move(path)) {
  /* Only a regular file is read, never waited on: a FIFO's open would
  ** wait for a writer and a device's reading might never end, and a
  ** window must not freeze on its settings. */
  std::string text;
  rf_read_edited(path_.c_str(), &text);
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    values_[{section, line.substr(0, eq)}] = line.substr(eq + 1);
  }
}

bool IniProfile::Save() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(path_);
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::string text, section;
  bool first = true;
  for (const auto &[k, v] : values_) {
    if (first || k.first != section) {
      text += (first ? "[" : "\n[") + k.first + "]\n";
      section = k.first;
      first = false;
    }
    text += k.second + '=' + v + '\n';
  }
  int err;
  /* Saved by a window, which must not freeze on a FIFO nobody reads. */
  return of_WriteFileAs(path_.c_str(), text.data(), text.size(), OF_NOWAIT, &err) == OF_WRITTEN;
}

std::string DefaultProfilePath(const std::string &company, const std::string &program) {
  std::string path;
  if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    path.append(x);
  } else if (const char *h = std::getenv("HOME"); h && *h) {
    path.append(h);
    path.append("/.config");
  } else {
    path.push_back('.');
  }
  path.push_back('/');
  path.append(company);
  path.push_back('/');
  path.append(program);
  path.append(".ini");
  return path;
}

}  // namespace mfc
