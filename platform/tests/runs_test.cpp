// Runs of a process that makes one after another (a window's builds and
// saves): each holds as inputs only what it reads, whatever the runs
// before it read; a run inside another forgets nothing of the outer's.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/inputs.h"
#include "platform/regularfile.h"
#include "testsupport/testsupport.h"

namespace runs_test {

namespace fs = std::filesystem;

namespace {

/* Reads the file through the kit's opener, as a run reads an input. */
void Read(const fs::path &p) {
  FILE *f = rf_fopen(p.c_str());
  ASSERT_NE(f, nullptr) << p;
  fclose(f);
}

bool IsInput(const fs::path &p) {
  rf_Id id;
  return rf_IdOfPath(p.c_str(), &id) && rf_IsInput(id);
}

struct Runs : ::testing::Test {
  ts::TempDir dir;
  fs::path a = dir / "a.bin", b = dir / "b.bin";
  void SetUp() override {
    rf_ForgetInputs();
    ts::WriteFile(a, std::string("a"));
    ts::WriteFile(b, std::string("b"));
  }
  void TearDown() override { rf_ForgetInputs(); }
};

}  // namespace

TEST_F(Runs, EachRunHoldsOnlyWhatItReads) {
  /* Read before any run (as a window reads at start-up): not carried
  ** into the first run. */
  Read(a);
  ASSERT_TRUE(IsInput(a));
  {
    rf_Run build;
    EXPECT_FALSE(IsInput(a));
    Read(b);
    EXPECT_TRUE(IsInput(b));
  }
  /* Ended: what it read is no input of the next. */
  EXPECT_FALSE(IsInput(b));
  {
    rf_Run save;
    EXPECT_FALSE(IsInput(b));
  }
}

TEST_F(Runs, AnInnerRunForgetsNothingOfTheOuter) {
  rf_Run command;
  Read(a);
  {
    rf_Run build;
    EXPECT_TRUE(IsInput(a));
    Read(b);
  }
  /* The command's run goes on with both. */
  EXPECT_TRUE(IsInput(a));
  EXPECT_TRUE(IsInput(b));
  {
    rf_Run header;
    EXPECT_TRUE(IsInput(b));
  }
  EXPECT_TRUE(IsInput(a));
}

/* Without runs the process is one run, as a command-line tool's is: what
** it read stays an input to its end. */
TEST_F(Runs, WithoutRunsTheInputsStay) {
  Read(a);
  Read(b);
  EXPECT_TRUE(IsInput(a));
  EXPECT_TRUE(IsInput(b));
}

}  // namespace runs_test
