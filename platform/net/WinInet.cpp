/*
 * Keeps proxy settings per connection in the user's registry behind WinInet-style option calls,
 * and carries the settings in force over to the desktop. Setting a per-connection option only
 * writes the registry; the desktop follows when kOptionSettingsChanged is set, so callers send
 * that last. It then takes the entry of the dial-up connection that is up, or the LAN entry, and
 * passes it to an installed applier, to KDE's settings file or to gsettings. On the two desktop
 * paths the user's own values are saved before the first change; while that saved value exists,
 * they are still to be given back.
 */
#include "platform/net/WinInet.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "platform/files/DesktopApplications.h"
#include "platform/files/FileContent.h"
#include "platform/files/Locations.h"
#include "platform/files/ProgramRun.h"
#include "platform/ras/RasConnections.h"
#include "platform/registry/RegKey.h"

namespace plat::net::inet {
namespace {

constexpr const char* kConnectionsKey = "Software\\NUV\\Platform\\Internet\\Connections";
constexpr const char* kLanName = "(LAN)";

// One per thread, so a failure elsewhere doesn't replace the caller's. Success doesn't reset it:
// it means something only after a call returned false.
thread_local std::uint32_t t_lastError = 0;

std::mutex g_applierLock;
DesktopProxyApplier g_applier;

bool Fail(std::uint32_t error) {
  t_lastError = error;
  return false;
}

// The key of a connection's settings; false for a name that is none.
bool ConnectionKeyPath(const char* connection, std::string& path) {
  const std::string_view name = connection == nullptr ? std::string_view() : std::string_view(connection);
  if (name.size() > kMaxConnectionName) return false;
  // A backslash would reach into a deeper key. The bytes are taken unsigned so that UTF-8 letters,
  // negative as plain char on many machines, aren't refused as control characters.
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\') return false;
  }
  path = std::string(kConnectionsKey) + "\\" + (name.empty() ? std::string(kLanName) : std::string(name));
  return true;
}

// Allocated with malloc because the text passes to the caller, to be released with free as
// QueryPerConnection does on its error path.
char* CopyText(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The length covers just the list's head. The array behind `options` lies elsewhere, and the
// caller must provide optionCount entries; that can't be checked here.
bool ValidList(void* buffer, std::uint32_t length, PerConnOptionList*& list) {
  if (buffer == nullptr || length < sizeof(PerConnOptionList)) return false;
  list = static_cast<PerConnOptionList*>(buffer);
  return list->size == sizeof(PerConnOptionList) && (list->optionCount == 0 || list->options != nullptr);
}

// The desktop's own proxy setting, as it stood before the suite first put a
// connection's proxy in force: kept in the user's settings until it is
// given back (so a program that ended meanwhile gives it back next time),
// one "schema<TAB>key<TAB>value" line per GNOME key or one "key<TAB>value"
// line (an absent key: no TAB) per KDE key.
constexpr const char* kDesktopSaveKey = "Software\\NUV\\Platform\\Internet";
constexpr const char* kDesktopSaveValue = "DesktopProxy";

// Nothing saved and an empty saved text are different answers: the value being there at all marks
// the desktop as changed.
std::optional<std::string> SavedDesktopProxy() {
  const RegKey key = RegKey::Open(HKeyCurrentUser, kDesktopSaveKey);
  if (!key || !key.HasValue(kDesktopSaveValue)) return std::nullopt;
  return key.GetString(kDesktopSaveValue);
}

void KeepDesktopProxy(const std::string& saved) {
  (void)RegKey::Create(HKeyCurrentUser, kDesktopSaveKey).SetString(kDesktopSaveValue, saved);
}

// Call it only once the values are back in place, since it discards the one copy of them.
void ForgetDesktopProxy() {
  RegKey key = RegKey::Open(HKeyCurrentUser, kDesktopSaveKey, regaccess::AllAccess);
  if (key) (void)key.DeleteValue(kDesktopSaveValue);
}

// The last newline adds no empty line, inner ones do: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.emplace_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    from = end == std::string_view::npos ? text.size() : end + 1;
  }
  return lines;
}

// The GNOME keys a connection's proxy changes.
constexpr std::pair<const char*, const char*> kGnomeProxyKeys[] = {
    {"org.gnome.system.proxy", "mode"},
    {"org.gnome.system.proxy.http", "host"},
    {"org.gnome.system.proxy.http", "port"},
    {"org.gnome.system.proxy.https", "host"},
    {"org.gnome.system.proxy.https", "port"},
};

