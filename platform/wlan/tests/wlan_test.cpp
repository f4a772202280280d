// The wireless area's two backends: the simulation's answers as the adapter
// layer relies on them, and the Linux backend on a sysfs tree laid out as
// the kernel shows it (a wireless interface, a wired one, a loopback).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/wlan/LinuxWlan.h"
#include "platform/wlan/Oids.h"
#include "platform/wlan/SimulatedWlan.h"
#include "testing/TempDir.h"

namespace plat::wlan {
namespace {

std::uint32_t DwordAt(const std::string& bytes) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data(), 4);
  return v;
}

// Goes through the free functions, so the forwarding to the installed provider is exercised along
// with the simulation.
TEST(SimulatedWlanTest, QueriesProbeSizesAndSetsAsTheAdapterLayerExpects) {
  SimulatedWlan& sim = SimulatedWlan::Instance();
  sim.PutInPlace();
  sim.AddAdapter({.friendlyName = "Card", .ndisName = "\\DEVICE\\{S1}"});
  sim.Answer("\\DEVICE\\{S1}", oid::GenVendorDescription, {.bytes = "Vendor card"});
  std::uint32_t error = 0;
  auto list = ListAdapters(error);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  const std::intptr_t h = OpenAdapter("\\DEVICE\\{S1}", error);
  ASSERT_NE(h, kInvalidHandle);
  char text[64] = {};
  std::uint32_t written = 0, needed = 0;
  // The size probe: no buffer and length 0 fail, yet report the 11 bytes of "Vendor card", without
  // a terminating zero.
  EXPECT_EQ(Request(h, RequestKind::Query, oid::GenVendorDescription, nullptr, 0, written, needed), ndis::InvalidLength);
  EXPECT_EQ(needed, 11u);
  EXPECT_EQ(Request(h, RequestKind::Query, oid::GenVendorDescription, text, 4, written, needed), ndis::InvalidLength);
  // 4 bytes are too few for 11, and the buffer must be untouched, not filled with the first 4.
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(Request(h, RequestKind::Query, oid::GenVendorDescription, text, sizeof text, written, needed), ndis::Success);
  // Reads as a string because text was zeroed at the start; the answer brings no terminator.
  EXPECT_EQ(std::string(text), "Vendor card");
  // An OID that was given no answer is NotSupported, which a caller can tell from a buffer that is
  // too small.
  EXPECT_EQ(Request(h, RequestKind::Query, oid::GenLinkSpeed, text, 4, written, needed), ndis::NotSupported);
  std::uint32_t mode = 1;
  EXPECT_EQ(Request(h, RequestKind::Set, oid::Dot11InfrastructureMode, &mode, 4, written, needed), ndis::Success);
  ASSERT_EQ(sim.SetsOf(oid::Dot11InfrastructureMode).size(), 1u);
  EXPECT_TRUE(CloseAdapter(h));
  EXPECT_FALSE(CloseAdapter(h));
  // A closed handle is refused by Request too, with Failure, and not answered from the adapter it
  // once named.
  EXPECT_EQ(Request(h, RequestKind::Query, oid::GenVendorDescription, text, sizeof text, written, needed), ndis::Failure);
  EXPECT_EQ(OpenAdapter("\\DEVICE\\{none}", error), kInvalidHandle);
  // 2 is the Win32 "file not found" error.
  EXPECT_EQ(error, 2u);
  // The failure applies to one listing: the next one succeeds again.
  sim.FailEnumeration(31);
  EXPECT_FALSE(ListAdapters(error));
  EXPECT_EQ(error, 31u);
  EXPECT_TRUE(ListAdapters(error));
  // The simulation is one instance for the whole process, so its adapters would otherwise reach
  // later tests.
  sim.Clear();
}

class LinuxWlanTest : public ::testing::Test {
 protected:
  // Lays out one interface the way sysfs does, each value a line with its newline. The "wireless"
  // folder is the one thing that separates a wireless interface from a wired one here.
  void AddInterface(const std::string& name, const std::string& address, bool wireless, int carrier) {
    const auto dir = sys_.path() / "class" / "net" / name;
    std::filesystem::create_directories(dir / "statistics");
    if (wireless) std::filesystem::create_directories(dir / "wireless");
    Write(dir / "address", address + "\n");
    Write(dir / "carrier", std::to_string(carrier) + "\n");
    Write(dir / "mtu", "1500\n");
    Write(dir / "statistics" / "rx_packets", "1234\n");
    Write(dir / "statistics" / "tx_packets", "567\n");
    Write(dir / "statistics" / "rx_bytes", "5000000123\n");
    Write(dir / "statistics" / "tx_bytes", "45678\n");
  }
  static void Write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

  nuvtest::TempDir sys_;
};

