// The statistics window over real widgets on virtual time, fed by scripted
// counters: the rates of each refresh, the average button per source, the
// collapsed and hidden windows, the end of a connection and its log record,
// the missing-statistics message, the caption and the placement.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "connect/network/stats/ConnStatsDlg.h"
#include "connect/network/stats/ConnStatsWindow.h"
#include "connect/network/stats/LogDlg.h"
#include "connect/network/stats/tests/ScriptedStatsHost.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/VirtualTime.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

plat::ras::HRASCONN StatsTestConnection() { return reinterpret_cast<plat::ras::HRASCONN>(0x5150); }

class ConnStatsDlgTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
  }
  // One second later, with the counters the host now gives.
  void NextSecond(CConnStatsDlg& dlg) {
    time_.clock().Advance(1000);
    dlg.Refresh();
  }
  std::vector<CONNLOGRECORD> LogRecords() {
    CConnLogFile file;
    file.Open(CLogDlg::GetLogFileName(host_), CConnLogFile::Mode::kRead);
    return file.ReadAll();
  }

  nuvtest::VirtualTimeScope time_;
  nuvtest::ScriptedStatsHost host_;
};

TEST_F(ConnStatsDlgTest, CurrentRatesChangeEveryFourthSecondAndTheBestNeverFalls) {
  CConnStatsDlg dlg(host_);
  ASSERT_TRUE(dlg.Create());
  dlg.StartRASStatistics(StatsTestConnection(), 0);
  ASSERT_TRUE(dlg.HasConnectionToShow());
  // Bytes sent in each second after the start; received is a tenth. The
  // burst of the second second falls between two shown rates: the best
  // rate still counts it.
  const std::uint32_t perSecond[] = {100, 50000, 5000, 100, 100, 100, 1000, 100, 100, 100, 100000,
                                     100, 100, 100, 1000000};
  struct Expect {
    std::uint32_t current;
    std::uint32_t best;
  };
  std::vector<Expect> seen;
  std::uint32_t sent = 0;
  std::uint32_t elapsed = 0;
  for (std::uint32_t bytes : perSecond) {
    sent += bytes;
    elapsed += 1000;
    host_.SetDialUp(sent, sent / 10, elapsed);
    NextSecond(dlg);
    seen.push_back({dlg.CurrentRateSent(), dlg.BestRateSent()});
  }
  // Refreshes 4, 8, 12 and 16 (the start was the first) show the last
  // second; the best is taken every second.
  const Expect expected[] = {
      {0, 800},         {0, 400000},      {40000, 400000},    {40000, 400000}, {40000, 400000},
      {40000, 400000},  {8000, 400000},   {8000, 400000},     {8000, 400000},  {8000, 400000},
      {800000, 800000}, {800000, 800000}, {800000, 800000},   {800000, 800000},
      // A million bytes in a second: 8 Mbit/s, past what 32-bit products hold.
      {8000000, 8000000},
  };
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].current, expected[i].current) << "second " << i + 1;
    EXPECT_EQ(seen[i].best, expected[i].best) << "second " << i + 1;
  }
  EXPECT_EQ(dlg.CurrentRateReceived(), 800000u);
  // The average over a long run with a big total is exact too.
  const std::uint64_t averageSent = (static_cast<std::uint64_t>(sent) - 100) * 8000 / (elapsed - 1000);
  EXPECT_EQ(dlg.AverageRateSent(), averageSent);
}

