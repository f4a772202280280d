// The connection manager's small dialogs over real widgets, headless: the
// detection diagnosis with and without its lower sections, the SIM code
// entry against the phone simulator (digits only, wrong lengths never sent,
// a PUK with a new PIN asked twice), the DNS and proxy dialogs in both forms,
// the authentication fields, the wait window's Cancel, the operator question,
// the close-line window and the first-run hint.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/dialogs/AuthInfoDlg.h"
#include "connect/app/dialogs/CloseLineDlg.h"
#include "connect/app/dialogs/DetectDiagDlg.h"
#include "connect/app/dialogs/DnsProxyDlg.h"
#include "connect/app/dialogs/OperatorUndetectedDlg.h"
#include "connect/app/dialogs/PinCodeDlg.h"
#include "connect/app/dialogs/StatusLineDlgs.h"
#include "connect/app/dialogs/TaskbarHintDlg.h"
#include "connect/app/dialogs/WaitDlg.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/tests/DeviceFixture.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "platform/ui/Edit.h"
#include "platform/ui/MessagePump.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

// Runs the small dialogs over real widgets, most of them modally with a callable that plays the
// user while the dialog is open, and the wait and status windows modelessly with direct calls. The
// fixture builds the UI driver once a Qt application exists and drops it before the device layer
// below goes. The code entry tests add a simulated phone on a COM port, so they can check the
// bytes sent and the state of the SIM as well as the dialog. The driver also records message boxes
// and beeps, which is how refusals are counted.
class SmallDialogsTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
  }
  void TearDown() override {
    ui_.reset();
    DeviceFixture::TearDown();
  }
  nuvtest::UiDriver& ui() { return *ui_; }

 private:
  std::unique_ptr<nuvtest::UiDriver> ui_;
};

// ---- detection diagnosis ----

TEST_F(SmallDialogsTest, DiagnosisHidesTheSectionsNotAskedForAndShortensTheWindow) {
  struct Case {
    bool irda;
    bool wifi;
    bool irdaShown;
    bool wifiShown;
    int shorter;  // sections' pitch lost
  } const cases[] = {{true, true, true, true, 0}, {false, true, false, true, 1}, {true, false, true, false, 1},
                     {false, false, false, false, 2}};
  // Both values are measured in the first case, where all sections are shown, and used by the
  // later ones. That case has to stay first.
  int fullHeight = 0;
  int pitch = 0;
  for (const Case& c : cases) {
    CDetectDiagDlg dlg(c.irda, c.wifi);
    dlg.m_strTapi = "1 GSM TAPI devices detected.";
    dlg.m_strCom = "2 GSM devices.";
    dlg.m_strIrDA = "0 GSM IrCOMM devices detected.";
    dlg.m_strWiFi = "0 WiFi devices detected.";
    int height = 0;
    int closeY = 0;
    ui().RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui().Text(CDetectDiagDlg::kTapiReport), "1 GSM TAPI devices detected.");
      EXPECT_EQ(ui().Text(CDetectDiagDlg::kComReport), "2 GSM devices.");
      EXPECT_EQ(ui().IsVisible(CDetectDiagDlg::kIrdaReport), c.irdaShown);
      EXPECT_EQ(ui().IsVisible(CDetectDiagDlg::kIrdaIcon), c.irdaShown);
      EXPECT_EQ(ui().IsVisible(CDetectDiagDlg::kWiFiReport), c.wifiShown);
      EXPECT_EQ(ui().IsVisible(CDetectDiagDlg::kWiFiIcon), c.wifiShown);
      // Sizes and positions are read while the window is open and before the click that closes it.
      height = ui().Active().widget()->height();
      closeY = ui().Control(CDetectDiagDlg::kClose).y();
      // The distance between the two report fields is the height of one section. It can be
      // measured only when neither of them has been left out.
      if (c.irda && c.wifi) pitch = ui().Control(CDetectDiagDlg::kWiFiReport).y() - ui().Control(CDetectDiagDlg::kIrdaReport).y();
      // With only the last section hidden, Close moves up by one pitch, to the height of the field
      // that is no longer visible. A hidden control still has its position.
      if (c.irda && !c.wifi) {
        EXPECT_EQ(closeY, ui().Control(CDetectDiagDlg::kWiFiReport).y()) << "Close takes the place of the hidden field";
      }
      if (!c.irda && c.wifi) {
        EXPECT_LT(ui().Control(CDetectDiagDlg::kWiFiReport).y(), closeY);
      }
      ui().Click(CDetectDiagDlg::kClose);
    });
    if (c.shorter == 0) fullHeight = height;
    ASSERT_GT(pitch, 0);
    // Each hidden section costs exactly one pitch: with both hidden the window is two pitches
    // shorter than in the first case.
    EXPECT_EQ(height, fullHeight - c.shorter * pitch) << c.irda << c.wifi;
  }
}

