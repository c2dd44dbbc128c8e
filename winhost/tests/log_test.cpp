/*
 * Tests the log window. LogPrintf output is held until an LF or a full 1024-character buffer, and
 * each LF is written as CR LF. Old text is trimmed once the window grows, while the selection
 * keeps its place. Enter in the messages window hands the selection, or else the caret's line, to
 * console_eval. The fixture's console_eval echoes what it got as "--> " output, so a test sees
 * both what ran and where the reply landed. Without a window, output goes to standard error.
 */
#include <cstdio>

#include "hostfixture.h"
#include "testsupport/testsupport.h"

namespace log_test {

namespace {

class LogTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // Replaces the base hook before Start so the host gets this one. It does not add "eval" to
    // calls.
    rt.console_eval = [this](const char *bytes, uint32_t len) {
      evals.emplace_back(bytes, len);
      LogPrintf("--> %.*s\n", (int)len, bytes);  // the runtime answers in the window
    };
    Start();
  }
  wnd::EditModel &Edit() { return LogWindowGet()->edit; }
  /* One output line of exactly 100 characters with its CR LF. */
  static void Line(int n) { LogPrintf("%097d|\n", n); }
};

TEST_F(LogTest, LineEndsBecomeCrLf) {
  LogPrintf("a\nb\n");
  EXPECT_EQ(hb.MessageText(), "a\r\nb\r\n");
}

TEST_F(LogTest, PartialLineWaitsForLfOr1024Characters) {
  LogPrintf("abc");
  EXPECT_EQ(hb.MessageText(), "");
  LogPrintf("\n");
  EXPECT_EQ(hb.MessageText(), "abc\r\n");
  Edit().SetText("");
  for (int i = 0; i < 1024; i++) LogPutChar('x');
  EXPECT_EQ(hb.MessageText(), "");  // the buffer is full, not yet written
  // The 1025th character first writes the full buffer. It then waits in the buffer itself until
  // LogFlush.
  LogPutChar('y');
  EXPECT_EQ(hb.MessageText(), std::string(1024, 'x'));
  LogFlush();
  EXPECT_EQ(hb.MessageText(), std::string(1024, 'x') + "y");
}

TEST_F(LogTest, LongMessagesArriveWhole) {
  std::string big(5000, 'q');
  LogPrintf("%s\n", big.c_str());
  EXPECT_EQ(hb.MessageText(), big + "\r\n");
  Edit().SetText("");
  // "%4990d" right-justifies 7 in 4990 columns, so the bracketed field is 4992 characters. Adding
  // "tail" and CR LF gives 4998.
  LogPrintf("[%4990d]%s\n", 7, "tail");
  ASSERT_EQ(hb.MessageText().size(), 4992u + 4 + 2);
  EXPECT_EQ(hb.MessageText().substr(4985), "     7]tail\r\n");
}

TEST_F(LogTest, TrimKeepsTheCaretsPlace) {
  for (int i = 0; i < 201; i++) Line(i);
  ASSERT_EQ(Edit().TextLength(), 20100);
  Edit().SetSel(5000, 5010);  // inside line 50
  Line(201);
  // Lines 0-19 (up to the line holding character 2000) went; the selection
  // moved back by 2000 and the new line replaced it, as output always
  // replaces the selection.
  EXPECT_EQ(Edit().Text().substr(0, 100), std::string(97 - 2, '0') + "20|\r\n");
  EXPECT_EQ(Edit().Text().substr(3000, 100), std::string(97 - 3, '0') + "201|\r\n");
  EXPECT_EQ(Edit().Caret(), 3100);
  EXPECT_EQ(Edit().TextLength(), 20100 - 2000 - 10 + 100);
}

TEST_F(LogTest, TrimWithTheSelectionInTheRemovedPartAppendsAtTheEnd) {
  for (int i = 0; i < 201; i++) Line(i);
  Edit().SetSel(100, 200);  // inside line 1, which the trim removes
  Line(201);
  ASSERT_EQ(Edit().TextLength(), 20100 - 2000 + 100);
  EXPECT_EQ(Edit().Text().substr(0, 100), std::string(97 - 2, '0') + "20|\r\n");
  EXPECT_EQ(Edit().Text().substr(18100), std::string(97 - 3, '0') + "201|\r\n");
  EXPECT_EQ(Edit().Caret(), Edit().TextLength());
  Line(202);
  EXPECT_EQ(Edit().Text().substr(18200), std::string(97 - 3, '0') + "202|\r\n");
}

TEST_F(LogTest, LongRunsStayBounded) {
  // Repeated trims must hold the text to 20200 characters, and the last line, 1999, must still end
  // it.
  for (int i = 0; i < 2000; i++) Line(i);
  EXPECT_LE(Edit().TextLength(), 20100 + 100);
  EXPECT_EQ(Edit().Text().substr(Edit().TextLength() - 6), std::string("999|\r\n"));
}

TEST_F(LogTest, EnterWithASelectionRunsExactlyTheSelection) {
  LogPrintf("hello world\n");
  // Selects "world", characters 6 to 11 of "hello world".
  hb.SetSelection(6, 11);
  hb.TypeChar(wnd::WindowId::Messages, 13);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(evals, std::vector<std::string>{"world"});
  // The line break went in after the selection; output lands at the caret.
  EXPECT_EQ(hb.MessageText(), "hello world\r\n--> world\r\n\r\n");
}

TEST_F(LogTest, EnterMidLineRunsTheWholeLineAndMovesTheCaretToItsEnd) {
  LogPrintf("x = 1\n");
  // An empty selection at 2 still sends the whole line "x = 1". The break goes in at the line's
  // end, and the echo follows it.
  hb.SetSelection(2, 2);
  hb.TypeChar(wnd::WindowId::Messages, 13);
  ASSERT_TRUE(Drain());
  EXPECT_EQ(evals, std::vector<std::string>{"x = 1"});
  EXPECT_EQ(hb.MessageText(), "x = 1\r\n--> x = 1\r\n\r\n");
}

TEST_F(LogTest, EnterOnAnEmptyLineRunsNothing) {
  LogPrintf("ready\n");
  // The caret sits on the empty line after "ready", so only a line break is added.
  hb.TypeChar(wnd::WindowId::Messages, 13);
  ASSERT_TRUE(Drain());
  EXPECT_TRUE(evals.empty());
  EXPECT_EQ(hb.MessageText(), "ready\r\n\r\n");
}

TEST_F(LogTest, TypedLinesAreEditedThenRun) {
  LogPrintf("ready\n");
  for (char c : std::string("1+22")) hb.TypeChar(wnd::WindowId::Messages, (uint8_t)c);
  // Character 8 deletes the second '2'. TypeLine then types "3" and ends the line, which runs
  // "1+23".
  hb.TypeChar(wnd::WindowId::Messages, 8);
  hb.TypeLine("3");
  ASSERT_TRUE(Drain());
  EXPECT_EQ(evals, std::vector<std::string>{"1+23"});
  EXPECT_EQ(hb.MessageText(), "ready\r\n1+23\r\n--> 1+23\r\n");
}

// No fixture runs HostStart here, so there is no log window, and the LF stays a bare LF.
TEST(LogWithoutWindow, GoesToStandardError) {
  ts::CaptureFd err(2);
  LogPrintf("no window %d\n", 5);
  EXPECT_EQ(err.Stop(), "no window 5\n");
}

}  // namespace

}  // namespace log_test
