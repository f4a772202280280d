/*
 * Swaps the user's proxy setting for the one a connection needs and puts the old one back later,
 * through two registry values below generation 3 and through per-connection options from there on.
 * Unless a setting is kept already, the current one is first read into a member and copied to the
 * registry, and only then overwritten. An unset writes the kept setting back and drops both copies
 * once that has worked. The constructor loads what the registry still holds, so RestoreSaved can
 * run straight after it.
 */
#include "connect/network/ProxyMngr.h"

#include <cstdlib>
#include <cstring>

#include "connect/app/dynalink/WinInetLink.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/core/Errors.h"
#include "platform/net/WinInet.h"
#include "platform/registry/RegKey.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kErrorMethod = 10000;
constexpr std::uint32_t kSavingEntry = 21400;
constexpr std::uint32_t kSettingEntry = 21401;
constexpr std::uint32_t kRestoringEntry = 21402;
constexpr std::uint32_t kSavingStatic = 21403;
constexpr std::uint32_t kSettingStatic = 21404;
constexpr std::uint32_t kRestoringStatic = 21405;

constexpr const char* kSavedEntriesKey = "SavedProxies";

std::string CutProxyText(std::string text) {
  if (text.size() > CProxyMngr::kProxyTextLimit) text.resize(CProxyMngr::kProxyTextLimit);
  return text;
}

}  // namespace

int CProxyMngr::GenerationOf(std::uint32_t comCtlVersion) {
  const std::uint32_t major = comCtlVersion >> 16;
  const std::uint32_t minor = comCtlVersion & 0xFFFFu;
  if (major >= 5) return 3;
  if (major < 4 || minor < 70) return 0;
  return minor == 70 ? 1 : 2;
}

CProxyMngr::CProxyMngr(CLogClient* log, std::uint32_t comCtlVersion, EntryExists entryExists, std::string savedKey)
    : log_(log),
      generation_(GenerationOf(comCtlVersion)),
      entryExists_(std::move(entryExists)),
      savedKey_(std::move(savedKey)),
      wininet_(std::make_unique<CWinInetLink>(log)) {
  // Both functions must be bound. If one is missing, the per-connection path answers false and
  // Announce does nothing, while the registry path still works.
  wininetUsable_ = wininet_->IsLoaded() && wininet_->pInternetSetOption != nullptr &&
                   wininet_->pInternetQueryOption != nullptr;
  // What an earlier run saved stays saved until it is put back.
  const plat::RegKey saved = plat::RegKey::Open(plat::HKeyCurrentUser, savedKey_);
  if (!saved) return;
  savedEnable_ = saved.GetDword("SavedProxyEnable", 0);
  // PersistStatic writes only 1 or 3, so another value counts as nothing saved and UnsetStatic
  // leaves the user's setting alone.
  if (savedEnable_ != 1 && savedEnable_ != 3) savedEnable_ = 0;
  savedServer_ = CutProxyText(saved.GetString("SavedProxyServer"));
  const plat::RegKey entries = plat::RegKey::Open(saved.handle(), kSavedEntriesKey);
  for (const std::string& name : entries.SubKeyNames()) {
    const plat::RegKey e = plat::RegKey::Open(entries.handle(), name);
    // Without a stored flags value the entry counts as a direct connection, so putting it back
    // means no proxy.
    savedEntries_[name] = {CutProxyText(e.GetString("ProxyServer")), e.GetDword("Flags", plat::net::inet::kProxyTypeDirect)};
  }
}

CProxyMngr::~CProxyMngr() = default;

bool CProxyMngr::SetIEProxy(std::string_view host, std::uint32_t port, std::string_view entry) {
  // The entry is checked for the global method too, although SetStatic never uses its name. An
  // empty check function refuses every set.
  if (!entryExists_ || !entryExists_(entry)) return false;
  // Host "proxy" with port 8080 gives "proxy:8080". An empty host gives an empty text whatever the
  // port, which both methods take as "no proxy".
  const std::string text = host.empty() ? std::string() : CutProxyText(std::string(host) + ":" + std::to_string(port));
  if (generation_ < 3) return SetStatic(text);
  if (!wininetUsable_) return false;
  return SetPerConnection(text, std::string(entry));
}

bool CProxyMngr::UnsetIEProxy(std::string_view entry) {
  if (generation_ < 3) return UnsetStatic();
  if (!wininetUsable_) return false;
  return UnsetPerConnection(std::string(entry));
}

// Both kinds are tried whatever the present generation, because the saved state may come from a
// run that used the other method. A setting that could not be written back is not counted and
// stays saved for a later try.
int CProxyMngr::RestoreSaved() {
  int restored = 0;
  if (savedEnable_ != 0 && UnsetStatic()) ++restored;
  if (wininetUsable_) {
    // UnsetPerConnection erases from savedEntries_, which would invalidate an iterator over the
    // map, so the loop runs over a copy of the names. The copies also keep the name valid after
    // its map node is gone.
    std::vector<std::string> names;
    for (const auto& [name, value] : savedEntries_) names.push_back(name);
    for (const std::string& name : names) restored += UnsetPerConnection(name) ? 1 : 0;
  }
  return restored;
}

