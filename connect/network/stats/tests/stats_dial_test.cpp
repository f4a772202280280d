// The statistics window on a real dial: the phone simulator behind a pty,
// dialled through the platform's dial-up provider bound by name as the
// program binds it, watched through the application's own host. The window
// shows what the provider counts, and the connection's end writes its
// record to the log.
#include <gtest/gtest.h>

#include <cstring>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/stats/ConnStatsDlg.h"
#include "connect/network/stats/LogDlg.h"
#include "connect/network/stats/StatsFormat.h"
#include "platform/clock/Clock.h"
#include "platform/ras/RasConnections.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/MessagePump.h"
#include "testing/SuiteModem.h"
#include "testing/TrustedDataRoot.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

constexpr const char* kStatsDialModemKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000";

// The inner block makes the app, the window and the simulated phone go before the registry backend
// is put back. The virtual clock is made first inside it, so that it outlives them all.
TEST(StatsDialTest, TheWindowShowsTheProvidersCountsAndLogsTheConnectionWhenItGoes) {
  nuvtest::TrustedDataRoot root(std::filesystem::path(RASAPI32_PROVIDER).parent_path(), "nuvtest-statsdial");
  if (!root.trusted()) GTEST_FAIL() << "the build folder is not a trusted place for code: " << root.why();
  const plat::RegistryBackend savedBackend = plat::SelectedRegistryBackend();
  plat::SelectRegistryBackend(plat::RegistryBackend::Memory);
  root.Provide(RASAPI32_PROVIDER, "Rasapi32.so");
  (void)plat::ui::EnsureQtApplication();
  {
    nuvtest::VirtualTimeScope virtualTime;
    nuvtest::PhoneSim phone;
    nuvtest::PhonePty pty(phone);
    const std::uint16_t com = nuvtest::DeclareSuiteModem(pty.slavePath(), kStatsDialModemKey, "+CGDCONT=1,\"IP\",\"internet\"");
    // DeclareSuiteModem answers the number of the COM port it declared. A 0 ends the test here,
    // before a line is built on it.
    ASSERT_NE(com, 0u);
    CNUVGPRSApp app;
    // The line needs its name and its COM device before CreateRASConnection. The entry name given
    // there, "Simulated GPRS", is the one dialled, shown in the window's title and written to the
    // log.
    app.GetLine().SetTypeAndName(4, "Phone");
    app.GetLine().SetComDevice(com, 57600);
    ASSERT_TRUE(app.CreateRASConnection(0, "Simulated GPRS"));
    const plat::ras::HRASCONN connection = nuvtest::DialConnected("Simulated GPRS");
    ASSERT_NE(connection, nullptr);
    ASSERT_EQ(app.GetRASConnectStatus(connection), plat::ras::RASCS_Connected);

    const std::unique_ptr<IConnStatsHost> host = MakeAppConnStatsHost(app);
    EXPECT_TRUE(host->HasDialUpStatistics());
    CConnStatsDlg dlg(*host);
    ASSERT_TRUE(dlg.Create());
    dlg.StartRASStatistics(connection, 0);
    ASSERT_TRUE(dlg.HasConnectionToShow());
    EXPECT_EQ(dlg.GetWindowText(), "Statistics for connection \"Simulated GPRS\"");
    dlg.ShowOnTop();
    // A second passes on the clock between the start of the statistics and the refresh that reads
    // them.
    plat::Sleep(1000);
    dlg.Refresh();

    // The provider is asked again directly and must agree with what the refresh stored: slot 2 of
    // the previous record holds the bytes sent, slot 3 the bytes received. The volume text is
    // their sum, widened to 64 bits before the addition so that two large 32-bit counts do not
    // wrap.
    RasStatisticsBlock block{};
    ASSERT_TRUE(app.RASGetConnectionStatistics(connection, block));
    EXPECT_EQ(dlg.PreviousRecord()[2], block.stats.dwBytesXmited);
    EXPECT_EQ(dlg.PreviousRecord()[3], block.stats.dwBytesRcved);
    EXPECT_EQ(dlg.GetDlgItemText(CConnStatsDlg::kVolume),
              FormatVolume(static_cast<std::uint64_t>(block.stats.dwBytesXmited) + block.stats.dwBytesRcved));
    // Taken while the connection is still up, to be compared with the log record once it is gone.
    const std::uint32_t sent = block.stats.dwBytesXmited;
    const std::uint32_t received = block.stats.dwBytesRcved;

    // HangUpAndWait is given no connection handle, so the connection is made the current one
    // first.
    app.SetCurrentConnection(connection);
    app.HangUpAndWait(nullptr);
    // The wait ends when the status reads 6 or after 20 seconds on the platform clock, so a
    // hang-up that never completes fails the checks below instead of blocking the run.
    const std::uint64_t end = plat::TickCount64() + 20000;
    while (app.GetRASConnectStatus(connection) != 6u && plat::TickCount64() < end) plat::Sleep(20);
    // This refresh is the window's first look at the ended connection: it must drop the connection
    // and hide itself. The log is read only afterwards.
    dlg.Refresh();
    EXPECT_FALSE(dlg.HasConnectionToShow());
    EXPECT_FALSE(dlg.IsVisible());

    CConnLogFile file;
    file.Open(CLogDlg::GetLogFileName(*host), CConnLogFile::Mode::kRead);
    const auto records = file.ReadAll();
    // An ASSERT, because records[0] does not exist in an empty log.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Name(), "Simulated GPRS");
    EXPECT_EQ(records[0].type, 0);
    EXPECT_EQ(records[0].sent, sent);
    EXPECT_EQ(records[0].received, received);
  }
  plat::SelectRegistryBackend(savedBackend);
}

}  // namespace
}  // namespace nuvgprs
