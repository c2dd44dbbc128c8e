/*
** The colour table of docs/tools.md is what pixconv writes: each row's
** colour, converted from a 24-bit BMP, gives the row's Y, Cr, Cb (with
** alpha 0, as the source has none) and the row's -f_e655 word.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "picfixtures.h"
#include "../../ztx/tests/support/tooltest.h"

namespace docs_colours_test {

namespace {

namespace fs = std::filesystem;

struct Row {
  std::string name;
  int r, g, b, y, cr, cb;
  unsigned word;
};

fs::path GuidePath() {
  fs::path p(KIT_TEST_DATA);
  for (int i = 0; i < 5; i++) p = p.parent_path();
  return p / "docs/tools.md";
}

/* The rows of the table whose head starts "| Colour | R, G, B |". */
std::vector<Row> ReadTable(const std::string &text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("| Colour | R, G, B |", 0) == 0) {
      inTable = true;
      std::getline(in, line); /* the rule under the head */
      continue;
    }
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    Row r;
    char name[32];
    int n = std::sscanf(line.c_str(), "| %31s | %d, %d, %d | %d, %d, %d | 0x%x |", name, &r.r, &r.g, &r.b, &r.y,
                        &r.cr, &r.cb, &r.word);
    EXPECT_EQ(n, 8) << line;
    if (n != 8) continue;
    r.name = name;
    rows.push_back(r);
  }
  return rows;
}

std::vector<uint8_t> Convert(const fs::path &dir, const std::string &format, const char *out) {
  int status = -1;
  std::string text = tt::Run("pixconv", dir, "-bmp " + format + " -o " + out + " pic.bmp", &status);
  EXPECT_EQ(status, 0) << text;
  return ts::ReadFile(dir / out);
}

TEST(PixconvDocs, TheColourTableIsWhatPixconvWrites) {
  auto bytes = ts::ReadFile(GuidePath());
  ASSERT_FALSE(bytes.empty()) << GuidePath();
  std::vector<Row> rows = ReadTable(std::string(bytes.begin(), bytes.end()));
  ASSERT_GE(rows.size(), 4u);
  fx::BmpSpec s;
  s.width = (int32_t)rows.size();
  s.height = 1;
  s.depth = 24;
  for (const Row &r : rows) s.rgba.push_back(fx::Rgba{(uint8_t)r.r, (uint8_t)r.g, (uint8_t)r.b, 0});
  ts::TempDir d;
  ts::WriteFile(d / "pic.bmp", fx::bmpFile(s));
  std::vector<uint8_t> ycc = Convert(d.path(), "-f_e888alpha", "ycc.raw");
  std::vector<uint8_t> words = Convert(d.path(), "-f_e655", "e655.raw");
  ASSERT_EQ(ycc.size(), 4 * rows.size());
  ASSERT_EQ(words.size(), 2 * rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    const Row &r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(std::vector<int>(ycc.begin() + 4 * i, ycc.begin() + 4 * i + 4),
              (std::vector<int>{r.y, r.cr, r.cb, 0}));
    EXPECT_EQ((unsigned)(words[2 * i] << 8 | words[2 * i + 1]), r.word);
  }
}

}  // namespace

}  // namespace docs_colours_test