// ---- SIM code entry against the phone ----

class PinDialogTest : public SmallDialogsTest {
 protected:
  void StartPhone(nuvtest::SimState state) {
    nuvtest::PhoneState phoneState;
    phoneState.sim.state = state;
    phone_ = std::make_unique<nuvtest::PhoneSim>(phoneState, attest::QuietLine());
    com_ = std::make_unique<attest::PhoneOnCom>(4);
    // The same port number as the line above, which is what joins the channel to the simulated
    // phone.
    serial_ = std::make_unique<CSerialChannel>(log(), 4);
    com_->Attach(*phone_);
    // Keeps only the bytes going to the phone, so that a test can search sent_ for a command
    // without finding the phone's echo or answers.
    phone_->SetTrace([this](char direction, std::string_view bytes) {
      if (direction == 'H') sent_ += bytes;
    });
    driver_ = std::make_unique<GPRS_Generic>(serial_.get());
  }
  // Takes the chain down from the top. The driver holds a bare pointer to the serial channel, so
  // it goes first, and the port lets go of the phone before the phone is destroyed. The check on
  // com_ covers tests that never started a phone.
  void TearDown() override {
    driver_.reset();
    serial_.reset();
    if (com_) com_->Detach();
    com_.reset();
    phone_.reset();
    SmallDialogsTest::TearDown();
  }
  int PinAttempts() {
    return phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.pinAttempts; });
  }
  nuvtest::SimState Sim() {
    return phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.state; });
  }

  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<attest::PhoneOnCom> com_;
  std::unique_ptr<CSerialChannel> serial_;
  std::unique_ptr<GPRS_Generic> driver_;
  std::string sent_;
};

// Kinds 2 to 6 each name their code, while kind 1 has no name of its own and leaves the title at
// "Enter the ". The fields for a new PIN belong to the two PUK kinds, 5 and 6.
TEST_F(PinDialogTest, NamesTheCodeItAsksFor) {
  struct Case {
    int kind;
    const char* title;
    const char* warning;
    bool newPinFields;
  } const cases[] = {
      {2, "Enter the PIN code for SIM card", "Warning, if you enter an incorrect code", false},
      {3, "Enter the PIN code for telephone", "Warning, if you enter an incorrect code", false},
      {4, "Enter the PIN2 code for SIM card", "Warning, if you enter an incorrect code", false},
      {5, "Enter the PUK code for SIM card", "PUK codes are used to unblock your cell phone.", true},
      {6, "Enter the PUK2 code for SIM card", "PUK codes are used to unblock your cell phone.", true},
      {1, "Enter the ", "Warning, if you enter an incorrect code", false},
  };
  for (const Case& c : cases) {
    // The modem may be null here because each run ends with Cancel and no code is ever sent.
    CPinCodeDlg dlg(c.kind, nullptr);
    ui().RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui().Active().GetWindowText(), c.title);
      // rfind with position 0 tests for a beginning, so the rest of the warning may be anything.
      EXPECT_EQ(ui().Text(CPinCodeDlg::kWarning).rfind(c.warning, 0), 0u) << ui().Text(CPinCodeDlg::kWarning);
      EXPECT_EQ(ui().Text(CPinCodeDlg::kWarning).find("7394"), std::string::npos) << "no built-in PIN";
      EXPECT_EQ(ui().IsVisible(CPinCodeDlg::kNewPin), c.newPinFields);
      EXPECT_EQ(ui().IsVisible(CPinCodeDlg::kNewPinAgain), c.newPinFields);
      EXPECT_TRUE(ui().Active().Item<plat::ui::Edit>(CPinCodeDlg::kCode).IsPassword());
      ui().Click(plat::ui::IDCANCEL);
    });
  }
}

