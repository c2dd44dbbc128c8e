/*
** What an earlier build left under the name of an output this build
** could not write.  The outputs beside a data file describe it; one that
** an earlier build left would pass for one of this build's, so it goes.
*/
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "mfc/hostpath.h"
#include "outfile/outfile.h"
#include "sectorpack/datafile.h"

namespace sp {

bool RemoveEarlierOutput(const std::string &name, const std::string &data_file) {
  std::string native = mfc::HostPath(name);
  /* A name that reaches the new data file (a link to it) leads to this
  ** build's product, which stays. */
  if (of_SameOutput(native.c_str(), mfc::HostPath(data_file).c_str())) return false;
  /* Only what a writer would replace is removed: a regular file, reached
  ** through links as the writer reaches it.  A device, a FIFO, a folder,
  ** standard output by any name, or one of the run's inputs is never
  ** touched; of those only an input holds a file that stays there. */
  int err = 0;
  if (!of_Replaces(native.c_str(), &err)) return err != OF_EINPUT;
  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(native, ec);
  if (ec) return false;
  if (::unlink(file.c_str()) == 0) return true;
  /* Gone meanwhile is gone. */
  return errno == ENOENT;
}

}  // namespace sp
