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
**
** A link that stands in /proc (in a folder of the process file system,
** by whatever route the walk came there: /proc itself, /dev/fd, a link
** to /proc, a bind mount) is no text to walk: the kernel follows cwd,
** root, exe, an open-file entry and their kin by jumping to the object
** they stand for, and their text only describes it (a removed folder's
** path with " (deleted)" after it, a path as seen from another mount
** namespace, or nothing at all past a page).  The walk follows such a
** link by opening through it, so that the kernel's own jump leads to
** the open object, and reads its text for messages alone.  The kit's
** rules still hold for it: the shared-folder rule, and one more link
** towards the kernel's limit.
*/
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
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
  /* -1 while the text is the folder's path.  Else the text names the
  ** folder through a link of /proc whose own text could not be shown to
  ** name the folder it led to ("/proc/<pid>/cwd" of a removed folder),
  ** and this counts the folders entered by name since: ".." takes one
  ** of those off the text, and past them is put after it, for no text
  ** shows the folder above the link's. */
  int belowLink = -1;
  /* Whether the device procDev is the process file system's: asked of
  ** the held folder by fstatfs only when a link is met there, and kept
  ** while the folders stay on that device (ofMoveTo forgets it as soon
  ** as the walk leaves it). */
  bool procKnown = false;
  bool procIs = false;
  dev_t procDev = 0;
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
  /* What ofInProc learnt of a device holds only while a folder on it is
  ** held without a gap (the new one is open before the old one closes):
  ** a file system let go could be unmounted and its number given to
  ** another, a tmpfs or a FUSE mount in place of a /proc. */
  if (st.st_dev != at->procDev) at->procKnown = false;
  if (at->fd >= 0) close(at->fd);
  at->fd = fd;
  at->st = st;
  at->text = std::move(text);
  return true;
}

