// The network tool applied to a real interface: a veth pair in a network
// namespace of its own (made by util-linux's unshare, with its own view of
// /sys, so this machine's interfaces are never touched), and the system's own "ip" tool as the
// judge of what the tool set and put back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace plat::net {
namespace {

std::string NetshSystemScript(const std::string& body) { return "pushd interface ip\r\n" + body + "popd\r\n"; }

TEST(NetshSystemTest, TheToolSetsAndPutsBackARealInterfacesAddressAndGateway) {
  nuvtest::TempDir dir("netsh-system");
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
    return (dir.path() / name).string();
  };
  const std::string set = write("set.txt", NetshSystemScript(
      "set address name=\"v0\" source=static addr=10.9.0.20 mask=255.255.255.0\r\n"
      "set address name=\"v0\" gateway=10.9.0.1 gwmetric=0\r\n"));
  const std::string back = write("back.txt", NetshSystemScript(
      "set address name=\"v0\" source=static addr=10.9.0.30 mask=255.255.0.0\r\n"
      "set address name=\"v0\" gateway=\"\" gwmetric=0\r\n"));
  const std::string dhcp = write("dhcp.txt", NetshSystemScript("set address name=\"v0\" source=dhcp\r\n"));
  const std::string netsh = NETSH_TOOL;
  const std::string look = "echo ==; ip -4 -o addr show dev v0 | awk '{print $4}'; ip route show default";
  const std::string steps =
      "mount -t sysfs sysfs /sys || exit 77; ip link add v0 type veth peer name v1 || exit 77; ip link set v1 up; ip link set v0 up; " +
      netsh + " -f " + set + " >/dev/null; echo rc=$?; " + look + "; " +
      netsh + " -f " + back + " >/dev/null; echo rc=$?; " + look + "; " +
      netsh + " -f " + dhcp + " >/dev/null; echo rc=$?; " + look;
  const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/unshare", "-n", "-m", "--propagation", "private", "/bin/sh", "-c", steps}, dir.path());
  if (run.exitCode != 0 && (run.exitCode == 77 || run.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no network namespace here: " << run.err;
  EXPECT_EQ(run.out,
            "rc=0\n==\n10.9.0.20/24\ndefault via 10.9.0.1 dev v0 proto static \n"
            "rc=0\n==\n10.9.0.30/16\n"
            "rc=5\n==\n10.9.0.30/16\n")
      << run.err;
}

}  // namespace
}  // namespace plat::net
