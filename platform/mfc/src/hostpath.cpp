/*
** Stored names to native paths (see hostpath.h for the rules).
*/
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "mfc/hostpath.h"

namespace mfc {

namespace {

std::map<char, std::string> &Overrides() {
  // A function-local static, so the map is built on first use wherever that happens.
  static std::map<char, std::string> roots;
  return roots;
}

std::string Slashes(std::string s) {
  for (char &c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string TrimRoot(std::string r) {
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

}  // namespace

std::string DriveRoot(char letter) {
  // The letter is matched case-insensitively. The order is an override from SetDriveRoot, then a
  // non-empty KIT_DRIVE_ variable for the upper-case letter, then a folder under HOME (or /tmp)
  // named with the lower-case letter.
  char up = (char)std::toupper((unsigned char)letter);
  auto it = Overrides().find(up);
  if (it != Overrides().end()) return it->second;
  std::string var = std::string("KIT_DRIVE_") + up;
  if (const char *v = std::getenv(var.c_str()); v && *v) return TrimRoot(v);
  const char *home = std::getenv("HOME");
  std::string base = (home && *home) ? home : "/tmp";
  return TrimRoot(base) + "/.local/share/tavokit/drive_" +
         (char)std::tolower((unsigned char)letter);
}

void SetDriveRoot(char letter, const std::string &root) {
  char up = (char)std::toupper((unsigned char)letter);
  // An empty root removes the override, so the environment and default apply again.
  if (root.empty()) Overrides().erase(up);
  else Overrides()[up] = TrimRoot(root);
}

std::string HostPath(const std::string &stored) {
  // "C:docs\a.txt" and "C:\docs\a.txt" both become the root plus "/docs/a.txt". A root of "/"
  // gives "/docs/a.txt" with no doubled slash. An absolute POSIX name passes unchanged, and any
  // other name only has its backslashes turned into slashes.
  if (stored.size() >= 2 && std::isalpha((unsigned char)stored[0]) && stored[1] == ':') {
    std::string rest = Slashes(stored.substr(2));
    std::string root = DriveRoot(stored[0]);
    if (rest.empty() || rest[0] != '/') rest = "/" + rest;
    return root == "/" ? rest : root + rest;
  }
  if (!stored.empty() && stored[0] == '/') return stored;
  return Slashes(stored);
}

std::string AbsoluteName(const std::string &stored) {
  // Empty, POSIX-absolute and drive-letter names are returned as they are. When the working folder
  // cannot be found, the stored name is returned too.
  if (stored.empty() || stored[0] == '/') return stored;
  if (stored.size() >= 2 && std::isalpha((unsigned char)stored[0]) && stored[1] == ':') return stored;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(HostPath(stored), ec);
  return ec ? stored : p.lexically_normal().string();
}

std::string HostPathNote(const std::string &stored) {
  std::string native = HostPath(stored);
  /* A relative name is looked for from the working folder, which the
  ** stored name does not show: the note names it. */
  if (!native.empty() && native[0] != '/') {
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(native, ec);
    if (!ec) native = whole.string();
  }
  // An empty note means the stored name already is the native absolute path.
  return native == stored ? std::string() : "\n(Linux path: " + native + ")";
}

}  // namespace mfc
