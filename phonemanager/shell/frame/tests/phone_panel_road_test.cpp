// The phone status panel in the program as it starts on a real phone: it
// opens wide enough to show its texts, shows the identity the connection
// read (software version, serial number, subscriber), keeps the width the
// user dragged it to for the next start, and forgets the previous phone's
// battery, operator and counters when another profile opens.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <filesystem>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/PhonePanel.h"
#include "phonemanager/shell/frame/tests/RealPhoneFixture.h"
#include "platform/ui/Window.h"
#include "testing/phonesim/SmsPdu.h"

namespace dravinsel {
namespace {

class PhonePanelRoadTest : public frametest::RealPhoneFixture {
 protected:
  CPhonePanel& Panel() { return *Frame().GetPhonePanel(); }
  std::string Text(int id) { return plat::ui::Window(&Panel().Control(id)).GetWindowText(); }
  QDockWidget& Dock() {
    auto* dock = Frame().mainWindow()->findChild<QDockWidget*>("phonePanel");
    EXPECT_NE(dock, nullptr);
    return *dock;
  }
  // Whether the label's whole text fits in it.
  bool Fits(int id) {
    auto* label = qobject_cast<QLabel*>(&Panel().Control(id));
    return label != nullptr && QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width();
  }
  void Identity(const std::string& revision, const std::string& imei, const std::string& imsi, int charge) {
    phone_->WithState([&](nuvtest::PhoneState& s) {
      s.identity.revision = revision;
      s.identity.serialNumber = imei;
      s.identity.imsi = imsi;
      s.network.charge = charge;
    });
  }
};

TEST_F(PhonePanelRoadTest, OpensAsWideAsItsTextsShowsTheIdentityAndKeepsTheWidthTheUserDragged) {
  PreparePhone();
  Identity("R2C-1.17.04 build 2021-09-30 (Velmoran baseband)", "351234567890125", "262019876543210", 80);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Text(1110) == "351234567890125"; })) << "the serial number: " << Text(1110);
  EXPECT_EQ(Text(1122), "R2C-1.17.04 build 2021-09-30 (Velmoran baseband)");
  EXPECT_EQ(Text(1113), "262019876543210");
  EXPECT_EQ(Text(1109), "RB3");
  EXPECT_EQ(Text(1121), "Phone on COM4") << "the profile's device";
  ui.Pump();
  for (const int id : {1111, 1108, 1109, 1122, 1110, 1112, 1113, 1121}) {
    EXPECT_TRUE(Fits(id)) << id << " \"" << Text(id) << "\" in a panel " << Dock().width() << " px wide";
  }
  EXPECT_GE(Dock().width(), Panel().PreferredWidth());
  // The build folder's screenshots, beside the program's bin folder.
  const std::filesystem::path shots = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
  std::filesystem::create_directories(shots);
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*Frame().mainWindow(), shots / "phone_panel_on_a_real_phone.png"));

  // The user drags the panel's edge to the left: the panel grows.
  QMainWindow& window = *Frame().mainWindow();
  const int before = Dock().width();
  // The separator between the tab view and the panel.
  const QPoint edge((window.centralWidget()->geometry().right() + Dock().geometry().left()) / 2,
                    Dock().geometry().center().y());
  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, edge);
  for (int step = 1; step <= 6; ++step) {
    QTest::mouseMove(&window, edge - QPoint(10 * step, 0));
    ui.Pump();  // the window moves its separator on a timer
  }
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, edge - QPoint(60, 0));
  ui.Pump();
  const int chosen = Dock().width();
  ASSERT_GT(chosen, before + 30) << "the drag did not reach the panel's edge";
  EXPECT_TRUE(Fits(1122)) << "the texts grow with the panel";

  Frame().SendCommand(57665);  // Exit
  app_->ExitInstance();
  app_.reset();
  Start();
  ui.Pump();
  EXPECT_EQ(Dock().width(), chosen) << "the next start keeps the user's width";
}

// At the first start (no placement saved) the window is tall enough for
// the panel's last box: its profile button is inside the panel shown.
TEST_F(PhonePanelRoadTest, TheFirstWindowShowsThePanelsLastBoxWhole) {
  PreparePhone();
  Start();
  ui.Pump();
  QWidget& panel = *Panel().widget();
  const QRect button = Panel().Control(1069).geometry();
  EXPECT_LE(button.bottom(), panel.height()) << "the panel is " << panel.height() << " px high";
  EXPECT_LE(panel.mapTo(Frame().mainWindow(), QPoint(0, button.bottom())).y(),
            Frame().mainWindow()->statusBar()->geometry().top());
}

