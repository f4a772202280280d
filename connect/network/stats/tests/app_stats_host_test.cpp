// The statistics window's host over the application object: a wireless
// link counts as up only while the controller says so. The adapter's
// counters stay readable after a hang-up, so a host that took the installed
// wireless option for a link kept the window counting a connection that
// had ended.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/stats/ConnStatsHost.h"
#include "testing/DataRootFixture.h"

namespace nuvgprs {
namespace {

class AppStatsHostTest : public nuvtest::DataRootFixture {};

TEST_F(AppStatsHostTest, AWirelessLinkIsUpOnlyWhileTheControllerHasOne) {
  struct HostCase {
    const char* what;
    bool option;                    // the suite's wireless option installed
    std::optional<bool> linkUp;     // the controller's answer, none when not asked
    bool connected;
  };
  const HostCase kCases[] = {
      {"the option installed, no link", true, false, false},
      {"the option installed, a link", true, true, true},
      {"the option installed, nobody to ask", true, std::nullopt, false},
      {"no option, whatever the controller says", false, true, false},
  };
  for (const HostCase& c : kCases) {
    SCOPED_TRACE(c.what);
    CNUVGPRSApp app;
    app.SetWiFiOption(c.option);
    std::function<bool()> query;
    if (c.linkUp) query = [up = *c.linkUp] { return up; };
    const auto host = MakeAppConnStatsHost(app, query);
    EXPECT_EQ(host->WiFiEnabled(), c.option);
    EXPECT_EQ(host->WiFiConnected(), c.connected);
  }
}

}  // namespace
}  // namespace nuvgprs
