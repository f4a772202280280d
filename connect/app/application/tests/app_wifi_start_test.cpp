// The program's start and exit with wireless LAN support on: the adapter
// of the simulated kit is taken over (its static settings remembered, the
// interface switched to DHCP through the network tool) and put back at
// exit; settings a run that never reached its exit left behind come back
// at the next start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/wifi/NDISInfos.h"
#include "connect/network/wifi/WIFIDetect.h"
#include "connect/network/wifi/WiFiHandOver.h"
#include "platform/net/InterfaceConfig.h"
#include "platform/registry/RegKey.h"
#include "platform/skin/SkinKit.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StandInTray.h"
#include "platform/wlan/Oids.h"
#include "platform/wlan/SimulatedWlan.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/TrustedDataRoot.h"

namespace nuvgprs {
namespace {

namespace oid = plat::wlan::oid;

plat::net::InterfaceSettings StartStaticWifi(std::uint32_t address) {
  return {.name = "Connexion wireless 2", .wireless = true, .dhcp = false, .address = address, .mask = 0x00FFFFFF,
          .gateway = 0x0101A8C0u, .dnsDhcp = false, .dns = 0x0101A8C0, .winsDhcp = false};
}

// Gives each test a machine made of two parts: a file of interface settings, which the tests write
// with SetMachine and read back with Wifi, and a simulated wireless adapter. Both have to be ready
// before a test calls InitInstance, since the take-over happens during the start.
class AppWiFiStartTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    trusted_.emplace(std::filesystem::path(W32N55_PROVIDER).parent_path(), "nuvtest-wifi-start");
    // GTEST_FAIL returns from SetUp here, so nothing is provided from an untrusted root; gtest
    // still runs TearDown afterwards.
    if (!trusted_->trusted()) GTEST_FAIL() << trusted_->why();
    trusted_->Provide(W32N55_PROVIDER, "W32N55.so");
    const auto bin = plat::LocationPath(plat::Location::Install) / "bin";
    std::filesystem::create_directories(bin);
    // The network tool goes into the install's bin directory with execute permission.
    // NUV_NETSH_STATE names the same file as `machine_`, which is how a change made through the
    // tool becomes visible to Wifi().
    std::filesystem::copy_file(NETSH_TOOL, bin / "netsh", std::filesystem::copy_options::overwrite_existing);
    ::chmod((bin / "netsh").c_str(), 0755);
    machine_ = trusted_->root() / "simulated-interfaces";
    ::setenv("NUV_NETSH_STATE", machine_.c_str(), 1);

    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings.SetDword("IsFirstLaunch", 0);
    (void)settings.SetDword("HidePreview", 1);
    auto install = plat::RegKey::Create(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
    (void)install.SetDword("WiFiOption", 1);

    auto& wlan = plat::wlan::SimulatedWlan::Instance();
    wlan.PutInPlace();
    const std::string name = "\\DEVICE\\{A1}";
    wlan.AddAdapter({.friendlyName = "NETGEAR MA311 PCI Adapter", .ndisName = name});
    // The adapter answers two queries, its physical medium and a supported list whose one entry is
    // the SSID object.
    wlan.Answer(name, oid::GenPhysicalMedium, {.bytes = plat::wlan::Dword(1)});
    wlan.Answer(name, oid::GenSupportedList, {.bytes = plat::wlan::Dword(oid::Dot11Ssid)});
  }
  void TearDown() override {
    ::unsetenv("NUV_NETSH_STATE");
    plat::wlan::SimulatedWlan::Instance().Clear();
    plat::ui::UseStandInTray(false);
    (void)plat::SkinKitStop();
    // Released before the base fixture takes its data root down, the reverse of the order in
    // SetUp.
    trusted_.reset();
    DataRootFixture::TearDown();
  }
  void SetMachine(const plat::net::InterfaceSettings& wifi) {
    std::string reason;
    // The wired interface is stored first and the wireless one second; Wifi() relies on that
    // order.
    ASSERT_TRUE(plat::net::FileInterfaceStore(machine_).Store({plat::net::DhcpInterface("Local Area Connection"), wifi}, reason));
  }
  // Opens the store afresh on each call, so it shows the file's present state. Index 1 is the
  // wireless entry, and at() throws if the list is shorter than two.
  plat::net::InterfaceSettings Wifi() const { return plat::net::FileInterfaceStore(machine_).List().at(1); }

