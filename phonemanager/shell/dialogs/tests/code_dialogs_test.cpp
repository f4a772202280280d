/*
 * Drives the dialogs for entering, changing and locking codes without a visible desktop, and
 * checks their fields, message boxes, requests to the phone and remembered codes. The second
 * function given to ui.RunModal plays the user while the dialog is open, so typing, clicking and
 * reading controls belong inside it; what the phone and the profile received is mostly checked
 * after it returns. The answer to an expected message box is queued before the click that opens
 * the box. GoogleTest builds a new fixture for each test, so records add up within one test but
 * not across tests.
 */
#include <QDialog>
#include <QLineEdit>
#include <fstream>
#include <functional>
#include <sstream>

#include "phonemanager/shell/dialogs/ChangeCodeDlg.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/LockCodeDlg.h"
#include "phonemanager/shell/dialogs/Pin2Dlg.h"
#include "phonemanager/shell/dialogs/PinCodeDlg.h"
#include "phonemanager/shell/dialogs/tests/DialogFixture.h"
#include "platform/registry/RegKey.h"

namespace dialogtest {
namespace {

using namespace dravinsel;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;

class CodeDialogsTest : public DialogFixture {};

// Binary mode keeps the bytes as they are on disk, since the secret store's file need not be text.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every code field of the three code dialogs: a letter or a ninth digit goes
// again at once, with the warning beep; digits typed stay.
TEST_F(CodeDialogsTest, CodeFieldsTakeDigitsOnlyAndAtMostEight) {
  struct Case {
    const char* dialog;
    int field;
    std::function<int()> open;
  };
  // The dialogs stand outside the table because its functions capture them by reference, and the
  // change dialog is opened three times, once for each of its fields. The PIN dialog can do with a
  // null target here, as each run ends in Cancel.
  CPinCodeDlg pin(kCodeSimPin, nullptr, frame);
  CChangeCodeDlg change(kCodeSimPin, frame);
  CLockCodeDlg lock(kCodeSimPin, frame);
  const Case cases[] = {
      {"215", 1177, [&] { return pin.DoModal(); }},     {"216 previous", 1163, [&] { return change.DoModal(); }},
      {"216 new", 1164, [&] { return change.DoModal(); }}, {"216 confirm", 1165, [&] { return change.DoModal(); }},
      {"217", 1177, [&] { return lock.DoModal(); }},
  };
  for (const Case& c : cases) {
    // Beeps are counted per case; without this the second case would start with the two beeps of
    // the first.
    ui.ClearRecords();
    ui.RunModal(c.open, [&] {
      ui.Type(c.field, "12a");
      EXPECT_EQ(ui.Text(c.field), "12") << c.dialog;
      EXPECT_EQ(ui.Beeps().size(), 1u) << c.dialog;
      // The field holds "12", so 3 to 8 fill it to eight digits and the 9 is the ninth: it is
      // taken out with the second beep.
      ui.Type(c.field, "3456789");
      EXPECT_EQ(ui.Text(c.field), "12345678") << c.dialog << ": a ninth digit is taken out";
      EXPECT_EQ(ui.Beeps().size(), 2u) << c.dialog;
      auto* edit = qobject_cast<QLineEdit*>(&ui.Control(c.field));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->cursorPosition(), 8) << c.dialog << ": the caret stays at the end";
      EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << c.dialog;
      ui.Click(IDCANCEL);
    });
    EXPECT_TRUE(ui.MessageBoxes().empty()) << c.dialog;
  }
  EXPECT_TRUE(device().calls.empty());
}

// The length is checked on OK and not at each key. "123" brings the message box and an emptied
// field, the dialog stays open, and "1234" then goes to the phone as the single request.
TEST_F(CodeDialogsTest, ShortCodeIsRefusedOnlyWhenOkIsPressed) {
  CPinCodeDlg dlg(kCodeSimPin, &device(), frame);
  ui.AnswerNextMessageBox(IDOK);
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.Type(1177, "123");
    EXPECT_TRUE(ui.MessageBoxes().empty()) << "nothing is said while typing";
    ui.Click(IDOK);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.Text(1177), "") << "the dialog starts again";
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(device().calls.empty()) << "nothing reaches the phone";
    ui.Type(1177, "1234");
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  const auto& box = ui.MessageBoxes().at(0);
  EXPECT_EQ(box.text, "Incorrect PIN code entered. Please reenter.");
  EXPECT_EQ(box.caption, "NUV Phone Manager");
  EXPECT_TRUE(box.topmost);
  EXPECT_EQ(device().calls, std::vector<std::string>{"EnterPin 1234"});
}

