// The browser proxy of a connection over the platform's Internet options
// library, bound by name as the program binds it: set before the dial and
// put back after, per connection from browser generation 3 and in the
// global settings before it; a second set keeps the user's own setting, and
// what a run left saved (a dropped line, a crash) is put back at the next
// start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "connect/network/ProxyMngr.h"
#include "platform/net/WinInet.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "testing/TraceCapture.h"
#include "testing/TrustedDataRoot.h"

namespace nuvgprs {
namespace {

namespace inet = plat::net::inet;

constexpr const char* kEntry = "Simulated GPRS";
constexpr const char* kSavedKey = "Software\\NUV\\Connection Manager\\Settings";
constexpr std::uint32_t kVersion6 = 0x00060000u;

// One proxy setting as the tests compare it. For a phone book entry the flags are the kProxyType
// values; for the global settings they hold the ProxyEnable number.
struct EntryProxy {
  std::string server;
  std::uint32_t flags = 0;
  friend bool operator==(const EntryProxy&, const EntryProxy&) = default;
  // Lets a failed comparison print the server and the flags in readable form.
  friend std::ostream& operator<<(std::ostream& out, const EntryProxy& p) {
    return out << '"' << p.server << "\" flags " << p.flags;
  }
};

class ProxyMngrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.emplace(std::filesystem::path(WININET_PROVIDER).parent_path(), "nuvtest-proxy");
    // GTEST_FAIL returns from SetUp before the backend is touched; TearDown tests the same
    // condition and then has nothing to put back.
    if (!root_->trusted()) GTEST_FAIL() << "the build folder is not a trusted place for code: " << root_->why();
    savedBackend_ = plat::SelectedRegistryBackend();
    plat::SelectRegistryBackend(plat::RegistryBackend::Memory);
    if (ProvidesWinInet()) root_->Provide(WININET_PROVIDER, "wininet.so");
    trace_.emplace(root_->root());
    // Announced proxy changes land in desktop_, so a test can tell whether a change was announced
    // at all.
    inet::SetDesktopProxyApplier([this](const inet::DesktopProxy& proxy) { desktop_.push_back(proxy); });
  }
  void TearDown() override {
    if (!root_ || !root_->trusted()) return;
    // The applier captured this fixture, so it is taken out before the fixture goes.
    inet::SetDesktopProxyApplier(nullptr);
    trace_.reset();
    plat::SelectRegistryBackend(savedBackend_);
    root_.reset();
  }
  // Asked from SetUp, not from the constructor, so the override of a derived fixture takes effect.
  virtual bool ProvidesWinInet() const { return true; }

  // Each call builds a new manager over the same saved key, so one manager can put back what
  // another saved. The version picks the method: the default gives the per-connection one,
  // 0x00040047 the global one. The callback stands for the phone book and knows the names in
  // entries_.
  std::unique_ptr<CProxyMngr> Manager(std::uint32_t comCtl = kVersion6) {
    return std::make_unique<CProxyMngr>(
        trace_->client(), comCtl, [this](std::string_view entry) { return entries_.count(std::string(entry)) != 0; },
        kSavedKey);
  }
  // Asks for server and flags in one query. The server text comes back allocated, so it is copied
  // into the result before it is freed; a null text reads as the empty string.
  static EntryProxy ReadEntry(const char* entry) {
    inet::PerConnOption options[2] = {};
    options[0].option = inet::kPerConnProxyServer;
    options[1].option = inet::kPerConnFlags;
    std::string name = entry;
    inet::PerConnOptionList list{sizeof list, name.data(), 2, 0, options};
    std::uint32_t length = sizeof list;
    EXPECT_TRUE(inet::InternetQueryOption(nullptr, inet::kOptionPerConnectionOption, &list, &length));
    EntryProxy read{options[0].value.text != nullptr ? options[0].value.text : "", options[1].value.number};
    std::free(options[0].value.text);
    return read;
  }
  static void WriteEntry(const char* entry, const char* server, std::uint32_t flags) {
    inet::PerConnOption options[2] = {};
    // The options hold bare pointers into text and name, so both strings must live until
    // InternetSetOption has returned.
    std::string text = server;
    options[0].option = inet::kPerConnProxyServer;
    options[0].value.text = text.data();
    options[1].option = inet::kPerConnFlags;
    options[1].value.number = flags;
    std::string name = entry;
    inet::PerConnOptionList list{sizeof list, name.data(), 2, 0, options};
    ASSERT_TRUE(inet::InternetSetOption(nullptr, inet::kOptionPerConnectionOption, &list, sizeof list));
  }
  static plat::RegKey InternetSettings() {
    return plat::RegKey::Create(plat::HKeyCurrentUser, CProxyMngr::kInternetSettingsKey);
  }
  static void WriteGlobal(const std::string& server, std::uint32_t enable) {
    plat::RegKey key = InternetSettings();
    ASSERT_EQ(key.SetString("ProxyServer", server), plat::err::Success);
    ASSERT_EQ(key.SetDword("ProxyEnable", enable), plat::err::Success);
  }
  static EntryProxy ReadGlobal() {
    const plat::RegKey key = InternetSettings();
    return {key.GetString("ProxyServer", "<none>"), key.GetDword("ProxyEnable", 99)};
  }

