// The Internet options: a connection's proxy set and read back (the texts a
// query hands out are the caller's), connections never set are direct, bad
// names, lists and buffers refused with nothing written, the desktop told
// the proxy of the connection that is up, and the connected state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/FileContent.h"
#include "platform/net/WinInet.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"

namespace plat::net::inet {
namespace {

// Drives the per-connection proxy options through the query and set calls, then checks the outcome
// by reading back, by looking in the registry and by watching what the desktop receives. SetProxy
// and ReadProxy build the same two-entry list, server first and flags second, so a test names only
// a connection, a server and flags. Storing a proxy and announcing it are separate steps: the
// desktop is told when kOptionSettingsChanged is set afterwards. The applier and the environment
// variables outlast a single test, so whatever changes them has to put them back.
class WinInetTest : public nuvtest::DataRootFixture {
 protected:
  // An applier installed by a test may capture that test's locals by reference, so it is dropped
  // here; left in place, a later announcement would write into a vector that is gone.
  void TearDown() override {
    SetDesktopProxyApplier(nullptr);
    DataRootFixture::TearDown();
  }
  // The serverNone flag keeps a null server text apart from an empty one, which the string alone
  // could not show.
  struct Read {
    bool ok = false;
    std::uint32_t error = 0;
    std::string server;
    bool serverNone = false;
    std::uint32_t flags = 0;
  };
  // A null connection asks for the LAN settings; a name goes in through a local copy that lives
  // until the call returns.
  static Read ReadProxy(const char* connection) {
    PerConnOption options[2] = {};
    options[0].option = kPerConnProxyServer;
    options[1].option = kPerConnFlags;
    std::string name = connection == nullptr ? std::string() : connection;
    PerConnOptionList list{sizeof(PerConnOptionList), connection == nullptr ? nullptr : name.data(), 2, 0, options};
    std::uint32_t length = sizeof list;
    Read read;
    read.ok = InternetQueryOption(nullptr, kOptionPerConnectionOption, &list, &length);
    // The last error is read only after a failure, and before another call can replace it.
    read.error = read.ok ? 0 : InternetLastError();
    if (read.ok) {
      read.serverNone = options[0].value.text == nullptr;
      if (!read.serverNone) read.server = options[0].value.text;
      read.flags = options[1].value.number;
      // The text has been copied into read.server by now, so it can be released; free accepts
      // null, so the "none" case needs no branch.
      std::free(options[0].value.text);
    }
    return read;
  }
  // Neither pointer may be null, since each one builds a std::string. The LAN settings are
  // therefore named by an empty string here, where ReadProxy takes null.
  static bool SetProxy(const char* connection, const char* server, std::uint32_t flags) {
    PerConnOption options[2] = {};
    std::string text = server;
    options[0].option = kPerConnProxyServer;
    options[0].value.text = text.data();
    options[1].option = kPerConnFlags;
    options[1].value.number = flags;
    std::string name = connection;
    PerConnOptionList list{sizeof(PerConnOptionList), name.data(), 2, 0, options};
    return InternetSetOption(nullptr, kOptionPerConnectionOption, &list, sizeof list);
  }
};

TEST_F(WinInetTest, AConnectionsProxyIsKeptForTheUserAndOthersStayDirect) {
  const Read fresh = ReadProxy("Simulated GPRS");
  ASSERT_TRUE(fresh.ok);
  EXPECT_TRUE(fresh.serverNone);
  EXPECT_EQ(fresh.flags, kProxyTypeDirect);

  ASSERT_TRUE(SetProxy("Simulated GPRS", "proxy.example:8080", kProxyTypeProxy));
  const Read set = ReadProxy("Simulated GPRS");
  EXPECT_EQ(set.server, "proxy.example:8080");
  EXPECT_EQ(set.flags, kProxyTypeProxy);
  EXPECT_EQ(ReadProxy("Other").flags, kProxyTypeDirect) << "one connection's proxy is its own";
  EXPECT_EQ(ReadProxy(nullptr).flags, kProxyTypeDirect) << "nor the LAN settings'";
  // Looks past the calls to where the values are kept: one subkey per connection, with the
  // connection's name as the last part of the path. A backslash in a name would address another
  // key.
  const RegKey key = RegKey::Open(HKeyCurrentUser, "Software\\NUV\\Platform\\Internet\\Connections\\Simulated GPRS");
  EXPECT_EQ(key.GetString("ProxyServer"), "proxy.example:8080");
  EXPECT_EQ(key.GetDword("Flags"), kProxyTypeProxy);

  ASSERT_TRUE(SetProxy("Simulated GPRS", "", kProxyTypeDirect));
  const Read cleared = ReadProxy("Simulated GPRS");
  EXPECT_TRUE(cleared.serverNone) << "an empty server reads as none";
  EXPECT_EQ(cleared.flags, kProxyTypeDirect);
}

// "Kept" is set first as a witness: its server is compared after the refused calls to show that no
// part of them got through.
TEST_F(WinInetTest, BadCallsAreRefusedAndWriteNothing) {
  ASSERT_TRUE(SetProxy("Kept", "keep.example:1", kProxyTypeProxy));
  struct BadCase {
    const char* what;
    std::string connection;
    std::string server;
    std::uint32_t error;
  };
  // The long name has one character more than kMaxConnectionName. The line breaks in the last
  // server would start a second ProxyServer line in any line-based store.
  const std::vector<BadCase> cases = {
      {"a line break in the name", "Kept\nother", "x:1", kErrorInvalidParameter},
      {"a backslash in the name", "Kept\\..\\Other", "x:1", kErrorInvalidParameter},
      {"a name too long", std::string(kMaxConnectionName + 1, 'n'), "x:1", kErrorInvalidParameter},
      {"a control character in the server", "Kept", "evil:1\r\nProxyServer=x", kErrorInvalidParameter},
  };
  for (const BadCase& c : cases) {
    EXPECT_FALSE(SetProxy(c.connection.c_str(), c.server.c_str(), kProxyTypeProxy)) << c.what;
    EXPECT_EQ(InternetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(ReadProxy("Kept").server, "keep.example:1") << "nothing was written";

  // An unknown option in a list: the server before it is not written either.
  PerConnOption options[2] = {};
  std::string text = "half.example:2";
  options[0].option = kPerConnProxyServer;
  options[0].value.text = text.data();
  // The valid server comes first and the unknown option second, so code that stored entries as it
  // met them would already have changed "Kept" on reaching this one.
  options[1].option = 99;
  std::string name = "Kept";
  PerConnOptionList list{sizeof(PerConnOptionList), name.data(), 2, 0, options};
  EXPECT_FALSE(InternetSetOption(nullptr, kOptionPerConnectionOption, &list, sizeof list));
  // The index counts from zero: 1 points at options[1], the entry holding 99.
  EXPECT_EQ(list.optionError, 1u);
  EXPECT_EQ(ReadProxy("Kept").server, "keep.example:1");

  // Four bytes cannot hold the list. The call fails and writes the size it needs into the length,
  // so a caller can try again with enough room.
  std::uint32_t small = 4;
  EXPECT_FALSE(InternetQueryOption(nullptr, kOptionPerConnectionOption, &list, &small));
  EXPECT_EQ(InternetLastError(), kErrorInsufficientBuffer);
  EXPECT_EQ(small, sizeof(PerConnOptionList));
  // Now the buffer is large enough but the list's own size field is wrong, which is a parameter
  // error and not a buffer error. The 7 stays for the two calls after this one; they report the
  // handle and the option instead, so those are checked ahead of the size field.
  list.size = 7;
  std::uint32_t length = sizeof list;
  EXPECT_FALSE(InternetQueryOption(nullptr, kOptionPerConnectionOption, &list, &length));
  EXPECT_EQ(InternetLastError(), kErrorInvalidParameter);
  int handle = 0;
  EXPECT_FALSE(InternetQueryOption(&handle, kOptionPerConnectionOption, &list, &length));
  EXPECT_EQ(InternetLastError(), kErrorIncorrectHandleType);
  EXPECT_FALSE(InternetQueryOption(nullptr, 12345, &list, &length));
  EXPECT_EQ(InternetLastError(), kErrorInvalidOption);
}

TEST_F(WinInetTest, SettingsChangedHandsTheDesktopTheProxyInForce) {
  // No dial-up connection is up: the LAN settings are in force.
  std::vector<DesktopProxy> told;
  SetDesktopProxyApplier([&](const DesktopProxy& proxy) { told.push_back(proxy); });
  ASSERT_TRUE(SetProxy("Simulated GPRS", "proxy.example:8080", kProxyTypeProxy));
  ASSERT_TRUE(InternetSetOption(nullptr, kOptionSettingsChanged, nullptr, 0));
  ASSERT_TRUE(SetProxy("", "lan.example:3128", kProxyTypeProxy));
  ASSERT_TRUE(InternetSetOption(nullptr, kOptionSettingsChanged, nullptr, 0));
  // The first announcement is empty although "Simulated GPRS" has a proxy, because that connection
  // is not up. The second carries the LAN proxy. The two SetProxy calls add no entries of their
  // own.
  EXPECT_EQ(told, (std::vector<DesktopProxy>{{"", false}, {"lan.example:3128", true}}));
  EXPECT_TRUE(InternetSetOption(nullptr, kOptionRefresh, nullptr, 0));
  EXPECT_EQ(told.size(), 2u) << "a refresh tells nothing";
}

// A user's own manual proxy, on GNOME (the real gsettings, on a settings
// file of the test's own) and on KDE (its kioslaverc): a connection's proxy
// is put in force over it, and "no proxy" afterwards gives back exactly
// what the user had; with nothing changed before, "no proxy" touches
// nothing.
TEST_F(WinInetTest, TheDesktopsOwnProxyIsTheSameAfterAConnectionAsBefore) {
  // The desktop's settings are looked for under XDG_CONFIG_HOME, so it is pointed into the data
  // root before the first announcement; otherwise the real user's files would be changed.
  const std::filesystem::path config = dataRoot() / "desktop-config";
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // Uses the LAN settings, which are in force while no dial-up connection is up. A failed
  // ASSERT_TRUE returns from the lambda only, and the test goes on.
  const auto connect = [&](bool withProxy) {
    ASSERT_TRUE(SetProxy("", withProxy ? "link.example:8080" : "", withProxy ? kProxyTypeProxy : kProxyTypeDirect));
    ASSERT_TRUE(InternetSetOption(nullptr, kOptionSettingsChanged, nullptr, 0));
  };
  // KDE.
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  const std::filesystem::path kio = config / "kioslaverc";
  // The user has an httpProxy but no httpsProxy, and a second group. Going back therefore means
  // restoring one value, removing one added key and leaving the rest byte for byte.
  const std::string own = "[Proxy Settings]\nNoProxyFor=.corp\nProxyType=1\nhttpProxy=http://corp.example 3128\n\n"
                          "[Cookie Policy]\nCookieGlobalAdvice=Accept\n";
  { std::ofstream(kio) << own; }
  connect(false);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(kio, text));
  EXPECT_EQ(text, own) << "nothing was changed, so nothing is put back";
  connect(true);
  ASSERT_TRUE(ReadWholeFile(kio, text));
  EXPECT_NE(text.find("httpProxy=http://link.example 8080"), std::string::npos) << text;
  EXPECT_NE(text.find("httpsProxy=http://link.example 8080"), std::string::npos) << text;
  connect(false);
  ASSERT_TRUE(ReadWholeFile(kio, text));
  EXPECT_EQ(text, own) << "the user's keys as they were, the one they did not have removed";
  // With KDE still named, the announcements below would keep going to kioslaverc.
  unsetenv("XDG_CURRENT_DESKTOP");

  // GNOME, through the real gsettings on a settings file of the test's own.
  if (!std::filesystem::exists("/usr/bin/gsettings")) {
    // GTEST_SKIP returns at once, so the variable is cleared first; the environment belongs to the
    // process and would carry over into the next test.
    unsetenv("XDG_CONFIG_HOME");
    GTEST_SKIP() << "no gsettings here";
  }
  // GSettings' keyfile backend stores its values in a file below XDG_CONFIG_HOME, so both
  // variables must be set before the first gsettings call.
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  // The exit code is checked with EXPECT_EQ because an ASSERT cannot be used in a function that
  // returns a value.
  const auto gsettings = [&](std::vector<std::string> words) {
    words.insert(words.begin(), "/usr/bin/gsettings");
    const nuvtest::OracleRun run = nuvtest::RunOracle(words, dataRoot());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  };
  // Gives four lines in a fixed order: mode, http host, http port, https host. Texts come back
  // quoted, the port bare.
  const auto state = [&] {
    return gsettings({"get", "org.gnome.system.proxy", "mode"}) + gsettings({"get", "org.gnome.system.proxy.http", "host"}) +
           gsettings({"get", "org.gnome.system.proxy.http", "port"}) +
           gsettings({"get", "org.gnome.system.proxy.https", "host"});
  };
  (void)gsettings({"set", "org.gnome.system.proxy", "mode", "manual"});
  (void)gsettings({"set", "org.gnome.system.proxy.http", "host", "corp.example"});
  (void)gsettings({"set", "org.gnome.system.proxy.http", "port", "3128"});
  // The starting state is checked in full, since comparing against it later proves nothing if the
  // set commands had no effect. The https host is empty and must become empty again.
  const std::string before = state();
  ASSERT_EQ(before, "'manual'\n'corp.example'\n3128\n''\n");
  connect(false);
  EXPECT_EQ(state(), before) << "never forced to \"none\"";
  connect(true);
  EXPECT_EQ(state(), "'manual'\n'link.example'\n8080\n'link.example'\n");
  connect(true);  // a second change keeps the first saved state
  // Had the second connect saved the state anew, link.example would now come back as the user's
  // own proxy instead of corp.example.
  connect(false);
  EXPECT_EQ(state(), before);
  unsetenv("GSETTINGS_BACKEND");
  unsetenv("XDG_CONFIG_HOME");
}

// KDE's KIO settings file, read back by Python's configparser: the
// proxy's keys set in their group (a file of KDE's own, with its other
// groups and keys, keeps them), none again; a server that would break the
// file's form is refused and the file stays as it was.
TEST_F(WinInetTest, AKdeDesktopsProxyKeysGoIntoItsKioSettingsFile) {
  const std::filesystem::path file = dataRoot() / "config" / "kioslaverc";
  std::filesystem::create_directories(file.parent_path());
  {
    // The group starts with ProxyType=4 and no proxy servers, so the first write has to change one
    // key and add two while AuthMode and NoProxyFor stay.
    std::ofstream(file) << "[$Version]\nupdate_info=kioslave.upd:kde4.2\n\n[Proxy Settings]\nAuthMode=0\n"
                           "NoProxyFor=localhost,127.0.0.1\nProxyType=4\n\n[Cookie Policy]\nCookieGlobalAdvice=Accept\n";
  }
  const auto read = [&] {
    // In strict mode configparser rejects a repeated group or key, so a key added twice fails the
    // script. Setting optionxform to str keeps the case of key names, which would otherwise be
    // lowered.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=True,interpolation=None)\nc.optionxform=str\n"
        "c.read(sys.argv[1])\n"
        "p=c['Proxy Settings']\n"
        "print(p.get('ProxyType'),'|',p.get('httpProxy'),'|',p.get('httpsProxy'),'|',p.get('NoProxyFor'),'|',"
        "c['Cookie Policy'].get('CookieGlobalAdvice'),'|',c['$Version'].get('update_info'))\n";
    const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, file.string()}, dataRoot());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  };
  ASSERT_TRUE(WriteKdeProxySettings(file, {"proxy.example:3128", true}));
  EXPECT_EQ(read(), "1 | http://proxy.example 3128 | http://proxy.example 3128 | localhost,127.0.0.1 | Accept | "
                    "kioslave.upd:kde4.2\n");
  ASSERT_TRUE(WriteKdeProxySettings(file, {"", false}));
  // The blanks are empty values: a missing key would print as None. Turning the proxy off here
  // empties the two server keys and leaves them in the group.
  EXPECT_EQ(read(), "0 |  |  | localhost,127.0.0.1 | Accept | kioslave.upd:kde4.2\n");
  std::string before;
  ASSERT_TRUE(ReadWholeFile(file, before));
  // In turn: a line break that would open a new group, a port that is not a number, and an equals
  // sign in the host.
  for (const char* bad : {"evil\n[Other]\nx=1:80", "host:80a", "a=b:80"}) {
    EXPECT_FALSE(WriteKdeProxySettings(file, {bad, true})) << bad;
  }
  std::string after;
  ASSERT_TRUE(ReadWholeFile(file, after));
  EXPECT_EQ(after, before);
  // On a KDE desktop "settings changed" writes the proxy in force there.
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  setenv("XDG_CONFIG_HOME", file.parent_path().c_str(), 1);
  // With no applier set, the announcement reaches the platform's own desktop writer, which finds
  // this same file through XDG_CONFIG_HOME.
  SetDesktopProxyApplier(nullptr);
  ASSERT_TRUE(SetProxy("", "lan.example:3128", kProxyTypeProxy));
  ASSERT_TRUE(InternetSetOption(nullptr, kOptionSettingsChanged, nullptr, 0));
  unsetenv("XDG_CURRENT_DESKTOP");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(read(), "1 | http://lan.example 3128 | http://lan.example 3128 | localhost,127.0.0.1 | Accept | "
                    "kioslave.upd:kde4.2\n");
  // A desktop that never wrote the file gets one of the group alone.
  const std::filesystem::path fresh = dataRoot() / "config" / "fresh" / "kioslaverc";
  // The folder "fresh" does not exist yet, so the write has to create it as well as the file.
  ASSERT_TRUE(WriteKdeProxySettings(fresh, {"proxy.example:8080", true}));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(fresh, text));
  EXPECT_EQ(text, "[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.example 8080\n"
                  "httpsProxy=http://proxy.example 8080\n");
}

TEST_F(WinInetTest, TheConnectedStateSaysDialUpIsInstalled) {
  std::uint32_t flags = 0;
  const bool connected = InternetGetConnectedState(&flags, 0);
  EXPECT_NE(flags & kRasInstalled, 0u);
  EXPECT_EQ(flags & kConnectionModem, 0u) << "no dial-up connection is up";
  // Without a modem connection the result must agree with the LAN bit, so the test holds on a
  // machine with or without a network.
  EXPECT_EQ(connected, (flags & kConnectionLan) != 0);
  // The second argument must be 0; anything else, as this 1, is refused.
  EXPECT_FALSE(InternetGetConnectedState(&flags, 1));
  EXPECT_EQ(InternetLastError(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace plat::net::inet
