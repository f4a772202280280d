/*
 * Gives a test a simulated set of wireless adapters. WiFiLayerTest puts the simulator in place and
 * empties the adapter list before a test, and clears both afterwards, because they outlive the
 * fixture. AddBoard registers an adapter and loads its OID answers as raw bytes, built with
 * helpers such as DwordBytes and SsidBytes. TracedNdis is the adapter object whose trace goes to
 * the capture, which exists only between SetUp and TearDown.
 */
#pragma once
// The adapter layer's tests: a data root, virtual time, the simulated
// adapters in place, a trace capture, and adapters that answer like a real
// NDIS 5.1 wireless board.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connect/network/wifi/NDISGeneric.h"
#include "connect/network/wifi/NDISInfos.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/Locations.h"
#include "platform/wlan/SimulatedWlan.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"

namespace nuvgprs::wifitest {

inline constexpr const char* kKit = W32N55_PROVIDER;

inline std::string DwordBytes(std::uint32_t v) { return plat::wlan::Dword(v); }

inline std::string SsidBytes(const std::string& text, std::uint32_t length) {
  // Four bytes of length and 32 bytes of SSID make 36; a longer text is cut. The length is a
  // separate argument, so a test can state one that differs from the text.
  std::string bytes = DwordBytes(length) + text;
  bytes.resize(36, '\0');
  return bytes;
}

inline std::string ConfigurationBytes(std::uint32_t kHz) {
  // Four values of 4 bytes and 16 bytes for the hopping part make the 32 given in the first value.
  return DwordBytes(32) + DwordBytes(100) + DwordBytes(0) + DwordBytes(kHz) + std::string(16, '\0');
}

// The bytes of a list built by the independent script.
inline std::string ScriptBssidList(const std::string& name, const std::filesystem::path& scratch) {
  const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", BSSID_LIST_SCRIPT, name}, scratch);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string bytes;
  std::string hex = run.out;
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  // Two digits make one byte, so 0a1f gives 0x0A and 0x1F; an odd digit at the end is left out.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

class WiFiLayerTest : public ::testing::Test {
 protected:
  WiFiLayerTest() : wlan_(plat::wlan::SimulatedWlan::Instance()) {}

  void SetUp() override {
    wlan_.PutInPlace();
    ReplaceWiFiDeviceList({});
    CNDIS_Generic::ForgetFirstEnumerationTick();
    trace_ = std::make_unique<nuvtest::TraceCapture>(root_.root());
  }
  void TearDown() override {
    trace_.reset();
    // A test may have set another Windows version, which would otherwise stay in force for the
    // next one.
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    wlan_.Clear();
    ReplaceWiFiDeviceList({});
  }

  // An 802.11 board: wireless medium, its texts and addresses, the
  // supported OIDs with OID_802_11_SSID, ready, disconnected, 11 Mbit/s,
  // channel 6, no network joined.
  void AddBoard(const std::string& friendlyName, const std::string& ndisName, std::uint8_t last = 0x01,
                bool withSsidOid = true) {
    plat::wlan::SimulatedAdapter adapter;
    adapter.friendlyName = friendlyName;
    adapter.ndisName = ndisName;
    wlan_.AddAdapter(adapter);
    // The length 5 is needed because the text starts with a zero byte, where a plain C string
    // would end. With last and two padding bytes the answer is 8 bytes long, of which an Ethernet
    // address takes the first 6.
    const std::string mac = std::string("\x00\x0F\x66\x10\x20", 5) + static_cast<char>(last) + std::string(2, '\0');
    Answer(ndisName, oid::GenPhysicalMedium, DwordBytes(1));
    Answer(ndisName, oid::GenVendorDescription, friendlyName + std::string(1, '\0'));
    Answer(ndisName, oid::GenVendorDriverVersion, DwordBytes(0x00050001));
    Answer(ndisName, oid::Dot3CurrentAddress, mac);
    Answer(ndisName, oid::Dot3PermanentAddress, mac);
    std::string oids = DwordBytes(oid::GenLinkSpeed) + DwordBytes(oid::Dot11Bssid);
    if (withSsidOid) oids += DwordBytes(oid::Dot11Ssid);
    Answer(ndisName, oid::GenSupportedList, oids);
    Answer(ndisName, oid::GenHardwareStatus, DwordBytes(0));
    Answer(ndisName, oid::GenMediaConnectStatus, DwordBytes(1));
    // The unit of this OID is 100 bit/s: 110000 times 100 is 11000000 bit/s.
    Answer(ndisName, oid::GenLinkSpeed, DwordBytes(110000));
    Answer(ndisName, oid::Dot11Configuration, ConfigurationBytes(2437000));
    Answer(ndisName, oid::Dot11Ssid, SsidBytes("", 0));
    // The signal strength is a signed number in dBm; -55 travels as its two's complement,
    // 4294967241.
    Answer(ndisName, oid::Dot11Rssi, DwordBytes(static_cast<std::uint32_t>(-55)));
    Answer(ndisName, oid::Dot11WepStatus, DwordBytes(1));
  }

  void Answer(const std::string& ndisName, std::uint32_t oidValue, std::string bytes) {
    wlan_.Answer(ndisName, oidValue, plat::wlan::OidAnswer{.bytes = std::move(bytes)});
  }

  [[nodiscard]] nuvtest::TraceCapture& trace() { return *trace_; }
  [[nodiscard]] const std::filesystem::path& scratch() const { return root_.root(); }

  // Declared before trace_, so that the data root outlives the capture made in it.
  nuvtest::ScopedDataRoot root_;
  nuvtest::VirtualTimeScope time_;
  plat::wlan::SimulatedWlan& wlan_;
  std::unique_ptr<nuvtest::TraceCapture> trace_;
};

// An adapter layer object writing to the test's trace.
class TracedNdis : public CNDIS_Generic {
 public:
  explicit TracedNdis(nuvtest::TraceCapture& trace, const char* kit = kKit) : CNDIS_Generic(kit, trace.client()) {}
};

}  // namespace nuvgprs::wifitest
