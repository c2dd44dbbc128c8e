/*
** Links an output's path may follow (see oflocate.h): the rule for links
** in shared folders, and a realpath that keeps it.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "oflocate.h"
#include "outfile/outfile.h"

/* The kernel's own rule when fs.protected_symlinks is set, kept here
** whatever the setting: in a folder that is both sticky and writable by
** everyone, anyone may plant a name, so a link there leads where its
** owner chose, and only its owner or the folder's owner is trusted. */
bool ofMayFollow(const struct stat &link, const struct stat &folder) {
  if (link.st_uid == geteuid()) return true;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == folder.st_uid;
}

namespace {

/* `done` less its last component; "/" stays "/". */
void ofUp(std::string *done) {
  size_t slash = done->rfind('/');
  done->resize(slash == 0 ? 1 : slash);
}

}  // namespace

/* Resolved one component at a time, as realpath(3) resolves: `done` is
** always a resolved folder without links, `folder` its status, and what
** is left to resolve runs from `at` in `rest`.  A link's text replaces the
** link in what is left, so ".." after it climbs from where it led. */
bool ofRealPath(const std::string &path, std::string *out, bool *refused) {
  *refused = false;
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  std::string done = "/";
  if (path[0] != '/') {
    char *cwd = getcwd(nullptr, 0);
    if (!cwd) return false;
    done = cwd;
    free(cwd);
  }
  struct stat folder;
  if (stat(done.c_str(), &folder) != 0) return false;
  std::string rest = path;
  size_t at = 0;
  int links = 0;
  while (at < rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(at, end - at);
    bool more = end < rest.size();
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      ofUp(&done);
      if (stat(done.c_str(), &folder) != 0) return false;
      continue;
    }
    std::string next = done + (done == "/" ? "" : "/") + part;
    if (next.size() >= kOF_MaxPath) {
      errno = ENAMETOOLONG;
      return false;
    }
    struct stat st;
    if (lstat(next.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      if (!ofMayFollow(st, folder)) {
        *refused = true;
        errno = EACCES;
        return false;
      }
      if (++links > kOF_MaxLinks) {
        errno = ELOOP;
        return false;
      }
      char buf[kOF_MaxPath];
      ssize_t n = readlink(next.c_str(), buf, sizeof buf - 1);
      if (n < 0) return false;
      if (n == 0 || n == (ssize_t)sizeof buf - 1) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
      }
      std::string text(buf, (size_t)n);
      rest = text + (at < rest.size() ? "/" + rest.substr(at) : std::string(more ? "/" : ""));
      at = 0;
      if (text[0] == '/') {
        done = "/";
        if (stat(done.c_str(), &folder) != 0) return false;
      }
      continue;
    }
    if (more && !S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    done = next;
    folder = st;
  }
  *out = done;
  return true;
}