TEST_F(ConnStatsDlgTest, TheAverageButtonRestartsTheAverageAsItsSourceAllows) {
  struct Case {
    std::uint32_t source;
    std::uint32_t averageAfterReset;  // two seconds after the press
  } const cases[] = {
      {1, 24000},  // from the next second on
      {2, 24000},  // from the press on
      {3, 13333},  // the button does nothing: the whole run
      {4, 24000},
  };
  for (const Case& c : cases) {
    host_ = nuvtest::ScriptedStatsHost{};
    CConnStatsDlg dlg(host_);
    ASSERT_TRUE(dlg.Create());
    const bool wifi = c.source == 4;
    host_.dialUp[0] = c.source;
    host_.wifi[5] = 123456;  // the adapter's count before the watch
    if (wifi) {
      dlg.StartWiFiStatistics("Home");
    } else {
      dlg.StartRASStatistics(StatsTestConnection(), 1);
    }
    std::uint32_t sent = 0;
    auto second = [&](std::uint32_t bytes, std::uint32_t at) {
      sent += bytes;
      host_.SetDialUp(sent, 0, at);
      host_.wifi[5] = 123456 + sent;
      NextSecond(dlg);
    };
    for (std::uint32_t s = 1; s <= 5; ++s) second(1000, s * 1000);
    EXPECT_EQ(dlg.AverageRateSent(), 8000u) << c.source;
    dlg.OnAverageReset();
    second(3000, 6000);
    if (c.source == 1 || c.source == 4) {
      EXPECT_EQ(dlg.AverageRateSent(), 8000u) << c.source << ": baseline taken";
    }
    second(3000, 7000);
    EXPECT_EQ(dlg.AverageRateSent(), c.averageAfterReset) << c.source;
    EXPECT_EQ(dlg.PreviousRecord()[0], c.source);
    if (wifi) {
      EXPECT_EQ(dlg.PreviousRecord()[5], 11000u) << "the counts since the watch began";
    }
  }
}

TEST_F(ConnStatsDlgTest, ACollapsedWindowUpdatesTheDurationAndVolumeOnlyAndAHiddenOneNothing) {
  host_.settings.expandStats = 0;
  CConnStatsDlg dlg(host_);
  ASSERT_TRUE(dlg.Create());
  EXPECT_FALSE(dlg.IsExpanded());
  EXPECT_EQ(dlg.GetDlgItemText(CConnStatsDlg::kToggle), "&Statistics >>");
  dlg.StartRASStatistics(StatsTestConnection(), 0);
  host_.SetDialUp(5000, 7000, 1000);
  NextSecond(dlg);
  EXPECT_EQ(dlg.GetDlgItemText(CConnStatsDlg::kDuration), "") << "hidden: nothing written";

  dlg.ShowOnTop();
  for (std::uint32_t s = 2; s <= 4; ++s) {
    host_.SetDialUp(5000 * s, 7000 * s, s * 1000);
    NextSecond(dlg);
  }
  EXPECT_EQ(dlg.GetDlgItemText(CConnStatsDlg::kDuration), "0:00:04");
  EXPECT_EQ(dlg.GetDlgItemText(CConnStatsDlg::kVolume), "47 Kb.");
  for (int id = CConnStatsDlg::kVolumeSent; id <= CConnStatsDlg::kAverageReceived; ++id) {
    EXPECT_EQ(dlg.GetDlgItemText(id), "") << id;
  }
  EXPECT_NE(dlg.CurrentRateSent(), 0u) << "the rates are still followed";

  const int collapsedHeight = dlg.widget()->height();
  dlg.OnToggle();
  EXPECT_TRUE(dlg.IsExpanded());
  EXPECT_GT(dlg.widget()->height(), collapsedHeight);
  EXPECT_EQ(dlg.GetDlgItemText(CConnStatsDlg::kToggle), "&Statistics <<");
  host_.SetDialUp(25000, 35000, 5000);
  NextSecond(dlg);
  EXPECT_EQ(dlg.GetDlgItemText(CConnStatsDlg::kVolumeSent), "24 Kb.");
  EXPECT_EQ(dlg.GetDlgItemText(CConnStatsDlg::kVolumeReceived), "34 Kb.");
  EXPECT_EQ(dlg.GetDlgItemText(CConnStatsDlg::kAverageSent), "39.0 Kbits/s");
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*dlg.widget(),
                                            std::filesystem::path(NUV_SCREENSHOT_DIR) / "connection_statistics.png"));
}