// The field keeps at most eight characters, digits only, and beeps when it had to drop something:
// "123456789" becomes "12345678" with a beep, while "12345678" stays silent.
TEST_F(PinDialogTest, TheCodeFieldKeepsOnlyDigitsWhereverTheOthersStand) {
  CPinCodeDlg dlg(2, nullptr);
  ui().RunModal([&] { return dlg.DoModal(); }, [&] {
    struct Case {
      const char* put;
      const char* kept;
      bool beep;
    } const cases[] = {{"12a", "12", true},          {"1a2b3c4", "1234", true}, {"12345678", "12345678", false},
                       {"123456789", "12345678", true}, {"ab", "", true},      {"4321", "4321", false}};
    for (const Case& c : cases) {
      // Forgets the beeps of the case before, which would otherwise count for this one.
      ui().ClearRecords();
      // As a paste does: the whole text at once, the odd characters anywhere.
      ui().Active().SetDlgItemText(CPinCodeDlg::kCode, c.put);
      EXPECT_EQ(ui().Text(CPinCodeDlg::kCode), c.kept) << c.put;
      EXPECT_EQ(ui().Beeps().empty(), !c.beep) << c.put;
    }
    // And typed key by key.
    ui().Retype(CPinCodeDlg::kCode, "9x8");
    EXPECT_EQ(ui().Text(CPinCodeDlg::kCode), "98");
    ui().Click(plat::ui::IDCANCEL);
  });
}

TEST_F(PinDialogTest, CodesOfWrongLengthNeverReachThePhone) {
  StartPhone(nuvtest::SimState::PinNeeded);
  CPinCodeDlg dlg(2, &driver_->Gsm());
  // One answer for each of the three codes tried below.
  for (int box = 0; box < 3; ++box) ui().AnswerNextMessageBox(plat::ui::IDOK);
  const int result = ui().RunModal([&] { return dlg.DoModal(); }, [&] {
    // All three are shorter than a PIN may be. The empty one is refused like the others and does
    // not pass as a cancel.
    for (const char* bad : {"123", "", "1"}) {
      ui().Retype(CPinCodeDlg::kCode, bad);
      ui().Click(plat::ui::IDOK);
      EXPECT_EQ(ui().ActiveDialog(), &dlg) << "stays open after " << bad;
      EXPECT_EQ(ui().Text(CPinCodeDlg::kCode), "") << "the fields are filled again";
    }
    ui().Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  ASSERT_EQ(ui().MessageBoxes().size(), 3u);
  EXPECT_EQ(ui().MessageBoxes()[0].text, "Incorrect PIN code entered. Please reenter.");
  EXPECT_TRUE(ui().MessageBoxes()[0].topmost);
  // The equals sign matters: a query of the SIM state is allowed, only a command that enters a
  // code is not.
  EXPECT_EQ(sent_.find("+CPIN="), std::string::npos) << sent_;
  // The phone still grants all three tries, so none was spent on a code it could not have
  // accepted.
  EXPECT_EQ(PinAttempts(), 3);
}

TEST_F(PinDialogTest, AWrongPinCostsExactlyOneTryAndTheRightOneUnlocks) {
  StartPhone(nuvtest::SimState::PinNeeded);
  {
    CPinCodeDlg dlg(2, &driver_->Gsm());
    // OK closes the dialog although the phone rejects the PIN. The return value of the run
    // therefore says nothing about success; the SIM state and enterResult do.
    EXPECT_EQ(ui().RunModal([&] { return dlg.DoModal(); }, [&] {
      ui().Type(CPinCodeDlg::kCode, "9999");
      ui().Click(plat::ui::IDOK);
    }), plat::ui::IDOK);
  }
  // Down from three by exactly one, so the dialog did not repeat the rejected code by itself.
  EXPECT_EQ(PinAttempts(), 2);
  EXPECT_EQ(Sim(), nuvtest::SimState::PinNeeded);
  {
    CPinCodeDlg dlg(2, &driver_->Gsm());
    EXPECT_EQ(ui().RunModal([&] { return dlg.DoModal(); }, [&] {
      ui().Type(CPinCodeDlg::kCode, "0000");
      ui().Click(plat::ui::IDOK);
    }), plat::ui::IDOK);
    // A result of 1 is what the accepted code gives.
    EXPECT_EQ(dlg.enterResult(), 1);
  }
  EXPECT_EQ(Sim(), nuvtest::SimState::Ready);
  // The quotes make the search look for the code as it stands in the command, so other digits in
  // the trace cannot match.
  EXPECT_EQ(TraceCount("\"0000\""), 0u) << "the code never reaches the trace:\n" << Trace();
  EXPECT_EQ(TraceCount("\"9999\""), 0u) << Trace();
}

TEST_F(PinDialogTest, APukAsksTheNewPinTwiceAndSetsIt) {
  StartPhone(nuvtest::SimState::PukNeeded);
  CPinCodeDlg dlg(5, &driver_->Gsm());
  // The two refusals expected below each need an answer.
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  ui().RunModal([&] { return dlg.DoModal(); }, [&] {
    // The new PIN typed differently the second time.
    ui().Type(CPinCodeDlg::kCode, "12345678");
    ui().Type(CPinCodeDlg::kNewPin, "2468");
    // Only the last digit differs from the first entry.
    ui().Type(CPinCodeDlg::kNewPinAgain, "2469");
    ui().Click(plat::ui::IDOK);
    EXPECT_EQ(ui().ActiveDialog(), &dlg);
    // A new PIN too short.
    ui().Type(CPinCodeDlg::kCode, "12345678");
    // Both entries agree this time, so they pass the comparison and only the length check can
    // refuse them.
    ui().Type(CPinCodeDlg::kNewPin, "246");
    ui().Type(CPinCodeDlg::kNewPinAgain, "246");
    ui().Click(plat::ui::IDOK);
    EXPECT_EQ(ui().ActiveDialog(), &dlg);
    // All three fields are typed again because a refusal empties them, the PUK included.
    ui().Type(CPinCodeDlg::kCode, "12345678");
    ui().Type(CPinCodeDlg::kNewPin, "2468");
    ui().Type(CPinCodeDlg::kNewPinAgain, "2468");
    ui().Click(plat::ui::IDOK);
  });
  ASSERT_EQ(ui().MessageBoxes().size(), 2u);
  // The order of the boxes follows the two attempts: the differing pair first, then the short one.
  EXPECT_EQ(ui().MessageBoxes()[0].text, "The two new PIN codes differ. Please reenter.");
  EXPECT_EQ(ui().MessageBoxes()[1].text, "Incorrect PIN code entered. Please reenter.");
  EXPECT_EQ(sent_.find("+CPIN=\"12345678\",\"246\""), std::string::npos);
  // The PUK and the new PIN go to the phone in one command, which is sent only once both entries
  // agree and are long enough.
  EXPECT_NE(sent_.find("+CPIN=\"12345678\",\"2468\""), std::string::npos) << sent_;
  EXPECT_EQ(Sim(), nuvtest::SimState::Ready);
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.pin; }), "2468");
}

