/*
** Looking at what a writer left: the names in a folder, and a limit on
** the size of the files this process writes, so that a test can make a
** write fail part way on any file system; and a socket where an output
** would go, which no writer may take for a file.
*/
#ifndef TESTSUPPORT_OUTPUTS_H
#define TESTSUPPORT_OUTPUTS_H

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ts {

/* The names of the folder's entries, sorted: hidden ones (a writer's
** temporary files) included. */
inline std::vector<std::string> EntryNames(const std::filesystem::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/* While it lives, files this process writes may grow to `limit` bytes; a
** write past that fails with EFBIG instead of raising SIGXFSZ. */
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    action_ = signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = saved_;
    r.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, action_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

 private:
  struct rlimit saved_;
  void (*action_)(int);
};

/* While it lives, a Unix socket bound at `path` (its name stays after);
** ok() is false when none could be bound there, as when the path is too
** long for a socket's address. */
class BoundSocket {
 public:
  explicit BoundSocket(const std::filesystem::path &path) {
    const std::string name = path.string();
    struct sockaddr_un addr = {};
    if (name.size() >= sizeof addr.sun_path) return;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~BoundSocket() {
    if (fd_ >= 0) close(fd_);
  }
  BoundSocket(const BoundSocket &) = delete;
  BoundSocket &operator=(const BoundSocket &) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace ts

#endif
