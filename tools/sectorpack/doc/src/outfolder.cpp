/*
** The held folder of one build's outputs (outfolder.h).
*/
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "mfc/hostpath.h"
#include "outfile/ofheld.h"
#include "sectorpack/outfolder.h"

namespace sp {

namespace {

/* The last name of a stored name, as the host sees it; "" for one that
** ends in a folder ("/", ".", ".."), which names no file of the folder. */
std::string LastName(const std::string &stored) {
  std::string native = mfc::HostPath(stored);
  size_t slash = native.rfind('/');
  std::string last = slash == std::string::npos ? native : native.substr(slash + 1);
  return last == "." || last == ".." ? std::string() : last;
}

/* Whether two descriptors hold one folder. */
bool SameFolder(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

BuildFolder::BuildFolder(const std::string &output) {
  if (LastName(output).empty()) return;
  std::string base;
  fd_ = of_HoldFolder(mfc::HostPath(output).c_str(), &base);
  if (fd_ < 0) return;
  dir_ = "/proc/self/fd/" + std::to_string(fd_) + "/";
  /* The outputs are reached through the open-file entry, which needs
  ** /proc.  Where it is not mounted (a chroot, a container), or the walk
  ** does not lead through the entry to this very folder, none is held:
  ** each output is then made by its name, as the output helper alone
  ** would make it. */
  int through = of_HoldFolder((dir_ + base).c_str(), &base);
  bool reached = through >= 0 && SameFolder(through, fd_);
  if (through >= 0) close(through);
  if (!reached) {
    close(fd_);
    fd_ = -1;
    dir_.clear();
  }
}

BuildFolder::~BuildFolder() {
  if (fd_ >= 0) close(fd_);
}

std::string BuildFolder::OpenName(const std::string &name) const {
  std::string last = LastName(name);
  return fd_ < 0 || last.empty() ? name : dir_ + last;
}

std::string BuildFolder::Shown(const std::string &name) const {
  std::string last = LastName(name);
  if (fd_ < 0 || last.empty()) return name;
  /* The name as given, while its folder is still the held one. */
  std::string base;
  int now = of_HoldFolder(mfc::HostPath(name).c_str(), &base);
  bool same = now >= 0 && SameFolder(now, fd_);
  if (now >= 0) close(now);
  return same ? name : Where() + last;
}

std::string BuildFolder::Where() const {
  char where[PATH_MAX + 1];
  ssize_t n = readlink(dir_.substr(0, dir_.size() - 1).c_str(), where, sizeof where - 1);
  if (n <= 0 || n == (ssize_t)sizeof where - 1 || where[0] != '/') return dir_;
  std::string folder(where, (size_t)n);
  return folder.back() == '/' ? folder : folder + "/";
}

std::string BuildFolder::Readable(std::string text) const {
  if (fd_ < 0) return text;
  std::string where = Where();
  for (size_t at = text.find(dir_); at != std::string::npos; at = text.find(dir_, at + where.size()))
    text.replace(at, dir_.size(), where);
  return text;
}

}  // namespace sp