  std::optional<nuvtest::TrustedDataRoot> root_;
  plat::RegistryBackend savedBackend_{};
  std::optional<nuvtest::TraceCapture> trace_;
  // The phone book the managers see. "Elsewhere" is left out of it on purpose by the test of
  // unknown entries.
  std::set<std::string> entries_{kEntry};
  std::vector<inet::DesktopProxy> desktop_;
};

// The cases sit on both sides of each limit: 0x00040045 is still generation 0, 0x00040046 alone is
// 1, 0x00040047 starts 2 and 0x00050000 starts 3.
TEST_F(ProxyMngrTest, TheGenerationFollowsTheCommonControlsVersion) {
  struct GenerationCase {
    std::uint32_t version;
    int generation;
  };
  for (const GenerationCase c : std::vector<GenerationCase>{{0x00040000u, 0},
                                                             {0x00040046u - 1, 0},
                                                             {0x00040046u, 1},
                                                             {0x00040047u, 2},
                                                             {0x00040050u, 2},
                                                             {0x00050000u, 3},
                                                             {0x00060000u, 3},
                                                             {0x00030000u, 0}}) {
    EXPECT_EQ(CProxyMngr::GenerationOf(c.version), c.generation) << std::hex << c.version;
  }
}

TEST_F(ProxyMngrTest, AConnectionsProxyIsSetForItsEntryAndPutBack) {
  WriteEntry(kEntry, "user.example:3128", inet::kProxyTypeProxy);
  auto proxy = Manager();
  ASSERT_TRUE(proxy->wininetUsable());
  // Host and port are joined into one server text, "proxy.example:8080". The user's own setting
  // must be saved before it is overwritten, which the two trace lines and the later restore show.
  ASSERT_TRUE(proxy->SetIEProxy("proxy.example", 8080, kEntry));
  EXPECT_EQ(ReadEntry(kEntry), (EntryProxy{"proxy.example:8080", inet::kProxyTypeProxy}));
  EXPECT_EQ(trace_->Count("L1 Saving IE proxy parameters user.example:3128 for RAS profile Simulated GPRS"), 1u)
      << trace_->All();
  EXPECT_EQ(trace_->Count("L1 Setting IE proxy parameters proxy.example:8080 for RAS profile Simulated GPRS"), 1u);
  EXPECT_FALSE(desktop_.empty()) << "the change was announced";

  ASSERT_TRUE(proxy->UnsetIEProxy(kEntry));
  EXPECT_EQ(ReadEntry(kEntry), (EntryProxy{"user.example:3128", inet::kProxyTypeProxy}));
  EXPECT_EQ(trace_->Count("L1 Restoring IE proxy parameters user.example:3128 for RAS profile Simulated GPRS"), 1u);
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyCurrentUser, std::string(kSavedKey) + "\\SavedProxies\\" + kEntry))
      << "nothing stays saved once put back";
  // The first unset removed the saved copy, so a second one finds nothing and answers false.
  EXPECT_FALSE(proxy->UnsetIEProxy(kEntry)) << "put back once";
}