// Unblocking with a PUK sets a new PIN that the user did not type, so the hint in the dialog and
// the request to the phone must name the same one, here 2468. It is set before the dialog is
// built.
TEST_F(CodeDialogsTest, PukIsSentWithThePresetNewPinItNames) {
  frame.presetPin = "2468";
  CPinCodeDlg dlg(kCodeSimPuk, &device(), frame);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "Enter the PUK code for SIM card");
    EXPECT_EQ(ui.Text(1170), "You must enter the PUK code for SIM card for the program to work correctly.");
    EXPECT_EQ(ui.Text(1174), "PUK codes are used to unblock your cell phone. The new PIN code will be \"2468\".");
    ui.Type(1177, "87654321");
    ui.Click(IDOK);
  });
  EXPECT_EQ(device().calls, std::vector<std::string>{"EnterPin puk 87654321 new 2468"});
}

// A code is kept only when the user asks, and then only in the secret store.
TEST_F(CodeDialogsTest, KeepTheCodeStoresItOnlyInTheSecretStore) {
  {
    // The block ends this dialog's life before the next one is built, so the code offered later
    // can come from the stored profile alone.
    CPinCodeDlg dlg(kCodeSimPin, &device(), frame);
    ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui.Text(1174), "Warning, if you enter an incorrect code, you may block the phone or the SIM card.");
      EXPECT_FALSE(ui.IsChecked(1016));
      ui.Type(1177, "97531");
      ui.SetCheck(1016, true);
      ui.Click(IDOK);
    });
  }
  const plat::RegKey profile = plat::RegKey::Open(plat::HKeyCurrentUser, kProfileSection);
  ASSERT_TRUE(profile);
  // The default 9 is neither 0 nor 1, so a missing value cannot pass for a cleared or a set flag.
  EXPECT_EQ(profile.GetDword("CK_SIM PIN", 9), 1u);
  EXPECT_FALSE(profile.HasValue("SIM PIN")) << "no code in the registry";
  const std::filesystem::path secrets = plat::SecretStore("Dravinsel").FilePath();
  EXPECT_EQ(FileText(secrets).find("97531"), std::string::npos) << "not in clear in the store's file either";

  {
    CPinCodeDlg again(kCodeSimPin, &device(), frame);
    ui.RunModal([&] { return again.DoModal(); }, [&] {
      EXPECT_EQ(ui.Text(1177), "97531") << "the remembered code is offered";
      EXPECT_TRUE(ui.IsChecked(1016));
      // Clearing the box and pressing OK makes the profile forget the code: the flag becomes 0 and
      // the secret is removed.
      ui.SetCheck(1016, false);
      ui.Click(IDOK);
    });
  }
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, kProfileSection).GetDword("CK_SIM PIN", 9), 0u);
  // The secret's name is the profile section, a slash and the state name of the code kind.
  EXPECT_FALSE(plat::SecretStore("Dravinsel").Get(std::string(kProfileSection) + "/SIM PIN")) << "forgotten";
}

// Switching remembering off works in both directions: the stored 1111 is not offered, and 2222
// does not replace it although the box is ticked.
TEST_F(CodeDialogsTest, SourcePhoneCodeIsNeverRemembered) {
  Remember(kCodeSimPin, "1111");
  CPinCodeDlg dlg(kCodeSimPin, &device(), frame);
  // Set before DoModal, since a remembered code would already stand in the field once the dialog
  // is open.
  dlg.SetRemembering(false);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1177), "") << "the profile's code is not offered for another phone";
    ui.Type(1177, "2222");
    ui.SetCheck(1016, true);
    ui.Click(IDOK);
  });
  std::string code;
  bool remember = false;
  sync().GetProfileField(kCodeSimPin, code, remember);
  EXPECT_EQ(code, "1111");
}

// The typed previous code is compared with the remembered one first, so a mismatch costs none of
// the tries the phone allows. After the message the dialog puts 1234 back and empties the new
// code.
TEST_F(CodeDialogsTest, DifferentRememberedPinYields320WithoutThePhone) {
  Remember(kCodeSimPin, "1234");
  CChangeCodeDlg dlg(kCodeSimPin, frame);
  ui.AnswerNextMessageBox(IDOK);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1163), "1234");
    // Retype replaces the offered code, whereas Type adds to what the field holds.
    ui.Retype(1163, "4321");
    ui.Type(1164, "5678");
    ui.Type(1165, "5678");
    ui.Click(IDOK);
    EXPECT_EQ(ui.Text(1163), "1234") << "started again";
    EXPECT_EQ(ui.Text(1164), "");
    ui.Click(IDCANCEL);
  });
  EXPECT_EQ(Texts(), std::vector<std::string>{"The old PIN code is invalid. Please reenter."});
  EXPECT_TRUE(device().calls.empty());
}

