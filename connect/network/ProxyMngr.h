#pragma once
// CProxyMngr: the browser proxy of a dial-up connection. Right before a dial
// the connection manager sets the proxy of the profile (or "no proxy") for
// the connection's entry and keeps the setting it replaced; after the
// connection ends it puts that setting back.
//
//   CProxyMngr proxy(log, app.GetComCtlVersion(true), entryExists, settingsKey);
//   proxy.RestoreSaved();                         // at start-up: what a crash left
//   proxy.SetIEProxy("proxy.example", 8080, "Simulated GPRS");
//   ... dial, connection, hang-up or drop ...
//   proxy.UnsetIEProxy("Simulated GPRS");
//
// Two methods, by the browser generation the common-controls version gives
// (below 4.70: 0; 4.70: 1; 4.71 to 4.x: 2; from 5: 3): generations 0 to 2
// write the user's global "Internet Settings" values "ProxyServer" and
// "ProxyEnable"; generation 3 sets the entry's per-connection options
// through the Internet options library ("wininet.dll", bound by name), then
// announces the change.
//
// The setting replaced is kept only while none is kept already (a second
// set before the unset keeps the user's own), and it is also written below
// `savedKey` in the user's hive ("SavedProxyServer", "SavedProxyEnable";
// "SavedProxies\<entry>" with "ProxyServer", "Flags"), so that a run that
// ended without its unset (a dropped line, a crash) has it put back by the
// next start's RestoreSaved. An unset that puts it back forgets it.
//
// Failures are traced (string 10000 with the Windows error) and answered
// false; nothing is shown. The user-interface thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace nuvgprs {

class CLogClient;
class CWinInetLink;

class CProxyMngr {
 public:
  // Whether the dial-up entry of that name exists in the default phone book.
  using EntryExists = std::function<bool(std::string_view entry)>;

  static constexpr const char* kInternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  static constexpr std::size_t kProxyTextLimit = 255;

  CProxyMngr(CLogClient* log, std::uint32_t comCtlVersion, EntryExists entryExists, std::string savedKey);
  ~CProxyMngr();
  CProxyMngr(const CProxyMngr&) = delete;
  CProxyMngr& operator=(const CProxyMngr&) = delete;

  // "host:port", or "" (no proxy) when the host is empty.
  bool SetIEProxy(std::string_view host, std::uint32_t port, std::string_view entry);
  bool UnsetIEProxy(std::string_view entry);
  // Puts back every setting a run left saved; how many were put back.
  int RestoreSaved();
  // Tells running browsers and the desktop to read the settings again: once
  // a connection is up, its own proxy is the one in force.
  void AnnounceConnected() { Announce("CProxyMngr:AnnounceConnected"); }

  [[nodiscard]] int generation() const { return generation_; }
  [[nodiscard]] bool wininetUsable() const { return wininetUsable_; }
  // 0 nothing saved, 1 the global proxy was off, 3 it was on.
  [[nodiscard]] std::uint32_t savedEnableState() const { return savedEnable_; }

  // The generation of a common-controls version (major in the high 16 bits).
  [[nodiscard]] static int GenerationOf(std::uint32_t comCtlVersion);

 private:
  struct SavedProxy {
    std::string server;
    std::uint32_t flags = 0;
  };
  bool SetStatic(const std::string& text);
  bool SetPerConnection(const std::string& text, const std::string& entry);
  bool UnsetStatic();
  bool UnsetPerConnection(const std::string& entry);
  // Reads or sets an entry's two options; the Windows error, 0 on success.
  std::uint32_t QueryEntry(const std::string& entry, SavedProxy& out);
  std::uint32_t SetEntry(const std::string& entry, const std::string& server, std::uint32_t flags);
  void Announce(const char* traceName);
  void PersistStatic();
  void PersistEntry(const std::string& entry, const SavedProxy* saved);

  CLogClient* log_;
  int generation_;
  EntryExists entryExists_;
  std::string savedKey_;
  std::unique_ptr<CWinInetLink> wininet_;
  bool wininetUsable_ = false;
  std::string savedServer_;
  std::uint32_t savedEnable_ = 0;
  std::map<std::string, SavedProxy> savedEntries_;
};

}  // namespace nuvgprs
