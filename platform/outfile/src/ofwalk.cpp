/*
** The walk of an output name (see oflocate.h): one component at a time,
** each looked at in the folder held before it, as the kernel walks.
**
** Invariants of a walk under way: `at` holds a folder by an O_PATH
** descriptor, with its status (for the shared-folder rule) and its whole
** path (text for messages and keys, never used to reach anything); what is
** left of the name is resolved from there (so a whole path past
** PATH_MAX is no limit: only the name and each link's text are, as the
** kernel's); `links` counts every link
** followed since the name was given, in its folders and its chain alike.
*/
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "oflocate.h"
#include "outfile/ofheld.h"
#include "outfile/outfile.h"

std::function<void(int dir, const char *base)> ofBeforeOpen;

std::string ofJoin(const std::string &folder, const std::string &part) {
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + part;
}

OfWhere::~OfWhere() {
  if (dir >= 0) close(dir);
}

int OfWhere::Take() {
  int fd = dir;
  dir = -1;
  return fd;
}

namespace {

/* A folder of the walk. */
struct OfAt {
  int fd = -1;
  struct stat st{};
  std::string text;
  OfAt() = default;
  ~OfAt() {
    if (fd >= 0) close(fd);
  }
  OfAt(const OfAt &) = delete;
  OfAt &operator=(const OfAt &) = delete;
};

bool ofFail(int err) {
  errno = err;
  return false;
}

/* Holds `fd` (a folder just opened, or -1) in place of what `at` held. */
bool ofMoveTo(OfAt *at, int fd, std::string text) {
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return ofFail(err);
  }
  if (at->fd >= 0) close(at->fd);
  at->fd = fd;
  at->st = st;
  at->text = std::move(text);
  return true;
}