TEST_F(ProxyMngrTest, AProfileWithoutProxyMakesTheConnectionDirect) {
  WriteEntry(kEntry, "user.example:3128", inet::kProxyTypeProxy);
  auto proxy = Manager();
  // With an empty host the port counts for nothing: the entry gets an empty server, not ":8080",
  // and the direct flag.
  ASSERT_TRUE(proxy->SetIEProxy("", 8080, kEntry));
  EXPECT_EQ(ReadEntry(kEntry), (EntryProxy{"", inet::kProxyTypeDirect}));
}

TEST_F(ProxyMngrTest, NothingChangesForAnUnknownEntryOrAnUnsetWithoutASet) {
  WriteEntry("Elsewhere", "user.example:3128", inet::kProxyTypeProxy);
  WriteGlobal("global.example:1", 1);
  // Runs once per method. The refused set must save nothing either, and both the entry and the
  // global settings are read back, so that a change made through the wrong method would show.
  for (const std::uint32_t version : {kVersion6, 0x00040047u}) {
    auto proxy = Manager(version);
    EXPECT_FALSE(proxy->SetIEProxy("proxy.example", 8080, "Elsewhere")) << "not in the phone book";
    EXPECT_FALSE(proxy->UnsetIEProxy(kEntry)) << "nothing saved";
    EXPECT_EQ(ReadEntry("Elsewhere"), (EntryProxy{"user.example:3128", inet::kProxyTypeProxy}));
    EXPECT_EQ(ReadGlobal(), (EntryProxy{"global.example:1", 1}));
  }
}

TEST_F(ProxyMngrTest, ASecondSetKeepsTheUsersOwnSettingToPutBack) {
  WriteEntry(kEntry, "user.example:3128", inet::kProxyTypeProxy);
  WriteGlobal("global.example:1", 1);
  for (const std::uint32_t version : {kVersion6, 0x00040047u}) {
    auto proxy = Manager(version);
    ASSERT_TRUE(proxy->SetIEProxy("first.example", 1, kEntry));
    // The second set finds first.example:1 in place, which is the program's own value. Saving that
    // over the first saved copy would lose user.example:3128, and the unset would then put back
    // the wrong proxy.
    ASSERT_TRUE(proxy->SetIEProxy("second.example", 2, kEntry));
    ASSERT_TRUE(proxy->UnsetIEProxy(kEntry));
    EXPECT_EQ(ReadEntry(kEntry), (EntryProxy{"user.example:3128", inet::kProxyTypeProxy})) << std::hex << version;
    EXPECT_EQ(ReadGlobal(), (EntryProxy{"global.example:1", 1})) << std::hex << version;
  }
}

