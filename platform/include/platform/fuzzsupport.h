/*
** Shared by the fuzz targets (<module>/fuzz/<target>_fuzz.cpp): the input as a
** file, for readers that only take a path, and a tool's main-like entry
** called with a command line.  Header-only, so that a target links only
** the libraries of the reader it drives.
*/
#ifndef PLATFORM_FUZZSUPPORT_H
#define PLATFORM_FUZZSUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kitfuzz {

/* A folder of this process's own under the temporary folder, made on first
** use and left for the system to clean (a fuzz run ends by a signal as
** often as not). */
inline const std::string &Dir() {
  static const std::string dir = [] {
    const char *tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/kitfuzz.XXXXXX";
    if (!mkdtemp(t.data())) abort();
    return t;
  }();
  return dir;
}

/* Writes the bytes to Dir()/name and returns the file's path. */
inline std::string WriteFile(const std::string &name, const uint8_t *data, size_t size) {
  std::string path = Dir() + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0) abort();
  return path;
}

/* The input's lines, split at each line feed (the line feed dropped). */
inline std::vector<std::string> Lines(const uint8_t *data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\n') lines.emplace_back();
    else lines.back() += (char)data[i];
  }
  return lines;
}

/* Calls a tool's entry with argv = args (args[0] is the program's name)
** in Dir(), so that outputs named relative to the current folder land
** there; the folder is changed back afterwards, as libFuzzer reads its
** corpus by the paths it was given. */
template <typename Entry>
int CallMain(Entry entry, std::vector<std::string> args) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int here = open(".", O_RDONLY | O_DIRECTORY);
  if (here < 0 || chdir(Dir().c_str()) != 0) abort();
  int status = entry((int)args.size(), argv.data());
  if (fchdir(here) != 0) abort();
  close(here);
  return status;
}

}  // namespace kitfuzz

#endif
