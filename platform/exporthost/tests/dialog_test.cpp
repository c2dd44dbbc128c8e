/*
** Modal dialogs over control tables: the procedure's messages, the user
** actions a script plays, the close box and the number fields.
*/
#include <gtest/gtest.h>

#include "exporthost/dialog.h"

namespace dialog_test {
namespace {

using namespace exporthost;

// events collects the messages the procedure receives. handleClose chooses whether the close box
// ends the dialog.
struct Seen {
  std::vector<std::string> events;
  bool handleClose = true;
};

// userData is set from the init lParam before being read, so every later message finds the Seen
// object.
intptr_t TestProc(Dialog *d, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == kWmInitDialog) d->userData = lParam;
  Seen *seen = reinterpret_cast<Seen *>(d->userData);
  switch (msg) {
    case kWmInitDialog:
      seen->events.push_back("init");
      CenterWindow(d, d->Parent());
      return 1;
    case kWmCommand:
      seen->events.push_back("command " + std::to_string(wParam & 0xFFFF) + "/" + std::to_string(wParam >> 16));
      // Only OK ends the dialog, with 1; Cancel and the other commands are just logged.
      if ((wParam & 0xFFFF) == (uintptr_t)kIdOk) EndDialog(d, 1);
      return 1;
    case kWmClose:
      seen->events.push_back("close");
      if (seen->handleClose) {
        // 7 distinguishes an ending by the close box from OK (1) and from the forced 0.
        EndDialog(d, 7);
        return 1;
      }
      return 0;
  }
  return 0;
}

// Radios 20 and 21 share group 1 and 22 is alone in group 2, which is why 22 stays checked after
// clicks on 20 and 21.
const DialogTemplate kTemplate = {42,
                                  "Test",
                                  {{1, ControlKind::Button, "OK", 0},
                                   {10, ControlKind::CheckBox, "Check", 0},
                                   {20, ControlKind::Radio, "A", 1},
                                   {21, ControlKind::Radio, "B", 1},
                                   {22, ControlKind::Radio, "C", 2},
                                   {30, ControlKind::Edit, "", 0}}};

}  // namespace

// Expected trace: init, then one command per accepted click or typing, then OK ends the dialog
// with 1. Init centres the dialog on the 200 x 100 parent, and the record shows it.
TEST(HostDialog, ScriptPlaysTheUser) {
  Seen seen;
  Window parent("parent");
  parent.width = 200;
  parent.height = 100;
  ScopedDialogScript script([](Dialog &d) {
    EXPECT_TRUE(d.Click(10));
    EXPECT_EQ(IsDlgButtonChecked(&d, 10), 1);
    EXPECT_TRUE(d.Click(22));
    EXPECT_TRUE(d.Click(20));
    EXPECT_TRUE(d.Click(21));
    EXPECT_EQ(IsDlgButtonChecked(&d, 20), 0);
    EXPECT_EQ(IsDlgButtonChecked(&d, 21), 1);
    EXPECT_EQ(IsDlgButtonChecked(&d, 22), 1); /* another group */
    EnableDlgItem(&d, 30, false);
    // A disabled edit refuses typing and sends nothing, so only one "command 30/768" appears.
    EXPECT_FALSE(d.Type(30, "x"));
    EnableDlgItem(&d, 30, true);
    EXPECT_TRUE(d.Type(30, "x"));
    // An unknown id is refused without any message reaching the procedure.
    EXPECT_FALSE(d.Click(99));
    d.Click(kIdOk);
  });
  EXPECT_EQ(DialogBoxParam(nullptr, kTemplate, &parent, TestProc, reinterpret_cast<intptr_t>(&seen)), 1);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"init", "command 10/0", "command 22/0", "command 20/0",
                                                    "command 21/0", "command 30/768", "command 1/0"}));
  ASSERT_EQ(DialogsShown().size(), 1u);
  EXPECT_EQ(DialogsShown()[0].templateId, 42);
  EXPECT_EQ(DialogsShown()[0].parentTitle, "parent");
  EXPECT_TRUE(DialogsShown()[0].centred);
  EXPECT_EQ(DialogsShown()[0].result, 1);
}

