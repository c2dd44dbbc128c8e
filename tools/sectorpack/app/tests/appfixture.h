/*
** Shared by the program's tests: a headless application (backend,
** profile, title), a temporary folder with drive C mapped into it, and a
** started CSectorpackApp with helpers to reach its view.
*/
#ifndef SECTORPACK_APP_TESTS_APPFIXTURE_H
#define SECTORPACK_APP_TESTS_APPFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mfc/app.h"
#include "mfc/hostpath.h"
#include "sectorpack/app.h"
#include "sectorpack/document.h"
#include "sectorpack/view.h"
#include "testsupport/testsupport.h"
#include "window/headless.h"

namespace sptest {

class AppFixture : public ::testing::Test {
 protected:
  AppFixture() : scoped_(&backend_, &profile_, "Sectorpack") {
    mfc::SetDriveRoot('C', tmp_.path().string());
  }
  ~AppFixture() override {
    app_.reset();
    mfc::SetDriveRoot('C', "");
  }

  std::string Path(const std::string &name) const { return (tmp_ / name).string(); }

  /* Starts the program with args; false when start-up failed. */
  bool Start(std::vector<std::string> args = {}) {
    app_ = std::make_unique<sp::CSectorpackApp>();
    app_->args = std::move(args);
    return app_->InitInstance();
  }

  mfc::CMDIChildWnd *Child() const {
    return app_ && app_->m_pMainWnd ? app_->m_pMainWnd->MDIGetActive() : nullptr;
  }
  sp::CSectorpackView *View() const {
    return Child() ? static_cast<sp::CSectorpackView *>(Child()->GetActiveView()) : nullptr;
  }
  sp::CSectorpackDoc *Doc() const { return View() ? View()->GetDocument() : nullptr; }

  /* n files f<i>.bin of i+1 bytes in the temporary folder, listed. */
  void FillList(int n) {
    for (int i = 0; i < n; i++) {
      std::string name = "f" + std::to_string(i) + ".bin";
      ts::WriteFile(tmp_ / name, std::string((size_t)i + 1, 'x'));
      Doc()->List().AddEntry(Path(name), 1, 0, i + 1);
    }
    View()->Invalidate();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const sp::CFileEntry *e : Doc()->List().InUse()) out.push_back(e->name);
    return out;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto &b : backend_.Boxes()) out.push_back(b.text);
    return out;
  }
  void Pump() { app_->PumpMessages(); }

  /* Client y of the middle of visible row k (0 = first row shown). */
  int32_t RowY(int k) const {
    const auto &L = View()->LastLayout();
    return L.first_row_top - View()->GetScrollPosition().y + k * L.h + L.h / 2;
  }

  wnd::HeadlessBackend backend_;
  mfc::MemoryProfile profile_;
  ts::TempDir tmp_;
  mfc::ScopedApp scoped_;
  std::unique_ptr<sp::CSectorpackApp> app_;
};

}  // namespace sptest

#endif