// One key's value as gsettings prints it (its own notation, which "set"
// takes back as it is); nothing when it cannot be read.
std::optional<std::string> GnomeValue(const std::string& gsettings, const char* schema, const char* key) {
  std::string name = (LocationPath(Location::Temp) / "gsettings-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return std::nullopt;
  ::close(fd);
  const ProgramRunResult run = RunProgramToEnd(gsettings, {"get", schema, key}, name, 10000);
  std::string out;
  const bool read = ReadWholeFile(name, out);
  std::error_code ec;
  std::filesystem::remove(name, ec);
  if (!run.started || run.exitCode != 0 || !read) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // A tab or newline inside the value would break the saved lines, so such a value counts as
  // unreadable.
  if (out.empty() || out.find_first_of("\t\n") != std::string::npos) return std::nullopt;
  return out;
}

// The desktop's proxy through GNOME's settings tool, when there is one with
// the proxy schema; no shell reads the words. Before the first change the
// user's own values are kept; "no proxy" gives exactly those back (and
// never forces the user's desktop to "none").
void ApplyToGnome(const DesktopProxy& proxy) {
  const auto gsettings = plat::FindProgramOnPath("gsettings");
  if (!gsettings) return;
  const ProgramRunResult schema =
      RunProgramToEnd(gsettings->string(), {"list-keys", "org.gnome.system.proxy"}, {}, 10000);
  if (!schema.started || schema.exitCode != 0) return;
  const std::optional<std::string> saved = SavedDesktopProxy();
  if (!proxy.enabled) {
    if (!saved) return;
    for (const std::string& line : Lines(*saved)) {
      // The first tab ends the schema and the second the key; the rest is the value, its quotes
      // included, as in 'none' for the mode.
      const std::size_t a = line.find('\t');
      const std::size_t b = a == std::string::npos ? std::string::npos : line.find('\t', a + 1);
      if (b == std::string::npos) continue;
      (void)RunProgramToEnd(gsettings->string(), {"set", line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)},
                            {}, 10000);
    }
    ForgetDesktopProxy();
    return;
  }
  // Saved just once: at a second change the desktop already holds a connection's proxy, and saving
  // again would lose the user's own values.
  if (!saved) {
    std::string own;
    for (const auto& [schemaName, key] : kGnomeProxyKeys) {
      const std::optional<std::string> value = GnomeValue(gsettings->string(), schemaName, key);
      // What cannot be read cannot be given back: nothing is changed.
      if (!value) return;
      own += std::string(schemaName) + "\t" + key + "\t" + *value + "\n";
    }
    KeepDesktopProxy(own);
  }
  std::string host = proxy.server;
  std::string port = "8080";
  // The last colon splits off the port: "proxy.lan:3128" gives proxy.lan and 3128, while
  // "proxy.lan" keeps port 8080.
  if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  // Host and port come before the mode, so the desktop doesn't go manual while still pointing at
  // the old host.
  for (const char* scheme : {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https"}) {
    (void)RunProgramToEnd(gsettings->string(), {"set", scheme, "host", host}, {}, 10000);
    (void)RunProgramToEnd(gsettings->string(), {"set", scheme, "port", port}, {}, 10000);
  }
  (void)RunProgramToEnd(gsettings->string(), {"set", "org.gnome.system.proxy", "mode", "manual"}, {}, 10000);
}

bool OnKdeDesktop() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop == nullptr) return false;
  std::string names = desktop;
  for (char& c : names) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // XDG_CURRENT_DESKTOP is a colon-separated list. The added colons make an entry match only as a
  // whole: "ubuntu:KDE" becomes ":UBUNTU:KDE:" and is found, "KDEX" isn't.
  return (":" + names + ":").find(":KDE:") != std::string::npos;
}

// A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask. The empty path stands for no usable
// place and makes ApplyToKde do nothing.
std::filesystem::path KdeProxyFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config == '/') return std::filesystem::path(config) / "kioslaverc";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') return {};
  return std::filesystem::path(home) / ".config" / "kioslaverc";
}

