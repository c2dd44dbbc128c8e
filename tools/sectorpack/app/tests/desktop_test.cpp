/*
** The list file type on the desktop: the desktop entry and the MIME type
** a normal start writes into the XDG data folder, and a folder that
** cannot take them.
*/
#include "sectorpack/desktop.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "appfixture.h"
#include "testsupport/child.h"

namespace desktop_test {
namespace {

using sptest::AppFixture;

class SpDesktop : public AppFixture {
 protected:
  std::string Read(const std::filesystem::path &p) {
    auto b = ts::ReadFile(p);
    return std::string(b.begin(), b.end());
  }
  bool StartRegistering(const std::string &data_home, const std::string &program = "/opt/tavo kit/bin/sectorpack") {
    app_ = std::make_unique<sp::CSectorpackApp>();
    app_->register_type_data_home = data_home;
    app_->program_path = program;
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

/* An entry longer than 4 KiB (a program deep in folders) is read whole
** when the next start compares it: found as it should be, it is left
** alone, not written again (with the databases updated again) at every
** start. */
TEST_F(SpDesktop, ALongEntryFoundAsItShouldBeIsLeftAlone) {
  std::filesystem::path xdg = tmp_ / "xdg";
  std::string program = "/opt";
  for (int level = 0; level < 24; level++) program += "/" + std::string(200, (char)('a' + level));
  program += "/sectorpack";
  const std::filesystem::path entry = xdg / "applications" / "TAVO.Sectorpack.File.List.desktop";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(StartRegistering(xdg.string(), program));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string written = Read(entry);
  ASSERT_GT(written.size(), 4096u + 512u);
  ASSERT_NE(written.find(program), std::string::npos);
  /* A date no write would give: a rewrite shows as a newer one. */
  const auto in_2001 = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 25);
  std::filesystem::last_write_time(entry, in_2001);
  ASSERT_TRUE(StartRegistering(xdg.string(), program));
  EXPECT_EQ(std::filesystem::last_write_time(entry), in_2001);
  EXPECT_EQ(Read(entry), written);
}

/* The message names the folder that could not be made, with its own
** reason (a file stands where a folder above it should be). */
TEST_F(SpDesktop, AnUnwritableFolderIsReportedAndStartUpGoesOn) {
  ts::WriteFile(tmp_ / "not-a-folder", std::string("x"));
  testing::internal::CaptureStderr();
  bool started = StartRegistering((tmp_ / "not-a-folder" / "share").string());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(started);
  EXPECT_EQ(app_->HowStarted(), sp::CSectorpackApp::Start::Window);
  EXPECT_NE(Doc(), nullptr);
  EXPECT_EQ(err, "sectorpack: cannot register the list file type: cannot make the folder " +
                     (tmp_ / "not-a-folder" / "share").string() + ": Not a directory\n");
}

/* A FIFO where the entry or the MIME type goes is neither read nor written
** and never waited on: the program starts, saying why the type was not
** registered, and the FIFO stays.  Each start runs in a copy of the test
** that an alarm ends, so a start that waits fails the test instead of
** hanging it. */
TEST_F(SpDesktop, AFifoWhereAFileGoesIsNeverWaitedOn) {
  const char *const names[] = {"applications/TAVO.Sectorpack.File.List.desktop",
                               "mime/packages/TAVO.Sectorpack.File.List.xml"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    std::filesystem::path xdg = tmp_ / "xdg", fifo = xdg / name;
    std::filesystem::remove_all(xdg);
    std::filesystem::create_directories(fifo.parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string said;
    bool alarmed = false;
    ASSERT_TRUE(ts::ForkWithAlarm(
        20,
        [&] {
          testing::internal::CaptureStderr();
          bool started = StartRegistering(xdg.string());
          std::string err = testing::internal::GetCapturedStderr();
          return (started && app_->HowStarted() == sp::CSectorpackApp::Start::Window ? "started\n" : "not started\n") +
                 err;
        },
        &said, &alarmed));
    ASSERT_FALSE(alarmed) << "the start waited on the FIFO";
    EXPECT_EQ(said, "started\nsectorpack: cannot register the list file type: cannot write " + fifo.string() +
                        ": No such device or address\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  }
}

/* The Exec value of an entry, unquoted as a launcher does: the string
** value's escapes, then the quoting, then "%%" as a literal '%'. */
std::vector<std::string> ExecArguments(const std::string &entry) {
  std::vector<std::string> out;
  GKeyFile *kf = g_key_file_new();
  if (g_key_file_load_from_data(kf, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar *exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
    gchar **argv = nullptr;
    if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
      for (gchar **a = argv; *a; a++) {
        std::string arg;
        for (const char *c = *a; *c; c++) {
          arg += *c;
          if (c[0] == '%' && c[1] == '%') c++;
        }
        out.push_back(arg);
      }
      g_strfreev(argv);
    }
    g_free(exec);
  }
  g_key_file_free(kf);
  return out;
}

/* A line end in the program's folder used to end the Exec value, the
** rest of the path becoming a key of its own (a second Exec=). */
TEST_F(SpDesktop, AProgramPathWithLineEndsMakesAValidEntry) {
  ASSERT_TRUE(HaveTool("desktop-file-validate")) << "install desktop-file-utils (./scripts/install)";
  const char *const paths[] = {
      "/opt/a\nExec=/tmp/other/sectorpack",
      "/opt/b\r\n/c\td/sectorpack",
      "/opt/\"q\" `b` $x \\y 100%/\n/sectorpack",
      "/opt/caf\xC3\xA9/sectorpack",
  };
  int k = 0;
  for (const std::string program : paths) {
    std::filesystem::path xdg = tmp_ / ("xdg" + std::to_string(k++));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(StartRegistering(xdg.string(), program));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << program;
    std::filesystem::path file = xdg / "applications" / "TAVO.Sectorpack.File.List.desktop";
    std::string entry = Read(file);
    int status = -1;
    std::string out = ts::RunCommand("desktop-file-validate '" + file.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out << entry;
    EXPECT_EQ(out, "") << entry;
    EXPECT_EQ(entry.find("\nExec="), entry.rfind("\nExec=")) << entry;
    EXPECT_EQ(ExecArguments(entry), (std::vector<std::string>{program, "%f"})) << entry;
  }
}

/* Other control characters, and bytes that are not UTF-8, have no form in
** an entry: nothing is registered, the message says why, and start-up
** goes on. */
TEST_F(SpDesktop, AProgramPathAnEntryCannotHoldIsNotRegistered) {
  struct Case {
    const char *program;
    const char *why;
  };
  const Case cases[] = {
      {"/opt/a\x01" "b/sectorpack", "the program's path holds the control character 0x01, which a desktop entry cannot hold"},
      {"/opt/a\x7F/sectorpack", "the program's path holds the control character 0x7F, which a desktop entry cannot hold"},
      {"/opt/\xFF\xFE/sectorpack", "the program's path is not UTF-8 text, which a desktop entry must be"},
      {"/opt/\xC0\xAF/sectorpack", "the program's path is not UTF-8 text, which a desktop entry must be"},
  };
  for (const Case &c : cases) {
    std::filesystem::path xdg = tmp_ / "xdg";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(StartRegistering(xdg.string(), c.program));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("sectorpack: cannot register the list file type: ") + c.why + "\n");
    EXPECT_EQ(app_->HowStarted(), sp::CSectorpackApp::Start::Window);
    EXPECT_FALSE(std::filesystem::exists(xdg));
  }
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