TEST_F(CodeDialogsTest, ChangeRefusalsInTheirOrder) {
  struct Case {
    const char *previous, *fresh, *confirm, *message;
  };
  // Each row has one fault: no previous code, a previous code of three digits, a new code of three
  // digits, and a confirmation that differs in its last digit. A missing previous code gets
  // another message than a short one.
  const Case cases[] = {
      {"", "5678", "5678", "The old PIN code is invalid. Please reenter."},
      {"123", "5678", "5678", "Incorrect PIN code entered. Please reenter."},
      {"1234", "567", "567", "Incorrect PIN code entered. Please reenter."},
      {"1234", "5678", "5679", "The new PIN codes do not match. Enter the new PIN code in both text fields."},
  };
  for (const Case& c : cases) {
    ui.ClearRecords();
    CChangeCodeDlg dlg(kCodeSimPin, frame);
    ui.AnswerNextMessageBox(IDOK);
    ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      ui.Type(1163, c.previous);
      ui.Type(1164, c.fresh);
      ui.Type(1165, c.confirm);
      ui.Click(IDOK);
      // A refusal leaves the dialog open, so Cancel is needed to end the modal run.
      ui.Click(IDCANCEL);
    });
    EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.previous << "/" << c.fresh << "/" << c.confirm;
  }
  EXPECT_TRUE(device().calls.empty());
}

// With nothing remembered there is nothing to compare 0000 with, so the phone decides. The request
// must lie between pausing and resuming the polling, and a success is followed by one new reading
// of the code states.
TEST_F(CodeDialogsTest, WithoutRememberedCodeAnyPreviousCodeGoesToThePhone) {
  CChangeCodeDlg dlg(kCodeSimPin2, frame);
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "Modify the PIN2 code for SIM card");
    ui.Type(1163, "0000");
    ui.Type(1164, "13579");
    ui.Type(1165, "13579");
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(device().calls, (std::vector<std::string>{"PausePolling", "ChangeCode P2 0000 13579", "ResumePolling"}));
  EXPECT_EQ(sync().codeStateReads, 1);
  std::string code;
  // Starts as the opposite of the expected value, so the false has to come from the profile.
  bool remember = true;
  sync().GetProfileField(kCodeSimPin2, code, remember);
  EXPECT_FALSE(remember) << "a code not remembered before is not remembered after";
}

// The previous code is not typed because the remembered 1234 is already in its field. The profile
// must follow the change, or the next dialog would offer a code the phone no longer accepts.
TEST_F(CodeDialogsTest, SuccessfulChangeRemembersTheNewCode) {
  Remember(kCodeSimPin, "1234");
  CChangeCodeDlg dlg(kCodeSimPin, frame);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.Type(1164, "8642");
    ui.Type(1165, "8642");
    ui.Click(IDOK);
  });
  std::string code;
  bool remember = false;
  sync().GetProfileField(kCodeSimPin, code, remember);
  EXPECT_TRUE(remember);
  EXPECT_EQ(code, "8642");
}

// After a refusal the remembered code can no longer be relied on, so it is dropped. Polling is
// resumed all the same, and the code states are not read again because nothing changed.
TEST_F(CodeDialogsTest, FailedChangeShowsThePhonesErrorAndStopsRemembering) {
  Remember(kCodeSimPin, "1234");
  device().result = (16 << 16) | 2;  // +CME ERROR: 16, incorrect password
  CChangeCodeDlg dlg(kCodeSimPin, frame);
  ui.AnswerNextMessageBox(IDOK);
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.Type(1164, "8642");
    ui.Type(1165, "8642");
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK) << "the dialog closes after the phone's answer";
  EXPECT_EQ(Texts(), std::vector<std::string>{"Wrong password"});
  EXPECT_EQ(device().calls.back(), "ResumePolling");
  std::string code;
  bool remember = true;
  sync().GetProfileField(kCodeSimPin, code, remember);
  EXPECT_FALSE(remember);
  EXPECT_EQ(sync().codeStateReads, 0);
}