// The desktop's proxy on KDE: its KIO settings file, then the signal that
// has running programs read it again (no shell reads the words). Before
// the first change the user's own keys are kept; "no proxy" writes exactly
// those back (absent ones removed).
void ApplyToKde(const DesktopProxy& proxy) {
  const std::filesystem::path file = KdeProxyFile();
  if (file.empty()) return;
  const std::optional<std::string> saved = SavedDesktopProxy();
  if (!proxy.enabled) {
    if (!saved) return;
    // Undoes the saved form: "ProxyType" alone means the key was absent and is to be removed,
    // while a tab with nothing behind it is an empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> own;
    for (const std::string& line : Lines(*saved)) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) own.emplace_back(line, std::nullopt);
      else own.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    // After a failed write the saved values stay, so a later call can try again.
    if (!WriteKdeProxyKeys(file, own)) return;
    ForgetDesktopProxy();
  } else {
    if (!saved) {
      std::string own;
      for (const auto& [key, value] : ReadKdeProxyKeys(file)) own += value ? key + "\t" + *value + "\n" : key + "\n";
      // Kept before the file is written, so a program that ends in between hasn't lost the user's
      // values.
      KeepDesktopProxy(own);
    }
    if (!WriteKdeProxySettings(file, proxy)) return;
  }
  if (const auto dbusSend = plat::FindProgramOnPath("dbus-send")) {
    (void)RunProgramToEnd(dbusSend->string(),
                          {"--type=signal", "/KIO/Scheduler", "org.kde.KIO.Scheduler.reparseSlaveConfiguration",
                           "string:"},
                          {}, 10000);
  }
}

// The name of the dial-up connection that is up, else empty.
std::string ConnectedEntry() {
  std::vector<ras::RASCONNA> lines(4);
  lines[0].dwSize = sizeof(ras::RASCONNA);
  auto bytes = static_cast<std::uint32_t>(lines.size() * sizeof(ras::RASCONNA));
  std::uint32_t count = 0;
  // A failed query counts as no connection; with several up, the first one listed decides.
  if (ras::EnumConnections(lines.data(), &bytes, &count) != 0 || count == 0) return {};
  return lines[0].szEntryName;
}

bool HasDefaultRoute() {
  std::ifstream route("/proc/net/route");
  std::string line;
  std::getline(route, line);
  while (std::getline(route, line)) {
    std::istringstream fields(line);
    std::string iface, destination;
    // The second column is the destination in hex, and all zeros is the default route: "eth0
    // 00000000 0100A8C0 ..." counts. The file lists IPv4 routes only.
    if (fields >> iface >> destination && destination == "00000000" && iface != "lo") return true;
  }
  return false;
}

// A connection without a key is no error: it answers as direct, with null texts. Texts handed out
// belong to the caller.
bool QueryPerConnection(PerConnOptionList& list) {
  std::string path;
  if (!ConnectionKeyPath(list.connection, path)) return Fail(kErrorInvalidParameter);
  const RegKey key = RegKey::Open(HKeyCurrentUser, path);
  for (std::uint32_t i = 0; i < list.optionCount; ++i) {
    PerConnOption& o = list.options[i];
    switch (o.option) {
      case kPerConnFlags:
        o.value.number = key ? key.GetDword("Flags", kProxyTypeDirect) : kProxyTypeDirect;
        break;
      case kPerConnProxyServer:
      case kPerConnProxyBypass: {
        const std::string text = key ? key.GetString(o.option == kPerConnProxyServer ? "ProxyServer" : "ProxyBypass") : "";
        o.value.text = text.empty() ? nullptr : CopyText(text);
        break;
      }
      default:
        // What was handed out so far goes back; nothing is half answered.
        for (std::uint32_t j = 0; j < i; ++j) {
          // The flags option holds a number, which mustn't be passed to free.
          if (list.options[j].option != kPerConnFlags) std::free(list.options[j].value.text);
        }
        list.optionError = i;
        return Fail(kErrorInvalidParameter);
    }
  }
  return true;
}

bool SetPerConnection(const PerConnOptionList& list) {
  std::string path;
  if (!ConnectionKeyPath(list.connection, path)) return Fail(kErrorInvalidParameter);
  // Every option is checked before the first is written.
  for (std::uint32_t i = 0; i < list.optionCount; ++i) {
    const PerConnOption& o = list.options[i];
    if (o.option == kPerConnFlags) continue;
    if (o.option != kPerConnProxyServer && o.option != kPerConnProxyBypass) {
      const_cast<PerConnOptionList&>(list).optionError = i;
      return Fail(kErrorInvalidParameter);
    }
    if (o.value.text != nullptr) {
      for (const char* c = o.value.text; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20) {
          const_cast<PerConnOptionList&>(list).optionError = i;
          return Fail(kErrorInvalidParameter);
        }
      }
    }
  }
  RegKey key = RegKey::Create(HKeyCurrentUser, path);
  if (!key) return Fail(key.error());
  for (std::uint32_t i = 0; i < list.optionCount; ++i) {
    const PerConnOption& o = list.options[i];
    ErrorCode rc = err::Success;
    if (o.option == kPerConnFlags) {
      rc = key.SetDword("Flags", o.value.number);
    } else {
      rc = key.SetString(o.option == kPerConnProxyServer ? "ProxyServer" : "ProxyBypass",
                         o.value.text == nullptr ? "" : o.value.text);
    }
    // The options before i are written by then, and optionError says where it stopped.
    if (rc != err::Success) {
      const_cast<PerConnOptionList&>(list).optionError = i;
      return Fail(rc);
    }
  }
  return true;
}

