// The adapter access's requests on the simulated adapters: how an adapter is
// opened (kit, device file, names that must not be cut), the retries of an
// adapter that is not ready, the values the OIDs translate, and the
// operations on the current adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "connect/network/wifi/tests/WiFiFixture.h"

namespace nuvgprs::wifitest {
namespace {

// Drives the adapter requests against simulated adapters: the tests script an answer or a status
// for an OID, make the call, then check the returned code, the bytes the adapter was sent, the
// trace and the virtual time spent. Simulation, trace and clock are shared through the fixture, so
// loops that add the same adapter again clear the simulation first. Handles a test opens are
// closed by it, and the checks for open handles also cover the operations that open an adapter by
// name themselves.
class NdisRequestsTest : public WiFiLayerTest {};

constexpr const char* kGuidName = "\\DEVICE\\{6A1B2C3D-0000-4000-8000-00112233AA01}";

TEST_F(NdisRequestsTest, AnAdapterTheKitCannotOpenIsOpenedThroughItsDevicePath) {
  struct PathCase {
    plat::SystemVersion version;
    const char* ndisName;
    const char* devicePath;  // nullptr: no device file is tried
    bool opens;
  };
  const PathCase cases[] = {
      {plat::SystemVersion::WindowsXp(), kGuidName, "\\\\.\\{6A1B2C3D-0000-4000-8000-00112233AA01}", true},
      {plat::SystemVersion::WindowsXp(), "\\Device\\{6A1B2C3D-0000-4000-8000-00112233AA01}",
       "\\\\.\\{6A1B2C3D-0000-4000-8000-00112233AA01}", true},
      {plat::SystemVersion::Windows98(), kGuidName, "\\\\.\\\\DEVICE\\{6A1B2C3D-0000-4000-8000-00112233AA01}", true},
      {plat::SystemVersion::WindowsXp(), "SHORT", nullptr, false},
      {plat::SystemVersion::WindowsXp(), "\\DEVICE\\", nullptr, false},
      {plat::SystemVersion::WindowsXp(), "\\DEVIC{6A1B2C3D}", nullptr, false},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.ndisName);
    wlan_.Clear();
    plat::SystemVersion::SetCurrent(c.version);
    // With the kit refusing this adapter, a valid handle can only come from the device file.
    plat::wlan::SimulatedAdapter adapter{.friendlyName = "Board", .ndisName = c.ndisName, .kitOpens = false};
    wlan_.AddAdapter(adapter);
    Answer(c.ndisName, oid::GenLinkSpeed, DwordBytes(540000));
    TracedNdis ndis(trace());
    const NdisHandle h = ndis.OpenAdapter(c.ndisName);
    EXPECT_EQ(h != kInvalidNdisHandle, c.opens);
    const auto paths = wlan_.DeviceFilePaths();
    if (c.devicePath == nullptr) {
      EXPECT_TRUE(paths.empty());
      continue;
    }
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], c.devicePath);
    std::int32_t speed = 0;
    EXPECT_EQ(ndis.GetOID_GEN_LINK_SPEED(h, speed), 0);  // queries pass through the device file
    EXPECT_EQ(speed, 540000);
    EXPECT_EQ(ndis.SetOID_802_11_WEP_STATUS(h, 1), wifierr::RequestFailed);  // it answers queries only
    ndis.CloseAdapter(h);
    EXPECT_EQ(wlan_.OpenHandles(), 0);
  }
}

