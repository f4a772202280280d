// The connection manager as the run command starts it, with a network
// behind the simulated phone (RUN_PHONE_NETWORK): the program in a network
// namespace of the test's own, with a resolver file of its own and a default
// route and name server of "the machine"; the network's side of the call in
// another namespace, with a TCP listener, an address beyond the link's peer
// and a name server only it can reach. The first Connect on the prepared
// profile gives a link that carries a transfer and a name lookup, and the
// hang-up gives the routes and the resolver back as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "testing/NetNamespace.h"
#include "testing/OracleProcess.h"
#include "testing/shipped/tests/ConnectionManagerX.h"

namespace connection_manager_link_x {

using namespace connection_manager_x;

constexpr const char* kMachineResolvConf = "# the machine's own\nnameserver 192.0.2.53\noptions timeout:1 attempts:1\n";
constexpr std::uint32_t kNetworkAddress = 0x0A400001;  // 10.64.0.1, the network's end of the link
constexpr std::uint32_t kBeyondAddress = 0x0A630001;   // 10.99.0.1, reached by the default route only

class ConnectionManagerLinkX : public ConnectionManagerX {
 protected:
  void SetUp() override {
    ConnectionManagerX::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/net/tun here";
    if (::access("/usr/sbin/dnsmasq", X_OK) != 0) GTEST_SKIP() << "no dnsmasq here (scripts/setup.sh installs it)";
    std::string why;
    network_ = nuvtest::NetNamespace::Create(&why);
    if (network_) machine_ = nuvtest::NetNamespace::Create(&why);
    if (!machine_) GTEST_SKIP() << why;
    // This thread, and the programs it starts, in the machine's namespace
    // and with its resolver file.
    inside_.emplace(*machine_);
    if (!inside_->ok()) GTEST_SKIP() << "cannot enter a network namespace";
    resolv_ = std::make_unique<nuvtest::PrivateResolvConf>(kMachineResolvConf);
    if (!resolv_->ok()) GTEST_SKIP() << resolv_->why();
    setenv("RUN_PHONE_NETWORK", network_->File().c_str(), 1);
  }
  void TearDown() override {
    program_.reset();
    unsetenv("RUN_PHONE_NETWORK");
    resolv_.reset();
    inside_.reset();
    machine_.reset();
    network_.reset();
    ConnectionManagerX::TearDown();
  }

  std::string Ip(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/sbin/ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    fs::create_directories(dataRoot() / "scratch");
    return nuvtest::RunOracle(argv, dataRoot() / "scratch").out;
  }
  // The interface that holds `address` ("" when none does), as ip names it.
  std::string InterfaceWith(const std::string& address) {
    std::istringstream lines(Ip({"-o", "-4", "address", "show"}));
    for (std::string line; std::getline(lines, line);) {
      // "5: nuvppp0    inet 10.64.0.2 peer 10.64.0.1/32 ..."
      std::istringstream words(line);
      std::string index, name, family, inet;
      if (words >> index >> name >> family >> inet && inet == address) return name;
    }
    return "";
  }

  std::unique_ptr<nuvtest::NetNamespace> network_;
  std::unique_ptr<nuvtest::NetNamespace> machine_;
  std::optional<nuvtest::NetNamespace::Entered> inside_;
  std::unique_ptr<nuvtest::PrivateResolvConf> resolv_;
};

TEST_F(ConnectionManagerLinkX, TheFirstConnectCarriesATransferAndANameLookupAndTheHangUpGivesTheRoutesBack) {
  // The machine already has a default route of its own.
  ASSERT_EQ(nuvtest::RunOracle({"/usr/sbin/ip", "route", "add", "default", "dev", "lo", "metric", "50"},
                               dataRoot())
                .exitCode,
            0);
  const std::string routesBefore = Ip({"route", "show", "table", "all"});
  // The network's name server (the one its PPP end gives), and an address
  // beyond the link's peer.
  const nuvtest::LinkOnlyNameServer names(*network_, "10.64.0.53", "10.99.0.7", dataRoot());
  ASSERT_TRUE(names.started());
  network_->Run([&] { (void)Ip({"address", "add", "10.99.0.1/32", "dev", "lo"}); });

  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ConnectAndWait("link-connected"));
  const std::string link = InterfaceWith("10.64.0.2");
  ASSERT_NE(link, "") << "no interface with the network's address\n" << Ip({"address", "show"}) << Trace();
  EXPECT_EQ(Ip({"route", "show", "default"}), "default dev " + link + " scope link \n") << "the link's route alone";
  EXPECT_EQ(nuvtest::TransferOverTcp(*network_, kNetworkAddress, 256 * 1024), "") << "TCP to the link's peer";
  EXPECT_EQ(nuvtest::TransferOverTcp(*network_, kBeyondAddress, 64 * 1024), "") << "TCP by the default route";
  EXPECT_EQ(nuvtest::ResolveWithin("link-only.test", 5s), "10.99.0.7") << "the name only the network serves\n"
                                                                           << nuvtest::PrivateResolvConf::Read();
  // The statistics window has counted the transfer by its next reading.
  std::this_thread::sleep_for(2s);
  Shot("link-carried");

  ASSERT_NO_FATAL_FAILURE(DisconnectAndWait("link-hang-up-question", "link-hung-up"));
  for (int i = 0; i < 100 && InterfaceWith("10.64.0.2") != ""; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(InterfaceWith("10.64.0.2"), "") << "the link's interface stayed";
  EXPECT_EQ(Ip({"route", "show", "table", "all"}), routesBefore) << "the routes as before the dial";
  EXPECT_EQ(nuvtest::PrivateResolvConf::Read(), kMachineResolvConf) << "the resolver's file as before, exactly";
}

}  // namespace connection_manager_link_x