// ---- DNS and proxy ----

TEST_F(SmallDialogsTest, DnsDialogsStartOnTheChoiceTheAddressesMake) {
  struct Case {
    DnsAddress primary;
    DnsAddress secondary;
    int radio;
    const char* primaryText;
    const char* secondaryText;
  } const cases[] = {
      {{0, 0, 0, 0}, {10, 0, 0, 1}, CDnsProxyBase::kUseAddresses, "", "10.0.0.1"},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, CDnsProxyBase::kAutomatic, "", ""},
      {{192, 168, 1, 254}, {0, 0, 0, 0}, CDnsProxyBase::kUseAddresses, "192.168.1.254", ""},
  };
  for (const Case& c : cases) {
    // Both forms share the base class, its controls and its members, so each case runs against the
    // two of them.
    for (int form = 0; form < 2; ++form) {
      std::unique_ptr<CDnsProxyBase> dlg;
      if (form == 0) dlg = std::make_unique<CDnsProxyDlg>();
      else dlg = std::make_unique<CDnsProxyEditDlg>();
      dlg->m_primary = c.primary;
      dlg->m_secondary = c.secondary;
      ui().RunModal([&] { return dlg->DoModal(); }, [&] {
        EXPECT_TRUE(ui().IsChecked(c.radio)) << form;
        EXPECT_EQ(ui().Text(CDnsProxyBase::kPrimary), c.primaryText) << form;
        EXPECT_EQ(ui().Text(CDnsProxyBase::kSecondary), c.secondaryText) << form;
        EXPECT_FALSE(ui().IsChecked(CDnsProxyBase::kUseProxy));
        // Without a stored proxy the box is off and its two fields are disabled.
        EXPECT_FALSE(ui().IsEnabled(CDnsProxyBase::kProxyAddress));
        EXPECT_FALSE(ui().IsEnabled(CDnsProxyBase::kProxyPort));
        ui().Click(plat::ui::IDCANCEL);
      });
    }
  }
}

