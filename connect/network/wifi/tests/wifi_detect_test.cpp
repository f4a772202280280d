// The application's detector: the enumeration it runs when it is made, the
// board class chosen by the adapter's friendly name, and the adapter access
// the device layer's detection uses.
#include <gtest/gtest.h>

#include "connect/network/wifi/WIFIDetect.h"
#include "connect/network/wifi/WiFiAdapterAccess.h"
#include "connect/network/wifi/tests/WiFiFixture.h"

namespace nuvgprs::wifitest {
namespace {

// The tests put simulated adapters on the machine, build a CWIFIDetect and check which board
// object it makes. The constructor enumerates the wireless adapters into a list that free
// functions such as WiFiDeviceCount also read; Instanciate then picks an adapter, chooses the
// board class from its friendly name and keeps the board until a later call replaces or drops it.
// The trace channel is attached after construction and handed on to the boards. The last test
// reaches the same adapters through the access object that a global maker supplies.
class WiFiDetectTest : public WiFiLayerTest {};

// Only names go in and class names come out, so no fixture or simulated adapter is needed.
TEST(BoardRulesTest, TheFirstRuleTheFriendlyNameMeetsChoosesTheBoard) {
  struct BoardCase {
    const char* name;
    const char* board;
  };
  // Several names would suit more than one rule, so the order counts: "Cisco Systems DWL-610" goes
  // to the D-Link board, and "Sony Ericsson GPRS+Wireless LAN" to the Sony Ericsson one rather
  // than LightSpeed. A maker's name alone isn't enough, as the PCMCIA card shows, and matching
  // depends on case, as "netgear ma311" shows.
  const BoardCase cases[] = {
      {"D-Link DWL-520+ Wireless PCI Adapter", "CNDIS51_DLINK_DWL520p"},
      {"Cisco Systems DWL-610 Wireless LAN Adapter", "CNDIS51_DLINK_DWL520p"},
      {"Sony Ericsson GC79 802.11b", "CNDIS51_SONY_ERICSSON_802_11b"},
      {"Sony Ericsson Wireless card", "CNDIS51_SONY_ERICSSON_802_11b"},
      {"Sony Ericsson GPRS+Wireless LAN", "CNDIS51_SONY_ERICSSON_802_11b"},
      {"Sony Ericsson GC85 GPRS+Wireless LAN", "CNDIS51_SONY_ERICSSON_802_11b"},
      {"Sony Ericsson modem GPRS+Wlan", "CNDIS_UnknownBoard"},
      {"Intel(R) PRO/Wireless 2200BG Network Connection", "CNDIS51_INTEL_PRO_WIRELESS"},
      {"Intel(R) PRO/Wireless LAN 2100 3B Mini PCI Adapter", "CNDIS51_INTEL_PRO_WIRELESS"},
      {"NETGEAR MA311 PCI Adapter", "CNDIS51_NetGearMA"},
      {"Cisco Systems 350 Series Wireless LAN Adapter", "CNDIS51_CiscoSystems"},
      {"Cisco Systems 350 Series PCMCIA", "CNDIS_UnknownBoard"},
      {"ZD1201 802.11b USB", "CNDIS51_AcerWLan"},
      {"Card GPRS+Wireless LAN", "CNDIS51_LightSpeed"},
      {"Zentax Trekvalor Combo 802.11g Wireless LAN Adapter", "CNDIS51_ZentaxTrekvalor"},
      {"Zentax Meldrix 802.11b/g PC Card", "CNDIS51_ZentaxMeldrix"},
      {"netgear ma311", "CNDIS_UnknownBoard"},
      {"", "CNDIS_UnknownBoard"},
  };
  for (const BoardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A name that meets no rule gives an empty optional, which counts as the unknown board here.
    EXPECT_EQ(BoardClassName(ChooseBoard(c.name).value_or(BoardKind::Unknown)), c.board);
  }
}

TEST_F(WiFiDetectTest, TheConstructorOnlyEnumeratesAndLaterCallsMakeTheBoard) {
  AddBoard("Cisco Systems 350 Series Wireless LAN Adapter", "\\DEVICE\\{C1}", 0x11);
  AddBoard("Some Other Wireless Card", "\\DEVICE\\{C2}", 0x12);
  CWIFIDetect detect(kKit);
  detect.SetTraceChannel(trace().client());
  EXPECT_FALSE(detect.launchedByConstructor());  // the constructor's own call cleared it
  EXPECT_EQ(detect.board(), nullptr);
  EXPECT_EQ(WiFiDeviceCount(), 2u);

  // The NDIS name is found whatever its case; the record keeps the adapter's own upper-case
  // spelling. The call also makes this adapter the current one, which the next call with an empty
  // name relies on.
  CNDIS_Generic* board = detect.Instanciate("\\device\\{c1}", true);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(detect.board()->className(), "CNDIS51_CiscoSystems");
  EXPECT_EQ(detect.board()->record()->m_szNdisName, "\\DEVICE\\{C1}");
  EXPECT_TRUE(trace().Has("WiFi : CNDIS51_CiscoSystems constructor."));
  EXPECT_TRUE(trace().Has("WiFi : This is a Cisco Systems 350 Series Wireless LAN Adapter board."));
  EXPECT_EQ(CurrentWiFiDeviceName(), "\\DEVICE\\{C1}");

  // Without a name: the current adapter; an unknown name: none.
  ASSERT_NE(detect.Instanciate("", true), nullptr);
  EXPECT_EQ(detect.board()->className(), "CNDIS51_CiscoSystems");
  EXPECT_EQ(detect.Instanciate("Nothing like it", true), nullptr);
  EXPECT_TRUE(trace().Has("Error method CWIFIDetect::Instanciate / Function GetWiFiDeviceInfos"));

  // The friendly name selects an adapter just as the NDIS name does. An adapter that meets no
  // board rule still gets a board object, of the unknown class.
  ASSERT_NE(detect.Instanciate("Some Other Wireless Card", true), nullptr);
  EXPECT_EQ(detect.board()->className(), "CNDIS_UnknownBoard");
  EXPECT_TRUE(trace().Has("WiFi : This board is not supported: Some Other Wireless Card."));
  // The board works through the detector's channel.
  EXPECT_EQ(detect.board()->log(), trace().client());
  // With the option off the call returns null and also drops the board held until now.
  EXPECT_EQ(detect.Instanciate("", false), nullptr);
  EXPECT_EQ(detect.board(), nullptr);
  // Three calls above made a board, yet the count is 1, so replaced boards don't pile up.
  EXPECT_EQ(CNDIS_Generic::InstanceCount(), 1);
}

TEST_F(WiFiDetectTest, NoWirelessAdapterMeansNoBoardAfterALastEnumeration) {
  CWIFIDetect detect(kKit);
  detect.SetTraceChannel(trace().client());
  EXPECT_EQ(detect.Instanciate("", true), nullptr);
  EXPECT_TRUE(trace().Has("WiFi : WinXP | W2K : last chance to detect a Wireless medium."));
  EXPECT_TRUE(trace().Has("WiFi : No Wireless medium detected."));
  // An adapter plugged in since is found by the last chance.
  AddBoard("NETGEAR MA311 PCI Adapter", "\\DEVICE\\{N1}");
  // The same detector is used again, so the new adapter can't have come from the constructor's
  // enumeration.
  ASSERT_NE(detect.Instanciate("", true), nullptr);
  EXPECT_EQ(detect.board()->className(), "CNDIS51_NetGearMA");

  // Older systems get no last chance.
  plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsNt4());
  // The adapter added above has to go, or the detector on the older system would find it in its
  // constructor and never get as far as the last chance.
  wlan_.Clear();
  CWIFIDetect old(kKit);
  old.SetTraceChannel(trace().client());
  EXPECT_EQ(old.Instanciate("", true), nullptr);
  EXPECT_EQ(trace().Count("last chance"), 2u);  // both of the first detector's calls
}

TEST_F(WiFiDetectTest, WithoutTheKitThereIsNeitherEnumerationNorBoard) {
  // An adapter is present, so the missing library is the only reason for getting no board.
  AddBoard("NETGEAR MA311 PCI Adapter", "\\DEVICE\\{N1}");
  CWIFIDetect detect("/nonexistent/W32N55.so");
  detect.SetTraceChannel(trace().client());
  EXPECT_EQ(detect.Instanciate("", true), nullptr);
  EXPECT_TRUE(trace().Has("Error method CWIFIDetect::Instanciate / Function DetectMedium"));
  EXPECT_EQ(WiFiDeviceCount(), 0u);
}

TEST_F(WiFiDetectTest, TheDeviceLayerGetsCopiesOfTheAdapters) {
  AddBoard("NETGEAR MA311 PCI Adapter", "\\DEVICE\\{N1}", 0x21);
  AddBoard("Wired", "\\DEVICE\\{W1}", 0x22);
  // This adapter answers 0 for its physical medium and is therefore not taken as wireless: one of
  // the two adapters is copied.
  Answer("\\DEVICE\\{W1}", oid::GenPhysicalMedium, DwordBytes(0));
  // Installs the maker that MakeWirelessAdapterAccess uses, so it has to come before that call.
  InstallWiFiAdapterAccess(kKit);
  {
    auto access = MakeWirelessAdapterAccess();
    EXPECT_EQ(access->GetMediumDetectionState(), IWirelessAdapterAccess::kNotLaunched);
    ASSERT_EQ(access->DetectMedium(), IWirelessAdapterAccess::kDone);
    EXPECT_EQ(access->GetMediumDetectionState(), 1);
    const auto adapters = access->CopyAdapters();
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].name, "NETGEAR MA311 PCI Adapter");
    // The device text is a byte buffer and is read here as a string that ends at its first zero
    // byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(adapters[0].deviceText.data())), "\\DEVICE\\{N1}");
    // The last byte of the hardware address is the number given to AddBoard.
    EXPECT_EQ(adapters[0].address[5], 0x21);
  }
  // Clearing the maker undoes the global installation. A caller then still gets an object, not
  // null, and its detection reports that the kit isn't loaded.
  SetWirelessAdapterAccessMaker({});
  EXPECT_EQ(MakeWirelessAdapterAccess()->DetectMedium(), IWirelessAdapterAccess::kKitNotLoaded);
}

}  // namespace
}  // namespace nuvgprs::wifitest
