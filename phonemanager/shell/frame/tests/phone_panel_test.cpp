// The phone status panel: its indicator and counter rules as tables, and
// the panel itself made headless and fed as the document, the manager and
// the poll thread feed it (texts, "<Unknown>", counters and their icons,
// the picture chosen again when the phone changes), with its screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <fstream>

#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/shell/frame/PhonePanel.h"
#include "platform/files/Locations.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

TEST(PhonePanelRules, BatterySignalAndConnectionPictures) {
  struct BatteryCase {
    int level;
    int image;
  };
  const BatteryCase batteries[] = {{100, 2}, {86, 2}, {85, 3}, {61, 3}, {60, 4}, {41, 4},
                                   {40, 5},  {16, 5}, {15, 6}, {0, 6},  {-1, -1}};
  for (const BatteryCase& c : batteries) EXPECT_EQ(phonepanel::BatteryImage(c.level), c.image) << c.level;
  EXPECT_EQ(phonepanel::SignalImage(-1), 22);
  EXPECT_EQ(phonepanel::SignalImage(0), 7);
  EXPECT_EQ(phonepanel::SignalImage(5), 12);
  EXPECT_EQ(phonepanel::ConnectionImage(false, true), -1);
  EXPECT_EQ(phonepanel::ConnectionImage(true, true), 14);
  EXPECT_EQ(phonepanel::ConnectionImage(true, false), 15);
}

TEST(PhonePanelRules, CounterTexts) {
  struct Case {
    int used;
    int total;
    const char* pair;          // SIM counters, phone messages
    const char* phoneContacts; // the phone's contact counter
    const char* single;        // vCard contacts, events, tasks
  };
  const Case cases[] = {
      {3, 250, "3/250", "3/250", "3/250"},
      {0, 0, "0/0", "", "0/0"},
      {12, -1, "", "", "12"},
      {-1, 100, "", "", ""},
      {-1, -1, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.used) + " of " + std::to_string(c.total));
    EXPECT_EQ(phonepanel::PairCounter(c.used, c.total, false), c.pair);
    EXPECT_EQ(phonepanel::PairCounter(c.used, c.total, true), c.phoneContacts);
    EXPECT_EQ(phonepanel::SingleCounter(c.used, c.total), c.single);
  }
}

class PhonePanelTest : public nuvtest::DataRootFixture {
 protected:
  nuvtest::UiDriver ui;
};

// Each box holds its own rows: the counters of the phone's contacts, events
// and tasks stay inside the phone's box, clear of the SIM card's title.
TEST_F(PhonePanelTest, TheCounterRowsStayInsideTheirBox) {
  CPhonePanel panel;
  ASSERT_TRUE(panel.Create(nullptr));
  const QWidget* phoneBox = panel.widget()->findChild<QWidget*>("groupPhone");
  const QWidget* simBox = panel.widget()->findChild<QWidget*>("groupSim");
  ASSERT_NE(phoneBox, nullptr);
  ASSERT_NE(simBox, nullptr);
  for (const int id : {1033, 1123, 1034, 1124, 1035, 1125}) {
    SCOPED_TRACE(id);
    const QRect row = panel.Control(id).geometry();
    EXPECT_TRUE(phoneBox->geometry().contains(row));
    EXPECT_FALSE(simBox->geometry().intersects(row));
  }
}