TEST_F(NdisRequestsTest, AnAdapterNotReadyIsAskedThreeTimesMoreThreeSecondsApart) {
  struct NotReadyCase {
    int notReady;
    int result;
    std::uint64_t elapsedMs;
    int requests;
  };
  // There is one request and at most three more, with 3000 ms spent after each not-ready answer,
  // the last one included. Three such answers cost 9000 ms and the fourth request succeeds; four
  // cost 12000 ms and the call fails without a fifth request.
  const NotReadyCase cases[] = {{0, 0, 0, 1}, {2, 0, 6000, 3}, {3, 0, 9000, 4}, {4, wifierr::RequestFailed, 12000, 4}};
  for (const NotReadyCase& c : cases) {
    SCOPED_TRACE(c.notReady);
    wlan_.Clear();
    AddBoard("Board", kGuidName);
    wlan_.Answer(kGuidName, oid::GenLinkSpeed, {.bytes = DwordBytes(110000), .notReady = c.notReady});
    TracedNdis ndis(trace());
    const NdisHandle h = ndis.OpenAdapter(kGuidName);
    nuvtest::VirtualStopwatch watch;
    // The odd start value shows that a failed read leaves the caller's variable alone, since -7 is
    // expected back in the last case.
    std::int32_t speed = -7;
    EXPECT_EQ(ndis.GetOID_GEN_LINK_SPEED(h, speed), c.result);
    EXPECT_EQ(watch.ElapsedMs(), c.elapsedMs);
    EXPECT_EQ(wlan_.Requests(kGuidName, oid::GenLinkSpeed), c.requests);
    EXPECT_EQ(speed, c.result == 0 ? 110000 : -7);
    ndis.CloseAdapter(h);
  }
  EXPECT_TRUE(trace().Has("W2 WiFi : W32N_MakeNdisRequest returns NDIS_STATUS_ADAPTER_NOT_READY, nStep = 3."));
  EXPECT_TRUE(trace().Has("Error method CNDIS_Generic::GetOID_GEN_LINK_SPEED / Function MakeNdisRequest"));
}