/* The root folder. */
bool ofAtRoot(OfAt *at) {
  at->belowLink = -1;
  return ofMoveTo(at, open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/");
}

/* The working folder, held from ".": its ancestors need not be
** searchable, as they need not be for the kernel.  Its path is the
** kernel's own answer, for text alone. */
bool ofAtWorking(OfAt *at) {
  char *cwd = getcwd(nullptr, 0);
  std::string text = cwd ? cwd : ".";
  free(cwd);
  at->belowLink = -1;
  return ofMoveTo(at, open(".", O_PATH | O_DIRECTORY | O_CLOEXEC), text);
}

/* The text of the folder above the one `at` holds, as `at` goes there:
** its text less its last component, "/" staying "/"; but ".." put after
** a text that ends in ".." or at a link of /proc (belowLink 0), whose
** folder above no text shows. */
std::string ofUp(OfAt *at) {
  const std::string &text = at->text;
  size_t slash = text.rfind('/');
  std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  if (at->belowLink == 0 || last == "..") return ofJoin(text, "..");
  if (at->belowLink > 0) at->belowLink--;
  if (slash == std::string::npos) return text == "." ? ".." : ".";
  return slash == 0 ? "/" : text.substr(0, slash);
}

/* Whether the folder `at` holds stands in /proc: decided by the folder
** itself, whatever its text says.  The process file system, like every
** file system without a device of its own, has a device number of
** major 0: a folder on a disc's device is answered without a call. */
bool ofInProc(OfAt *at) {
  if (major(at->st.st_dev) != 0) return false;
  if (at->procKnown && at->procDev == at->st.st_dev) return at->procIs;
  struct statfs fs;
  if (fstatfs(at->fd, &fs) != 0) return false;
  at->procKnown = true;
  at->procDev = at->st.st_dev;
  at->procIs = fs.f_type == PROC_SUPER_MAGIC;
  return at->procIs;
}

/* Whether the folder `at` holds is a process's table of open files,
** /proc/<pid>/fd (or task/<tid>/fd): a folder of /proc named fd.  The
** name is looked at first, so an output's folder costs no fstatfs. */
bool ofIsFdTable(OfAt *at) {
  const std::string &t = at->text;
  bool named = t == "fd" || (t.size() >= 3 && t.compare(t.size() - 3, 3, "/fd") == 0);
  return named && ofInProc(at);
}

/* Whether the link `st` in `at` may be followed (the shared-folder rule)
** as one more of the walk's links. */
bool ofMayPass(const OfAt &at, const struct stat &st, int *links) {
  if (!ofMayFollow(st, at.st)) return ofFail(EACCES);
  if (++*links > kOF_MaxLinks) return ofFail(ELOOP);
  return true;
}

/* The text of the link `part` in `at`, which the kernel limits to
** kOF_MaxPath - 1 bytes: a read that fills the buffer is longer. */
bool ofReadLink(const OfAt &at, const std::string &part, std::string *text) {
  char buf[kOF_MaxPath];
  ssize_t n = readlinkat(at.fd, part.c_str(), buf, sizeof buf);
  if (n < 0) return false;
  if (n == 0) return ofFail(ENOENT);
  if (n == (ssize_t)sizeof buf) return ofFail(ENAMETOOLONG);
  text->assign(buf, (size_t)n);
  return true;
}

/* Follows the link `part` of /proc in `at` to the folder it leads to, by
** opening through it.  The link's text, made whole from `at`, is the
** folder's text only when it names that very folder (device and inode):
** else (a removed folder, another mount namespace's root, a text too
** long to read) the link's own path names it. */
bool ofJump(OfAt *at, const std::string &part) {
  std::string own = ofJoin(at->text, part), said;
  if (ofReadLink(*at, part, &said) && said[0] != '/') said = ofJoin(at->text, said);
  if (!ofMoveTo(at, openat(at->fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), own)) return false;
  struct stat st;
  if (!said.empty() && stat(said.c_str(), &st) == 0 && st.st_dev == at->st.st_dev && st.st_ino == at->st.st_ino) {
    at->text = said;
    at->belowLink = -1;
  } else {
    at->belowLink = 0;
  }
  return true;
}

/* Enters the folder `part` of `at`.  A link there is followed by its
** text, put in *to for the caller to walk next, unless it stands in
** /proc: then it is followed as the kernel follows it, to the open
** folder itself (/dev/fd/3/ for a folder open on 3, /proc/self/cwd/),
** and *to stays empty. */
bool ofEnter(OfAt *at, const std::string &part, int *links, std::string *to) {
  /* O_NOFOLLOW: a link put here since it was looked at is not entered. */
  int fd = openat(at->fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (at->belowLink >= 0) at->belowLink++;
    return ofMoveTo(at, fd, ofJoin(at->text, part));
  }
  if (errno != ENOTDIR && errno != ELOOP) return false;
  struct stat st;
  if (fstatat(at->fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return ofFail(ENOTDIR);
  if (!ofMayPass(*at, st, links)) return false;
  if (ofInProc(at)) return ofJump(at, part);
  if (!ofReadLink(*at, part, to)) return false;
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
      int up = openat(at->fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (up < 0 || !ofMoveTo(at, up, ofUp(at))) return false;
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

/* The whole path of `rest`, a name from `at` whose first folder is
** missing, normalised as far as its text allows: a text that names its
** folder through a link of /proc (or climbs from one) keeps its "..",
** which only the kernel can take back. */
std::string ofMissingPath(const OfAt &at, const std::string &rest) {
  namespace fs = std::filesystem;
  bool climbs = at.belowLink >= 0 || at.text.find("/..") != std::string::npos;
  if (!climbs) return fs::path(ofJoin(at.text, rest)).lexically_normal().string();
  return ofJoin(at.text, fs::path(rest).lexically_normal().string());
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
      if (errno == ENOENT) w->path = ofMissingPath(at, base);
      return false;
    }
    std::string whole = ofJoin(at.text, base);
    struct stat st;
    if (fstatat(at.fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      /* A name that cannot exist (too long, a file taken for a folder)
      ** is refused now, not at the rename; a missing entry of a table
      ** of open files is a closed descriptor, never a name to create. */
      if (errno != ENOENT) return false;
      if (ofIsFdTable(&at)) return ofFail(EBADF);
    } else if (S_ISLNK(st.st_mode)) {
      if (!ofMayPass(at, st, &links)) return false;
      if (!ofInProc(&at)) {
        std::string to;
        if (!ofReadLink(at, base, &to)) return false;
        if (to[0] == '/' && !ofAtRoot(&at)) return false;
        cur = to;
        continue;
      }
      /* A link of /proc at the end is the object it leads to, as stat
      ** through it reaches it: a folder (cwd, root) is refused as any
      ** folder is; anything else (an open-file entry, exe) is that open
      ** file, written in place through the link and never replaced,
      ** for nothing can be made or renamed beside it. */
      if (fstatat(at.fd, base.c_str(), &st, 0) != 0) return false;
      if (S_ISDIR(st.st_mode)) return ofFail(EISDIR);
      w->exists = true;
      w->st = st;
      w->procLink = true;
      w->inPlace = true;
    } else {
      if (S_ISDIR(st.st_mode)) return ofFail(EISDIR);
      w->exists = true;
      w->st = st;
      w->inPlace = !S_ISREG(st.st_mode);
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