void ApplyToDesktop() {
  // With no dial-up connection up the name is empty, which ConnectionKeyPath turns into the LAN
  // entry.
  const std::string entry = ConnectedEntry();
  std::string path;
  (void)ConnectionKeyPath(entry.c_str(), path);
  const RegKey key = RegKey::Open(HKeyCurrentUser, path);
  DesktopProxy proxy;
  if (key) {
    proxy.server = key.GetString("ProxyServer");
    // Both are needed: the proxy flag without a server counts as no proxy, so the user's own
    // setting comes back instead of an empty host being set.
    proxy.enabled = (key.GetDword("Flags", kProxyTypeDirect) & kProxyTypeProxy) != 0 && !proxy.server.empty();
  }
  // Copied under the lock and run outside it: std::mutex isn't recursive, so an applier calling
  // SetDesktopProxyApplier would otherwise block itself.
  DesktopProxyApplier applier;
  {
    std::lock_guard guard(g_applierLock);
    applier = g_applier;
  }
  if (applier) {
    applier(proxy);
  } else if (OnKdeDesktop()) {
    ApplyToKde(proxy);
  } else {
    ApplyToGnome(proxy);
  }
}

}  // namespace

bool InternetQueryOption(InternetHandle handle, std::uint32_t option, void* buffer, std::uint32_t* length) {
  if (length == nullptr) return Fail(kErrorInvalidParameter);
  if (option != kOptionPerConnectionOption) return Fail(kErrorInvalidOption);
  if (handle != nullptr) return Fail(kErrorIncorrectHandleType);
  // Also the way to ask for the size: the buffer isn't looked at yet, so null with a length of 0
  // gets the needed length back.
  if (*length < sizeof(PerConnOptionList)) {
    *length = sizeof(PerConnOptionList);
    return Fail(kErrorInsufficientBuffer);
  }
  PerConnOptionList* list = nullptr;
  if (!ValidList(buffer, *length, list)) return Fail(kErrorInvalidParameter);
  return QueryPerConnection(*list);
}

bool InternetSetOption(InternetHandle handle, std::uint32_t option, void* buffer, std::uint32_t length) {
  switch (option) {
    case kOptionSettingsChanged:
    case kOptionRefresh:
      // Refresh is accepted and does nothing. Neither option looks at the handle or the buffer.
      if (option == kOptionSettingsChanged) ApplyToDesktop();
      return true;
    case kOptionPerConnectionOption: {
      if (handle != nullptr) return Fail(kErrorIncorrectHandleType);
      PerConnOptionList* list = nullptr;
      if (!ValidList(buffer, length, list)) return Fail(kErrorInvalidParameter);
      return SetPerConnection(*list);
    }
    default:
      return Fail(kErrorInvalidOption);
  }
}

bool InternetGetConnectedState(std::uint32_t* flags, std::uint32_t reserved) {
  if (reserved != 0) return Fail(kErrorInvalidParameter);
  // Set in each answer, so it is left out of the test for being connected below.
  std::uint32_t state = kRasInstalled;
  if (!ConnectedEntry().empty()) state |= kConnectionModem;
  if (HasDefaultRoute()) state |= kConnectionLan;
  if (flags != nullptr) *flags = state;
  return (state & (kConnectionModem | kConnectionLan)) != 0;
}

std::uint32_t InternetLastError() { return t_lastError; }

namespace {

// The same three keys that WriteKdeProxySettings writes; one missing here would be changed without
// its old value having been saved.
constexpr const char* kKdeProxyKeys[] = {"ProxyType", "httpProxy", "httpsProxy"};

// A missing file is fine and gives no lines; `ok` is false only when the file is there but can't
// be read.
std::vector<std::string> FileLines(const std::filesystem::path& file, bool* ok) {
  std::string old;
  std::error_code ec;
  *ok = !std::filesystem::exists(file, ec) || ReadWholeFile(file, old);
  return Lines(old);
}

}  // namespace