/* The root folder. */
bool ofAtRoot(OfAt *at) { return ofMoveTo(at, open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/"); }

/* The working folder, held from ".": its ancestors need not be
** searchable, as they need not be for the kernel.  Its path is the
** kernel's own answer, for text alone. */
bool ofAtWorking(OfAt *at) {
  char *cwd = getcwd(nullptr, 0);
  std::string text = cwd ? cwd : ".";
  free(cwd);
  return ofMoveTo(at, open(".", O_PATH | O_DIRECTORY | O_CLOEXEC), text);
}

/* `text` less its last component; "/" stays "/". */
std::string ofUp(const std::string &text) {
  size_t slash = text.rfind('/');
  if (slash == std::string::npos) return text == "." ? ".." : ".";
  return slash == 0 ? "/" : text.substr(0, slash);
}

/* Whether the whole path `r` is an entry of a process's table of open
** files, /proc/<pid>/fd/<n> (or /dev/fd/<n>).  Such an entry names an
** open file, not a place: it is written in place, and a missing one is a
** closed descriptor, never a name to create. */
bool ofIsFdEntry(const std::string &r) {
  size_t slash = r.rfind('/');
  if (slash == std::string::npos) return false;
  if (r.compare(0, slash + 1, "/dev/fd/") == 0) return true;
  if (r.compare(0, 6, "/proc/") != 0 || slash < 3) return false;
  return r.compare(slash - 3, 4, "/fd/") == 0;
}

/* The text of the link `part` in `at`, which may be followed (the
** shared-folder rule) as one more of the walk's links. */
bool ofReadLink(const OfAt &at, const std::string &part, const struct stat &st, int *links, std::string *text) {
  if (!ofMayFollow(st, at.st)) return ofFail(EACCES);
  if (++*links > kOF_MaxLinks) return ofFail(ELOOP);
  char buf[kOF_MaxPath];
  ssize_t n = readlinkat(at.fd, part.c_str(), buf, sizeof buf - 1);
  if (n < 0) return false;
  if (n == 0) return ofFail(ENOENT);
  if (n == (ssize_t)sizeof buf - 1) return ofFail(ENAMETOOLONG);
  text->assign(buf, (size_t)n);
  return true;
}

/* Enters the folder `part` of `at`.  A link there is followed by its
** text, put in *to for the caller to walk next; an open-file entry
** (/dev/fd/3/ for a folder open on 3) is followed as the kernel follows
** it, to the open folder itself, not to the path its text names. */
bool ofEnter(OfAt *at, const std::string &part, int *links, std::string *to) {
  std::string text = ofJoin(at->text, part);
  /* O_NOFOLLOW: a link put here since it was looked at is not entered. */
  int fd = openat(at->fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return ofMoveTo(at, fd, text);
  if (errno != ENOTDIR && errno != ELOOP) return false;
  struct stat st;
  if (fstatat(at->fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return ofFail(ENOTDIR);
  bool fdEntry = ofIsFdEntry(text);
  if (!ofReadLink(*at, part, st, links, to)) {
    /* An open folder deeper than any path has a text too long to read:
    ** the entry is followed all the same, and its own name stands for
    ** the folder in messages. */
    if (!fdEntry || errno != ENAMETOOLONG) return false;
    *to = text;
  }
  if (fdEntry) {
    std::string open = std::move(*to);
    to->clear();
    return ofMoveTo(at, openat(at->fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), open);
  }
  return (*to)[0] != '/' || ofAtRoot(at);
}

/* Resolves every folder of `name` from `at`, leaving `at` at the folder
** its last component stands in and that component in *base ("." when
** the name ends in '/': then all of it is folders).  On a missing folder
** (ENOENT) *base is the name's rest from `at`, the missing one first. */
bool ofWalkFolders(OfAt *at, const std::string &name, std::string *base, int *links) {
  /* What is left runs from `pos` in `rest`: each component is passed by
  ** moving `pos`, and only a link's text is put before what is left. */
  std::string rest = name;
  size_t pos = 0;
  for (;;) {
    size_t from = rest.find_first_not_of('/', pos);
    if (from == std::string::npos) {
      *base = ".";
      return true;
    }
    size_t end = rest.find('/', from);
    if (end == std::string::npos) {
      *base = rest.substr(from);
      return true;
    }
    std::string part = rest.substr(from, end - from);
    pos = end + 1;
    if (part == ".") continue;
    if (part == "..") {
      if (!ofMoveTo(at, openat(at->fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC), ofUp(at->text))) return false;
      continue;
    }
    std::string to;
    if (ofEnter(at, part, links, &to)) {
      if (!to.empty()) {
        rest = to + "/" + rest.substr(pos);
        pos = 0;
      }
      continue;
    }
    if (errno == ENOENT) *base = part + "/" + rest.substr(pos);
    return false;
  }
}

/* Starts the walk of `name` where the kernel starts it. */
bool ofStart(const char *name, OfAt *at) {
  if (name[0] == 0) return ofFail(ENOENT);
  if (strlen(name) >= kOF_MaxPath) return ofFail(ENAMETOOLONG);
  return name[0] == '/' ? ofAtRoot(at) : ofAtWorking(at);
}

}  // namespace

/* The chain is followed one link at a time, each name of it walked from
** the folder of the link that holds it (a relative link is read from
** there, as the kernel reads it). */
bool ofLocate(const char *name, OfWhere *w) {
  OfAt at;
  if (!ofStart(name, &at)) return false;
  std::string cur = name, base;
  int links = 0;
  for (;;) {
    if (!ofWalkFolders(&at, cur, &base, &links)) {
      if (errno == ENOENT) w->path = std::filesystem::path(ofJoin(at.text, base)).lexically_normal().string();
      return false;
    }
    std::string whole = ofJoin(at.text, base);
    struct stat st;
    bool fdEntry = ofIsFdEntry(whole);
    if (fstatat(at.fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      /* A name that cannot exist (too long, a file taken for a folder)
      ** is refused now, not at the rename. */
      if (errno != ENOENT) return false;
      if (fdEntry) return ofFail(EBADF);
    } else if (S_ISLNK(st.st_mode) && !fdEntry) {
      std::string to;
      if (!ofReadLink(at, base, st, &links, &to)) return false;
      if (to[0] == '/' && !ofAtRoot(&at)) return false;
      cur = to;
      continue;
    } else {
      /* An open-file entry is the open file itself, as stat reaches it. */
      if (fdEntry && fstatat(at.fd, base.c_str(), &st, 0) != 0) return false;
      if (S_ISDIR(st.st_mode)) return ofFail(EISDIR);
      w->exists = true;
      w->st = st;
      w->fdEntry = fdEntry;
      w->inPlace = fdEntry || !S_ISREG(st.st_mode);
    }
    w->base = base;
    w->folder = at.text;
    w->path = whole;
    w->dir = at.fd;
    at.fd = -1;
    return true;
  }
}

int of_HoldFolder(const char *name, std::string *base) {
  OfAt at;
  int links = 0;
  if (!ofStart(name, &at) || !ofWalkFolders(&at, name, base, &links)) return -1;
  int fd = at.fd;
  at.fd = -1;
  return fd;
}
