// The device layer's wireless detection thread rebuilds the adapter list
// while the user-interface thread reads and changes its current adapter
// (run under ThreadSanitizer too): the readers only ever see whole records.
#include <gtest/gtest.h>

#include <atomic>

#include "connect/network/wifi/WiFiAdapterAccess.h"
#include "connect/network/wifi/tests/WiFiFixture.h"
#include "platform/sync/Thread.h"

namespace nuvgprs::wifitest {
namespace {

class WiFiThreadsTest : public WiFiLayerTest {};

TEST_F(WiFiThreadsTest, TheDetectionThreadRebuildsTheListWhileTheInterfaceReadsTheCurrentAdapter) {
  AddBoard("NETGEAR MA311 PCI Adapter", "\\DEVICE\\{T1}", 0x31);
  AddBoard("Cisco Systems 350 Series Wireless LAN Adapter", "\\DEVICE\\{T2}", 0x32);
  InstallWiFiAdapterAccess(kKit);
  TracedNdis ui(trace());  // the application's object: the list outlives the thread's
  ASSERT_EQ(ui.DetectMedium(), 0);
  ASSERT_TRUE(GetWiFiDeviceInfos("\\DEVICE\\{T1}"));

  std::atomic<int> rebuilds{0};
  plat::Thread detection([&](const plat::StopToken&) -> std::uint32_t {
    for (int i = 0; i < 6; ++i) {
      auto access = MakeWirelessAdapterAccess();  // a fresh object each time, as the detection job does
      if (access->DetectMedium() == 0 && access->CopyAdapters().size() == 2) ++rebuilds;
    }
    return 0;
  });

  // Rounds while the thread runs, and on until one read found a record: on
  // a loaded machine the thread may be done, or mid-rebuild with the list
  // empty, at the first look.
  int reads = 0;
  bool ended = false;
  do {
    if (const std::optional<CNDISInfos> current = GetWiFiDeviceInfos()) {
      EXPECT_TRUE(current->m_szNdisName == "\\DEVICE\\{T1}" || current->m_szNdisName == "\\DEVICE\\{T2}")
          << current->m_szNdisName;
      EXPECT_EQ(current->m_PermanentAddress[0], 0x00);
      ++reads;
    }
    UpdateCurrentWiFiDeviceInfos([](CNDISInfos& record) { record.m_lRssi = -40; });
    (void)GetWiFiDeviceInfos("\\DEVICE\\{T1}");
    plat::Sleep(100);
    ended = ended || detection.Join(0);
  } while (!ended || reads == 0);
  EXPECT_EQ(rebuilds.load(), 6);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(WiFiDeviceCount(), 2u);
  SetWirelessAdapterAccessMaker({});
}

}  // namespace
}  // namespace nuvgprs::wifitest
