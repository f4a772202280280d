#pragma once
// The wireless LAN adapters of the machine as the connection manager's
// adapter kit sees them (the stand-in for the NDIS kit and the adapter's
// device file): adapters listed with a friendly and an NDIS device name
// ("\DEVICE\{GUID}"), opened by that name, and asked NDIS query and set
// requests by OID; the device file ("\\.\{GUID}") answers statistics
// queries only; and the wireless configuration service that is stopped
// while the program drives a board itself.
//
//   std::uint32_t error = 0;
//   auto adapters = plat::wlan::ListAdapters(error);
//   std::intptr_t h = plat::wlan::OpenAdapter(adapters->front().ndisName, error);
//   std::uint32_t speed = 0, written = 0, needed = 0;
//   plat::wlan::Request(h, RequestKind::Query, 0x00010107, &speed, 4, written, needed);
//
// Who answers: the simulation (SimulatedWlan.h) once a test or a
// demonstration puts it in place, else NetworkManager over D-Bus
// (NetworkManagerWlan.h: scans, joins and leaves networks as the desktop
// user), else, when NetworkManager is not running, the sysfs reader
// (LinuxWlan.h), which reads the adapters under /sys/class/net and answers
// queries only: it changes nothing on the machine, so nothing needs root.
//
// Results: Request gives an NDIS status (the ndis:: values below); the
// others give the invalid handle or false with a Win32 error in `error`.
// A query whose buffer is too small answers InvalidLength (or
// BufferTooShort) with the bytes needed, and copies nothing.
//
// Threads: every function may be called from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::wlan {

inline constexpr std::intptr_t kInvalidHandle = -1;

namespace ndis {
inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t Failure = 0xC0000001u;
inline constexpr std::uint32_t AdapterNotReady = 0xC0010011u;
inline constexpr std::uint32_t MediaDisconnected = 0xC001000Bu;
inline constexpr std::uint32_t InvalidLength = 0xC0010014u;
inline constexpr std::uint32_t BufferTooShort = 0xC0010016u;
inline constexpr std::uint32_t NotSupported = 0xC00000BBu;
}  // namespace ndis

// The states a service reports (the service manager's numbers).
namespace service {
inline constexpr std::uint32_t Stopped = 1;
inline constexpr std::uint32_t StartPending = 2;
inline constexpr std::uint32_t StopPending = 3;
inline constexpr std::uint32_t Running = 4;
}  // namespace service

enum class RequestKind : std::uint32_t { Query = 0, Set = 1 };

struct AdapterIdentity {
  std::string friendlyName;
  std::string ndisName;
};

class Provider {
 public:
  virtual ~Provider() = default;
  virtual std::optional<std::vector<AdapterIdentity>> ListAdapters(std::uint32_t& error) = 0;
  virtual std::intptr_t OpenAdapter(std::string_view ndisName, std::uint32_t& error) = 0;
  virtual bool CloseAdapter(std::intptr_t handle) = 0;
  virtual std::uint32_t Request(std::intptr_t handle, RequestKind kind, std::uint32_t oid, void* buffer,
                                std::uint32_t length, std::uint32_t& written, std::uint32_t& needed) = 0;
  virtual std::intptr_t OpenDeviceFile(std::string_view path, std::uint32_t& error) = 0;
  virtual bool CloseDeviceFile(std::intptr_t handle) = 0;
  virtual bool QueryDeviceFile(std::intptr_t handle, std::uint32_t oid, void* buffer, std::uint32_t length,
                               std::uint32_t& written, std::uint32_t& error) = 0;
  // false with 1060 when the service does not exist.
  virtual bool StartService(std::string_view name, std::uint32_t& error) = 0;
  virtual bool StopService(std::string_view name, std::uint32_t& error) = 0;
  virtual bool QueryService(std::string_view name, std::uint32_t& state, std::uint32_t& error) = 0;
  // False for a backend that can only read the adapters (no scan, no join).
  [[nodiscard]] virtual bool CanScanAndJoin() const { return true; }
  // Whether the machine's wireless configuration service is one the
  // program may pause while it holds the adapter (not NetworkManager,
  // which carries the link itself).
  [[nodiscard]] virtual bool HasPausableWirelessService() const { return true; }
};

// The provider that answers now (see above).
[[nodiscard]] Provider& CurrentProvider();
// Puts a provider in place for the process (nullptr: back to Linux).
void InstallProvider(std::shared_ptr<Provider> provider);

[[nodiscard]] std::optional<std::vector<AdapterIdentity>> ListAdapters(std::uint32_t& error);
[[nodiscard]] std::intptr_t OpenAdapter(std::string_view ndisName, std::uint32_t& error);
bool CloseAdapter(std::intptr_t handle);
[[nodiscard]] std::uint32_t Request(std::intptr_t handle, RequestKind kind, std::uint32_t oid, void* buffer,
                                    std::uint32_t length, std::uint32_t& written, std::uint32_t& needed);
[[nodiscard]] std::intptr_t OpenDeviceFile(std::string_view path, std::uint32_t& error);
bool CloseDeviceFile(std::intptr_t handle);
[[nodiscard]] bool QueryDeviceFile(std::intptr_t handle, std::uint32_t oid, void* buffer, std::uint32_t length,
                                   std::uint32_t& written, std::uint32_t& error);
[[nodiscard]] bool StartService(std::string_view name, std::uint32_t& error);
[[nodiscard]] bool StopService(std::string_view name, std::uint32_t& error);
[[nodiscard]] bool QueryService(std::string_view name, std::uint32_t& state, std::uint32_t& error);
// Whether the backend that answers can scan for and join networks (not so
// the sysfs reader, which answers when NetworkManager is not running).
[[nodiscard]] bool CanScanAndJoin();
[[nodiscard]] bool HasPausableWirelessService();

}  // namespace plat::wlan
