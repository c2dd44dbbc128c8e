/*
** Looking at what a writer left: the names in a folder, and a limit on
** the size of the files this process writes, so that a test can make a
** write fail part way on any file system.
*/
#ifndef TESTSUPPORT_OUTPUTS_H
#define TESTSUPPORT_OUTPUTS_H

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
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

}  // namespace ts

#endif