TEST(HostDialog, OpenDialogIsClosedThroughTheCloseBox) {
  Seen seen;
  {
    // With no script the dialog is still open after init, so DialogBoxParam goes through the close
    // box, which this procedure answers by ending with 7.
    ScopedDialogScript script(nullptr);
    EXPECT_EQ(DialogBoxParam(nullptr, kTemplate, nullptr, TestProc, reinterpret_cast<intptr_t>(&seen)), 7);
  }
  EXPECT_EQ(seen.events, (std::vector<std::string>{"init", "close"}));
  /* A procedure that leaves the close box alone gets a Cancel command,
  ** and a dialog still open after it ends with 0. */
  Seen other;
  other.handleClose = false;
  // The procedure returns 0 for close and ignores Cancel (id 2), so the dialog is finally forced
  // to end with 0.
  ScopedDialogScript script([](Dialog &) {});
  EXPECT_EQ(DialogBoxParam(nullptr, kTemplate, nullptr, TestProc, reinterpret_cast<intptr_t>(&other)), 0);
  EXPECT_EQ(other.events, (std::vector<std::string>{"init", "close", "command 2/0"}));
}

TEST(HostDialog, NumberFields) {
  struct Case {
    const char *text;
    bool isSigned;
    uint32_t value;
    bool ok;
  };
  const Case cases[] = {
      {"12", false, 12, true},          {" 34 ", false, 34, true},      {"", false, 0, false},
      {"abc", false, 0, false},         {"12x", false, 0, false},       {"-5", false, 0, false},
      {"-5", true, (uint32_t)-5, true}, {"4294967295", false, 0xFFFFFFFFu, true},
      {"4294967296", false, 0, false},  {"2147483648", true, 0, false}, {"-2147483648", true, 0x80000000u, true},
  };
  // Without a procedure, setting text sends nothing, so the number readers can be tested on their
  // own.
  Dialog d(kTemplate, nullptr, nullptr);
  for (const Case &c : cases) {
    SetDlgItemText(&d, 30, c.text);
    // ok starts as the opposite of the expected value, to show that each call really writes it.
    bool ok = !c.ok;
    EXPECT_EQ(GetDlgItemInt(&d, 30, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  struct FloatCase {
    const char *text;
    float value;
    bool ok;
  };
  // "1e99" overflows a float and fails through ERANGE.
  const FloatCase floats[] = {{"1.5", 1.5f, true}, {" -2 ", -2.0f, true}, {"x", 0.0f, false},
                              {"1e99", 0.0f, false}, {"", 0.0f, false},   {"3,5", 0.0f, false}};
  for (const FloatCase &c : floats) {
    SetDlgItemText(&d, 30, c.text);
    bool ok = !c.ok;
    EXPECT_EQ(GetDlgItemFloat(&d, 30, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemFloat(&d, 30, 90.0f);
  EXPECT_EQ(GetDlgItemText(&d, 30), "90");
  SetDlgItemFloat(&d, 30, 0.25f);
  EXPECT_EQ(GetDlgItemText(&d, 30), "0.25");
  SetDlgItemInt(&d, 30, (uint32_t)-3, true);
  EXPECT_EQ(GetDlgItemText(&d, 30), "-3");
  /* Missing controls read as nothing. */
  EXPECT_EQ(GetDlgItemText(&d, 99), "");
  EXPECT_EQ(IsDlgButtonChecked(&d, 99), 0);
  EXPECT_FALSE(IsDlgItemEnabled(&d, 99));
}

TEST(HostDialog, MessageBoxesAreRecorded) {
  // The scoped record makes the count below see only this test's boxes.
  ScopedUiRecord ui;
  Window w("main");
  EXPECT_EQ(MessageBox(&w, "text", "caption", kMbIconInformation), kIdOk);
  MessageBox(nullptr, "t2", "c2", 0);
  ASSERT_EQ(MessageBoxes().size(), 2u);
  EXPECT_EQ(MessageBoxes()[0].parentTitle, "main");
  EXPECT_EQ(MessageBoxes()[0].flags, kMbIconInformation);
  EXPECT_EQ(MessageBoxes()[1].parentTitle, "");
  // 500 'a's plus "-" plus "5" is 502 characters, which checks that the two-pass formatting keeps
  // long output whole.
  EXPECT_EQ(StrPrintf("%s-%d", std::string(500, 'a').c_str(), 5).size(), 502u);
}

}  // namespace dialog_test