TEST_F(NdisRequestsTest, ModesAndStatusesAreTranslatedBothWays) {
  AddBoard("Board", kGuidName);
  TracedNdis ndis(trace());
  const NdisHandle h = ndis.OpenAdapter(kGuidName);

  struct SetCase {
    // The lambdas below capture nothing, so they convert to this plain function pointer and one
    // table can mix four different setters.
    int (*set)(CNDIS_Generic&, NdisHandle, std::uint32_t);
    std::uint32_t oidValue;
    std::uint32_t asked;
    int result;
    // Empty when the value must be refused before any request reaches the adapter.
    std::optional<std::uint32_t> sent;
  };
  auto infra = [](CNDIS_Generic& n, NdisHandle x, std::uint32_t m) { return n.SetOID_802_11_INFRASTRUCTURE_MODE(x, m); };
  auto auth = [](CNDIS_Generic& n, NdisHandle x, std::uint32_t m) { return n.SetOID_802_11_AUTHENTICATION_MODE(x, m); };
  auto power = [](CNDIS_Generic& n, NdisHandle x, std::uint32_t m) { return n.SetOID_802_11_POWER_MODE(x, m); };
  auto wep = [](CNDIS_Generic& n, NdisHandle x, std::uint32_t m) { return n.SetOID_802_11_WEP_STATUS(x, m); };
  // The infrastructure mode is swapped on its way out: 0 is sent as 1 and 1 as 0. Both
  // authentication values are sent as 0. Power mode and WEP status go out unchanged up to 2 and 3,
  // and the next value up is refused.
  const SetCase sets[] = {
      {infra, oid::Dot11InfrastructureMode, 0, 0, 1u}, {infra, oid::Dot11InfrastructureMode, 1, 0, 0u},
      {infra, oid::Dot11InfrastructureMode, 2, wifierr::InvalidArgument, std::nullopt},
      {auth, oid::Dot11AuthenticationMode, 1, 0, 0u},  {auth, oid::Dot11AuthenticationMode, 0, 0, 0u},
      {power, oid::Dot11PowerMode, 2, 0, 2u},          {power, oid::Dot11PowerMode, 3, wifierr::InvalidArgument, std::nullopt},
      {wep, oid::Dot11WepStatus, 3, 0, 3u},            {wep, oid::Dot11WepStatus, 4, wifierr::InvalidArgument, std::nullopt},
  };
  for (const SetCase& c : sets) {
    SCOPED_TRACE(testing::Message() << std::hex << c.oidValue << " " << c.asked);
    // The simulation keeps the sets of earlier cases, so a case is judged by how much the record
    // grows, not by its size.
    const std::size_t before = wlan_.SetsOf(c.oidValue).size();
    EXPECT_EQ(c.set(ndis, h, c.asked), c.result);
    const auto after = wlan_.SetsOf(c.oidValue);
    if (!c.sent) {
      EXPECT_EQ(after.size(), before);
      continue;
    }
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().bytes, DwordBytes(*c.sent));
  }

  struct GetCase {
    std::uint32_t oidValue;
    std::optional<std::uint32_t> answered;  // none: the request fails
    // Wide enough for the unsigned mode and the signed readings alike, so a -1 is compared as -1
    // and not as 0xFFFFFFFF.
    std::int64_t expected;
  };
  // Reading undoes the swap of the infrastructure mode, and a value that is neither 0 nor 1, here
  // 7, reads as 2. For the WEP status, 5 and a failed request both give 4. The signal readings
  // give -1 on failure.
  const GetCase gets[] = {
      {oid::Dot11InfrastructureMode, 0u, 1}, {oid::Dot11InfrastructureMode, 1u, 0}, {oid::Dot11InfrastructureMode, 7u, 2},
      {oid::Dot11WepStatus, 2u, 2},          {oid::Dot11WepStatus, 5u, 4},          {oid::Dot11WepStatus, std::nullopt, 4},
      {oid::Dot11Rssi, std::nullopt, -1},    {oid::Dot11RssiTrigger, std::nullopt, -1},
  };
  for (const GetCase& c : gets) {
    SCOPED_TRACE(testing::Message() << std::hex << c.oidValue);
    if (c.answered)
      Answer(kGuidName, c.oidValue, DwordBytes(*c.answered));
    else
      wlan_.Answer(kGuidName, c.oidValue, plat::wlan::StatusAnswer(plat::wlan::ndis::Failure));
    std::int64_t value = 99;
    int result = 0;
    if (c.oidValue == oid::Dot11InfrastructureMode) {
      std::uint32_t v = 0;
      result = ndis.GetOID_802_11_INFRASTRUCTURE_MODE(h, v);
      value = v;
    } else if (c.oidValue == oid::Dot11WepStatus) {
      // Starting at 0 makes the failure case meaningful: the 4 expected there must have been
      // written by the getter, although it returns an error. This differs from the link speed,
      // which is left untouched on failure.
      std::int32_t v = 0;
      result = ndis.GetOID_802_11_WEP_STATUS(h, v);
      value = v;
    } else if (c.oidValue == oid::Dot11Rssi) {
      std::int32_t v = 0;
      result = ndis.GetOID_802_11_RSSI(h, v);
      value = v;
    } else {
      std::int32_t v = 0;
      result = ndis.GetOID_802_11_RSSITrigger(h, v);
      value = v;
    }
    EXPECT_EQ(result, c.answered ? 0 : wifierr::RequestFailed);
    EXPECT_EQ(value, c.expected);
  }
  ndis.CloseAdapter(h);
}

