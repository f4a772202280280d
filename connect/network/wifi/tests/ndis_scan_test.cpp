// The adapter enumeration, the network scan on lists built by an
// independent script (as adapters send them, and as they should not), the
// choice of a scanned network and the board's configuration for it.
#include <gtest/gtest.h>

#include <cstring>

#include "connect/network/wifi/BssidList.h"
#include "connect/network/wifi/tests/WiFiFixture.h"

namespace nuvgprs::wifitest {
namespace {

// Feeds scripted network lists, well formed and malformed, to the scan and to the list reader, and
// checks what is kept, dropped or refused. A scan fills either the plain or the extended array of
// its object, and the search and the configuration refer to a network by its index there, so their
// tests scan first. Adapter records live outside the scanning object in one shared list with at
// most one current adapter. Lookups change that choice, so the order of calls matters in the tests
// that use the list.
constexpr const char* kScanBoard = "\\DEVICE\\{0E1F2A3B-1111-4222-8333-000F66102001}";

class NdisScanTest : public WiFiLayerTest {
 protected:
  void SetUp() override {
    // This board is present in every test of the fixture, so an enumeration counts it along with
    // those a test adds.
    WiFiLayerTest::SetUp();
    AddBoard("NETGEAR MA311 PCI Adapter", kScanBoard);
  }
  void SetList(const std::string& bytes) { Answer(kScanBoard, oid::Dot11BssidList, bytes); }
};

// Joins both arrays into one list of names. A scan leaves one of them empty, so the order is still
// that of the networks kept.
std::vector<std::string> SsidsOf(const CNDIS_Generic& ndis) {
  std::vector<std::string> ssids;
  for (const auto& n : ndis.networks()) ssids.push_back(SsidText(n.Ssid));
  for (const auto& n : ndis.networksEx()) ssids.push_back(SsidText(n.Ssid));
  return ssids;
}

TEST_F(NdisScanTest, ScriptBuiltListsAreReadOrRejectedWithoutReadingPastThem) {
  struct ListCase {
    const char* name;
    int result;
    int format;
    std::vector<std::string> ssids;
  };
  // There are two ways to fail. In a coherent list single networks are skipped and the rest kept,
  // and NoInfrastructure means that none was left. An incoherent list is refused as a whole,
  // whatever its first entries held.
  const ListCase cases[] = {
      {"mixed", 0, 0, {"HomeNet", "Office"}},
      {"ex_three", 0, 1, {"HomeNet", "Office"}},
      {"adhoc_only", wifierr::NoInfrastructure, 0, {}},
      {"ssid32", 0, 0, {std::string(32, 'A')}},
      {"ssid_over", 0, 0, {"Fine"}},
      {"blank_ssid", 0, 0, {"Visible"}},
      {"zero_length", wifierr::ListIncoherent, 0, {}},
      {"past_end", wifierr::ListIncoherent, 0, {}},
      {"short_length", wifierr::ListIncoherent, 0, {}},
      {"count_above", wifierr::ListIncoherent, 0, {}},
      {"ex_68", 0, 1, {}},
      {"ex_69", wifierr::ListIncoherent, 0, {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetList(ScriptBssidList(c.name, scratch()));
    // A new object for each list, so networks left by the previous case cannot pass for this one's
    // result.
    TracedNdis ndis(trace());
    EXPECT_EQ(ndis.DetectMac(kScanBoard), c.result);
    // This list is checked by its count, not by names. With the standard extended entry of 120
    // bytes, the 4-byte count and 68 entries take 8164 bytes, which fit in the 8196 the trace
    // reports; 69 would take 8284 and are refused.
    if (std::string(c.name) == "ex_68") {
      EXPECT_EQ(ndis.networksEx().size(), 68u);
      EXPECT_EQ(ndis.listFormat(), 1);
    } else {
      EXPECT_EQ(SsidsOf(ndis), c.ssids);
      // The format is compared only after a successful scan, since a refused list has no format to
      // report.
      if (c.result == 0) {
        EXPECT_EQ(ndis.listFormat(), c.format);
      }
    }
    EXPECT_EQ(wlan_.OpenHandles(), 0);
  }
  EXPECT_TRUE(trace().Has("WiFi : Cell-4(2) is an IBSS (BSSID : 02.AA.BB.CC.DD.EE) ==> not processed."));
  EXPECT_TRUE(trace().Has("No coherence between the structure size(8196) and the # of detected networks(69)"));
}

TEST_F(NdisScanTest, APositiveSignalIsStoredNegatedAndTheFullSsidKeepsThePrivacyField) {
  SetList(ScriptBssidList("mixed", scratch()));
  TracedNdis ndis(trace());
  ASSERT_EQ(ndis.DetectMac(kScanBoard), 0);
  ASSERT_EQ(ndis.networks().size(), 2u);
  EXPECT_EQ(ndis.networks()[0].Rssi, -48);
  EXPECT_EQ(ndis.networks()[1].Rssi, -60);
  EXPECT_EQ(ndis.networks()[1].Privacy, 1u);
  EXPECT_EQ(ndis.networks()[1].Configuration.DSConfig, 2437000u);

  SetList(ScriptBssidList("ssid32", scratch()));
  // The same object scans again, and its first network is now the one from the new list: a scan
  // replaces earlier results and does not add to them.
  ASSERT_EQ(ndis.DetectMac(kScanBoard), 0);
  // A 32-byte SSID fills its array completely and the privacy field follows it in memory. A
  // terminating zero written behind the name would turn this 1 into 0.
  EXPECT_EQ(ndis.networks()[0].Privacy, 1u);
}

TEST_F(NdisScanTest, ANullListFailsAndAnEmptyOneTwiceFallsBackToTheJoinedNetwork) {
  TracedNdis ndis(trace());
  SetList("");  // the size probe succeeds: no list at all
  EXPECT_EQ(ndis.DetectMac(kScanBoard), wifierr::NoNetworkList);
  EXPECT_TRUE(trace().Has("Error method CNDIS_Generic::DetectMac / Function Invalid pointer"));
  std::unique_ptr<std::uint8_t[]> list;
  // The nonzero start value shows that the call resets the size. The request itself counts as a
  // success with a null list, and it is the scan that turns this into NoNetworkList.
  std::uint32_t size = 7;
  const NdisHandle h = ndis.OpenAdapter(kScanBoard);
  EXPECT_EQ(ndis.GetOID_802_11_BSSID_LIST(h, list, size), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(size, 0u);
  ndis.CloseAdapter(h);

  SetList(DwordBytes(0));  // a list of no network
  Answer(kScanBoard, oid::Dot11Ssid, SsidBytes("Joined", 6));
  // The length is given because the address begins with a zero byte, which would otherwise end the
  // string at once.
  Answer(kScanBoard, oid::Dot11Bssid, std::string("\x00\x30\x65\x01\x02\x03", 6));
  nuvtest::VirtualStopwatch watch;
  ASSERT_EQ(ndis.DetectMac(kScanBoard), 0);
  EXPECT_GE(watch.ElapsedMs(), 2000u);
  // The first 2 are the scan and the direct call above, each of which stopped after its size
  // probe. The empty list is then probed and read, and after the wait probed and read again, which
  // adds 4.
  EXPECT_EQ(wlan_.Requests(kScanBoard, oid::Dot11BssidList), 2 + 2 * 2);  // probe and read, twice
  // The single network is put together from the adapter's own SSID and BSSID answers, since the
  // list named none.
  EXPECT_EQ(SsidsOf(ndis), std::vector<std::string>{"Joined"});
  EXPECT_EQ(ndis.networks()[0].MacAddress[5], 0x03);

  Answer(kScanBoard, oid::Dot11Ssid, SsidBytes("", 0));
  EXPECT_EQ(ndis.DetectMac(kScanBoard), wifierr::NoNetworkList);
  EXPECT_TRUE(trace().Has("WiFi : No AP/hotspot found."));
  // A name of three spaces is taken as a joined network and then dropped for being blank, hence a
  // different code than for an empty name.
  Answer(kScanBoard, oid::Dot11Ssid, SsidBytes("   ", 3));
  EXPECT_EQ(ndis.DetectMac(kScanBoard), wifierr::NoInfrastructure);
}

TEST_F(NdisScanTest, AnEnumerationKeepsWirelessAdaptersOnly) {
  AddBoard("Intel(R) PRO/Wireless 2200BG Network Connection", "\\DEVICE\\{AAAA0002}", 0x02, false);
  AddBoard("Wired Ethernet", "\\DEVICE\\{AAAA0003}", 0x03);
  // A physical medium answer of 0 excludes the adapter at once. When that request is not
  // supported, as for the two old cards below, the supported media decide: the answer 12 keeps a
  // card and 0 drops it.
  Answer("\\DEVICE\\{AAAA0003}", oid::GenPhysicalMedium, DwordBytes(0));
  AddBoard("Old 802.11 card", "\\DEVICE\\{AAAA0004}", 0x04);
  wlan_.Answer("\\DEVICE\\{AAAA0004}", oid::GenPhysicalMedium, plat::wlan::StatusAnswer(plat::wlan::ndis::NotSupported));
  Answer("\\DEVICE\\{AAAA0004}", oid::GenMediaSupported, DwordBytes(12));
  AddBoard("Old wired card", "\\DEVICE\\{AAAA0005}", 0x05);
  wlan_.Answer("\\DEVICE\\{AAAA0005}", oid::GenPhysicalMedium, plat::wlan::StatusAnswer(plat::wlan::ndis::NotSupported));
  Answer("\\DEVICE\\{AAAA0005}", oid::GenMediaSupported, DwordBytes(0));
  // An adapter whose name cannot be read is left out without ending the enumeration.
  wlan_.AddAdapter({.friendlyName = "Nameless", .ndisName = "\\DEVICE\\{AAAA0006}", .ndisNameFails = true});

  TracedNdis ndis(trace());
  EXPECT_EQ(ndis.DetectMediumDone(), wifierr::EnumerationNotOpened);
  ASSERT_EQ(ndis.DetectMedium(), 0);
  // Six adapters are present and three are kept: the fixture's board, the Intel card and the old
  // 802.11 card. The return value is the number of records kept.
  EXPECT_EQ(ndis.DetectMediumDone(), 3);
  const std::vector<CNDISInfos> list = CopyWiFiDeviceList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].m_szFriendlyName, "NETGEAR MA311 PCI Adapter");
  EXPECT_EQ(list[0].m_ucNdisVersion, 0);
  EXPECT_EQ(list[0].m_szDescription, "NETGEAR MA311 PCI Adapter");
  EXPECT_EQ(list[0].m_ulDriverVersion, 0x00050001u);
  EXPECT_EQ(list[0].m_lLinkSpeed, 110000);
  EXPECT_EQ(list[0].m_lConnectStatus, 1);
  EXPECT_EQ(list[0].m_ulFrequency, 2437000u);
  // The channel is derived from the frequency: (2437 - 2407) / 5 = 6.
  EXPECT_EQ(list[0].GetChannel(), 6u);
  EXPECT_EQ(list[0].m_PermanentAddress[5], 0x01);
  EXPECT_EQ(list[0].m_SupportedOids.size(), 3u);
  EXPECT_EQ(list[1].m_szFriendlyName, "Intel(R) PRO/Wireless 2200BG Network Connection");
  EXPECT_EQ(list[1].m_ucNdisVersion, 4);  // no OID_802_11_SSID among its OIDs
  EXPECT_EQ(list[2].m_szFriendlyName, "Old 802.11 card");
  // Every board was told to leave its network.
  EXPECT_EQ(wlan_.SetsOf(oid::Dot11Ssid).size(), 3u);
  EXPECT_EQ(wlan_.SetsOf(oid::Dot11Ssid)[0].bytes, SsidBytes("NULL_SSID", 9));
  EXPECT_EQ(wlan_.OpenHandles(), 0);
  // Done is final: a second call enumerates nothing.
  const int before = wlan_.Requests(kScanBoard, oid::GenPhysicalMedium);
  EXPECT_EQ(ndis.DetectMedium(), 0);
  EXPECT_EQ(wlan_.Requests(kScanBoard, oid::GenPhysicalMedium), before);

  // A later scan on the current adapter turns its unknown NDIS version to 5.1.
  ASSERT_TRUE(GetWiFiDeviceInfos("\\device\\{aaaa0002}"));
  Answer("\\DEVICE\\{AAAA0002}", oid::Dot11BssidList, ScriptBssidList("mixed", scratch()));
  ASSERT_EQ(ndis.DetectMac("\\DEVICE\\{AAAA0002}"), 0);
  EXPECT_EQ(GetWiFiDeviceInfos()->m_ucNdisVersion, 0);

  wlan_.FailEnumeration(31);
  // A second object is needed, because the first has finished its enumeration and would return 0
  // without noticing the failure.
  TracedNdis other(trace());
  EXPECT_EQ(other.DetectMedium(), wifierr::EnumerationNotOpened);
  EXPECT_TRUE(trace().Has("Error method CNDIS_Generic::DetectMedium / Function MacEnum_OpenEnumeration"));
}

TEST_F(NdisScanTest, OnOldSystemsTheFirstEnumerationWaitsTwoSecondsForTheAdapters) {
  plat::SystemVersion::SetCurrent(plat::SystemVersion::Windows98());
  TracedNdis ndis(trace());
  // The first call starts the two-second wait and returns at once instead of blocking. The caller
  // has to call again, and the adapter list stays empty until the wait is over.
  EXPECT_EQ(ndis.DetectMedium(), wifierr::Pending);
  EXPECT_EQ(ndis.DetectMediumDone(), wifierr::Pending);
  EXPECT_EQ(WiFiDeviceCount(), 0u);
  EXPECT_TRUE(trace().Has("WiFi : NDIS_GENERIC_ERROR_PENDING."));
  // At 1999 ms the call is still pending and one more millisecond completes it, so the limit is
  // exactly 2000.
  time_.clock().Advance(1999);
  EXPECT_EQ(ndis.DetectMedium(), wifierr::Pending);
  time_.clock().Advance(1);
  EXPECT_EQ(ndis.DetectMedium(), 0);
  EXPECT_EQ(ndis.DetectMediumDone(), 1);
}

TEST_F(NdisScanTest, TheAdapterListAnswersByNameOrElseWithTheCurrentOrLastRecord) {
  std::vector<CNDISInfos> records(3);
  for (int i = 0; i < 3; ++i) {
    records[i].m_szNdisName = "\\DEVICE\\{" + std::to_string(i) + "}";
    records[i].m_szFriendlyName = "Card " + std::to_string(i);
    records[i].m_szDescription = "Vendor card " + std::to_string(i);
  }
  ReplaceWiFiDeviceList(records);
  // Nothing is current yet, so the last record is chosen.
  EXPECT_EQ(GetWiFiDeviceInfos()->m_szFriendlyName, "Card 2");
  EXPECT_EQ(CurrentWiFiDeviceName(), "\\DEVICE\\{2}");
  // The text is compared with the description as well, ignoring case, and a match becomes the
  // current adapter. The failed lookup of "Card 9" below leaves that choice as it is.
  EXPECT_EQ(GetWiFiDeviceInfos("VENDOR CARD 1")->m_szFriendlyName, "Card 1");
  EXPECT_EQ(GetWiFiDeviceInfos()->m_szFriendlyName, "Card 1");
  EXPECT_FALSE(GetWiFiDeviceInfos("Card 9"));
  EXPECT_EQ(GetWiFiDeviceInfos()->m_szFriendlyName, "Card 1");
  // A rebuilt list keeps the current adapter when it still has it...
  ReplaceWiFiDeviceList({records[1], records[0]});
  EXPECT_EQ(GetWiFiDeviceInfos()->m_szFriendlyName, "Card 1");
  // ...and forgets it when it does not.
  ReplaceWiFiDeviceList({records[0], records[2]});
  // Only the name is asked for here, because a lookup without a name would choose the last record
  // and hide that the choice was forgotten.
  EXPECT_EQ(CurrentWiFiDeviceName(), std::nullopt);
  EXPECT_EQ(RemoveWiFiDeviceInfos("\\DEVICE\\{2}"), 1);
  EXPECT_EQ(GetWiFiDeviceInfos()->m_szFriendlyName, "Card 0");
  ReplaceWiFiDeviceList({});
  EXPECT_FALSE(GetWiFiDeviceInfos());
}

TEST_F(NdisScanTest, FrequenciesGiveTheirTwoPointFourGigahertzChannel) {
  // Channels 1 to 13 lie 5 MHz apart from 2412 MHz, and 14 stands apart at 2484. All other inputs
  // give 15: a 5 GHz frequency, one between two channels such as 2413, and 0.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {2412000, 1}, {2437000, 6}, {2472000, 13}, {2484000, 14}, {5180000, 15}, {2413000, 15}, {0, 15}};
  for (const auto& [kHz, channel] : cases) {
    SCOPED_TRACE(kHz);
    EXPECT_EQ(CNDISInfos::ChannelOfFrequency(kHz), channel);
  }
}

TEST_F(NdisScanTest, ANetworkIsFoundByItsExactSsid) {
  TracedNdis ndis(trace());
  int index = -1;
  // Searching before any scan has its own code, so a caller can tell it from a name that was not
  // found.
  EXPECT_EQ(ndis.WiFiNetworkListFind("HomeNet", index), wifierr::ArraysEmpty);
  SetList(ScriptBssidList("mixed", scratch()));
  ASSERT_EQ(ndis.DetectMac(kScanBoard), 0);
  EXPECT_EQ(ndis.WiFiNetworkListFind("", index), wifierr::InvalidArgument);
  EXPECT_EQ(ndis.WiFiNetworkListFind("office", index), wifierr::NetworkNotFound);
  EXPECT_EQ(ndis.WiFiNetworkListFind("Office", index), 0);
  EXPECT_EQ(index, 1);
  // The same search works on an extended list, and the index then refers to that array.
  SetList(ScriptBssidList("ex_three", scratch()));
  ASSERT_EQ(ndis.DetectMac(kScanBoard), 0);
  EXPECT_EQ(ndis.WiFiNetworkListFind("HomeNet", index), 0);
  EXPECT_EQ(index, 0);
}

TEST_F(NdisScanTest, TheBoardIsConfiguredForTheChosenNetworkWithOrWithoutItsKey) {
  CNDISInfos current;
  current.m_szNdisName = kScanBoard;
  ReplaceWiFiDeviceList({current});
  ASSERT_TRUE(GetWiFiDeviceInfos());
  SetList(ScriptBssidList("mixed", scratch()));
  TracedNdis ndis(trace());
  ASSERT_EQ(ndis.DetectMac(kScanBoard), 0);
  // Counted after the scan, so that the checks below see only what the configuration itself sends.
  const std::size_t setsAfterScan = wlan_.Sets().size();

  // "Office" asks for a key: nothing is sent without one.
  EXPECT_EQ(ndis.SetNDISInfos(kScanBoard, 1, false, 0, nullptr, 0), wifierr::WepKeyNeeded);
  EXPECT_EQ(wlan_.Sets().size(), setsAfterScan);
  // The scan kept two networks, so index 2 is the first one out of range.
  EXPECT_EQ(ndis.SetNDISInfos(kScanBoard, 2, false, 0, nullptr, 0), wifierr::InvalidArgument);
  EXPECT_EQ(ndis.SetNDISInfos("", 0, false, 0, nullptr, 0), wifierr::InvalidArgument);

  // These six bytes match the BSSID of "Office" in the scanned list, so no mismatch is traced for
  // this join.
  Answer(kScanBoard, oid::Dot11Bssid, std::string("\x00\x0F\xB5\x01\x02\x03", 6));
  Answer(kScanBoard, oid::GenMediaConnectStatus, DwordBytes(0));
  Answer(kScanBoard, oid::Dot11WepStatus, DwordBytes(0));
  const std::uint8_t key[13] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c'};
  ASSERT_EQ(ndis.SetNDISInfos(kScanBoard, 1, true, 13, key, 0), 0);
  std::vector<std::uint32_t> order;
  for (std::size_t i = setsAfterScan; i < wlan_.Sets().size(); ++i) order.push_back(wlan_.Sets()[i].oid);
  // The SSID must be last, because setting it makes the adapter join, and by then the mode, the
  // authentication and the key have to be in place.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{oid::Dot11InfrastructureMode, oid::Dot11PowerMode,
                                               oid::Dot11AuthenticationMode, oid::Dot11AddWep, oid::Dot11WepStatus,
                                               oid::Dot11Ssid}));
  EXPECT_EQ(wlan_.Sets().back().bytes, SsidBytes("Office", 6));
  const std::optional<CNDISInfos> joined = GetWiFiDeviceInfos();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->SsidText(), "Office");
  EXPECT_EQ(joined->m_Bssid[5], 0x03);
  EXPECT_EQ(joined->m_lPrivacy, 1);
  // This is the signal from the scanned entry and not the -55 the board reports when asked. The
  // WEP and connect statuses next to it are the adapter's answers.
  EXPECT_EQ(joined->m_lRssi, -60);
  EXPECT_EQ(joined->m_lWepStatus, 0);
  EXPECT_EQ(joined->m_lConnectStatus, 0);
  EXPECT_EQ(joined->m_ulFrequency, 2437000u);
  EXPECT_FALSE(trace().Has("0123456789abc"));
  EXPECT_FALSE(trace().Has("memcmp"));

  // An open network: WEP off, and a BSSID other than the network's is only traced.
  const std::size_t before = wlan_.Sets().size();
  ASSERT_EQ(ndis.SetNDISInfos(kScanBoard, 0, false, 0, nullptr, 0), 0);
  // For an open network the third set is already the WEP status: after the mode and the power
  // mode, no authentication mode or key comes before it.
  EXPECT_EQ(wlan_.Sets()[before + 2].oid, oid::Dot11WepStatus);
  EXPECT_EQ(wlan_.Sets()[before + 2].bytes, DwordBytes(1));
  EXPECT_TRUE(trace().Has("Error method CNDIS_Generic::SetNDISInfos / Function memcmp"));

  // The mode failing stops the configuration; the power mode failing does not.
  wlan_.SetStatus(kScanBoard, oid::Dot11PowerMode, plat::wlan::ndis::Failure);
  EXPECT_EQ(ndis.SetNDISInfos(kScanBoard, 0, false, 0, nullptr, 0), 0);
  wlan_.SetStatus(kScanBoard, oid::Dot11InfrastructureMode, plat::wlan::ndis::Failure);
  // The infrastructure mode is the first thing set, so an unchanged count after its failure shows
  // that none of the later steps was carried out.
  const std::size_t beforeFailure = wlan_.Sets().size();
  EXPECT_EQ(ndis.SetNDISInfos(kScanBoard, 0, false, 0, nullptr, 0), wifierr::RequestFailed);
  EXPECT_EQ(wlan_.Sets().size(), beforeFailure);
  EXPECT_EQ(wlan_.OpenHandles(), 0);
}

