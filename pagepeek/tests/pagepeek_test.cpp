// pagepeek end to end on the demo pages, through the headless driver:
// what the message window shows, the screen's pixels, keys, the console,
// page switches, and the driver's refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "demopage.h"
#include "testsupport/child.h"
#include "testsupport/latereader.h"
#include "testsupport/privatedev.h"
#include "testsupport/stdoutfail.h"
#include "testsupport/testsupport.h"
#include "winhost/color.h"

namespace pagepeek_test {
namespace {

namespace fs = std::filesystem;
using namespace demopage;

struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(uint32_t x, uint32_t y) const {
    const uint8_t *p = &rgb[3 * ((size_t)y * width + x)];
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
  }
  /* Pixels of one colour inside [x0,x1) x [y0,y1). */
  int Count(uint32_t color, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    int n = 0;
    for (uint32_t y = y0; y < y1; y++)
      for (uint32_t x = x0; x < x1; x++) n += At(x, y) == color;
    return n;
  }
  std::vector<uint8_t> Crop(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    std::vector<uint8_t> out;
    for (uint32_t y = y0; y < y1; y++)
      for (uint32_t x = x0; x < x1; x++) {
        uint32_t c = At(x, y);
        out.insert(out.end(), {(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c});
      }
    return out;
  }
};

Shot ReadPng(const fs::path &path) {
  Shot s;
  png_image img = {};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return s;
  img.format = PNG_FORMAT_RGB;
  s.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, s.rgb.data(), 0, nullptr)) return Shot();
  s.width = img.width;
  s.height = img.height;
  return s;
}

/* A demo colour as the screen shows it (through the YCrCb table). */
uint32_t Shown(uint32_t index) { return YcrcbToRgb(RgbToYcrcb(Rgb()[index] << 8)); }

struct Outcome {
  int status = -1;
  bool logWritten = false;  // the --log file exists after the run
  std::string log, output;
  Shot shot;
};

class Pagepeek : public ::testing::Test {
 protected:
  void SetUp() override { demopage::Write(Demo()); }
  fs::path Demo() { return dir / "demo"; }
  std::string Page() { return (Demo() / "demo.tvk").string(); }
  std::string Second() { return (Demo() / "demo2.tvk").string(); }