TEST_F(NdisRequestsTest, SsidLengthsAreBoundedToThirtyTwo) {
  AddBoard("Board", kGuidName);
  TracedNdis ndis(trace());
  const NdisHandle h = ndis.OpenAdapter(kGuidName);
  const std::string full(32, 'S');
  Answer(kGuidName, oid::Dot11Ssid, SsidBytes(full, 32));
  NDIS_802_11_SSID ssid{};
  ASSERT_EQ(ndis.GetOID_802_11_SSID(h, ssid), 0);
  EXPECT_EQ(SsidText(ssid), full);

  // The answer now claims 33 bytes, one more than the SSID array holds. The whole answer is
  // refused rather than cut to 32, and the record filled in beforehand must come back unchanged.
  Answer(kGuidName, oid::Dot11Ssid, SsidBytes(full, 33));
  NDIS_802_11_SSID untouched = MakeSsid("kept");
  EXPECT_EQ(ndis.GetOID_802_11_SSID(h, untouched), wifierr::RequestFailed);
  EXPECT_EQ(SsidText(untouched), "kept");

  NDIS_802_11_SSID tooLong = MakeSsid(full);
  // The length is raised by hand because the text itself fits. The setter has to check the length
  // field before it sends anything, which the empty list of sets confirms.
  tooLong.SsidLength = 40;
  EXPECT_EQ(ndis.SetOID_802_11_SSID(h, tooLong), wifierr::InvalidArgument);
  EXPECT_TRUE(wlan_.SetsOf(oid::Dot11Ssid).empty());
  ndis.CloseAdapter(h);
}

TEST_F(NdisRequestsTest, AWepKeyRecordMakesTheKeyTheTransmitKeyAndNeverReachesTheTrace) {
  AddBoard("Board", kGuidName);
  TracedNdis ndis(trace());
  const NdisHandle h = ndis.OpenAdapter(kGuidName);
  // The key has no terminating zero, so its length must come from the argument and not from the
  // bytes.
  const std::uint8_t key[] = {'S', 'e', 'c', 'r', '3'};
  ASSERT_EQ(ndis.SetOID_802_11_ADD_WEP(h, 5, key, 2), 0);
  const auto sets = wlan_.SetsOf(oid::Dot11AddWep);
  ASSERT_EQ(sets.size(), 1u);
  // The record is three 32-bit fields, the 5 key bytes and 4 zero bytes, 12 + 5 + 4 = 21, and the
  // first field holds that total. The second field joins the key index 2 with the top bit, which
  // marks the transmit key.
  EXPECT_EQ(sets[0].bytes, DwordBytes(21) + DwordBytes(0x80000002u) + DwordBytes(5) + "Secr3" + std::string(4, '\0'));
  // The trace counts keys from 1, so index 2 appears as key 3.
  EXPECT_TRUE(trace().Has("WiFi : Call 'SetOID_802_11_ADD_WEP' for key 3."));
  EXPECT_FALSE(trace().Has("Secr3"));
  EXPECT_EQ(ndis.SetOID_802_11_ADD_WEP(h, 5, nullptr, 0), wifierr::InvalidArgument);
  EXPECT_EQ(ndis.SetOID_802_11_ADD_WEP(kInvalidNdisHandle, 5, key, 0), wifierr::InvalidArgument);
  ndis.CloseAdapter(h);
}

TEST_F(NdisRequestsTest, ABssidSetIsTriedThreeTimesASecondApart) {
  AddBoard("Board", kGuidName);
  TracedNdis ndis(trace());
  const NdisHandle h = ndis.OpenAdapter(kGuidName);
  const std::uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
  wlan_.SetStatus(kGuidName, oid::Dot11Bssid, plat::wlan::ndis::Failure);
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(ndis.SetOID_802_11_BSSID(h, mac, 6), wifierr::RequestFailed);
  // Three attempts have two pauses of 1000 ms between them, and none follows the last failure. The
  // not-ready retry above does wait after its last answer.
  EXPECT_EQ(watch.ElapsedMs(), 2000u);
  EXPECT_EQ(wlan_.Requests(kGuidName, oid::Dot11Bssid), 3);
  // The extra argument limits the failure to one request, so the second attempt succeeds and the
  // call returns 0.
  wlan_.SetStatus(kGuidName, oid::Dot11Bssid, plat::wlan::ndis::Failure, 1);
  EXPECT_EQ(ndis.SetOID_802_11_BSSID(h, mac, 6), 0);
  EXPECT_EQ(ndis.SetOID_802_11_BSSID(h, nullptr, 6), wifierr::InvalidArgument);
  ndis.CloseAdapter(h);
}

