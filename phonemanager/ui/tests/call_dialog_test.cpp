// The simple call dialog (129) on the simulated phone and virtual time: the
// Call button follows the number, a busy number is told and the dialog
// stays, Cancel while the far end rings ends the call and closes, the
// duration of a connected call, the hands-free box only with the
// capability, a ringing call answered and the dialog closing after its
// end, numbers that reach the phone as dial characters only, and a name
// or number of the address book typed in calling that entry.
#include <gtest/gtest.h>

#include <functional>
#include <QWidget>

#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/calls/CallDlg.h"
#include "phonemanager/ui/tests/AddressBookSample.h"
#include "platform/clock/Clock.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDOK;

std::filesystem::path CallDialogScreenshot(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots" / (name + ".png");
}

// The far end hangs up once its time is up (a platform timer, on virtual
// time, as the dialog's loop passes the window messages on).
class FarEndHangUp : public plat::ui::Window {
 public:
  FarEndHangUp(nuvtest::PhoneSim& phone, std::uint32_t afterMs) : phone_(phone) {
    Attach(&widget_);
    (void)SetTimer(1, afterMs);
  }
  void OnTimer(std::uintptr_t id) override {
    (void)KillTimer(id);
    phone_.RemoteHangUp();
  }

 private:
  QWidget widget_;
  nuvtest::PhoneSim& phone_;
};

// Runs an action once its time is up (a platform timer on virtual time).
class CallDialogLater : public plat::ui::Window {
 public:
  CallDialogLater(std::uint32_t afterMs, std::function<void()> action) : action_(std::move(action)) {
    Attach(&widget_);
    (void)SetTimer(1, afterMs);
  }
  void OnTimer(std::uintptr_t id) override {
    (void)KillTimer(id);
    action_();
  }

 private:
  QWidget widget_;
  std::function<void()> action_;
};

// Runs an action every `everyMs` (a platform timer on virtual time).
class CallDialogWatch : public plat::ui::Window {
 public:
  CallDialogWatch(std::uint32_t everyMs, std::function<void()> action) : action_(std::move(action)) {
    Attach(&widget_);
    (void)SetTimer(1, everyMs);
  }
  void OnTimer(std::uintptr_t) override { action_(); }

 private:
  QWidget widget_;
  std::function<void()> action_;
};

class CallDialogTest : public transporttest::TransportFixture {
 protected:
  void TearDown() override {
    line_.reset();
    TransportFixture::TearDown();
  }
  void Connect(nuvtest::RemoteAnswer far = nuvtest::RemoteAnswer::Answers) {
    line_.reset();  // one phone on the port at a time
    nuvtest::PhoneState state;
    state.callSettings.remoteAnswer = far;
    line_ = infotest::StatefulLine<CGSMInfo_Generic>(log(), state);
  }
  // Runs the dialog with `number` typed in by its opener.
  int Run(const std::string& number, const std::function<void()>& script, bool answer = false,
          CGSMSyncDoc* document = nullptr) {
    CCallDlg dlg(nullptr, line_ ? &line_->part() : nullptr);
    dlg.SetDocument(document);
    dlg.m_number = number;
    dlg.m_name = number.empty() ? "" : "Anna Berger";
    dlg.m_answer = answer;
    shown_ = &dlg;
    return ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      ui.Pump();  // the set-up the dialog posted to itself
      script();
    });
  }
  [[nodiscard]] std::string Host() const { return line_->host().Text(); }

  nuvtest::UiDriver ui;
  std::unique_ptr<infotest::PhoneLine<CGSMInfo_Generic>> line_;
  CCallDlg* shown_ = nullptr;  // the dialog Run shows
};

TEST_F(CallDialogTest, TheCallButtonFollowsTheNumberAndTheGenericPhoneHasNoHandsFreeBox) {
  Connect();
  const int result = Run("", [&] {
    EXPECT_EQ(ui.Active().templateId(), calldlg::kTemplate);
    EXPECT_FALSE(ui.IsEnabled(IDOK)) << "nothing to call";
    EXPECT_FALSE(ui.IsVisible(calldlg::kHandsFree)) << "no hands-free capability";
    ui.Type(calldlg::kNumber, "0301");
    EXPECT_TRUE(ui.IsEnabled(IDOK));
    ui.Retype(calldlg::kNumber, "");
    EXPECT_FALSE(ui.IsEnabled(IDOK));
    ui.Type(calldlg::kNumber, "+4930111222");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), CallDialogScreenshot("call_dlg_129")));
    ui.Click(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(line_->host().Count("ATD"), 0u);
}

TEST_F(CallDialogTest, ABusyNumberIsToldAndTheDialogStays) {
  Connect(nuvtest::RemoteAnswer::Busy);
  (void)Run("0301", [&] {
    ui.AnswerNextMessageBox(IDOK);
    ui.Click(IDOK);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text, "The number is busy. Call again later. ");
    EXPECT_NE(ui.ActiveDialog(), nullptr) << "the dialog stays for another try";
    EXPECT_EQ(ui.Text(IDOK), "&Call") << "the Call button is back";
    EXPECT_TRUE(ui.IsEnabled(calldlg::kNumber));
    ui.Click(IDCANCEL);
  });
  EXPECT_EQ(line_->host().Count("ATD0301;"), 1u) << Host();
}