// Collapsed, with either look's bottom margin, the window ends between two
// rows: no control is cut by its edge (with the skinned look the expanded
// rows' labels peeked out under the button).
TEST_F(ConnStatsDlgTest, ACollapsedWindowEndsBetweenTwoRows) {
  for (const bool skinned : {false, true}) {
    SCOPED_TRACE(skinned ? "skinned" : "classic");
    host_.skinned = skinned;
    host_.settings.expandStats = 0;
    CConnStatsDlg dlg(host_);
    ASSERT_TRUE(dlg.Create());
    ASSERT_FALSE(dlg.IsExpanded());
    const int height = dlg.widget()->height();
    for (const QWidget* child : dlg.widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      const QRect r = child->geometry();
      EXPECT_TRUE(r.bottom() < height || r.top() >= height)
          << child->objectName().toStdString() << " at " << r.top() << ".." << r.bottom() << ", window " << height;
    }
  }
}

TEST_F(ConnStatsDlgTest, WhenTheConnectionGoesOneRecordIsLoggedAndTheWindowHides) {
  host_.entryName = std::string(70, 'E');
  CConnStatsDlg dlg(host_);
  ASSERT_TRUE(dlg.Create());
  dlg.StartRASStatistics(StatsTestConnection(), 1);
  dlg.ShowOnTop();
  for (std::uint32_t s = 1; s <= 8; ++s) {
    host_.SetDialUp(2000 * s, 9000 * s, 1000 * s);
    NextSecond(dlg);
  }
  EXPECT_TRUE(dlg.IsWatching());
  host_.dialUpUp = false;
  NextSecond(dlg);
  EXPECT_FALSE(dlg.IsVisible());
  EXPECT_FALSE(dlg.HasConnectionToShow());
  EXPECT_FALSE(dlg.IsWatching());

  const auto records = LogRecords();
  ASSERT_EQ(records.size(), 1u);
  const CONNLOGRECORD& r = records[0];
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.Name(), std::string(63, 'E'));
  EXPECT_EQ(r.duration, 8000u);
  EXPECT_EQ(r.sent, 16000u);
  EXPECT_EQ(r.received, 72000u);
  EXPECT_EQ(r.avgRateSent, 16000u);
  EXPECT_EQ(r.avgRateReceived, 72000u);
  EXPECT_EQ(r.bestRateSent, 16000u);
  EXPECT_EQ(r.bestRateReceived, 72000u);
  EXPECT_EQ(r.time, plat::FileTimeNow());

  // An idle window stays hidden and logs nothing more.
  NextSecond(dlg);
  EXPECT_EQ(LogRecords().size(), 1u);
}

TEST_F(ConnStatsDlgTest, TheWirelessWatchLogsTheAdaptersCountsSinceItBegan) {
  host_.wifi[4] = 1000000;
  host_.wifi[5] = 2000000;
  CConnStatsDlg dlg(host_);
  ASSERT_TRUE(dlg.Create());
  dlg.StartWiFiStatistics("Home");
  for (std::uint32_t s = 1; s <= 3; ++s) {
    host_.wifi[4] += 300;
    host_.wifi[5] += 100;
    NextSecond(dlg);
  }
  host_.wifiUp = false;
  NextSecond(dlg);
  const auto records = LogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, 3);
  EXPECT_EQ(records[0].Name(), "Home");
  EXPECT_EQ(records[0].duration, 3000u);
  EXPECT_EQ(records[0].received, 900u);
  EXPECT_EQ(records[0].sent, 300u);
}