bool CProxyMngr::SetStatic(const std::string& text) {
  const char* const name = "CProxyMngr:SetIEProxy";
  plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kInternetSettingsKey,
                                        plat::regaccess::QueryValue | plat::regaccess::SetValue);
  if (!key) {
    LogTraceResError(log_, 'W', 2, kErrorMethod, key.error(), name, "RegOpenKeyEx");
    return false;
  }
  if (savedEnable_ == 0) {
    // Only the user's own setting is kept: a second set before the unset
    // would otherwise keep the proxy the first one wrote.
    std::string server;
    if (const plat::ErrorCode rc = key.QueryString("ProxyServer", &server); rc != plat::err::Success) {
      LogTraceResError(log_, 'W', 2, kErrorMethod, rc, name, "RegQueryValueEx");
      server.clear();
    }
    savedServer_ = CutProxyText(server);
    std::uint32_t enable = 0;
    if (const plat::ErrorCode rc = key.QueryDword("ProxyEnable", &enable); rc != plat::err::Success) {
      LogTraceResError(log_, 'W', 2, kErrorMethod, rc, name, "RegQueryValueEx");
      enable = 0;
    }
    // The state has to tell "saved, proxy off" from "nothing saved", so it is 1 for off and 3 for
    // on, and 0 stays free. ProxyEnable 1 is kept as 3; 0 or an unreadable value is kept as 1.
    savedEnable_ = enable == 1 ? 3 : 1;
    // The copy reaches the registry before the user's values are overwritten, so a run that ends
    // in between can still be undone at the next start.
    PersistStatic();
    LogTraceRes(log_, 'L', 1, kSavingStatic, savedServer_);
  }
  plat::ErrorCode rc = key.SetDword("ProxyEnable", text.empty() ? 0 : 1);
  if (rc == plat::err::Success) rc = key.SetString("ProxyServer", text);
  if (rc != plat::err::Success) {
    LogTraceResError(log_, 'W', 2, kErrorMethod, rc, name, "RegSetValueEx");
    return false;
  }
  key.Close();
  LogTraceRes(log_, 'L', 1, kSettingStatic, text);
  // Both values are written and the key is closed before anyone is told to read them again.
  // Generation 0 gets no announcement.
  if (generation_ >= 1) Announce(name);
  return true;
}

bool CProxyMngr::UnsetStatic() {
  const char* const name = "CProxyMngr:UnsetIEProxy";
  // With nothing saved there is nothing to put back, so a second unset answers false and writes
  // nothing.
  if (savedEnable_ == 0) return false;
  plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kInternetSettingsKey, plat::regaccess::SetValue);
  if (!key) {
    LogTraceResError(log_, 'W', 2, kErrorMethod, key.error(), name, "RegOpenKeyEx");
    return false;
  }
  // Reverses the coding of SetStatic: 3 switches the proxy on again, 1 leaves it off.
  plat::ErrorCode rc = key.SetDword("ProxyEnable", savedEnable_ != 1 ? 1 : 0);
  if (rc == plat::err::Success) rc = key.SetString("ProxyServer", savedServer_);
  if (rc != plat::err::Success) {
    LogTraceResError(log_, 'W', 2, kErrorMethod, rc, name, "RegSetValueEx");
    return false;
  }
  key.Close();
  LogTraceRes(log_, 'L', 1, kRestoringStatic, savedServer_);
  // The saved state is cleared only after both writes succeeded; the failure returns above keep
  // it, so the unset can be repeated. PersistStatic must come after the clearing, since a state of
  // 0 is what makes it delete the stored values.
  savedEnable_ = 0;
  savedServer_.clear();
  PersistStatic();
  if (generation_ >= 1) Announce(name);
  return true;
}

bool CProxyMngr::SetPerConnection(const std::string& text, const std::string& entry) {
  const char* const name = "CProxyMngr:SetIEProxy";
  // An entry already in the map holds the setting from before the first set, and reading it again
  // now would replace that with our own proxy.
  if (savedEntries_.find(entry) == savedEntries_.end()) {
    SavedProxy saved;
    if (const std::uint32_t rc = QueryEntry(entry, saved); rc != 0) {
      LogTraceResError(log_, 'W', 2, kErrorMethod, rc, name, "fxInternetQueryOption");
    } else {
      savedEntries_[entry] = saved;
      PersistEntry(entry, &saved);
      LogTraceRes(log_, 'L', 1, kSavingEntry, saved.server, entry);
    }
  }
  const std::uint32_t flags = text.empty() ? plat::net::inet::kProxyTypeDirect : plat::net::inet::kProxyTypeProxy;
  if (const std::uint32_t rc = SetEntry(entry, text, flags); rc != 0) {
    LogTraceResError(log_, 'W', 2, kErrorMethod, rc, name, "fxInternetSetOption");
    return false;
  }
  LogTraceRes(log_, 'L', 1, kSettingEntry, text, entry);
  Announce(name);
  return true;
}