TEST_F(NdisRequestsTest, TheCurrentAdapterOperationsNeedOneAndTheKit) {
  AddBoard("Board", kGuidName);
  {
    TracedNdis ndis(trace());
    std::int32_t rssi = 0;
    EXPECT_EQ(ndis.GetCurrentRSSIValue(rssi), wifierr::NoCurrentAdapter);
    EXPECT_EQ(ndis.SetNullSSID(), wifierr::NoCurrentAdapter);
    EXPECT_TRUE(trace().Has("Error method CNDIS_Generic::SetOID_802_11_SSID / Function GetWiFiDeviceInfos"));
    CNDISInfos record;
    record.m_szNdisName = kGuidName;
    ReplaceWiFiDeviceList({record});
    // This call has a side effect the next lines depend on: with no current adapter chosen yet, it
    // makes the last record of the list current. Without it the operations below would have no
    // adapter to work on.
    ASSERT_TRUE(GetWiFiDeviceInfos());
    EXPECT_EQ(ndis.GetCurrentRSSIValue(rssi), 0);
    // No signal answer is scripted in this test, so -55 is what the fixture's board reports by
    // default.
    EXPECT_EQ(rssi, -55);
    EXPECT_EQ(ndis.SetNullSSID(), 0);
    const auto ssids = wlan_.SetsOf(oid::Dot11Ssid);
    ASSERT_EQ(ssids.size(), 1u);
    EXPECT_EQ(ssids[0].bytes, SsidBytes("NULL_SSID", 9));
    EXPECT_EQ(ndis.SetOID_802_11_DISASSOCIATE(), 0);
    // The value is the one sent to the adapter, after translation, and it is the last mode set by
    // the disassociation.
    EXPECT_EQ(wlan_.SetsOf(oid::Dot11InfrastructureMode).back().bytes, DwordBytes(1));
    EXPECT_EQ(wlan_.OpenHandles(), 0);
  }
  // Without the kit: no RSSI, and the SSID goes straight to the device file.
  TracedNdis noKit(trace(), "/nonexistent/W32N55.so");
  EXPECT_FALSE(noKit.IsLinked());
  CNDISInfos record;
  record.m_szNdisName = kGuidName;
  // The new list holds the same adapter name, so the adapter chosen in the block above stays
  // current. The errors that follow are therefore about the kit and not about a missing adapter.
  ReplaceWiFiDeviceList({record});
  std::int32_t rssi = 0;
  EXPECT_EQ(noKit.GetCurrentRSSIValue(rssi), wifierr::KitNotLoaded);
  EXPECT_EQ(noKit.SetOID_802_11_DISASSOCIATE(), wifierr::KitNotLoaded);
  EXPECT_EQ(noKit.DetectMedium(), wifierr::KitNotLoaded);
  // This operation does not stop at the missing kit. It opens the device file, which answers
  // queries only, so the set is refused and the result is RequestFailed instead of KitNotLoaded.
  EXPECT_EQ(noKit.SetNullSSID(), wifierr::RequestFailed);
  // Exactly one path shows that the three calls refused before it did not try the device file.
  EXPECT_EQ(wlan_.DeviceFilePaths(), std::vector<std::string>{"\\\\.\\{6A1B2C3D-0000-4000-8000-00112233AA01}"});
  EXPECT_TRUE(trace().Has("Error method CNDIS_Generic::CNDIS_Generic / Function IsLinked"));
}