  /* The driver on the demo page with these steps; the run starts in a
  ** folder other than the page's. */
  Outcome Drive(const std::string &steps, std::vector<std::string> args = {}) {
    fs::path stepsFile = dir / "steps.txt", png = dir / "out.png", log = dir / "out.txt";
    if (!keepOutputs) {
      fs::remove(png);
      fs::remove(log);
    }
    ts::WriteFile(stepsFile, steps);
    std::vector<std::string> argv = {ts::BuiltProgram("pagepeek/pagepeek").string(), "--headless"};
    if (args.empty()) args = {Page(), "--steps", stepsFile.string(), "--png", png.string(), "--log", log.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::unique_ptr<ts::Child> child = Start(argv);
    Outcome r;
    EXPECT_TRUE(child->started());
    EXPECT_TRUE(child->Wait(&r.status)) << child->Output();
    r.output = child->Output();
    /* The driver ends with 0 or 1 alone: a crash fails the test even
    ** where the run's own files are all it looks at. */
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "pagepeek ended with " << ts::StatusText(r.status) << ": " << r.output;
    r.logWritten = fs::exists(log);
    if (r.logWritten) {
      std::vector<uint8_t> b = ts::ReadFile(log);
      r.log.assign(b.begin(), b.end());
    }
    if (fs::exists(png)) r.shot = ReadPng(png);
    return r;
  }

  /* The driver, with every file it writes limited to maxFileBytes when
  ** that is not negative (writes past it fail, as on a full disc). */
  std::unique_ptr<ts::Child> Start(const std::vector<std::string> &argv) {
    const std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY"};
    if (maxFileBytes < 0) return std::make_unique<ts::Child>(argv, env);
    struct rlimit saved, limit;
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = (rlim_t)maxFileBytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    /* Ignored, the signal leaves the write to fail with EFBIG; the child
    ** inherits both. */
    void (*was)(int) = std::signal(SIGXFSZ, SIG_IGN);
    auto child = std::make_unique<ts::Child>(argv, env);
    std::signal(SIGXFSZ, was);
    setrlimit(RLIMIT_FSIZE, &saved);
    return child;
  }

  int Fill(const Shot &s) {
    return s.Count(Shown(kFill), kSliderX, kSliderY + kSliderH / 2, kSliderX + kSliderW, kSliderY + kSliderH / 2 + 1);
  }
  int Highlight(const Shot &s, int x, int y, int w, int h) {
    return s.Count(Shown(kHigh), x - 8, y - 8, x + w + 8, y + h + 8);
  }
  /* The slider's highlight frame is whole: every pixel of its four bars
  ** (the ring kFrameW wide around the slider) in the frame colour, and
  ** none inside the slider or beyond the ring. */
  void ExpectSliderBars(const Shot &s) {
    const uint32_t high = Shown(kHigh), f = kFrameW, x0 = kSliderX - f, y0 = kSliderY - f;
    const uint32_t x1 = kSliderX + kSliderW + f, y1 = kSliderY + kSliderH + f;
    struct Bar {
      const char *name;
      uint32_t x0, y0, x1, y1;
    } bars[] = {{"top", x0, y0, x1, kSliderY},
                {"bottom", x0, kSliderY + kSliderH, x1, y1},
                {"left", x0, kSliderY, kSliderX, kSliderY + kSliderH},
                {"right", kSliderX + kSliderW, kSliderY, x1, kSliderY + kSliderH}};
    for (const Bar &b : bars)
      EXPECT_EQ(s.Count(high, b.x0, b.y0, b.x1, b.y1), (int)((b.x1 - b.x0) * (b.y1 - b.y0))) << b.name;
    EXPECT_EQ(Highlight(s, kSliderX, kSliderY, kSliderW, kSliderH), (int)((x1 - x0) * (y1 - y0) - kSliderW * kSliderH));
  }

  ts::TempDir dir;
  bool keepOutputs = false;   // Drive leaves earlier outputs in place
  int64_t maxFileBytes = -1;  // no limit
};

TEST_F(Pagepeek, LoadingTheDemoFromAnotherFolderLogsItsTablesImageAndOnLoad) {
  Outcome r = Drive("");
  ASSERT_EQ(r.status, 0) << r.output;
  // The colour table and image are named relative to the page: they load
  // only because the page's folder became the current one.
  EXPECT_NE(r.log.find("Loading CLUT 'demo.clt'\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Loading image 'stripes.tvx'\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("demo loaded\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Error"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("not found"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Can't"), std::string::npos) << r.log;
}

TEST_F(Pagepeek, TheScreenShowsTheDemoInItsColours) {
  Outcome r = Drive("");
  ASSERT_EQ(r.shot.width, 720u);
  ASSERT_EQ(r.shot.height, 480u);
  const Shot &s = r.shot;
  EXPECT_EQ(s.At(5, 5), Shown(kBack));
  EXPECT_EQ(s.At(700, 470), Shown(kBack));
  // Value 5 of 0..10 fills half the slider; the rest is its track.
  EXPECT_EQ(Fill(s), kSliderW / 2);
  EXPECT_EQ(s.At(kSliderX + kSliderW - 2, kSliderY + 2), Shown(kTrack));
  EXPECT_EQ(s.At(kSliderX + 1, kSliderY + kSliderH - 1), Shown(kFill));
  // The slider starts with the focus: its highlight bars are drawn.
  ExpectSliderBars(s);
  // Stripes 20 pixels wide, alternating.
  for (int i = 0; i < kImageW / kStripe; i++)
    for (int dx : {0, kStripe - 1})
      EXPECT_EQ(s.At(kImageX + i * kStripe + dx, kImageY + kImageH / 2), Shown(i % 2 ? kStripeB : kStripeA))
          << "stripe " << i;
  EXPECT_EQ(s.At(kImageX - 1, kImageY + 1), Shown(kBack));
  // The title's colour is only inside its box, where there is some.
  int inside = s.Count(Shown(kTitle), kTitleX, kTitleY, kTitleX + kTitleW, kTitleY + kTitleH);
  EXPECT_GT(inside, 50);
  EXPECT_EQ(s.Count(Shown(kTitle), 0, 0, 720, 480), inside);
}

TEST_F(Pagepeek, RightChangesTheSliderAndDownMovesTheFocus) {
  Outcome before = Drive("");
  Outcome r = Drive("key Right\n# the focus goes on to the select\nkey Down\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.log.find("slider now 6\n"), std::string::npos) << r.log;
  EXPECT_EQ(Fill(r.shot), kSliderW * 6 / 10);
  EXPECT_EQ(Highlight(before.shot, 40, 160, 300, 30), 0);
  EXPECT_GT(Highlight(r.shot, 40, 160, 300, 30), 0);
  // The slider's bars went with the focus, its fill stayed.
  ExpectSliderBars(before.shot);
  EXPECT_EQ(Highlight(r.shot, kSliderX, kSliderY, kSliderW, kSliderH), 0);
  EXPECT_EQ(r.shot.At(kSliderX - 1, kSliderY - 1), Shown(kBack));
  // Select on the select runs its onClick.
  Outcome click = Drive("key Down\nchar \\r\n");
  EXPECT_NE(click.log.find("chose 0\n"), std::string::npos) << click.log;
}

TEST_F(Pagepeek, ADigitFocusesTheNthWidgetAndThePinShowsAsterisks) {
  // Widgets count from the title: 3 is the slider, 6 the PIN field.
  Outcome slider = Drive("key Down\nchar 3\nkey Left\n");
  EXPECT_NE(slider.log.find("slider now 4\n"), std::string::npos) << slider.log;
  EXPECT_EQ(Fill(slider.shot), kSliderW * 4 / 10);
  ExpectSliderBars(slider.shot);
  Outcome empty = Drive("char 6\n");
  Outcome a = Drive("char 6\nchar 1\nchar 2\n"), b = Drive("char 6\nchar 9\nchar 8\n");
  EXPECT_GT(Highlight(empty.shot, 40, 260, 200, 30), 0);
  auto pin = [](const Shot &s) { return s.Crop(40, 260, 240, 290); };
  EXPECT_NE(pin(a.shot), pin(empty.shot));
  EXPECT_EQ(pin(a.shot), pin(b.shot));  // the same echo characters whatever the digits
}

TEST_F(Pagepeek, TheConsoleAndAPageSwitch) {
  Outcome r = Drive("type 1 + 2\ntype widgets.slider1.value\nload " + (Demo() / "demo2.tvk").string() + "\npng " + (dir / "mid.png").string() +
                "\n");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.log.find("--> 3\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("--> 5\n"), std::string::npos) << r.log;
  size_t un = r.log.find("demo unloaded\n"), second = r.log.find("second page loaded\n");
  ASSERT_NE(un, std::string::npos) << r.log;
  ASSERT_NE(second, std::string::npos) << r.log;
  EXPECT_LT(un, second);
  EXPECT_EQ(r.shot.At(5, 5), Shown(kTrack));
  EXPECT_EQ(ReadPng(dir / "mid.png").At(5, 5), Shown(kTrack));
}

TEST_F(Pagepeek, TheLogGoesToStandardOutputWithoutLog) {
  Outcome r = Drive("", {Page()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("demo loaded\n"), std::string::npos) << r.output;
}

TEST_F(Pagepeek, MissingFilesAndBadStepsEndWithStatusOne) {
  struct Case {
    const char *what;
    std::string steps;
    std::vector<std::string> args;
    std::string message;
  };
  std::string missing = (dir / "nowhere.tvk").string(), fifo = (dir / "steps.fifo").string();
  std::string image = (Demo() / "stripes.tvx").string(), table = (Demo() / "demo.clt").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  /* y.txt leads to x.png, which does not exist yet. */
  fs::create_symlink("x.png", dir / "y.txt");
  const Case cases[] = {
      {"missing page", "", {missing}, "cannot find page"},
      {"missing steps file", "", {Page(), "--steps", (dir / "none.txt").string()}, "cannot open steps file"},
      {"unknown step", "key Right\njump 3\n", {}, "steps.txt:2: unknown step 'jump'"},
      {"unknown key", "key Home\n", {}, "unknown key 'Home'"},
      {"bad wait", "wait soon\n", {}, "bad milliseconds 'soon'"},
      {"two characters", "char ab\n", {}, "bad character 'ab'"},
      {"missing load", "load " + missing + "\n", {}, "cannot find page"},
      {"no page", "", {"--png", "x.png"}, "usage: pagepeek --headless"},
      {"log over the page", "", {Page(), "--log", Page()}, "is an input"},
      {"PNG and log one file", "", {Page(), "--png", (dir / "o").string(), "--log", (dir / "o").string()},
       "cannot be one file"},
      {"PNG and log one file by two names", "",
       {Page(), "--png", (dir / "o").string(), "--log", (dir / "." / "o").string()}, "cannot be one file"},
      {"log through a link to the PNG", "",
       {Page(), "--png", (dir / "x.png").string(), "--log", (dir / "y.txt").string()}, "cannot be one file"},
      {"steps folder", "", {Page(), "--steps", dir.path().string()}, "cannot open steps file"},
      {"PNG step over the page", "png " + Page() + "\n", {}, "is an input"},
      {"PNG step over the steps file", "png " + (dir / "steps.txt").string() + "\n", {}, "is an input"},
      {"PNG step over a loaded page", "load " + Second() + "\npng " + Second() + "\n", {}, "is an input"},
      {"PNG step over the log", "png " + (dir / "out.txt").string() + "\n", {}, "cannot be one file"},
      // files the page loads are inputs too, refused by the output helper
      // in the kit's one wording
      {"PNG over the page's image", "", {Page(), "--png", image},
       "output file " + image + " is one of the inputs; nothing written\n"},
      {"log over the page's colour table", "", {Page(), "--log", table},
       "output file " + table + " is one of the inputs; nothing written\n"},
      {"log over the page's colour table, with a PNG", "", {Page(), "--png", (dir / "x.png").string(), "--log", table},
       "output file " + table + " is one of the inputs; nothing written\n"},
      {"steps line past the bound", "key Right\n#" + std::string(65536, 'x') + "\n", {},
       "steps.txt:2: line longer than 65536 bytes"},
      {"endless steps device", "", {Page(), "--steps", "/dev/zero"}, "'/dev/zero': it is not a regular file"},
      {"steps FIFO", "", {Page(), "--steps", fifo}, "it is not a regular file"},
      // without --log the log goes to standard output (here the pipe the
      // test reads), so a PNG may not
      {"PNG on standard output with the log", "", {Page(), "--png", "/dev/stdout"}, "is standard output"},
      {"PNG step on standard output with the log", "png /dev/fd/1\n", {Page(), "--steps", (dir / "steps.txt").string()},
       "is standard output"},
      {"PNG and log both standard output", "", {Page(), "--png", "/dev/stdout", "--log", "/proc/self/fd/1"},
       "cannot be one file"},
      // an empty name is refused as every writer refuses it, never taken
      // as an option not given
      {"empty PNG name", "", {Page(), "--png", "", "--log", (dir / "out.txt").string()}, "--png needs a file name"},
      {"empty log name", "", {Page(), "--log", ""}, "--log needs a file name"},
      {"empty steps name", "", {Page(), "--steps", "", "--log", (dir / "out.txt").string()},
       "--steps needs a file name"},
  };
  std::vector<uint8_t> second = ts::ReadFile(Second()), imageBytes = ts::ReadFile(image),
                       tableBytes = ts::ReadFile(table);
  /* Names the system's own files: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    for (const Case &c : cases) {
      Outcome r = Drive(c.steps, c.args);
      EXPECT_EQ(r.status, 1) << c.what << ": " << r.output;
      EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
      EXPECT_FALSE(r.logWritten) << c.what;  // refused before anything is written
    }
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
  EXPECT_EQ(ts::ReadFile(Page()), MainPage());
  EXPECT_EQ(ts::ReadFile(Second()), second);
  EXPECT_EQ(ts::ReadFile(image), imageBytes);
  EXPECT_EQ(ts::ReadFile(table), tableBytes);
  EXPECT_FALSE(fs::exists(dir / "o"));
  EXPECT_FALSE(fs::exists(dir / "x.png"));
  EXPECT_TRUE(fs::is_symlink(dir / "y.txt"));
}

// A steps line may fill the bound exactly; and with the log named, a PNG
// on standard output is the whole of standard output.
TEST_F(Pagepeek, StepsLinesUpToTheBoundAndAPngOnStandardOutput) {
  Outcome r = Drive("#" + std::string(65535, 'x') + "\ntype 1 + 1\n");
  EXPECT_EQ(r.status, 0) << r.output.substr(0, 300);
  EXPECT_NE(r.log.find("--> 2\n"), std::string::npos) << r.log;
  /* /dev/stdout is the system's own: only a /dev of the test's own may be
  ** at stake if the writer regresses. */
  bool isolated = ts::WithPrivateDev([&] {
    r = Drive("", {Page(), "--png", "/dev/stdout", "--log", (dir / "out.txt").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.rfind("\x89PNG\r\n\x1a\n", 0), 0u) << r.output.substr(0, 100);
    EXPECT_NE(r.log.find("demo loaded\n"), std::string::npos) << r.log;
  });
  if (!isolated) GTEST_SKIP() << ts::kNoPrivateDev;
}

// The last line of a steps file needs no line feed: a file of just
// `type 1 + 1` runs that step.
TEST_F(Pagepeek, AStepsFilesLastLineNeedsNoLineFeed) {
  Outcome r = Drive("type 1 + 1");
  EXPECT_EQ(r.status, 0) << r.output.substr(0, 300);
  EXPECT_NE(r.log.find("--> 2\n"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace pagepeek_test

namespace pagepeek_test {
namespace {

// A page the driver loads that the runtime refuses ends the run with
// status 1, after the PNG and the log are written as for any run; a page
// that loads ends with 0.
TEST_F(Pagepeek, APageThatDoesNotLoadEndsWithStatusOneAfterItsOutputs) {
  fs::path junk = dir / "junk.tvk", outdated = dir / "outdated.tvk";
  ts::WriteFile(junk, std::vector<uint8_t>(40, 'x'));
  std::vector<uint8_t> old = MainPage();
  old[6] = 1;  // version 1.00
  old[7] = 0;
  ts::WriteFile(outdated, old);
  fs::path png = dir / "out.png", log = dir / "out.txt";
  auto with = [&](const fs::path &page) {
    return std::vector<std::string>{page.string(), "--png", png.string(), "--log", log.string()};
  };
  struct Case {
    const char *what;
    std::string steps;
    std::vector<std::string> args;  // empty: the demo page
    int status;
    const char *message;
  } cases[] = {
      {"not a page file", "", with(junk), 1, "Not a page file\n"},
      {"outdated page file", "", with(outdated), 1, "Outdated page file"},
      {"a load step's page", "load " + junk.string() + "\n", {}, 1, "Not a page file\n"},
      {"the demo", "", {}, 0, "demo loaded\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Outcome r = Drive(c.steps, c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_EQ(r.output.find("did not load") != std::string::npos, c.status == 1) << r.output;
    EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
    EXPECT_EQ(r.shot.width, 720u);
  }
}

// A style without a font, in a fresh pagepeek (no font loaded at all): the
// message window names it once, at load, and drawing its text prints
// nothing on standard output or error.
TEST_F(Pagepeek, AStyleWithoutAFontIsNamedOnceInTheLogAndDrawsSilently) {
  using pagebuilder::Value;
  pagebuilder::PageBuilder b;
  b.Flags(1);
  pagebuilder::PageBuilder::Object bare;
  bare.Str("name", "bare").Int("size", 20).Color("color", kWhite);
  auto text = pagebuilder::Widget("text", "t", 40, 40, 300, 40);
  text.Str("value", "Hello").Str("textStyle", "bare");
  auto count = pagebuilder::Widget("number", "n", 40, 100, 100, 40);
  count.Int("value", 7).Str("textStyle", "bare");
  pagebuilder::PageBuilder::Object root(0, 0, 720, 480);
  root.Str("type", "group").Color("bgColor", kBack);
  root.Table("children", Value(b.Table({Value(b.Put(text)), Value(b.Put(count))})));
  root.Table("textStyles", Value(b.Table({Value(b.Put(bare))})));
  b.Root(Value(b.Put(root)));
  fs::path page = dir / "bare.tvk";
  ts::WriteFile(page, b.Build());
  Outcome r = Drive("type widgets.t.value = \"Again\"\n",
                    {page.string(), "--steps", (dir / "steps.txt").string(), "--log", (dir / "out.txt").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");
  const std::string named = "Text style 'bare' has no font: its text is not drawn\n";
  size_t at = r.log.find(named);
  ASSERT_NE(at, std::string::npos) << r.log;
  EXPECT_EQ(r.log.find(named, at + 1), std::string::npos) << r.log;
}

// Text so large that its one glyph image passes the glyph cache's budget
// draws without the library's budget line: standard output carries the
// log (no --log here) and nothing else, standard error nothing.
TEST_F(Pagepeek, HugeTextPrintsNoReportLineAmongTheLog) {
  pagebuilder::PageBuilder b;
  b.Flags(1);
  auto big = pagebuilder::Widget("text", "big", 0, 0, 720, 480);
  big.Str("value", "W").Str("textStyle", "huge");
  pagebuilder::PageBuilder::Object root(0, 0, 720, 480);
  root.Str("type", "group").Color("bgColor", kBack).Str("colorTable", "demo.clt");
  root.Table("children", Value(b.Table({Value(b.Put(big))})));
  root.Table("textStyles", Value(b.Table({Value(b.Put(pagebuilder::TextStyleObject("huge", DejaVu(), 1500, kWhite)))})));
  b.Root(Value(b.Put(root)));
  fs::path page = Demo() / "huge.tvk";
  ts::WriteFile(page, b.Build());
  Outcome r = Drive("", {page.string(), "--png", (dir / "out.png").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "Loading CLUT 'demo.clt'\n");
  EXPECT_GT(r.shot.Count(Shown(kWhite), 0, 0, 720, 480), 10000);
}

// A PNG or log that cannot be written (here: past a file-size limit of 0
// bytes) fails the run and leaves the earlier file of that name whole, with
// no temporary file beside it.
TEST_F(Pagepeek, AFailedWriteLeavesTheEarlierPngAndLogAsTheyWere) {
  Outcome good = Drive("");
  ASSERT_EQ(good.status, 0) << good.output;
  std::vector<uint8_t> png = ts::ReadFile(dir / "out.png"), log = ts::ReadFile(dir / "out.txt");
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(log.empty());
  keepOutputs = true;
  maxFileBytes = 0;
  Outcome r = Drive("type 1 + 2\n");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("cannot write '" + (dir / "out.png").string() + "'"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("cannot write '" + (dir / "out.txt").string() + "'"), std::string::npos) << r.output;
  EXPECT_EQ(ts::ReadFile(dir / "out.png"), png);
  EXPECT_EQ(ts::ReadFile(dir / "out.txt"), log);
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"demo", "out.png", "out.txt", "steps.txt"}));
}

}  // namespace
}  // namespace pagepeek_test

namespace pagepeek_test {
namespace {

// The steps file that ./scripts/run --demo uses runs cleanly, its comments
// included; the PIN field ends up focused with three echoed digits.
TEST_F(Pagepeek, TheDemoStepsFileRuns) {
  fs::path steps = fs::path(KIT_TEST_DATA).parent_path().parent_path() / "demo" / "demo.steps";
  Outcome r = Drive("", {Page(), "--steps", steps.string(), "--log", (dir / "out.txt").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char *line : {"slider now 6\n", "chose 0\n", "Enter observed\n", "--> 3\n", "timer fired\n"})
    EXPECT_NE(r.log.find(line), std::string::npos) << line << r.log;
  EXPECT_EQ(r.log.find("Error"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace pagepeek_test

namespace pagepeek_test {
namespace {

// The timer started by onLoad fires after 500 ms of the injected clock,
// not at 499.
TEST_F(Pagepeek, TheTimerFiresAtFiveHundredMilliseconds) {
  Outcome early = Drive("wait 499\n"), due = Drive("wait 499\nwait 1\n");
  EXPECT_EQ(early.log.find("timer fired"), std::string::npos) << early.log;
  EXPECT_NE(due.log.find("timer fired\n"), std::string::npos) << due.log;
  EXPECT_EQ(due.log.find("Error"), std::string::npos) << due.log;
}

// Enter reaches the pushed target's observer, which hides the image; the
// tick after it redraws the image's place with the background.
TEST_F(Pagepeek, EnterIsObservedAndTheImageIsHidden) {
  Outcome r = Drive("char \\r\n");
  EXPECT_NE(r.log.find("Enter observed\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Error"), std::string::npos) << r.log;
  EXPECT_EQ(r.shot.Count(Shown(kStripeA), kImageX, kImageY, kImageX + kImageW, kImageY + kImageH), 0);
  EXPECT_EQ(r.shot.At(kImageX + 5, kImageY + 5), Shown(kBack));
}

// A widget kept from the console across a page switch is inactive: using
// it says so, and nothing breaks (the sanitizer build runs this too).
TEST_F(Pagepeek, AWidgetKeptAcrossAPageSwitchIsInactive) {
  Outcome r = Drive("type TAVO.kept = widgets.slider1\nload " + (Demo() / "demo2.tvk").string() +
                    "\ntype TAVO.kept.value\ntype TAVO.kept.SetFocus()\ntype 2 + 2\n");
  EXPECT_EQ(r.status, 0) << r.output;
  size_t second = r.log.find("second page loaded\n"), inactive = r.log.find("Operation attempted on inactive widget");
  ASSERT_NE(second, std::string::npos) << r.log;
  ASSERT_NE(inactive, std::string::npos) << r.log;
  EXPECT_LT(second, inactive);
  EXPECT_NE(r.log.find("--> 4\n"), std::string::npos) << r.log;
}

// CompileFile from the console, its object file a FIFO that nobody reads:
// answered nil at once, as a script's File answers, so the run ends (the
// child is waited for within a bound) and the FIFO is left as it was.
TEST_F(Pagepeek, CompileFileToAFifoNobodyReadsAnswersNil) {
  ts::WriteFile(dir / "a.vs", std::string("x = 1;\n"));
  const std::string fifo = (dir / "ff").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Outcome r = Drive("type CompileFile(\"" + (dir / "a.vs").string() + "\", \"" + fifo + "\")\ntype 2 + 2\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.log.find("\"" + fifo + "\")\n--> nil\n2 + 2\n--> 4\n"), std::string::npos) << r.log;
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// The log on a standard output that cannot be written (a full device,
// closed, a pipe nobody reads with SIGPIPE ignored): status 1 and a
// message, the PNG written as ever; the same for the list of pages
// pagepeek_demo prints.
TEST(PagepeekStdout, StandardOutputThatCannotBeWrittenFailsTheRun) {
  std::string prog = "'" + ts::BuiltProgram("pagepeek/pagepeek").string() + "'";
  ts::CheckStdoutFailure({"pagepeek --headless", [](const fs::path &d) { demopage::Write(d / "demo"); },
                          "env -u DISPLAY -u WAYLAND_DISPLAY " + prog + " --headless demo/demo.tvk --png x.png",
                          "x.png"});
  std::string demo = "'" + ts::BuiltProgram("pagepeek/pagepeek_demo").string() + "'";
  ts::CheckStdoutFailure({"pagepeek_demo", [](const fs::path &) {}, demo + " pages", "pages/demo.tvk"});
}

// The PNG or the log a FIFO whose reader comes a second late: waited for,
// and the reader gets the file's bytes.
TEST(PagepeekOutputs, AFifoReadLateGetsThePngOrTheLog) {
  std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY '" + ts::BuiltProgram("pagepeek/pagepeek").string() +
                    "' --headless demo/demo.tvk ";
  for (const char *outputs : {"--png {OUT}", "--png x.png --log {OUT}"})
    ts::CheckLateReader({outputs, [](const fs::path &d) { demopage::Write(d / "demo"); }, run + outputs, ""});
}

}  // namespace
}  // namespace pagepeek_test