// An adapter's counters stay readable after its link ends (NetworkManager's
// device keeps them): the application's word that the link is down ends
// the watch, so the duration and volumes stop at the hang-up.
TEST_F(ConnStatsDlgTest, TheWirelessWatchEndsWithTheLinkThoughTheCountersStayReadable) {
  host_.wifiConnected = true;
  CConnStatsDlg dlg(host_);
  ASSERT_TRUE(dlg.Create());
  dlg.StartWiFiStatistics("Home");
  host_.wifi[4] += 500;
  NextSecond(dlg);
  host_.wifiConnected = false;  // hung up; the adapter still answers
  host_.wifi[4] += 500;
  NextSecond(dlg);
  host_.wifi[4] += 500;
  NextSecond(dlg);
  const auto records = LogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].duration, 1000u);
  EXPECT_EQ(records[0].received, 500u);
  EXPECT_FALSE(dlg.IsWatching());
}

TEST_F(ConnStatsDlgTest, OnlyASystemWithoutStatisticsSwitchesShowStatsOff) {
  struct Case {
    bool wifi;
    bool systemHasThem;
    std::uint32_t showStats;
    bool box;
  } const cases[] = {
      {false, false, 1, true}, {false, true, 1, false}, {false, false, 0, false},
      {true, false, 1, true},  {true, true, 1, false},
  };
  for (const Case& c : cases) {
    host_ = nuvtest::ScriptedStatsHost{};
    host_.settings.showStats = c.showStats;
    host_.hasDialUpStatistics = host_.hasWiFiStatistics = c.systemHasThem;
    host_.dialUpUp = host_.wifiUp = false;
    CConnStatsDlg dlg(host_);
    ASSERT_TRUE(dlg.Create());
    if (c.wifi) {
      dlg.StartWiFiStatistics("Home");
    } else {
      dlg.StartRASStatistics(StatsTestConnection(), 0);
    }
    EXPECT_FALSE(dlg.HasConnectionToShow());
    ASSERT_EQ(host_.boxes.size(), c.box ? 1u : 0u) << c.wifi << c.systemHasThem;
    if (c.box) {
      EXPECT_EQ(host_.boxes[0].text,
                "Your version of Windows does not permit connection activity analysis, please use a more recent "
                "operating system.");
      EXPECT_EQ(host_.settings.showStats, 0u);
      EXPECT_EQ(host_.saves, 1);
    } else {
      EXPECT_EQ(host_.settings.showStats, c.showStats) << "a failed query changes no setting";
      EXPECT_EQ(host_.saves, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(CLogDlg::GetLogFileName(host_))) << "nothing watched, nothing logged";
  }
}

TEST_F(ConnStatsDlgTest, TheCaptionNamesTheConnectionAndAWirelessOneSaysSo) {
  struct Case {
    bool wifi;
    std::optional<std::string_view> name;
    const char* caption;
  } const cases[] = {
      {false, std::nullopt, "Statistics for connection \"Office\""},
      {true, "Home", "Statistics for connection \"Home\" (WiFi)"},
      {true, "Cafe WiFi", "Statistics for connection \"Cafe WiFi\""},
      {true, std::nullopt, "Statistics for connection \"Unknown\" (WiFi)"},
  };
  for (const Case& c : cases) {
    CConnStatsDlg dlg(host_);
    ASSERT_TRUE(dlg.Create());
    if (c.wifi) {
      dlg.StartWiFiStatistics(c.name);
    } else {
      dlg.StartRASStatistics(StatsTestConnection(), 0);
    }
    EXPECT_EQ(dlg.GetWindowText(), c.caption);
  }
  // Without the wireless option a wireless watch never starts.
  host_.wifiEnabled = false;
  CConnStatsDlg dlg(host_);
  ASSERT_TRUE(dlg.Create());
  dlg.StartWiFiStatistics("Home");
  EXPECT_FALSE(dlg.HasConnectionToShow());
  // A handle that is no dial-up connection is not watched.
  host_.entryName.clear();
  dlg.StartRASStatistics(StatsTestConnection(), 0);
  EXPECT_FALSE(dlg.HasConnectionToShow());
}

TEST_F(ConnStatsDlgTest, TheWindowGoesToTheBottomRightUnlessItsSavedPlaceFitsAndRemembersWhereItWas) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    int x, y;
    bool skinned;
    bool saved;  // expected at the saved place
  } const cases[] = {
      {-1, -1, false, false}, {-1, -1, true, false}, {10, -1, false, false},
      {20, 30, false, true},  {area.right() - 10, 30, false, false},
  };
  for (const Case& c : cases) {
    host_ = nuvtest::ScriptedStatsHost{};
    host_.settings.statsPosX = c.x;
    host_.settings.statsPosY = c.y;
    host_.settings.expandStats = 1;
    host_.skinned = c.skinned;
    auto dlg = std::make_unique<CConnStatsDlg>(host_);
    ASSERT_TRUE(dlg->Create());
    const QWidget* w = dlg->widget();
    if (c.saved) {
      EXPECT_EQ(w->pos(), QPoint(c.x, c.y));
    } else {
      EXPECT_EQ(w->x() + w->width(), area.right() + 1 - 4) << c.x;
      EXPECT_EQ(w->y() + w->height(), area.bottom() + 1 - (c.skinned ? 20 : 6)) << c.x;
    }
    const QPoint at = w->pos();
    dlg->OnToggle();
    dlg.reset();
    EXPECT_EQ(host_.settings.statsPosX, at.x());
    EXPECT_EQ(host_.settings.statsPosY, at.y());
    EXPECT_EQ(host_.settings.expandStats, 0u);
    EXPECT_EQ(host_.saves, 1);
  }
}