TEST_F(ProxyMngrTest, TheGlobalSettingsAreSetAndPutBackBeforeGenerationThree) {
  // Each case gives the global values before, after the set and after the unset. The ProxyEnable
  // values are carried in the flags of EntryProxy.
  struct GlobalCase {
    const char* what;
    std::uint32_t version;
    std::optional<EntryProxy> before;  // none: the values do not exist
    const char* host;
    EntryProxy set;
    EntryProxy restored;
    bool announced;
  };
  const std::vector<GlobalCase> cases = {
      {"generation 2, a proxy over a proxy", 0x00040047u, EntryProxy{"global.example:1", 1}, "proxy.example",
       {"proxy.example:8080", 1}, {"global.example:1", 1}, true},
      {"generation 1, no proxy over a disabled one", 0x00040046u, EntryProxy{"old.example:2", 0}, "",
       {"", 0}, {"old.example:2", 0}, true},
      {"generation 0, values that did not exist", 0x00040000u, std::nullopt, "proxy.example",
       {"proxy.example:8080", 1}, {"", 0}, false},
  };
  // The values are deleted and the announcements cleared on each round, so no case sees what the
  // one before it left.
  for (const GlobalCase& c : cases) {
    (void)InternetSettings().DeleteValue("ProxyServer");
    (void)InternetSettings().DeleteValue("ProxyEnable");
    if (c.before) WriteGlobal(c.before->server, c.before->flags);
    desktop_.clear();
    auto proxy = Manager(c.version);
    ASSERT_TRUE(proxy->SetIEProxy(c.host, 8080, kEntry)) << c.what;
    EXPECT_EQ(ReadGlobal(), c.set) << c.what;
    // The saved state is 3 when the proxy was enabled before the set, and 1 both for a disabled
    // proxy and for values that did not exist.
    EXPECT_EQ(proxy->savedEnableState(), c.before && c.before->flags == 1 ? 3u : 1u) << c.what;
    // "any entry" is not in the phone book, yet the unset succeeds, because the global setting
    // belongs to no entry.
    ASSERT_TRUE(proxy->UnsetIEProxy("any entry")) << c.what << ": the global setting, whatever the name";
    EXPECT_EQ(ReadGlobal(), c.restored) << c.what;
    EXPECT_EQ(!desktop_.empty(), c.announced) << c.what;
  }
}

TEST_F(ProxyMngrTest, WhatARunLeftSavedIsPutBackAtTheNextStart) {
  WriteEntry(kEntry, "user.example:3128", inet::kProxyTypeProxy);
  WriteGlobal("global.example:1", 1);
  {
    // Both managers are destroyed at the end of the block without an unset. The two checks after
    // it show that destruction alone puts nothing back.
    auto perConnection = Manager();
    ASSERT_TRUE(perConnection->SetIEProxy("proxy.example", 8080, kEntry));
    auto global = Manager(0x00040047u);
    ASSERT_TRUE(global->SetIEProxy("proxy.example", 8080, kEntry));
    // The line drops, the program ends: no unset.
  }
  ASSERT_EQ(ReadEntry(kEntry).server, "proxy.example:8080");
  ASSERT_EQ(ReadGlobal().server, "proxy.example:8080");
  auto next = Manager();
  // Counts what was put back: one entry and the global setting. The new manager is of generation 3
  // and still restores what the global method saved.
  EXPECT_EQ(next->RestoreSaved(), 2);
  EXPECT_EQ(ReadEntry(kEntry), (EntryProxy{"user.example:3128", inet::kProxyTypeProxy}));
  EXPECT_EQ(ReadGlobal(), (EntryProxy{"global.example:1", 1}));
  EXPECT_EQ(Manager()->RestoreSaved(), 0) << "put back once";
}

// The same fixture with the Internet options library left out of the data root, so that the
// manager cannot bind it.
class ProxyMngrWithoutWinInetTest : public ProxyMngrTest {
 protected:
  bool ProvidesWinInet() const override { return false; }
};

TEST_F(ProxyMngrWithoutWinInetTest, OnlyTheGlobalMethodWorksAndIsNotAnnounced) {
  // The helpers call the library's functions directly and not through the manager's binding, so
  // the entry can still be written and read here.
  WriteEntry(kEntry, "user.example:3128", inet::kProxyTypeProxy);
  auto perConnection = Manager();
  EXPECT_FALSE(perConnection->wininetUsable());
  (void)InternetSettings();  // the user's settings key, as every desktop has it
  // Without the library the per-connection method refuses and does not fall back to the global
  // settings.
  EXPECT_FALSE(perConnection->SetIEProxy("proxy.example", 8080, kEntry));
  EXPECT_EQ(ReadEntry(kEntry).server, "user.example:3128");
  auto global = Manager(0x00040047u);
  // The global method works on registry values, so it still succeeds. Only the announcement is
  // missing, which generation 2 makes when the library is there.
  EXPECT_TRUE(global->SetIEProxy("proxy.example", 8080, kEntry));
  EXPECT_EQ(ReadGlobal(), (EntryProxy{"proxy.example:8080", 1}));
  EXPECT_TRUE(desktop_.empty());
}

}  // namespace
}  // namespace nuvgprs