TEST_F(NdisScanTest, EachNetworksSecurityIsReadFromItsPrivacyAndItsInformationElements) {
  struct SecurityCase {
    const char* list;
    std::vector<NetworkSecurity> security;
  };
  const SecurityCase kCases[] = {
      {"mixed", {NetworkSecurity::Open, NetworkSecurity::Wep}},
      // Open, WEP, WPA after another vendor's element, WPA2 with WPA too, a
      // WPA2 element cut short (the privacy bit is all that is left).
      {"ex_security",
       {NetworkSecurity::Open, NetworkSecurity::Wep, NetworkSecurity::Wpa, NetworkSecurity::Wpa2, NetworkSecurity::Wep}},
  };
  for (const SecurityCase& c : kCases) {
    SCOPED_TRACE(c.list);
    const std::string bytes = ScriptBssidList(c.list, scratch());
    // The span only points into the string, which therefore has to live until the reader returns.
    const BssidListReading reading =
        ReadBssidList(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(reading.security, c.security);
    // Security values run parallel to the kept networks, so a skipped entry must not leave a value
    // behind or the indexes would no longer match.
    EXPECT_EQ(reading.security.size(), reading.networks.size() + reading.networksEx.size());
  }
}

TEST(BssidListReaderTest, ListsShorterThanTheirHeaderOrCountAreRejected) {
  // Three bytes cannot even hold the 32-bit count.
  const std::uint8_t tiny[3] = {1, 0, 0};
  EXPECT_EQ(ReadBssidList(tiny).result, wifierr::ListIncoherent);
  // A count of 0 is complete and coherent but offers no network, so the code differs from that of
  // a damaged list.
  std::uint8_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(ReadBssidList(none).result, wifierr::NoInfrastructure);
  // The list claims one entry of 104 bytes, yet only the 4 bytes of its length field follow the
  // count.
  std::uint8_t claims[8] = {1, 0, 0, 0, 104, 0, 0, 0};
  EXPECT_EQ(ReadBssidList(claims).result, wifierr::ListIncoherent);
}

}  // namespace
}  // namespace nuvgprs::wifitest
