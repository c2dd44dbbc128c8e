/*
** The list file type on the desktop: the desktop entry and the MIME type
** a normal start writes into the XDG data folder, and a folder that
** cannot take them.
*/
#include "sectorpack/desktop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "appfixture.h"

namespace desktop_test {
namespace {

using sptest::AppFixture;

class SpDesktop : public AppFixture {
 protected:
  std::string Read(const std::filesystem::path &p) {
    auto b = ts::ReadFile(p);
    return std::string(b.begin(), b.end());
  }
  bool StartRegistering(const std::string &data_home) {
    app_ = std::make_unique<sp::CSectorpackApp>();
    app_->register_type_data_home = data_home;
    app_->program_path = "/opt/tavo kit/bin/sectorpack";
    return app_->InitInstance();
  }
};

bool HaveTool(const char *name) {
  int status = 0;
  ts::RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

TEST_F(SpDesktop, ANormalStartWritesTheDesktopEntryAndTheMimeType) {
  std::filesystem::path xdg = tmp_ / "xdg";
  ASSERT_TRUE(StartRegistering(xdg.string()));
  std::string entry = Read(xdg / "applications" / "TAVO.Sectorpack.File.List.desktop");
  EXPECT_EQ(entry,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=TAVO Sectorpack\n"
            "Comment=TAVO Sectorpack File List\n"
            "Exec=\"/opt/tavo kit/bin/sectorpack\" %f\n"
            "Terminal=false\n"
            "MimeType=application/x-tavo.sectorpack.file.list;\n"
            "Categories=Development;\n");
  std::string mime = Read(xdg / "mime" / "packages" / "TAVO.Sectorpack.File.List.xml");
  EXPECT_NE(mime.find("<mime-type type=\"application/x-tavo.sectorpack.file.list\">"), std::string::npos) << mime;
  EXPECT_NE(mime.find("<comment>TAVO Sectorpack File List</comment>"), std::string::npos) << mime;
  EXPECT_NE(mime.find("<glob pattern=\"*.lst\"/>"), std::string::npos) << mime;
  EXPECT_NE(mime.find("value=\"TAVOSECTPACKLIST\""), std::string::npos) << mime;
  /* The databases were brought up to date where their tools exist. */
  if (HaveTool("update-mime-database")) {
    EXPECT_TRUE(std::filesystem::exists(xdg / "mime" / "application" / "x-tavo.sectorpack.file.list.xml"));
    EXPECT_NE(Read(xdg / "mime" / "globs2").find("*.lst"), std::string::npos);
  }
  if (HaveTool("update-desktop-database")) {
    EXPECT_NE(Read(xdg / "applications" / "mimeinfo.cache")
                  .find("application/x-tavo.sectorpack.file.list=TAVO.Sectorpack.File.List.desktop"),
              std::string::npos);
  }
  /* A second start finds them as they should be and leaves them alone. */
  auto before = std::filesystem::last_write_time(xdg / "applications" / "TAVO.Sectorpack.File.List.desktop");
  ASSERT_TRUE(StartRegistering(xdg.string()));
  EXPECT_EQ(std::filesystem::last_write_time(xdg / "applications" / "TAVO.Sectorpack.File.List.desktop"), before);
}

TEST_F(SpDesktop, AnUnwritableFolderIsReportedAndStartUpGoesOn) {
  ts::WriteFile(tmp_ / "not-a-folder", std::string("x"));
  testing::internal::CaptureStderr();
  bool started = StartRegistering((tmp_ / "not-a-folder" / "share").string());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(started);
  EXPECT_EQ(app_->HowStarted(), sp::CSectorpackApp::Start::Window);
  EXPECT_NE(Doc(), nullptr);
  EXPECT_EQ(err.rfind("sectorpack: cannot register the list file type: cannot write ", 0), 0u) << err;
  EXPECT_NE(err.find("not-a-folder/share/applications/TAVO.Sectorpack.File.List.desktop"), std::string::npos) << err;
}

TEST(SpDesktopText, ExecQuotesReservedCharacters) {
  mfc::CDocTemplate t(1, "T\nD\nN\nF\n.X\nA.B\nName", [] { return nullptr; }, [] { return nullptr; });
  std::string e = sp::DesktopEntryText(t, "/a \"b\" $c\\d");
  EXPECT_NE(e.find("Exec=\"/a \\\\\"b\\\\\" \\\\$c\\\\\\\\d\" %f\n"), std::string::npos) << e;
  /* A literal '%' would start a field code: %f in a folder name must not
  ** become the file's name. */
  e = sp::DesktopEntryText(t, "/k%f/100%/sp");
  EXPECT_NE(e.find("Exec=\"/k%%f/100%%/sp\" %f\n"), std::string::npos) << e;
  EXPECT_EQ(sp::MimeTypeOf("A.B"), "application/x-a.b");
}

}  // namespace
}  // namespace desktop_test
