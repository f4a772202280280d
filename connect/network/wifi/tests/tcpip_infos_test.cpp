// The wireless adapter's TCP/IP information: which adapter and interface
// entries belong to an adapter's NDIS name, the failures of the tables, and
// the lease renewal, on the scripted machine of platform/net.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/network/wifi/TCPIPInfos.h"
#include "connect/network/wifi/tests/WiFiFixture.h"
#include "platform/net/IpHelper.h"

namespace nuvgprs {
namespace {

// The tests fill a simulated machine with adapters, let a CTCP_IPInfos object look one up by its
// NDIS name, and read what it kept. GetNdisAdapterInfos comes first in each of them, because the
// address getters and RenewAddress work on the entries it stored. GoogleTest makes a new fixture
// for each test, so adapters, injected errors and counters don't carry over. The objects under
// test hold a pointer to machine_, which outlives them as a member of the fixture.
class TcpIpInfosTest : public wifitest::WiFiLayerTest {
 protected:
  plat::net::SimulatedIpHelper machine_;
};

TEST_F(TcpIpInfosTest, TheAdapterAndInterfaceEntriesOfTheNdisNameAreKept) {
  machine_.SetNetworkParams({.hostName = "pc", .domainName = "lan", .dnsServers = {"192.168.1.53", "192.168.1.54"}});
  // The wired adapter comes first, so taking simply the first entry would give index 2 instead of
  // 5.
  machine_.AddAdapter({.adapterName = "eth0", .description = "Wired", .index = 2, .address = "192.168.5.2"});
  machine_.AddAdapter({.adapterName = "{4D36E972-E325}", .description = "NETGEAR", .index = 5, .dhcpEnabled = false,
                       .address = "192.168.1.20", .mask = "255.255.255.0", .gateway = "192.168.1.1"});
  CTCP_IPInfos ip(trace().client(), &machine_);
  // The name is passed in lower case and kept in upper case. Its part after "\\Device\\" is what
  // matches the adapter's name, and the interface entry has the same part after "TCPIP_".
  ASSERT_EQ(ip.GetNdisAdapterInfos("\\Device\\{4d36e972-e325}", "NETGEAR"), 0);
  EXPECT_EQ(ip.ndisName(), "\\DEVICE\\{4D36E972-E325}");
  EXPECT_EQ(ip.adapterEntry().index, 5u);
  EXPECT_EQ(ip.interfaceEntry().index, 5u);
  EXPECT_EQ(ip.interfaceEntry().name, "\\DEVICE\\TCPIP_{4D36E972-E325}");
  EXPECT_EQ(ip.GetFirstIpAddress(), "192.168.1.20");
  EXPECT_EQ(ip.GetFirstIpMask(), "255.255.255.0");
  EXPECT_EQ(ip.GetFirstGateway(), "192.168.1.1");
  // DNS servers come from the machine's network parameters, not from the adapter, and the first of
  // the two is returned.
  EXPECT_EQ(ip.GetFirstDnsServer(), "192.168.1.53");
  EXPECT_FALSE(ip.IsDhcpEnabled());
}

TEST_F(TcpIpInfosTest, TheLastMatchingEntryWinsAndOldSystemsMatchTheDescription) {
  machine_.AddAdapter({.adapterName = "{AB}", .description = "Wireless one", .index = 3, .address = "10.0.0.3"});
  machine_.AddAdapter({.adapterName = "{AB}", .description = "wired", .index = 4, .address = "10.0.0.4"});
  machine_.AddAdapter({.adapterName = "{CD}", .description = "Other WIRELESS card", .index = 6, .address = "10.0.0.6"});
  CTCP_IPInfos ip(trace().client(), &machine_);
  ASSERT_EQ(ip.GetNdisAdapterInfos("\\DEVICE\\{AB}", "x"), 0);
  // Entries 3 and 4 both carry the name {AB}, and the later one is kept.
  EXPECT_EQ(ip.adapterEntry().index, 4u);
  CTCP_IPInfos old(trace().client(), &machine_);
  // This has to be set before the lookup. The description then decides in place of the name,
  // whatever its case: entries 3 and 6 contain "wireless", and the last of them wins although its
  // name is {CD}.
  old.SetOldSystemMatching(true);
  ASSERT_EQ(old.GetNdisAdapterInfos("\\DEVICE\\{AB}", "x"), 0);
  EXPECT_EQ(old.adapterEntry().index, 6u);
}

TEST_F(TcpIpInfosTest, EmptyNamesMissingAdaptersAndTableFailuresHaveTheirCodes) {
  machine_.AddAdapter({.adapterName = "{AB}", .index = 3});
  std::vector<std::string> boxes;
  CTCP_IPInfos ip(trace().client(), &machine_);
  ip.SetErrorBox([&](const std::string& text) { boxes.push_back(text); });
  EXPECT_EQ(ip.GetNdisAdapterInfos("", "x"), -4);
  EXPECT_EQ(ip.GetNdisAdapterInfos("\\DEVICE\\{AB}", ""), -4);
  // Either empty argument is refused before the adapter table is asked for.
  EXPECT_EQ(machine_.AdapterQueries(), 0);
  EXPECT_EQ(ip.GetNdisAdapterInfos("\\DEVICE\\{ZZ}", "x"), -6);
  // An unsupported call gives -3 and a message box. The general failure further down gives -1 and
  // a trace line, and the number of boxes stays at one.
  machine_.SetInterfaceError(plat::net::iperr::kNotSupported);
  EXPECT_EQ(ip.GetNdisAdapterInfos("\\DEVICE\\{AB}", "x"), -3);
  // An ASSERT, because boxes[0] below must not be read from an empty vector.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("'GetInterfaceInfo' is not supported"), std::string::npos) << boxes[0];
  machine_.SetInterfaceError(plat::net::iperr::kGenFailure);
  EXPECT_EQ(ip.GetNdisAdapterInfos("\\DEVICE\\{AB}", "x"), -1);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(trace().Has("Error method CTCP_IPInfos::GetNdisAdapterInfos / Function GetInterfaceInfo"));
}

TEST_F(TcpIpInfosTest, ARenewalSucceedsOrFailsWithMinusFive) {
  machine_.AddAdapter({.adapterName = "{AB}", .index = 3, .renewSucceeds = false});
  machine_.AddAdapter({.adapterName = "{CD}", .index = 4, .addressAfterRenew = "10.0.0.9"});
  CTCP_IPInfos failing(trace().client(), &machine_);
  ASSERT_EQ(failing.GetNdisAdapterInfos("\\DEVICE\\{AB}", "x"), 0);
  EXPECT_EQ(failing.RenewAddress(), -5);
  EXPECT_TRUE(trace().Has("Function IpRenewAddress"));
  // The line says what went wrong in words, not only its number.
  EXPECT_TRUE(trace().Has("'IpRenewAddress' failed: error " + std::to_string(plat::net::iperr::kGenFailure) + ": failure."));
  CTCP_IPInfos renewing(trace().client(), &machine_);
  ASSERT_EQ(renewing.GetNdisAdapterInfos("\\DEVICE\\{CD}", "x"), 0);
  EXPECT_EQ(renewing.GetFirstIpAddress(), "0.0.0.0");
  EXPECT_EQ(renewing.RenewAddress(), 0);
  // The entries are looked up again before the new address is read, since the getters answer from
  // what the last lookup kept.
  ASSERT_EQ(renewing.GetNdisAdapterInfos("\\DEVICE\\{CD}", "x"), 0);
  EXPECT_EQ(renewing.GetFirstIpAddress(), "10.0.0.9");
  // Renewals are recorded by adapter index, and the failed one on index 3 counts as well.
  EXPECT_EQ(machine_.Renewals(), (std::vector<std::uint32_t>{3, 4}));
}

}  // namespace
}  // namespace nuvgprs
