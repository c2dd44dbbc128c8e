/*
** Helpers shared by the drawlib tests: a scoped collector of report lines
** (installs a debug sink and restores the old one) and a matcher for the
** vnException a call throws.
*/
#ifndef VNTEST_UTIL_H
#define VNTEST_UTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vntypes.h"

class ReportLines {
 public:
  ReportLines() { old_ = vnSetDebugSink(&ReportLines::Collect); Lines().clear(); }
  ~ReportLines() { vnSetDebugSink(old_); }
  const std::vector<std::string> &lines() const { return Lines(); }
  size_t Count(const std::string &line) const {
    size_t n = 0;
    for (const auto &l : Lines()) n += (l == line);
    return n;
  }
  /* True when some line contains part. */
  bool Saw(const std::string &part) const {
    for (const auto &l : Lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  void Clear() { Lines().clear(); }

 private:
  static std::vector<std::string> &Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Collect(const char *line) { Lines().push_back(line); }
  vnDebugSink old_;
};

/* Runs f and returns the vnException it throws ({-1, -1} when none). */
template <class F>
vnException ThrownBy(F f) {
  try {
    f();
  } catch (const vnException &e) {
    return e;
  }
  return vnException{-1, -1};
}

inline bool operator==(const vnException &a, const vnException &b) {
  return a.fCode == b.fCode && a.fParam == b.fParam;
}

inline std::ostream &operator<<(std::ostream &os, const vnException &e) {
  return os << "{" << e.fCode << ", " << e.fParam << "}";
}

/* "Assert Failed <msg> :: Line:" prefix and ": 0" suffix of an assertion
** report, without the line number and path. */
inline bool IsAssertLine(const std::string &line, const std::string &msg) {
  std::string head = "Assert Failed " + msg + " :: Line:";
  return line.compare(0, head.size(), head) == 0 && line.find("  File:") != std::string::npos &&
         line.size() >= 3 && line.compare(line.size() - 3, 3, ": 0") == 0;
}

#endif