// The NDIS name is derived from the hardware address and not from the interface name, so a stored
// name still finds the adapter after a rename.
TEST_F(LinuxWlanTest, WirelessInterfacesAreListedWithNamesThatFollowTheirAddress) {
  AddInterface("wlp2s0", "00:21:6a:01:02:03", true, 1);
  AddInterface("enp0s31f6", "3c:52:82:aa:bb:cc", false, 1);
  AddInterface("lo", "00:00:00:00:00:00", false, 1);
  LinuxWlan backend(sys_.path());
  std::uint32_t error = 0;
  auto list = backend.ListAdapters(error);
  ASSERT_TRUE(list);
  // The wired interface and the loopback have no "wireless" folder and are left out.
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].friendlyName, "wlp2s0");
  const std::string ndisName = (*list)[0].ndisName;
  EXPECT_EQ(ndisName, NdisNameForAddress("00:21:6a:01:02:03"));
  EXPECT_EQ(ndisName.rfind("\\DEVICE\\{", 0), 0u);
  // "\DEVICE\" is 8 characters; a GUID has 36 and its two braces make 38.
  EXPECT_EQ(ndisName.size(), 8u + 38u);
  // One digit more in the address has to give another name, or two cards could be confused.
  EXPECT_NE(ndisName, NdisNameForAddress("00:21:6a:01:02:04"));

  // Renamed, the same adapter keeps its name.
  std::filesystem::rename(sys_.path() / "class" / "net" / "wlp2s0", sys_.path() / "class" / "net" / "wlan0");
  list = backend.ListAdapters(error);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0].ndisName, ndisName);

  const std::intptr_t h = backend.OpenAdapter(ndisName, error);
  ASSERT_NE(h, kInvalidHandle);
  char buffer[16] = {};
  std::uint32_t written = 0, needed = 0;
  EXPECT_EQ(backend.Request(h, RequestKind::Query, oid::GenPhysicalMedium, buffer, 4, written, needed), ndis::Success);
  // Physical medium 1 is wireless LAN.
  EXPECT_EQ(DwordAt(std::string(buffer, 4)), 1u);
  EXPECT_EQ(backend.Request(h, RequestKind::Query, oid::GenMediaConnectStatus, buffer, 4, written, needed), ndis::Success);
  // 0 means connected; it follows from the 1 in the carrier file.
  EXPECT_EQ(DwordAt(std::string(buffer, 4)), 0u);
  EXPECT_EQ(backend.Request(h, RequestKind::Query, oid::Dot3PermanentAddress, buffer, 8, written, needed), ndis::Success);
  // Built with an explicit length because the address begins with a zero byte, which would end a
  // plain literal at once.
  EXPECT_EQ(std::string(buffer, 6), std::string("\x00\x21\x6a\x01\x02\x03", 6));
  EXPECT_EQ(backend.Request(h, RequestKind::Query, oid::GenSupportedList, nullptr, 0, written, needed), ndis::InvalidLength);
  // The size depends on how many OIDs the backend supports, so the test asks just that it is not
  // zero.
  EXPECT_GT(needed, 0u);
  std::uint32_t mode = 1;
  // Sets are refused: this backend reads the machine and changes nothing.
  EXPECT_EQ(backend.Request(h, RequestKind::Set, oid::Dot11InfrastructureMode, &mode, 4, written, needed),
            ndis::NotSupported);
  EXPECT_TRUE(backend.CloseAdapter(h));

  const std::intptr_t file = backend.OpenDeviceFile("\\\\.\\" + ndisName.substr(8), error);
  ASSERT_NE(file, kInvalidHandle);
  std::uint32_t count = 0;
  EXPECT_TRUE(backend.QueryDeviceFile(file, oid::GenRcvOk, &count, 4, written, error));
  EXPECT_EQ(count, 1234u);
  EXPECT_TRUE(backend.QueryDeviceFile(file, oid::GenXmitOk, &count, 4, written, error));
  EXPECT_EQ(count, 567u);
  EXPECT_TRUE(backend.QueryDeviceFile(file, oid::GenTransmitBlockSize, &count, 4, written, error));
  // The block size is taken from the interface's mtu file.
  EXPECT_EQ(count, 1500u);
  // The volumes are the kernel's byte counters, whole.
  std::uint64_t bytes = 0;
  EXPECT_TRUE(backend.QueryDeviceFile(file, oid::GenBytesRcv, &bytes, 8, written, error));
  EXPECT_EQ(bytes, 5000000123ULL);
  EXPECT_TRUE(backend.QueryDeviceFile(file, oid::GenBytesXmit, &bytes, 8, written, error));
  EXPECT_EQ(bytes, 45678u);
  EXPECT_TRUE(backend.CloseDeviceFile(file));
  EXPECT_EQ(backend.OpenDeviceFile("\\\\.\\{nothing}", error), kInvalidHandle);
  EXPECT_FALSE(backend.StopService("WZCSVC", error));
  // 1060 is the Win32 error for a service that does not exist.
  EXPECT_EQ(error, 1060u);
}

// A missing class/net folder is an error with code 2, not an empty list, so a caller can tell
// "cannot look" from "no adapters".
TEST_F(LinuxWlanTest, AMissingNetworkFolderCannotBeEnumerated) {
  LinuxWlan backend(sys_.path() / "absent");
  std::uint32_t error = 0;
  EXPECT_FALSE(backend.ListAdapters(error));
  EXPECT_EQ(error, 2u);
}

}  // namespace
}  // namespace plat::wlan