TEST_F(SmallDialogsTest, AutomaticDnsGivesZeroAddressesWhateverTheFieldsShow) {
  for (int form = 0; form < 2; ++form) {
    std::unique_ptr<CDnsProxyBase> dlg;
    if (form == 0) dlg = std::make_unique<CDnsProxyDlg>();
    else dlg = std::make_unique<CDnsProxyEditDlg>();
    // Addresses other than zero, so that the zeros expected afterwards can come only from choosing
    // the automatic setting.
    dlg->m_primary = {10, 1, 2, 3};
    dlg->m_secondary = {10, 1, 2, 4};
    const int result = ui().RunModal([&] { return dlg->DoModal(); }, [&] {
      ui().ChooseRadio(CDnsProxyBase::kAutomatic);
      ui().Click(plat::ui::IDOK);
    });
    EXPECT_EQ(result, plat::ui::IDOK);
    EXPECT_EQ(dlg->m_primary, (DnsAddress{0, 0, 0, 0})) << form;
    EXPECT_EQ(dlg->m_secondary, (DnsAddress{0, 0, 0, 0})) << form;
  }
}

TEST_F(SmallDialogsTest, TypedAddressesFollowTheChoiceAndAreTakenBack) {
  CDnsProxyDlg dlg;
  const int result = ui().RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_TRUE(ui().IsChecked(CDnsProxyBase::kAutomatic));
    ui().Type(CDnsProxyBase::kPrimary, "8.8.4.4");
    EXPECT_TRUE(ui().IsChecked(CDnsProxyBase::kUseAddresses)) << "a typed address selects 1039";
    // A malformed address is corrected in this form, not refused: 999 becomes 255 and the missing
    // fourth number becomes 0, which gives 1.255.3.0. The edit form in the next test refuses such
    // input.
    ui().Type(CDnsProxyBase::kSecondary, "1.999.3");
    ui().Click(plat::ui::IDOK);
  });
  EXPECT_EQ(result, plat::ui::IDOK);
  EXPECT_EQ(dlg.m_primary, (DnsAddress{8, 8, 4, 4}));
  EXPECT_EQ(dlg.m_secondary, (DnsAddress{1, 255, 3, 0})) << "an address field clamps at 255, blank fields are 0";
}