TEST_F(NdisRequestsTest, RefreshingTheStatusStoresWhatTheAdapterAnswered) {
  AddBoard("Board", kGuidName);
  Answer(kGuidName, oid::GenMediaConnectStatus, DwordBytes(0));
  // The refresh reads its values one by one, and one that cannot be read must not make the whole
  // call fail.
  wlan_.Answer(kGuidName, oid::GenLinkSpeed, plat::wlan::StatusAnswer(plat::wlan::ndis::Failure));
  TracedNdis ndis(trace());
  CNDISInfos record;
  EXPECT_EQ(ndis.RefreshWiFiStatus(kGuidName, record), 0);
  EXPECT_EQ(record.m_lHardwareStatus, 0);
  EXPECT_EQ(record.m_lConnectStatus, 0);
  EXPECT_EQ(record.m_lLinkSpeed, -1);  // not read: kept
  EXPECT_EQ(record.m_lRssi, -55);
  // A name no adapter has is reported as a bad argument, unlike the failed link speed request,
  // which the refresh tolerates.
  EXPECT_EQ(ndis.RefreshWiFiStatus("\\DEVICE\\{absent}", record), wifierr::InvalidArgument);
  EXPECT_EQ(wlan_.OpenHandles(), 0);
}

TEST_F(NdisRequestsTest, StatisticsAreTheAdaptersByteCountsOrElseCountedInItsBlocks) {
  struct StatsCase {
    std::uint32_t transmitBlock;
    std::uint32_t receiveBlock;
    std::optional<std::uint64_t> bytesReceived;  // the adapter's byte counters, when it keeps them
    std::optional<std::uint64_t> bytesSent;
    std::uint32_t received;
    std::uint32_t transmitted;
  };
  // Without byte counters the result is packets times block size: 10 × 1400 = 14000 received and 7
  // × 1500 = 10500 sent. A transmit block of 0 is replaced by the receive block, giving 7 × 1400 =
  // 9800. Each direction chooses for itself, so the last case caps 5000000000 at 0xFFFFFFFF while
  // still counting the sent bytes in blocks.
  const StatsCase cases[] = {
      {1500, 1400, std::nullopt, std::nullopt, 10 * 1400, 7 * 1500},
      {0, 1400, std::nullopt, std::nullopt, 10 * 1400, 7 * 1400},
      {1500, 1500, 4321, 987, 4321, 987},
      {1500, 1500, 5000000000ULL, std::nullopt, 0xFFFFFFFFu, 7 * 1500},  // beyond the window's 32 bits
  };
  const auto qword = [](std::uint64_t v) {
    std::string bytes(8, '\0');
    // The counters are 64-bit with the lowest byte first, so shifting by 8 × i picks byte i
    // whatever the byte order of the machine running the test.
    for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
  };
  for (const StatsCase& c : cases) {
    SCOPED_TRACE(c.received);
    wlan_.Clear();
    AddBoard("Board", kGuidName);
    Answer(kGuidName, oid::GenTransmitBlockSize, DwordBytes(c.transmitBlock));
    Answer(kGuidName, oid::GenReceiveBlockSize, DwordBytes(c.receiveBlock));
    Answer(kGuidName, oid::GenRcvOk, DwordBytes(10));
    Answer(kGuidName, oid::GenXmitOk, DwordBytes(7));
    if (c.bytesReceived) Answer(kGuidName, oid::GenBytesRcv, qword(*c.bytesReceived));
    if (c.bytesSent) Answer(kGuidName, oid::GenBytesXmit, qword(*c.bytesSent));
    // Each case needs a new object, because block sizes kept from the previous case would be
    // multiplied with this one's packets.
    TracedNdis ndis(trace());
    WiFiStatistics stats;
    ASSERT_EQ(ndis.GetOID_802_11_STATISTICS(kGuidName, stats), 0);
    EXPECT_EQ(stats.received(), c.received);
    EXPECT_EQ(stats.transmitted(), c.transmitted);
    // The block sizes are read once per object.
    ASSERT_EQ(ndis.GetOID_802_11_STATISTICS(kGuidName, stats), 0);
    EXPECT_EQ(wlan_.Requests(kGuidName, oid::GenReceiveBlockSize), 1);
  }
  TracedNdis ndis(trace());
  WiFiStatistics stats;
  // A name without the device prefix and a well-formed name of an absent adapter both give the
  // same code.
  EXPECT_EQ(ndis.GetOID_802_11_STATISTICS("NoPrefix", stats), wifierr::InvalidArgument);
  EXPECT_EQ(ndis.GetOID_802_11_STATISTICS("\\DEVICE\\{other}", stats), wifierr::InvalidArgument);
  EXPECT_EQ(wlan_.OpenHandles(), 0);
}