TEST_F(CallDialogTest, CancelWhileTheFarEndRingsEndsTheCallAndCloses) {
  Connect(nuvtest::RemoteAnswer::NoAnswer);
  line_->State([](nuvtest::PhoneState& s) { s.callSettings.remoteAnswerMs = 60'000; });
  const int result = Run("0301", [&] {
    // Cancel comes while the call rings: the dialog's loop passes it on.
    CallDialogLater cancel(5'000, [&] { ui.Click(IDCANCEL); });
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(line_->host().Count("ATD0301;"), 1u);
  EXPECT_NE(Host().find("ATH"), std::string::npos) << "the call is ended: " << Host();
  EXPECT_TRUE(line_->State([](nuvtest::PhoneState& s) { return s.calls.empty(); }));
}

TEST_F(CallDialogTest, AConnectedCallShowsItsDuration) {
  Connect(nuvtest::RemoteAnswer::Answers);
  // The phone answers OK as the far end answers: connected at once.
  FarEndHangUp farEnd(line_->phone(), 75'000);
  (void)Run("0301", [&] {
    ui.Click(IDOK);
    EXPECT_EQ(ui.Text(calldlg::kDuration), "00:01:15");
    EXPECT_EQ(ui.Text(calldlg::kStatus), "Line is disconnected.");
    ui.Click(IDCANCEL);
  });
}

TEST_F(CallDialogTest, ARingingCallIsAnsweredAndTheDialogClosesAfterItsEnd) {
  Connect();
  line_->phone().IncomingCall("+4930111222");
  FarEndHangUp farEnd(line_->phone(), 75'000);
  std::string status;
  std::string duration;
  std::string closeCaption;
  // What the dialog shows last, watched from inside its own loop.
  CallDialogWatch look(200, [&] {
    if (shown_ == nullptr || shown_->widget() == nullptr) return;
    status = shown_->GetDlgItemText(calldlg::kStatus);
    duration = shown_->GetDlgItemText(calldlg::kDuration);
    closeCaption = shown_->GetDlgItemText(IDCANCEL);
  });
  // The dialog lives its whole life in its own call loop: it gets no script.
  ui.PassOver(calldlg::kTemplate);
  CCallDlg dlg(nullptr, &line_->part());
  dlg.m_number = "+4930111222";
  dlg.m_answer = true;
  shown_ = &dlg;
  const std::uint64_t start = plat::TickCount64();
  const int result = dlg.DoModal();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(line_->host().Count("ATA\r"), 1u) << Host();
  EXPECT_EQ(line_->host().Count("ATD"), 0u) << "answered, not dialled";
  EXPECT_EQ(status, "Line is disconnected.");
  EXPECT_EQ(duration, "00:01:15");
  EXPECT_EQ(closeCaption, "&Close");
  EXPECT_GE(plat::TickCount64() - start, 77'000u) << "closed two seconds after the end";
  EXPECT_TRUE(line_->State([](nuvtest::PhoneState& s) { return s.calls.empty(); }));
}

TEST_F(CallDialogTest, NumbersReachThePhoneAsDialCharactersOnly) {
  struct Case {
    const char* typed;
    const char* sent;  // nullptr: nothing dialled
  } const cases[] = {
      {"+49 (30) 111-222", "ATD+4930111222;"},
      {"0301;+CCFC=0,3,\"0800\"", nullptr},
      {"0301\r", nullptr},
  };
  for (const Case& c : cases) {
    Connect(nuvtest::RemoteAnswer::Rejects);
    (void)Run("", [&] {
      // The opener's number may come from anywhere: it is set, not typed.
      ui.Active().SetDlgItemText(calldlg::kNumber, c.typed);
      if (c.sent == nullptr) ui.AnswerNextMessageBox(IDOK);  // "Error when dialing."
      ui.Click(IDOK);
      ui.Click(IDCANCEL);
    });
    const std::string host = Host();
    if (c.sent != nullptr) {
      EXPECT_NE(host.find(c.sent), std::string::npos) << c.typed << ": " << host;
    } else {
      EXPECT_EQ(line_->host().Count("ATD"), 0u) << c.typed << ": " << host;
      EXPECT_EQ(host.find("CCFC"), std::string::npos);
    }
  }
}

// What the user types is a key of the address book: a name calls that
// entry's number, a number shows the name it has there.
TEST_F(CallDialogTest, ATypedNameOrNumberOfTheAddressBookCallsItsEntry) {
  CGSMSyncDoc document;
  const uitest::AddressBookSample book(&document);
  struct Case {
    const char* typed;
    const char* sent;
    const char* name;
  } const cases[] = {
      {"Dupont:M", "ATD+4917001;", "Dupont:M"},
      {"+4930001", "ATD+4930001;", "Alpha"},
      {"0301", "ATD0301;", ""},
  };
  for (const Case& c : cases) {
    Connect(nuvtest::RemoteAnswer::Rejects);
    std::string shownName;
    (void)Run("", [&] {
      ui.Type(calldlg::kNumber, c.typed);
      ui.Click(IDOK);
      shownName = ui.Text(calldlg::kName);
      ui.Click(IDCANCEL);
    }, false, &document);
    EXPECT_EQ(line_->host().Count(c.sent), 1u) << c.typed << ": " << Host();
    EXPECT_EQ(shownName, c.name) << c.typed;
  }
}

}  // namespace
}  // namespace dravinsel