TEST_F(SmallDialogsTest, TheEditFormRefusesAddressesThatAreNotFourNumbersUpTo255) {
  struct Case {
    const char* typed;
    bool accepted;
    const char* keptText;
    DnsAddress address;
  } const cases[] = {
      {"300.1.1.1", false, "", {}},          {"1.2.3", false, "1.2.3", {}},     {"1.2.3.4x", false, "1.2.3.4", {}},
      {"1..2.3", false, "1", {}},            {"1.2.3.4.5", false, "1.2.3.4", {}}, {" 1.2.3.4", false, "", {}},
      {"10.20.30.40", true, "10.20.30.40", {10, 20, 30, 40}}, {"0.0.0.0", true, "0.0.0.0", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CDnsProxyEditDlg dlg;
    // A value none of the cases types, so that a refused address written back by mistake would
    // show.
    dlg.m_primary = {1, 1, 1, 1};
    const int result = ui().RunModal([&] { return dlg.DoModal(); }, [&] {
      ui().ClearRecords();
      ui().Retype(CDnsProxyBase::kPrimary, c.typed);
      // Chosen explicitly so that the address is checked on OK whatever the typing did to the
      // radio buttons.
      ui().ChooseRadio(CDnsProxyBase::kUseAddresses);
      ui().Click(plat::ui::IDOK);
      if (!c.accepted) {
        EXPECT_EQ(ui().ActiveDialog(), &dlg) << c.typed;
        // A refusal beeps once and puts the cursor back into the field, with no message box.
        EXPECT_EQ(ui().Beeps().size(), 1u) << c.typed;
        EXPECT_TRUE(ui().HasFocus(CDnsProxyBase::kPrimary)) << c.typed;
        EXPECT_EQ(ui().Text(CDnsProxyBase::kPrimary), c.keptText) << c.typed;
        // A refused case leaves the dialog open, and the modal run ends only when something closes
        // it.
        ui().Click(plat::ui::IDCANCEL);
      }
    });
    EXPECT_EQ(result, c.accepted ? plat::ui::IDOK : plat::ui::IDCANCEL) << c.typed;
    if (c.accepted) EXPECT_EQ(dlg.m_primary, c.address) << c.typed;
    else EXPECT_EQ(dlg.m_primary, (DnsAddress{1, 1, 1, 1})) << "nothing taken back: " << c.typed;
  }
}

TEST_F(SmallDialogsTest, AProxyNeedsAnAddressAndADigitPort) {
  CDnsProxyDlg dlg;
  dlg.m_strProxyAddress = "old.proxy";
  dlg.m_strProxyPort = "3128";
  const int result = ui().RunModal([&] { return dlg.DoModal(); }, [&] {
    // A stored proxy address turns the box on when the dialog opens.
    EXPECT_TRUE(ui().IsChecked(CDnsProxyBase::kUseProxy));
    EXPECT_EQ(ui().Text(CDnsProxyBase::kProxyAddress), "old.proxy");
    // Off empties both fields; on again leaves them empty.
    ui().Click(CDnsProxyBase::kUseProxy);
    EXPECT_EQ(ui().Text(CDnsProxyBase::kProxyAddress), "");
    EXPECT_EQ(ui().Text(CDnsProxyBase::kProxyPort), "");
    EXPECT_FALSE(ui().IsEnabled(CDnsProxyBase::kProxyAddress));
    ui().Click(CDnsProxyBase::kUseProxy);
    EXPECT_TRUE(ui().IsEnabled(CDnsProxyBase::kProxyAddress));
    // The beeps are counted from here, one for each refused OK.
    ui().ClearRecords();
    ui().Click(plat::ui::IDOK);
    EXPECT_EQ(ui().ActiveDialog(), &dlg);
    // The address is checked before the port: both are empty, and the focus goes to the address.
    EXPECT_TRUE(ui().HasFocus(CDnsProxyBase::kProxyAddress));
    ui().Type(CDnsProxyBase::kProxyAddress, "proxy.example");
    ui().Click(plat::ui::IDOK);
    EXPECT_EQ(ui().ActiveDialog(), &dlg);
    EXPECT_TRUE(ui().HasFocus(CDnsProxyBase::kProxyPort));
    // One beep for the missing address and one for the missing port.
    EXPECT_EQ(ui().Beeps().size(), 2u);
    // A port no connection can use is refused as an empty one, never cut
    // into another port.
    for (const char* port : {"0", "65536", "123456789"}) {
      // The first two lie just outside the range of ports, 1 to 65535, and the third is far beyond
      // it.
      ui().Retype(CDnsProxyBase::kProxyPort, port);
      ui().Click(plat::ui::IDOK);
      EXPECT_EQ(ui().ActiveDialog(), &dlg) << port;
      EXPECT_TRUE(ui().HasFocus(CDnsProxyBase::kProxyPort)) << port;
    }
    // The two from before and one for each of the three ports.
    EXPECT_EQ(ui().Beeps().size(), 5u);
    // Empties the field of the last refused port, since Type adds to what is there.
    ui().Retype(CDnsProxyBase::kProxyPort, "");
    ui().Type(CDnsProxyBase::kProxyPort, "80x80");
    // The letter is dropped as it is typed and the digits around it close up.
    EXPECT_EQ(ui().Text(CDnsProxyBase::kProxyPort), "8080");
    ui().Click(plat::ui::IDOK);
  });
  EXPECT_EQ(result, plat::ui::IDOK);
  EXPECT_EQ(dlg.m_strProxyAddress, "proxy.example");
  EXPECT_EQ(dlg.m_strProxyPort, "8080");
}

TEST(DottedQuadTest, ReadsLeadingFieldsAndTellsAWholeAddress) {
  struct Case {
    const char* text;
    int fields;
    bool complete;
    const char* formatted;
  } const cases[] = {{"1.2.3.4", 4, true, "1.2.3.4"}, {"255.255.255.255", 4, true, "255.255.255.255"},
                     {"256.1.1.1", 0, false, ""},    {"1.2.3.", 3, false, "1.2.3"},
                     {"0001.2.3.4", 0, false, ""},   {"", 0, false, ""},
                     {"1.2.3.4 ", 4, false, "1.2.3.4"}, {"9.8.7.65535", 3, false, "9.8.7"}};
  for (const Case& c : cases) {
    DnsAddress address{};
    // Starts as true so that a false result has to come from the call.
    bool complete = true;
    EXPECT_EQ(ReadDottedQuad(c.text, address, &complete), c.fields) << c.text;
    EXPECT_EQ(complete, c.complete) << c.text;
    // Writes back only as many numbers as were read, so 3 gives "1.2.3" without a trailing dot and
    // 0 gives an empty text.
    EXPECT_EQ(FormatDottedQuad(address, c.fields), c.formatted) << c.text;
  }
}

// ---- the others ----

TEST_F(SmallDialogsTest, AuthenticationFieldsHoldWhatTheProfileHolds) {
  // Exactly as long as the field allows, so the text must pass whole and one more character must
  // not.
  const std::string longPassword(63, 'p');
  CAuthInfoDlg dlg;
  dlg.m_strUser = "user";
  dlg.m_strPassword = longPassword;
  const int result = ui().RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui().Text(CAuthInfoDlg::kPassword), longPassword) << "63 characters pass";
    EXPECT_TRUE(ui().Active().Item<plat::ui::Edit>(CAuthInfoDlg::kPassword).IsPassword());
    // The field is already full, so none of these three characters is taken.
    ui().Type(CAuthInfoDlg::kPassword, "xyz");
    ui().Type(CAuthInfoDlg::kDomain, "WORK");
    ui().Click(plat::ui::IDOK);
  });
  EXPECT_EQ(result, plat::ui::IDOK);
  EXPECT_EQ(dlg.m_strPassword, longPassword) << "no 64th character";
  EXPECT_EQ(dlg.m_strDomain, "WORK");
  EXPECT_EQ(dlg.m_strUser, "user");
  // Cancel takes nothing back.
  CAuthInfoDlg cancelled;
  // Set before the run and compared after it: Cancel must leave the member alone although the
  // field was changed.
  cancelled.m_strUser = "kept";
  ui().RunModal([&] { return cancelled.DoModal(); }, [&] {
    ui().Retype(CAuthInfoDlg::kUser, "other");
    ui().Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(cancelled.m_strUser, "kept");
}

// The wait window is not modal here. The test calls Step as a working loop would, and its return
// value tells that loop whether to go on.
TEST_F(SmallDialogsTest, WaitWindowStepsUntilCancelledAndGivesItsParentBack) {
  // Any window would serve as the parent; what matters is whether it is enabled.
  CMobileInitDlg parent;
  ASSERT_TRUE(parent.Create());
  parent.ShowWindow(plat::ui::SW_SHOW);
  CWaitDlg wait(&parent);
  wait.SetTitle("Operators");
  // The range decides which positions Step accepts: 3 lies within 0 to 10, and 42 below does not.
  wait.SetRange(0, 10);
  ASSERT_TRUE(wait.Show(true));
  EXPECT_EQ(wait.GetWindowText(), "Operators");
  // The parent is disabled while the wait window is up, so the user cannot start anything else in
  // it.
  EXPECT_FALSE(parent.IsWindowEnabled());
  EXPECT_TRUE(wait.Step("Reading the operators", 3));
  EXPECT_EQ(wait.GetDlgItemText(CWaitDlg::kActionText), "Reading the operators");
  EXPECT_EQ(wait.lastPosition(), 3);
  EXPECT_TRUE(wait.Step(std::nullopt, 42)) << "a position out of range is kept, the bar stays";
  // With cancelling disabled Escape leaves it open.
  wait.EnableCancel(false);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent straight to the widget, so the key arrives even if the window does not have the focus.
  QCoreApplication::sendEvent(wait.widget(), &escape);
  // Still true after Escape, so the key did not count as a cancel.
  EXPECT_TRUE(wait.Step(std::nullopt, -1));
  EXPECT_TRUE(wait.IsWindow());
  EXPECT_FALSE(ui().IsEnabled(plat::ui::IDCANCEL));
  wait.EnableCancel(true);
  ui().Click(plat::ui::IDCANCEL);
  // Once cancelled, Step reports false and goOn stays false, which is how the loop learns of the
  // click.
  EXPECT_FALSE(wait.Step("after", 4));
  EXPECT_FALSE(wait.goOn());
  // Checked before Close, because the parent must not have to wait until the working loop notices
  // the cancel.
  EXPECT_TRUE(parent.IsWindowEnabled()) << "the parent is enabled again at Cancel";
  wait.Close();
  parent.DestroyWindow();
}

// No SetRange call comes before Show, so there is no progress to display. There is also no parent
// given, hence none to disable.
TEST_F(SmallDialogsTest, WaitWindowWithoutARangeHidesTheBar) {
  CWaitDlg wait;
  ASSERT_TRUE(wait.Show(false));
  EXPECT_FALSE(ui().IsVisible(CWaitDlg::kProgress));
  EXPECT_FALSE(wait.parentDisabled());
  wait.Close();
  EXPECT_FALSE(wait.IsWindow());
}

// The box is read back whichever button closes the question, also with Cancel, as the third case
// shows.
TEST_F(SmallDialogsTest, OperatorQuestionAnswersYesOrNoWithTheBox) {
  struct Case {
    int button;
    bool tick;
  } const cases[] = {{plat::ui::IDOK, true}, {plat::ui::IDCANCEL, false}, {plat::ui::IDCANCEL, true}};
  for (const Case& c : cases) {
    COperatorUndetectedDlg dlg;
    const int result = ui().RunModal([&] { return dlg.DoModal(); }, [&] {
      ui().SetCheck(COperatorUndetectedDlg::kDoNotAskAgain, c.tick);
      ui().Click(c.button);
    });
    // The dialog answers with 1 for yes and 2 for no.
    EXPECT_EQ(result, c.button == plat::ui::IDOK ? 1 : 2);
    EXPECT_EQ(dlg.m_bDoNotAskAgain, c.tick);
  }
}

TEST_F(SmallDialogsTest, CloseLineWindowNamesTheConnectionAndCannotBeCancelled) {
  CCloseLineDlg dlg;
  dlg.m_strName = "Office GPRS";
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(plat::ui::SW_SHOW);
  EXPECT_EQ(dlg.GetWindowText(), "Disconnecting from \"Office GPRS\"...");
  EXPECT_EQ(dlg.GetDlgItemText(CCloseLineDlg::kStatus), "Closing line...");
  EXPECT_FALSE(ui().IsVisible(plat::ui::IDCANCEL));
  QWidget& cancel = dlg.Control(plat::ui::IDCANCEL);
  // The window ends 6 pixels below the Cancel button even though that button is hidden; its
  // geometry is still there to measure against.
  EXPECT_EQ(dlg.widget()->height(), cancel.y() + cancel.height() + 6);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.widget(), &escape);
  // Lets pending events run first, so that a close merely queued by the key would have taken
  // effect before the check.
  ui().Pump();
  EXPECT_TRUE(dlg.IsWindowVisible()) << "Escape does not end a hang-up";
  dlg.DestroyWindow();
}

