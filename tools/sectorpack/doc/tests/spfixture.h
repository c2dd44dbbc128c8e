/*
** Shared by the document tests: a headless application (backend, profile,
** title) and a temporary folder; drive C maps into the folder while the
** fixture lives.
*/
#ifndef SECTORPACK_TESTS_SPFIXTURE_H
#define SECTORPACK_TESTS_SPFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfc/app.h"
#include "mfc/hostpath.h"
#include "testsupport/testsupport.h"
#include "window/headless.h"

namespace sptest {

class AppFixture : public ::testing::Test {
 protected:
  AppFixture() : app_(&backend_, &profile_, "Sectorpack") { mfc::SetDriveRoot('C', tmp_.path().string()); }
  ~AppFixture() override { mfc::SetDriveRoot('C', ""); }

  std::string Path(const std::string &name) const { return (tmp_ / name).string(); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto &b : backend_.Boxes()) out.push_back(b.text);
    return out;
  }

  wnd::HeadlessBackend backend_;
  mfc::MemoryProfile profile_;
  ts::TempDir tmp_;
  mfc::ScopedApp app_;
};

/* n bytes of a pattern that differs per seed and never holds zeros. */
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(1 + (i * 7 + seed) % 251);
  return v;
}

}  // namespace sptest

#endif