TEST_F(ConnStatsDlgTest, AlwaysOnTopFollowsTheFlagWithoutMovingTheWindow) {
  CConnStatsDlg dlg(host_);
  ASSERT_TRUE(dlg.Create());
  dlg.ShowOnTop();
  const QPoint at = dlg.widget()->pos();
  EXPECT_TRUE(dlg.widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  dlg.SetTopMost(false);
  EXPECT_FALSE(dlg.widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(dlg.IsVisible());
  EXPECT_EQ(dlg.widget()->pos(), at);
  dlg.SetTopMost(true);
  EXPECT_TRUE(dlg.widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(dlg.widget()->pos(), at);
}

}  // namespace
}  // namespace nuvgprs

namespace nuvgprs {
namespace {

// The controller's view of the window: made again for each dial, started,
// and what the menus ask of it.
TEST_F(ConnStatsDlgTest, TheControllersWindowIsMadeAgainForEachDialAndAnswersTheMenus) {
  CConnStatsWindow window(host_, nullptr);
  EXPECT_FALSE(window.Exists());
  EXPECT_FALSE(window.HasConnectionToShow());
  window.Recreate(false, "COM3");
  ASSERT_TRUE(window.Exists());
  CConnStatsDlg* first = window.Window();
  EXPECT_FALSE(first->IsTopMost());
  EXPECT_TRUE(window.Start(StatsTestConnection(), 0));
  EXPECT_TRUE(window.HasConnectionToShow());
  EXPECT_FALSE(window.IsVisible());
  window.ShowOnTop();
  EXPECT_TRUE(window.IsVisible());
  window.Hide();
  EXPECT_FALSE(window.IsVisible());
  window.SetTopMost(true);
  EXPECT_TRUE(window.Window()->IsTopMost());

  window.Recreate(true, "COM4");
  EXPECT_FALSE(window.HasConnectionToShow()) << "a new window watches nothing yet";
  host_.dialUpUp = false;
  EXPECT_FALSE(window.Start(StatsTestConnection(), 0));

  host_.settings.showStats = 1;
  window.StartWiFi("Home");
  EXPECT_TRUE(window.HasConnectionToShow());
  EXPECT_TRUE(window.IsVisible()) << "ShowStats shows the wireless watch";
}

}  // namespace
}  // namespace nuvgprs
