/*
** Helpers shared by the objlink tests: parsing a built object with the
** product's loader, and running the driver in-process with its error
** stream captured.
*/
#ifndef OBJLINK_TESTS_TESTUTIL_H
#define OBJLINK_TESTS_TESTUTIL_H

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "coffbuild.h"
#include "objlink/coff.h"
#include "objlink/ld.h"
#include "objlink/lddata.h"
#include "testsupport/testsupport.h"

namespace tu {

/* Loads bytes as an object; *err receives what the loader wrote. */
inline int parse(const cb::Bytes &b, coff **out, std::string *err = nullptr, const char *name = "t.o") {
  ts::CaptureFd cap(2);
  int rc = coffParse(name, nullptr, b.data(), b.size(), out);
  std::string e = cap.Stop();
  if (err) *err = e;
  return rc;
}

inline coff *mustParse(const cb::Object &o, const char *name = "t.o") {
  coff *c = nullptr;
  std::string err;
  EXPECT_EQ(parse(o.build(), &c, &err, name), LOAD_OK) << err;
  return c;
}

/* Every object objlink writes must load back through its own loader
** without a single message. */
inline void expectLoadsBack(const std::filesystem::path &p) {
  if (!std::filesystem::exists(p)) {
    ADD_FAILURE() << "objlink reported success but wrote no " << p;
    return;
  }
  cb::Bytes b = ts::ReadFile(p);
  coff *c = nullptr;
  std::string err;
  EXPECT_EQ(parse(b, &c, &err, p.c_str()), LOAD_OK) << p;
  EXPECT_EQ(err, "") << "objlink cannot read back its own output " << p;
  coffFree(c);
}

/* The output an objlink command line names: the last -o, else "ld.out". */
inline std::string outputOf(const std::vector<std::string> &args) {
  std::string out = "ld.out";
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    if (a == "-o" && i + 1 < args.size()) out = args[++i];
    else if (a == "-e" || a == "-T" || a == "-B" || a == "-s" || a == "-R" || a == "-R+" || a.rfind("-b", 0) == 0)
      i++;
  }
  return out;
}

/* Runs objlink with the given arguments in the current folder; after a
** run that succeeded, its output is loaded back. */
inline int runLd(const std::vector<std::string> &args, std::string *err, std::string *out = nullptr) {
  std::vector<std::string> a = {"objlink"};
  a.insert(a.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  ts::CaptureFd cerr(2);
  ts::CaptureFd cout(1);
  int rc = ldMain((int)a.size(), argv.data());
  std::string o = cout.Stop();
  std::string e = cerr.Stop();
  if (err) *err = e;
  if (out) *out = o;
  if (rc == 0 && !(args.size() == 1 && args[0] == "-v")) expectLoadsBack(outputOf(args));
  return rc;
}

/* Changes the working folder for the life of the object. */
struct InDir {
  std::filesystem::path old;
  explicit InDir(const std::filesystem::path &p) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
  }
  ~InDir() { std::filesystem::current_path(old); }
};

}  // namespace tu

#endif
