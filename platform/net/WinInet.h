#pragma once
// The Internet options the connection manager reads and sets, in WinINet's
// shape: the connected state of the machine and the proxy of each dial-up
// connection (per-connection options), kept for the user.
//
//   plat::net::inet::PerConnOption options[2] = {{inet::kPerConnProxyServer, {}}, {inet::kPerConnFlags, {}}};
//   plat::net::inet::PerConnOptionList list{sizeof list, "Simulated GPRS", 2, 0, options};
//   std::uint32_t length = sizeof list;
//   if (InternetQueryOption(nullptr, inet::kOptionPerConnectionOption, &list, &length)) ...
//   std::free(options[0].value.text);   // texts a query returns are the caller's
//
// Each connection's proxy lives in the user's hive under
// "Software\NUV\Platform\Internet\Connections\<name>": "ProxyServer" (text)
// and "Flags" (PROXY_TYPE_* bits; a connection never set is direct, 1).
// Connection names hold no control characters or backslashes and are at
// most 256 characters; "" (or none) is the LAN settings.
//
// "Settings changed" applies the proxy of the dial-up connection that is up
// (else the LAN settings') to the desktop where it has a proxy setting: a
// GNOME desktop's gsettings "org.gnome.system.proxy", run directly, when
// gsettings is installed and the desktop's schema is there; a KDE desktop
// (XDG_CURRENT_DESKTOP) its KIO settings file "kioslaverc" in the user's
// config folder, other keys and groups kept, then KIO's reparse signal
// through dbus-send; other desktops have none (the option still succeeds).
// Tests set a recorder instead.
//
// Results: TRUE/FALSE with the error of the calling thread
// (InternetLastError): 87 a bad argument, 122 a buffer too small (length
// then tells the size), 12018 a handle given where none is expected,
// 12009 an option not known here.
//
// Any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plat::net::inet {

inline constexpr std::uint32_t kOptionRefresh = 37;
inline constexpr std::uint32_t kOptionSettingsChanged = 39;
inline constexpr std::uint32_t kOptionPerConnectionOption = 75;

inline constexpr std::uint32_t kPerConnFlags = 1;
inline constexpr std::uint32_t kPerConnProxyServer = 2;
inline constexpr std::uint32_t kPerConnProxyBypass = 3;

inline constexpr std::uint32_t kProxyTypeDirect = 1;
inline constexpr std::uint32_t kProxyTypeProxy = 2;

// InternetGetConnectedState's flags.
inline constexpr std::uint32_t kConnectionModem = 0x01;
inline constexpr std::uint32_t kConnectionLan = 0x02;
inline constexpr std::uint32_t kRasInstalled = 0x10;
inline constexpr std::uint32_t kConnectionOffline = 0x20;
inline constexpr std::uint32_t kConnectionConfigured = 0x40;

inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorInvalidOption = 12009;
inline constexpr std::uint32_t kErrorIncorrectHandleType = 12018;

inline constexpr std::size_t kMaxConnectionName = 256;

struct PerConnOption {
  std::uint32_t option;
  union {
    std::uint32_t number;
    char* text;
    std::uint64_t fileTime;
  } value;
};

struct PerConnOptionList {
  std::uint32_t size;  // sizeof(PerConnOptionList)
  char* connection;    // the dial-up entry's name; null or "": the LAN settings
  std::uint32_t optionCount;
  std::uint32_t optionError;  // the index of the option that failed
  PerConnOption* options;
};

using InternetHandle = void*;

bool InternetQueryOption(InternetHandle handle, std::uint32_t option, void* buffer, std::uint32_t* length);
bool InternetSetOption(InternetHandle handle, std::uint32_t option, void* buffer, std::uint32_t length);
// TRUE when the machine is connected: a dial-up connection up (modem) or a
// default route (LAN); the flags say which, and that dial-up is installed.
bool InternetGetConnectedState(std::uint32_t* flags, std::uint32_t reserved);
[[nodiscard]] std::uint32_t InternetLastError();

// What "settings changed" hands the desktop: the proxy text ("" for none)
// and whether a proxy is used.
struct DesktopProxy {
  std::string server;
  bool enabled = false;
  friend bool operator==(const DesktopProxy&, const DesktopProxy&) = default;
};
// The desktop is given a connection's proxy, and "no proxy" gives it back
// the setting it had before the suite first changed it (GNOME's keys
// through gsettings, KDE's in kioslaverc), kept in the user's settings in
// between; with nothing kept, "no proxy" changes nothing.
using DesktopProxyApplier = std::function<void(const DesktopProxy&)>;
// Null puts the desktop's own (gsettings) back.
void SetDesktopProxyApplier(DesktopProxyApplier applier);
// KDE's proxy keys in its KIO settings file; false (the file unchanged)
// for a server that cannot be written there or a file that cannot be read.
bool WriteKdeProxySettings(const std::filesystem::path& file, const DesktopProxy& proxy);
// The group's proxy keys (ProxyType, httpProxy, httpsProxy) as the file
// holds them (none: absent), and the same written back (none: removed);
// false for a key or value that would break the file's form.
[[nodiscard]] std::vector<std::pair<std::string, std::optional<std::string>>> ReadKdeProxyKeys(
    const std::filesystem::path& file);
bool WriteKdeProxyKeys(const std::filesystem::path& file,
                       const std::vector<std::pair<std::string, std::optional<std::string>>>& values);

}  // namespace plat::net::inet