// Unread messages on the phone; the user opens the received messages and
// exits without choosing one: nothing changed, and the exit asks nothing.
TEST_F(PhonePanelRoadTest, LookingAtTheReceivedMessagesChangesNothingToSynchronize) {
  PreparePhone();
  phone_->WithState([](nuvtest::PhoneState& s) {
    nuvtest::SmsMessage m;
    m.address = "+4917012345678";
    m.timestamp = {2026, 3, 4, 10, 11, 12, 4};
    m.text = "first";
    s.memories[0].messages[1] = {nuvtest::MessageStatus::ReceivedUnread, nuvtest::EncodePdu(m)->hex};
    m.text = "second";
    s.memories[0].messages[2] = {nuvtest::MessageStatus::ReceivedUnread, nuvtest::EncodePdu(m)->hex};
  });
  Start();
  CGSMSyncDoc& document = *Frame().Document();
  ASSERT_TRUE(PumpUntil([&] { return document.messages().size() == 2; }));
  ASSERT_FALSE(document.IsModified());
  Frame().SendCommand(32773);  // the Messages received tab
  ui.Pump();
  EXPECT_FALSE(document.AreMessagesModified()) << "no message was chosen, none became read";
  Frame().SendCommand(57665);  // Exit
  for (const nuvtest::MessageBoxRecord& box : ui.MessageBoxes()) ADD_FAILURE() << "asked: " << box.text;
}

TEST_F(PhonePanelRoadTest, AnotherProfileShowsNothingOfThePreviousPhone) {
  PreparePhone();
  Start();
  Frame().SendCommand(32839);  // Messages and modem status: read now
  ASSERT_TRUE(PumpUntil([&] { return Text(1120) == "80%"; })) << "battery: " << Text(1120);
  const std::string operatorBefore = Text(1119);
  ASSERT_NE(operatorBefore, "<Unknown>");

  // A second profile with another phone on the cable; it opens as the
  // profile command opens the one chosen.
  nuvtest::PhoneState state;
  state.identity.manufacturer = "KALDRUN";
  state.identity.model = "RB3";
  state.identity.serialNumber = "490154203237518";
  state.network.registration = 0;  // no network: no operator
  state.network.charge = 45;
  nuvtest::PhoneSim other(std::move(state), attest::QuietLine());
  PlugIn(other);
  {
    const std::string app = "Software\\NUV\\Dravinsel";
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, app + "\\Profile_1");
    (void)profile.SetString("Name", "Other");
    (void)profile.SetDword("Virtual", 0);
    (void)profile.SetDword("ProfileNumber", 1);
    CNUVLine line;
    line.SetTypeAndName(nuvline::kTypeCom, "Phone on COM4");
    line.SetParameters(frametest::kRealPhonePort, 115200);
    ASSERT_EQ(line.Save(profile.handle()), 0u);
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, app + "\\Settings");
    (void)settings.SetDword("NumberProfile", 2);
    (void)settings.SetDword("DefaultProfile", 1);
    (void)settings.SetDword("ProfileNumber", 2);
  }
  ASSERT_EQ(app_->GetSyncManager()->LoadProfileList(), 1);
  ASSERT_EQ(app_->GetSyncManager()->GetNumberProfile(), 2);
  // The profile wizard, on the profile the settings name now.
  Frame().OnProfileOpening();
  std::string offered;
  (void)ui.RunModal([&] { return Frame().Document()->ReopenProfile() ? 1 : 0; }, [&] {
    ui.Click(plat::ui::ID_WIZNEXT);
    offered = ui.Text(1054);  // the profile list
    ui.Click(plat::ui::ID_WIZFINISH);
  });
  ui.Pump();
  ASSERT_EQ(app_->GetSyncManager()->GetProfileName(-1), "Other") << "offered: " << offered;
  EXPECT_EQ(Text(1110), "490154203237518");
  // Until its own reading (or after it) nothing of the first phone shows.
  EXPECT_NE(Text(1120), "80%");
  EXPECT_EQ(Text(1119), "<Unknown>") << "the other phone has no operator";
  EXPECT_NE(Frame().GetStatusBar().values().battery, 80);
  // The program ends before the other phone leaves the cable.
  app_->ExitInstance();
  app_.reset();
  PlugIn(*phone_);
}

}  // namespace
}  // namespace dravinsel