// The current state decides the request: a locked code (1) is to be unlocked, so "off" is sent,
// and an unlocked one (0) is to be locked with "on". Title and request must agree.
TEST_F(CodeDialogsTest, LockDialogSwitchesTheRequest) {
  struct Case {
    int lockState;
    const char* title;
    const char* call;
  };
  const Case cases[] = {
      {1, "Unlock PIN code for SIM card", "SetCodeLock SC off 1234"},
      {0, "Lock the PIN code for SIM card", "SetCodeLock SC on 1234"},
  };
  for (const Case& c : cases) {
    // The whole list is compared below, so the three entries of the previous case have to go.
    device().calls.clear();
    // Entry 0 belongs to the SIM PIN; it is set before the dialog is built, which takes its title
    // from it.
    sync().codeStates.codes[0].lockState = c.lockState;
    CLockCodeDlg dlg(kCodeSimPin, frame);
    ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui.Active().GetWindowText(), c.title);
      EXPECT_EQ(ui.Text(1176), "PIN code for SIM card");
      ui.Type(1177, "1234");
      ui.Click(IDOK);
    });
    EXPECT_EQ(device().calls, (std::vector<std::string>{"PausePolling", c.call, "ResumePolling"}));
  }
}

// The progress window of a code operation disables the shown main window;
// whatever the phone answers, the main window is usable again afterwards,
// and a refusal says how many tries are left when the phone tells.
TEST_F(CodeDialogsTest, CodeOperationNeverLeavesTheMainWindowDisabled) {
  struct Case {
    int phoneResult;
    int attemptsLeft;
    std::vector<std::string> messages;
  };
  // A success shows no message even though three tries are known; a refusal shows the phone's
  // error, with a second line when the count is 2 and without one when it is -1.
  const Case cases[] = {
      {1, 3, {}},
      {(16 << 16) | 2, -1, {"Wrong password"}},
      {(16 << 16) | 2, 2, {"Wrong password\n2 attempt(s) left."}},
  };
  // The main window starts hidden, and the disabling under test concerns a shown one.
  frame.MainWindow()->ShowWindow(plat::ui::SW_SHOW);
  for (const Case& c : cases) {
    device().result = c.phoneResult;
    device().attemptsLeft = c.attemptsLeft;
    ui.ClearRecords();
    // A box opens on a refusal only, so an answer is queued just for those cases.
    if (!c.messages.empty()) ui.AnswerNextMessageBox(IDOK);
    CLockCodeDlg dlg(kCodeSimPin, frame);
    ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      ui.Type(1177, "1234");
      ui.Click(IDOK);
    });
    EXPECT_EQ(Texts(), c.messages);
    EXPECT_TRUE(frame.MainWindow()->IsWindowEnabled()) << c.phoneResult;
  }
}

// "12" fails for its length and "9999", though well formed, for differing from the remembered
// 1234. Each refusal opens its own box, hence the two queued answers, and neither code reaches the
// phone.
TEST_F(CodeDialogsTest, LockDialogRefusesABadOrDifferentCode) {
  Remember(kCodeSimPin, "1234");
  CLockCodeDlg dlg(kCodeSimPin, frame);
  ui.AnswerNextMessageBox(IDOK);
  ui.AnswerNextMessageBox(IDOK);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.Retype(1177, "12");
    ui.Click(IDOK);
    ui.Retype(1177, "9999");
    ui.Click(IDOK);
    ui.Click(IDCANCEL);
  });
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Incorrect PIN code entered. Please reenter.",
                                               "The old PIN code is invalid. Please reenter."}));
  EXPECT_TRUE(device().calls.empty());
}

// The dialog writes to the caller's string instead of calling a phone. OK puts the typed digits
// there, and Cancel empties it even though it still held 1234 from the first run, so an empty
// string tells the caller that no code was given.
TEST_F(CodeDialogsTest, Pin2CopiesOnOkAndEmptiesOnCancel) {
  std::string code = "previous";
  CPin2Dlg ok(code, frame.MainWindow());
  ui.RunModal([&] { return ok.DoModal(); }, [&] {
    ui.Type(1177, "12x34");
    EXPECT_EQ(ui.Text(1177), "1234") << "the field takes digits only";
    ui.Click(IDOK);
  });
  EXPECT_EQ(code, "1234");
  CPin2Dlg cancel(code, frame.MainWindow());
  ui.RunModal([&] { return cancel.DoModal(); }, [&] {
    ui.Type(1177, "5678");
    ui.Click(IDCANCEL);
  });
  EXPECT_EQ(code, "");
}

}  // namespace
}  // namespace dialogtest
