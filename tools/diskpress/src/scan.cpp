/*
** Directory trees.  Names are visited in sorted (byte) order, so the same
** tree always gives the same image.  Folders named "CVS" are skipped;
** symbolic links to folders are not followed (a loop would never end);
** only regular files are added, and never the image being written (by any
** name: a hard link to it is the same device and inode).
*/
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "diskpress/diskpress.h"

namespace {

/* The sorted names of a folder without "." and ".."; false when it
** cannot be listed. */
bool listFolder(const std::string &dir, std::vector<std::string> *names) {
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  while (struct dirent *de = readdir(d)) {
    std::string n = de->d_name;
    if (n != "." && n != "..") names->push_back(n);
  }
  closedir(d);
  std::sort(names->begin(), names->end());
  return true;
}

bool scan(dpState *st, const std::string &dir, const std::string &prefix) {
  if (!st->quiet) printf("loading '%s'\n", dir.c_str());
  std::vector<std::string> names;
  if (!listFolder(dir, &names)) {
    /* A folder of the tree that cannot be read would leave its files out
    ** of the image unnoticed: at any depth it ends the run. */
    dpFatal("can't list directory '%s'", dir.c_str());
    return false;
  }
  for (const std::string &n : names) {
    std::string host = dir + "/" + n;
    std::string target = prefix.empty() ? n : prefix + "/" + n;
    struct stat lsb;
    if (lstat(host.c_str(), &lsb) != 0) {
      dpFatal("can't read '%s'", host.c_str());
      return false;
    }
    if (S_ISDIR(lsb.st_mode)) {
      if (n == "CVS") continue;
      if (!scan(st, host, target)) return false;
      continue;
    }
    struct stat sb;
    if (stat(host.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) continue;
    if (dpIsOutput(st, sb.st_dev, sb.st_ino)) continue;
    if (!dpAddFile(st, host, target, st->compress)) {
      dpFatal("adding file '%s'", host.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

bool dpAddDirectory(dpState *st, const std::string &dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return scan(st, d, "");
}
