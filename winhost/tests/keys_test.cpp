/*
 * Checks that keyboard input becomes runtime events. Each of the 256 character codes typed into
 * the screen window gives either the one event its table entry expects or no event. Arrow and
 * Delete key presses give fixed events, and keys sent to the messages window give no events but go
 * into that window's text. Each case clears events, advances the backend clock, feeds the input,
 * drains the host queue, and then compares the single recorded event, with its time stamp equal to
 * the backend clock.
 */
#include <map>

#include "hostfixture.h"

namespace keys_test {

namespace {

// Only the fields that vary between keys; ExpectOneEvent checks the rest as constants.
struct Expect {
  uint32_t id, param0;
};

/* The controller table, keyed by character. */
std::map<int, Expect> CharTable() {
  std::map<int, Expect> t = {
      {8, {0x80003, 0}},   {13, {0x80002, 0}},  {'K', {0x80002, 0}},  {'k', {0x80002, 0}},
      {'I', {0x80001, 1}}, {'i', {0x80001, 1}}, {'J', {0x80001, 4}},  {'j', {0x80001, 4}},
      {'L', {0x80001, 8}}, {'l', {0x80001, 8}}, {',', {0x80001, 2}},  {'<', {0x80001, 2}},
      {'U', {0x80001, 5}}, {'u', {0x80001, 5}}, {'O', {0x80001, 9}},  {'o', {0x80001, 9}},
      {'M', {0x80001, 6}}, {'m', {0x80001, 6}}, {'.', {0x80001, 10}}, {'>', {0x80001, 10}},
      {'S', {0x80011, 0}}, {'s', {0x80011, 0}},
  };
  // Digits carry the top bit with the digit in the low bits, so '3' gives param0 0x80000003.
  for (int d = 0; d <= 9; d++) t['0' + d] = {0x80006, 0x80000000u | (uint32_t)d};
  return t;
}

class KeysTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Start();
  }
  // Every key event must have size 28, classId 8, and zero keyCode and param1. Its stamp must
  // equal the one passed in.
  void ExpectOneEvent(const Expect &e, uint32_t stamp, const std::string &what) {
    ASSERT_EQ(events.size(), 1u) << what;
    const HostEvent &ev = events[0];
    EXPECT_EQ(ev.size, 28u) << what;
    EXPECT_EQ(ev.timeStamp, stamp) << what;
    EXPECT_EQ(ev.classId, 8u) << what;
    EXPECT_EQ(ev.id, e.id) << what;
    EXPECT_EQ(ev.keyCode, 0u) << what;
    EXPECT_EQ(ev.param0, e.param0) << what;
    EXPECT_EQ(ev.param1, 0u) << what;
  }
};

TEST_F(KeysTest, EveryCharacterMakesItsEventOrNone) {
  std::map<int, Expect> table = CharTable();
  for (int c = 0; c < 256; c++) {
    // Clearing events and moving the clock on each pass gives every character a fresh stamp, so a
    // leftover event cannot pass the check.
    events.clear();
    hb.AdvanceClock(7);
    hb.TypeChar(wnd::WindowId::Screen, (uint8_t)c);
    ASSERT_TRUE(Drain());
    auto it = table.find(c);
    if (it == table.end())
      EXPECT_TRUE(events.empty()) << "character " << c;
    else
      ExpectOneEvent(it->second, hb.Now(), "character " + std::to_string(c));
  }
}

TEST_F(KeysTest, ArrowsAndDeleteAsKeyDowns) {
  struct {
    wnd::Key key;
    Expect e;
  } cases[] = {
      {wnd::Key::Left, {0x80001, 4}},  {wnd::Key::Up, {0x80001, 1}},
      {wnd::Key::Right, {0x80001, 8}}, {wnd::Key::Down, {0x80001, 2}},
      {wnd::Key::Delete, {0x80004, 0}},
  };
  hb.AdvanceClock(0xFFFFFFF0u);  // stamps are the clock's, wrap and all
  for (auto &c : cases) {
    events.clear();
    hb.AdvanceClock(5);
    hb.PressKey(wnd::WindowId::Screen, c.key);
    ASSERT_TRUE(Drain());
    ExpectOneEvent(c.e, hb.Now(), "key " + std::to_string((int)c.key));
  }
}

// The typed 'k' lands as text in the messages window, and the Left press adds nothing; neither
// reaches dispatch_event.
TEST_F(KeysTest, KeysTypedIntoTheMessageWindowMakeNoEvents) {
  hb.TypeChar(wnd::WindowId::Messages, 'k');
  hb.PressKey(wnd::WindowId::Messages, wnd::Key::Left);
  ASSERT_TRUE(Drain());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(hb.MessageText(), "k");
}

}  // namespace

}  // namespace keys_test