TEST_F(NdisRequestsTest, TheWirelessServiceIsStoppedAndStartedAndWaitedFor) {
  wlan_.AddService("WZCSVC", {.state = plat::wlan::service::Running, .pendingQueries = 2});
  TracedNdis ndis(trace());
  nuvtest::VirtualStopwatch watch;
  // The return value is 1 in every call of this test, even with no service installed, so the
  // service state, the trace and the elapsed time carry the real checks.
  EXPECT_EQ(ndis.StopWZC(), 1);
  EXPECT_EQ(wlan_.Service("WZCSVC")->state, plat::wlan::service::Stopped);
  EXPECT_EQ(watch.ElapsedMs(), 4000u);  // two pending answers, a wait after each
  EXPECT_TRUE(trace().Has("WiFi : Service already stopping(3)"));
  EXPECT_FALSE(trace().Has("Service not stopped"));

  wlan_.AddService("WZCSVC", {.state = plat::wlan::service::Stopped, .pendingQueries = 1});
  watch.Restart();
  EXPECT_EQ(ndis.StartWZC(), 1);
  EXPECT_EQ(wlan_.Service("WZCSVC")->state, plat::wlan::service::Running);
  EXPECT_EQ(watch.ElapsedMs(), 6000u);  // 2000 before the query, 2000 while pending, 2000 at the end
  EXPECT_FALSE(trace().Has("Service not started"));

  // Starting a running service fails, is traced, and still ends with the pause.
  watch.Restart();
  // The service is still running from the start above, which is what makes this request fail.
  EXPECT_EQ(ndis.StartWZC(), 1);
  EXPECT_TRUE(trace().Has("Error method CNDIS_Generic::StartWZCService / Function StartService"));
  EXPECT_EQ(watch.ElapsedMs(), 2000u);

  // No such service here: nothing more is done.
  wlan_.Clear();
  watch.Restart();
  EXPECT_EQ(ndis.StopWZC(), 1);
  EXPECT_EQ(ndis.StartWZC(), 1);
  EXPECT_EQ(watch.ElapsedMs(), 0u);
}

TEST_F(NdisRequestsTest, TheOwnStartUpLogEndsWhenAChannelIsGiven) {
  {
    // Built directly and not through the traced helper, so that it begins without a channel and
    // writes to its own log.
    CNDIS_Generic ndis(kKit);
    ndis.SetTraceChannel(trace().client());
    // There is no current adapter, so this call is sure to trace an error. The checks look for
    // that error in the channel and for its absence from the start-up file.
    ndis.SetNullSSID();
  }
  const std::string startup = nuvtest::ReadWholeFile(plat::LocationPath(plat::Location::Temp) / "WiFiStartup.rlg");
  EXPECT_NE(startup.find("WiFi : Loading functions."), std::string::npos);
  EXPECT_NE(startup.find("WiFi : Windows version 6."), std::string::npos);
  EXPECT_NE(startup.find("Application terminated"), std::string::npos);
  EXPECT_EQ(startup.find("SetOID_802_11_SSID"), std::string::npos);
  EXPECT_TRUE(trace().Has("Error method CNDIS_Generic::SetOID_802_11_SSID / Function GetWiFiDeviceInfos"));
}

}  // namespace
}  // namespace nuvgprs::wifitest