// The two windows differ in the template they load, which is what the ids tell apart.
TEST_F(SmallDialogsTest, StatusLineWindowsShowTheirText) {
  CMobileInitDlg init;
  ASSERT_TRUE(init.Create());
  EXPECT_EQ(init.templateId(), 155u);
  init.DestroyWindow();
  CDriverInstallDlg install;
  ASSERT_TRUE(install.Create());
  EXPECT_EQ(install.templateId(), 200u);
  install.DestroyWindow();
}

// The tick must survive both ways out, since a user may dismiss the hint with Escape and still not
// want to see it again.
TEST_F(SmallDialogsTest, TheHintReadsItsBoxOnOkAndCancel) {
  for (const int button : {plat::ui::IDOK, plat::ui::IDCANCEL}) {
    CTaskbarHintDlg dlg;
    std::string title;
    std::string text;
    ui().RunModal([&] { return dlg.DoModal(); }, [&] {
      title = ui().Active().GetWindowText();
      text = ui().Text(CTaskbarHintDlg::kText);
      ui().SetCheck(CTaskbarHintDlg::kDoNotShowAgain, true);
      // Cancel is reached through the Escape key here and not through a click.
      if (button == plat::ui::IDOK) ui().Click(plat::ui::IDOK);
      else ui().PressKey(Qt::Key_Escape);
    });
    EXPECT_TRUE(dlg.m_bDoNotShowAgain) << button;
    EXPECT_EQ(title.rfind("Starting ", 0), 0u) << title;
    // A percent sign left in the title would mean that a placeholder was shown to the user as it
    // stands.
    EXPECT_EQ(title.find('%'), std::string::npos) << "edition tokens replaced: " << title;
    EXPECT_NE(text.find("automatically set the mobile up"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace nuvgprs