std::vector<std::pair<std::string, std::optional<std::string>>> ReadKdeProxyKeys(const std::filesystem::path& file) {
  bool ok = false;
  const std::vector<std::string> lines = FileLines(file, &ok);
  std::vector<std::pair<std::string, std::optional<std::string>>> keys;
  // Each key gets its pair up front, so one that isn't found is reported as absent and not left
  // out.
  for (const char* key : kKdeProxyKeys) keys.emplace_back(key, std::nullopt);
  bool inGroup = false;
  for (const std::string& line : lines) {
    if (!line.empty() && line.front() == '[') {
      inGroup = line == "[Proxy Settings]";
      continue;
    }
    if (!inGroup) continue;
    for (auto& [key, value] : keys) {
      // Tests for the key at the line's very start: "ProxyType=1" gives "1". If a key stands
      // twice, the last one counts.
      if (line.rfind(key + "=", 0) == 0) value = line.substr(key.size() + 1);
    }
  }
  return keys;
}

bool WriteKdeProxyKeys(const std::filesystem::path& file,
                       const std::vector<std::pair<std::string, std::optional<std::string>>>& values) {
  // Checked before the file is read or written, as a line break, bracket or equals sign could turn
  // one entry into something else when read again.
  for (const auto& [key, value] : values) {
    if (key.find_first_of("\r\n[]=") != std::string::npos || key.empty()) return false;
    if (value && value->find_first_of("\r\n") != std::string::npos) return false;
  }
  bool ok = false;
  std::vector<std::string> lines = FileLines(file, &ok);
  // The whole file is written anew from these lines, so going on without them would wipe the
  // user's other settings.
  if (!ok) return false;
  // The other groups and keys stay as they are; the group's keys are
  // written where they stood (removed when absent), or added at the
  // group's end.
  std::vector<bool> written(values.size(), false);
  std::vector<std::string> kept;
  bool inGroup = false;
  // Where missing keys go: just behind the group's last line that isn't empty, -1 while there is
  // no group. For "[Proxy Settings]", "ProxyType=0", "", "[Other]" it ends at 2, so a new key
  // lands before the blank line, still in its group.
  std::ptrdiff_t groupEnd = -1;
  for (const std::string& line : lines) {
    if (!line.empty() && line.front() == '[') {
      inGroup = line == "[Proxy Settings]";
      kept.push_back(line);
      if (inGroup) groupEnd = static_cast<std::ptrdiff_t>(kept.size());
      continue;
    }
    if (!inGroup) {
      kept.push_back(line);
      continue;
    }
    bool dropped = false;
    std::string text = line;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (line.rfind(values[k].first + "=", 0) != 0) continue;
      // Marks the key as dealt with, so it isn't added again at the end. A further line with the
      // same key is replaced or dropped too.
      written[k] = true;
      if (values[k].second) text = values[k].first + "=" + *values[k].second;
      else dropped = true;
    }
    if (dropped) continue;
    kept.push_back(text);
    if (!text.empty()) groupEnd = static_cast<std::ptrdiff_t>(kept.size());
  }
  std::vector<std::string> missing;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!written[k] && values[k].second) missing.push_back(values[k].first + "=" + *values[k].second);
  }
  if (groupEnd < 0 && !missing.empty()) {
    if (!kept.empty() && !kept.back().empty()) kept.emplace_back();
    kept.emplace_back("[Proxy Settings]");
    groupEnd = static_cast<std::ptrdiff_t>(kept.size());
  }
  // groupEnd can be -1 here only if `missing` is empty, in which case it isn't used.
  if (!missing.empty()) kept.insert(kept.begin() + groupEnd, missing.begin(), missing.end());
  std::string text;
  for (const std::string& line : kept) text += line + "\n";
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return WriteWholeFile(file, text);
}

bool WriteKdeProxySettings(const std::filesystem::path& file, const DesktopProxy& proxy) {
  // KIO's form: manual proxies (type 1) as "http://host port", or none (0).
  std::string host = proxy.server;
  std::string port = "8080";
  if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  if (host.find_first_of("\r\n[]=") != std::string::npos || port.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const bool manual = proxy.enabled && !host.empty();
  // "proxy.lan:3128" gives type 1 and the same host and port for both protocols. With no proxy the
  // two address keys are written empty, not removed.
  return WriteKdeProxyKeys(file, {
                                     {"ProxyType", manual ? "1" : "0"},
                                     {"httpProxy", manual ? "http://" + host + " " + port : ""},
                                     {"httpsProxy", manual ? "http://" + host + " " + port : ""},
                                 });
}

// An empty applier brings the KDE and GNOME paths back.
void SetDesktopProxyApplier(DesktopProxyApplier applier) {
  std::lock_guard guard(g_applierLock);
  g_applier = std::move(applier);
}

}  // namespace plat::net::inet