TEST_F(PhonePanelTest, ThePanelShowsWhatItIsGivenAndItsIndicators) {
  const fs::path install = plat::LocationPath(plat::Location::Install);
  std::ofstream(install / "logo.inf", std::ios::binary) << "[Velmoran]\r\nVX=vx.bmp\r\n[Default]\r\nDefault=none.bmp\r\n";
  {
    QImage picture(40, 80, QImage::Format_RGB888);
    picture.fill(QColor(30, 30, 160));
    ASSERT_TRUE(picture.save(QString::fromStdString((install / "vx.bmp").string()), "BMP"));
  }
  CPhonePanel panel;
  // Before the window: only kept.
  panel.SetContactCounts(2, 250, 0, 0);
  ASSERT_TRUE(panel.Create(nullptr));
  panel.widget()->show();
  QWidget& window = *panel.widget();
  const auto text = [&](int id) { return plat::ui::Window(&panel.Control(id)).GetWindowText(); };
  EXPECT_EQ(text(1111), "?");
  EXPECT_EQ(text(1115), "2/250");
  EXPECT_EQ(text(1117), "");
  EXPECT_FALSE(panel.Control(1024).isVisible());  // the phone contact icon beside no text
  EXPECT_TRUE(panel.Control(1021).isVisible());

  panel.SetProfileInfo("Road", "", "Work SIM", "Read at 12:00");
  EXPECT_EQ(panel.GetWindowText(), "Road");
  EXPECT_EQ(text(1111), "<Unknown>");
  EXPECT_EQ(text(1112), "Work SIM");
  EXPECT_EQ(text(1114), "Read at 12:00");

  panel.SetDeviceInfo("Velmoran VX-1 GPRS", "Velmoran", "VX-1", "", std::nullopt, "3520990", std::nullopt);
  EXPECT_EQ(text(1121), "Velmoran VX-1 GPRS");
  EXPECT_EQ(text(1122), "<Unknown>");
  EXPECT_EQ(panel.Picture().LoadedPath().filename(), "vx.bmp");
  panel.SetMessageCounts(0, 0, 0, 0);
  EXPECT_EQ(text(1118), "0/0");
  EXPECT_TRUE(panel.Control(1025).isVisible());
  panel.SetVCardContactCount(12, -1);
  panel.SetEventCount(-1, 50);
  panel.SetTaskCount(3, 100);
  EXPECT_EQ(text(1123), "12");
  EXPECT_EQ(text(1124), "");
  EXPECT_FALSE(panel.Control(1034).isVisible());
  EXPECT_EQ(text(1125), "3/100");

  // The poll thread's reading: quotes around the maker go, the indicators follow.
  panel.m_connected = true;
  GSMInfoSnapshot snapshot;
  snapshot.manufacturer = "\"Kaldrun\"";
  snapshot.model = "RB3";
  snapshot.operatorName = "Orbitel";
  snapshot.signal = 3;
  snapshot.battery = 86;
  panel.UpdateStatus(snapshot, true);
  EXPECT_EQ(text(1108), "Kaldrun");
  EXPECT_EQ(text(1119), "Orbitel");
  EXPECT_EQ(text(1120), "86%");
  EXPECT_EQ(panel.ButtonImage(1020), 2);
  EXPECT_EQ(panel.ButtonImage(1019), 10);
  EXPECT_EQ(panel.ButtonImage(1022), 14);
  EXPECT_TRUE(panel.Picture().IsBuiltIn());  // no picture for that maker: none.bmp is missing
  snapshot.battery = -1;
  snapshot.signal = -1;
  panel.UpdateStatus(snapshot, false);
  EXPECT_EQ(text(1120), "");
  EXPECT_EQ(panel.ButtonImage(1020), -1);
  EXPECT_EQ(panel.ButtonImage(1019), 22);
  EXPECT_EQ(panel.ButtonImage(1022), 15);
  snapshot.battery = 55;
  snapshot.signal = 4;
  panel.UpdateStatus(snapshot, true);
  ui.Pump();
  // The build folder's screenshots, beside the program's bin folder.
  const fs::path shots = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots";
  fs::create_directories(shots);
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(window, shots / "phone_panel_103.png"));
  bool profileCommand = false;
  panel.m_onProfileCommand = [&] { profileCommand = true; };
  QTest::mouseClick(&panel.Control(1069), Qt::LeftButton);
  EXPECT_TRUE(profileCommand);
  panel.DestroyWindow();
}

}  // namespace
}  // namespace dravinsel