bool CProxyMngr::UnsetPerConnection(const std::string& entry) {
  const char* const name = "CProxyMngr:UnsetIEProxy";
  const auto it = savedEntries_.find(entry);
  if (it == savedEntries_.end()) return false;
  if (const std::uint32_t rc = SetEntry(entry, it->second.server, it->second.flags); rc != 0) {
    LogTraceResError(log_, 'W', 2, kErrorMethod, rc, name, "fxInternetSetOption");
    return false;
  }
  LogTraceRes(log_, 'L', 1, kRestoringEntry, it->second.server, entry);
  // The trace above still reads through the iterator, so the erase comes after it. From here on
  // only `entry` may be used, which must not refer to the erased key.
  savedEntries_.erase(it);
  PersistEntry(entry, nullptr);
  // The desktop follows the connection's own setting again.
  Announce(name);
  return true;
}

std::uint32_t CProxyMngr::QueryEntry(const std::string& entry, SavedProxy& out) {
  namespace inet = plat::net::inet;
  // The answers come back in the order of the requests: the server text in options[0], the flags
  // in options[1].
  inet::PerConnOption options[2] = {};
  options[0].option = inet::kPerConnProxyServer;
  options[1].option = inet::kPerConnFlags;
  std::string name = entry;
  inet::PerConnOptionList list{sizeof(inet::PerConnOptionList), name.data(), 2, 0, options};
  std::uint32_t length = sizeof list;
  if (wininet_->pInternetQueryOption(nullptr, inet::kOptionPerConnectionOption, &list, &length) == 0) {
    const std::uint32_t rc = plat::LastError();
    // A failed call that left no error code must not return 0, which the callers take for success.
    return rc != 0 ? rc : plat::err::GenFailure;
  }
  // The text may be null when the entry has no proxy server. It is copied before the free below,
  // because the buffer handed back belongs to the caller.
  out.server = options[0].value.text != nullptr ? CutProxyText(options[0].value.text) : std::string();
  out.flags = options[1].value.number;
  std::free(options[0].value.text);
  return 0;
}

std::uint32_t CProxyMngr::SetEntry(const std::string& entry, const std::string& server, std::uint32_t flags) {
  namespace inet = plat::net::inet;
  // The option structures take pointers to writable characters, so both texts are copied into
  // locals that live until the call returns.
  std::string text = server;
  std::string name = entry;
  inet::PerConnOption options[2] = {};
  options[0].option = inet::kPerConnProxyServer;
  options[0].value.text = text.data();
  options[1].option = inet::kPerConnFlags;
  options[1].value.number = flags;
  inet::PerConnOptionList list{sizeof(inet::PerConnOptionList), name.data(), 2, 0, options};
  if (wininet_->pInternetSetOption(nullptr, inet::kOptionPerConnectionOption, &list, sizeof list) == 0) {
    const std::uint32_t rc = plat::LastError();
    return rc != 0 ? rc : plat::err::GenFailure;
  }
  return 0;
}

// A failure here is only traced: the setting itself is already written, so the callers still
// answer true.
void CProxyMngr::Announce(const char* traceName) {
  if (!wininetUsable_) return;
  if (wininet_->pInternetSetOption(nullptr, plat::net::inet::kOptionSettingsChanged, nullptr, 0) == 0)
    LogTraceResError(log_, 'W', 2, kErrorMethod, plat::LastError(), traceName, "fxInternetSetOption");
}

// The enable value marks a saved setting. It is written after the server text and deleted before
// it, so an interruption between the two steps leaves at most a server text without a mark, which
// the constructor reads as nothing saved.
void CProxyMngr::PersistStatic() {
  plat::RegKey saved = plat::RegKey::Create(plat::HKeyCurrentUser, savedKey_);
  if (!saved) return;
  if (savedEnable_ == 0) {
    (void)saved.DeleteValue("SavedProxyEnable");
    (void)saved.DeleteValue("SavedProxyServer");
    return;
  }
  (void)saved.SetString("SavedProxyServer", savedServer_);
  (void)saved.SetDword("SavedProxyEnable", savedEnable_);
}

// A null value removes the entry's whole subkey, so the next start no longer finds its name in the
// list.
void CProxyMngr::PersistEntry(const std::string& entry, const SavedProxy* value) {
  plat::RegKey entries = plat::RegKey::Create(plat::HKeyCurrentUser, savedKey_ + "\\" + kSavedEntriesKey);
  if (!entries) return;
  if (value == nullptr) {
    (void)entries.DeleteSubTree(entry);
    return;
  }
  plat::RegKey e = plat::RegKey::Create(entries.handle(), entry);
  (void)e.SetString("ProxyServer", value->server);
  (void)e.SetDword("Flags", value->flags);
}

}  // namespace nuvgprs