  std::optional<nuvtest::TrustedDataRoot> trusted_;
  std::filesystem::path machine_;
};

TEST_F(AppWiFiStartTest, TheAdapterIsTakenOverAtStartAndPutBackAtExit) {
  SetMachine(StartStaticWifi(0x0501A8C0));
  // Declared outside the block because the path comes from the app, while the log is read after
  // the app is destroyed.
  std::filesystem::path log;
  {
    CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
    ASSERT_TRUE(app.InitInstance({"tray"}));
    ASSERT_NE(app.GetWiFiDetect(), nullptr);
    EXPECT_NE(app.GetWiFiDetect()->board(), nullptr);
    EXPECT_TRUE(Wifi().dhcp);
    EXPECT_TRUE(CWiFiHandOver::LoadSaved().saved);
    EXPECT_TRUE(app.IsWiFiDetectOn());
    EXPECT_TRUE(app.WiFiDetect());  // once per run
    (void)app.ExitInstance();
    EXPECT_EQ(app.GetWiFiDetect(), nullptr) << "the wireless side is freed with the windows";
    log = app.GetLogFilePath();
  }
  EXPECT_NE(nuvtest::ReadWholeFile(log).find("WiFi : CSetTCP_IPConfigWin instance freed"), std::string::npos);
  // Compares the whole record, so mask, gateway and DNS must come back as well as the address and
  // the DHCP flag.
  EXPECT_EQ(Wifi(), StartStaticWifi(0x0501A8C0));
  // With the saved record gone, a later start finds nothing to put back.
  EXPECT_FALSE(CWiFiHandOver::LoadSaved().saved);
}

TEST_F(AppWiFiStartTest, SettingsARunLeftBehindComeBackAtTheNextStart) {
  // What a run that took the adapter over and never reached its exit leaves:
  // the interface on DHCP and its settings in the user's settings.
  SetMachine(plat::net::DhcpInterface("Connexion wireless 2", true));
  auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
  (void)settings.SetDword("WiFi_SavedConfig", 1);
  (void)settings.SetDword("WiFi_SavedDHCP", 0);
  (void)settings.SetString("WiFi_SavedInterface", "Connexion wireless 2");
  (void)settings.SetString("WiFi_SavedIP", "192.168.1.9");
  (void)settings.SetString("WiFi_SavedMask", "255.255.255.0");
  (void)settings.SetString("WiFi_SavedDNS", "192.168.1.1");
  (void)settings.SetString("WiFi_SavedGW", "192.168.1.1");
  (void)settings.SetDword("WiFi_Detect", 0);  // this start only puts things back
  {
    CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
    ASSERT_TRUE(app.InitInstance({"tray"}));
    // Checked before ExitInstance, which proves that the start did the restoring. Had detection
    // been on, the adapter would have been taken over again and would show DHCP here.
    EXPECT_EQ(Wifi(), StartStaticWifi(0x0901A8C0));
    EXPECT_FALSE(CWiFiHandOver::LoadSaved().saved);
    EXPECT_FALSE(app.IsWiFiDetectOn()) << "the user's \"no automatic detection\" from the start on";
    (void)app.ExitInstance();
  }
  // The exit leaves the restored settings untouched.
  EXPECT_EQ(Wifi(), StartStaticWifi(0x0901A8C0));
}

TEST_F(AppWiFiStartTest, ABoardOfAnotherAdapterMakesWayForTheOneAskedFor) {
  SetMachine(StartStaticWifi(0x0501A8C0));
  auto& wlan = plat::wlan::SimulatedWlan::Instance();
  const std::string second = "\\DEVICE\\{B2}";
  // Gets the same answers as the first adapter, and is added before the start so that both are
  // there when the program looks.
  wlan.AddAdapter({.friendlyName = "Intel PRO/Wireless 2200BG", .ndisName = second});
  wlan.Answer(second, oid::GenPhysicalMedium, {.bytes = plat::wlan::Dword(1)});
  wlan.Answer(second, oid::GenSupportedList, {.bytes = plat::wlan::Dword(oid::Dot11Ssid)});
  CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
  ASSERT_TRUE(app.InitInstance({"tray"}));
  ASSERT_NE(app.GetWiFiDetect()->board(), nullptr);
  const std::string first = GetWiFiDeviceInfos()->m_szNdisName;
  // The test doesn't assume which adapter the start picks: if it took {B2}, the other is {A1}, and
  // the reverse.
  const std::string other = first == second ? "\\DEVICE\\{A1}" : second;
  const std::size_t adapters = WiFiDeviceCount();

  // The current adapter's own name in other letters keeps its board.
  const CNDISBoard* board = app.GetWiFiDetect()->board();
  std::string lower = first;
  // The cast to unsigned char is needed because tolower is undefined for negative values.
  // "\DEVICE\{A1}" becomes "\device\{a1}".
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(app.SelectWiFiBoard(lower));
  // The same pointer means the board was kept, not rebuilt.
  EXPECT_EQ(app.GetWiFiDetect()->board(), board);
  EXPECT_EQ(GetWiFiDeviceInfos()->m_szNdisName, first);

  // Another adapter: the board is made for it, the old one's record gone.
  EXPECT_TRUE(app.SelectWiFiBoard(other));
  ASSERT_NE(app.GetWiFiDetect()->board(), nullptr);
  ASSERT_TRUE(GetWiFiDeviceInfos());
  EXPECT_EQ(GetWiFiDeviceInfos()->m_szNdisName, other);
  // One record fewer than before the switch: a count of 2 would become 1.
  EXPECT_EQ(WiFiDeviceCount(), adapters - 1);
  EXPECT_TRUE(Wifi().dhcp) << "the hand-over stays as it was";
  (void)app.ExitInstance();
}

}  // namespace
}  // namespace nuvgprs
