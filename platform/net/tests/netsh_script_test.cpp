// The network configuration tool's scripts: the forms the connection
// manager writes are read, anything else is refused whole; a script runs
// against a simulated machine and changes it only when it all succeeded.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/net/InterfaceConfig.h"
#include "platform/net/NetshScript.h"
#include "testing/TempDir.h"

namespace plat::net {
namespace {

std::string InContext(const std::string& body) { return "pushd interface ip\r\n" + body + "popd\r\n"; }

TEST(NetshScriptTest, TheConnectionManagersFormsAreRead) {
  // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
  // and the "c" of the next piece is one.
  const NetshParse parse = ParseNetshScript(
      "# ----\r\n# R\xE9" "cup\xE9ration\r\n" +
      InContext("show config\r\n"
                "set address name=\"Connexion wireless 2\" source=dhcp\r\n"
                "set dns name=\"Connexion wireless 2\" source=dhcp register=PRIMARY\r\n"
                "set address name=\"Connexion wireless 2\" gateway=\"10.0.0.1\" gwmetric=0\r\n"
                "set address name=\"Connexion wireless 2\" gateway=\"\" gwmetric=0\r\n"
                "set address name=\"w\" source=static addr=10.0.0.20 mask=255.255.255.0\r\n"
                "set address name=\"w\" gateway=0.0.0.0 gwmetric=0\r\n"
                "set dns name=\"w\" source=static addr=10.0.0.53 register=PRIMARY\r\n"
                "set wins name=\"w\" source=static addr=none\r\n"
                "set wins name=\"w\" source=dhcp\r\n"
                "reset /tmp/x/logs123\r\n") +
      "# Fin\r\n");
  ASSERT_EQ(parse.errorLine, 0) << parse.error;
  // Comment lines, pushd and popd yield no command, so index 0 is "show config" and each index
  // below counts the lines of the body from there.
  ASSERT_EQ(parse.commands.size(), 11u);
  EXPECT_EQ(parse.commands[1].verb, NetshVerb::AddressDhcp);
  EXPECT_EQ(parse.commands[1].name, "Connexion wireless 2");
  EXPECT_EQ(parse.commands[3].gateway, 0x0100000Au);
  EXPECT_FALSE(parse.commands[4].gateway);
  EXPECT_EQ(parse.commands[5].address, 0x1400000Au);
  EXPECT_EQ(parse.commands[5].mask, 0x00FFFFFFu);
  EXPECT_FALSE(parse.commands[6].gateway);
  EXPECT_EQ(parse.commands[7].verb, NetshVerb::DnsStatic);
  EXPECT_EQ(parse.commands[10].file, "/tmp/x/logs123");
}

TEST(NetshScriptTest, AnythingElseRefusesTheWholeScript) {
  struct RefusedCase {
    std::string script;
    // Counted from 1 over the whole script, the pushd line included.
    int line;
  };
  const RefusedCase cases[] = {
      {"show config\r\n", 1},
      {InContext("set address name=\"w\" source=static addr=10.0.0.1\nset x mask=255.0.0.0\r\n"), 2},
      {InContext("set address name=\"w\" source=static addr=10.0.0.1;reboot mask=255.0.0.0\r\n"), 2},
      {InContext("set address name=\"w\" source=static addr=10.0.0.256 mask=255.0.0.0\r\n"), 2},
      {InContext("set address name=w source=dhcp\r\n"), 2},
      {InContext("set address name=\"a\"b\" source=dhcp\r\n"), 2},
      {InContext("set address name=\"a;b\" source=dhcp\r\n"), 2},
      {InContext("set address name=\"w\" source=dhcp source=dhcp\r\n"), 2},
      {InContext("set address name=\"w\" source=dhcp extra=1\r\n"), 2},
      {InContext("exec /bin/sh\r\n"), 2},
      {InContext("reset \"a b\"\r\n"), 2},
      {"pushd interface ip\r\nshow config\r\n", 3},
      {InContext("set dns name=\"w\" source=static addr=10.0.0.53 register=NONE\r\n"), 2},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.script);
    const NetshParse parse = ParseNetshScript(c.script);
    EXPECT_EQ(parse.errorLine, c.line) << parse.error;
    // Holds even where good commands came before the error, as with the "show config" of the
    // script that lacks popd, so a caller can't run half a script.
    EXPECT_TRUE(parse.commands.empty());
  }
}

TEST(NetshScriptTest, AScriptChangesTheSimulatedMachineOnlyWhenItAllSucceeds) {
  nuvtest::TempDir dir;
  FileInterfaceStore store(dir.path() / "machine");
  InterfaceSettings wifi{.name = "Connexion wireless 2", .wireless = true, .dhcp = false, .address = 0x0501A8C0,
                         .mask = 0x00FFFFFF, .gateway = 0x0101A8C0u, .dnsDhcp = false, .dns = 0x0101A8C0};
  std::string reason;
  // LAN goes first, so the wireless interface is at index 1 in the checks that follow.
  ASSERT_TRUE(store.Store({DhcpInterface("LAN"), wifi}, reason));
  EXPECT_EQ(store.List()[1], wifi);

  std::ostringstream out;
  const std::string reset = (dir.path() / "reset.log").string();
  const NetshParse toDhcp = ParseNetshScript(
      InContext("set address name=\"Connexion wireless 2\" source=dhcp\r\n"
                "set dns name=\"Connexion wireless 2\" source=dhcp register=PRIMARY\r\n"
                "reset " + reset + "\r\n"));
  ASSERT_EQ(toDhcp.errorLine, 0);
  EXPECT_EQ(RunNetshCommands(toDhcp.commands, store, out), 0);
  EXPECT_TRUE(store.List()[1].dhcp);
  // The script has no gateway line: the switch to DHCP itself drops the static gateway stored
  // above.
  EXPECT_FALSE(store.List()[1].gateway);
  EXPECT_TRUE(std::filesystem::exists(reset));

  // The first command is good and would turn DHCP off; the second names an interface the store
  // doesn't hold. The run returns 1 and must not leave the first one's change behind.
  const NetshParse unknown = ParseNetshScript(
      InContext("set address name=\"Connexion wireless 2\" source=static addr=10.0.0.2 mask=255.0.0.0\r\n"
                "set address name=\"Nothing\" source=dhcp\r\n"));
  EXPECT_EQ(RunNetshCommands(unknown.commands, store, out), 1);
  EXPECT_TRUE(store.List()[1].dhcp);  // unchanged

  // A stream of its own, since the text is parsed back below and must not hold what the earlier
  // runs wrote to the other one.
  std::ostringstream shown;
  const NetshParse show = ParseNetshScript(InContext("show config\r\n"));
  EXPECT_EQ(RunNetshCommands(show.commands, store, shown), 0);
  EXPECT_NE(shown.str().find("Configuration for interface \"Connexion wireless 2\"\r\n"), std::string::npos);
  EXPECT_NE(shown.str().find("Configuration for interface \"LAN\"\r\n"), std::string::npos);
  // What is shown reads back as what is stored.
  const std::vector<InterfaceSettings> read = ParseShowConfig(shown.str());
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].name, "Connexion wireless 2");
  EXPECT_TRUE(read[1].dhcp);
  // The local copy still has its static values, as the runs changed only the store. Storing it
  // alone replaces both interfaces and takes the static fields through the text and back, which
  // the DHCP interfaces above don't cover.
  wifi.name = "static";
  ASSERT_TRUE(store.Store({wifi}, reason));
  const std::vector<InterfaceSettings> back = ParseShowConfig(ShowConfigText(store.List()));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].address, wifi.address);
  EXPECT_EQ(back[0].mask, wifi.mask);
  EXPECT_EQ(back[0].gateway, wifi.gateway);
  EXPECT_EQ(back[0].dns, wifi.dns);
  EXPECT_FALSE(back[0].dnsDhcp);
}

}  // namespace
}  // namespace plat::net
