#pragma once
// What answers for the machine's wireless adapters when NetworkManager is
// not running (NetworkManagerWlan.h answers when it is), for
// platform/wlan/Wlan.h: every
// interface under <root>/class/net that has a "wireless" or "phy80211"
// entry. Read only: it answers the queries the kernel's files answer
// (physical medium, description, addresses, connect status, frame and byte
// counters, block sizes from the MTU) and refuses every set with NotSupported, so it
// never needs root and never changes the machine.
//
// Names: the NDIS name is "\DEVICE\{GUID}" with a GUID made from the
// adapter's permanent address, so it stays the same across restarts and
// renamings of the interface; the friendly name is the interface's name.
// The wireless configuration service does not exist here (1060).
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/wlan/Wlan.h"

namespace plat::wlan {

// The stable NDIS name of an adapter with that address ("aa:bb:..").
[[nodiscard]] std::string NdisNameForAddress(std::string_view address);

class LinuxWlan : public Provider {
 public:
  explicit LinuxWlan(std::filesystem::path sysRoot = "/sys") : root_(std::move(sysRoot)) {}

  std::optional<std::vector<AdapterIdentity>> ListAdapters(std::uint32_t& error) override;
  std::intptr_t OpenAdapter(std::string_view ndisName, std::uint32_t& error) override;
  bool CloseAdapter(std::intptr_t handle) override;
  std::uint32_t Request(std::intptr_t handle, RequestKind kind, std::uint32_t oid, void* buffer,
                        std::uint32_t length, std::uint32_t& written, std::uint32_t& needed) override;
  std::intptr_t OpenDeviceFile(std::string_view path, std::uint32_t& error) override;
  bool CloseDeviceFile(std::intptr_t handle) override;
  bool QueryDeviceFile(std::intptr_t handle, std::uint32_t oid, void* buffer, std::uint32_t length,
                       std::uint32_t& written, std::uint32_t& error) override;
  bool StartService(std::string_view name, std::uint32_t& error) override;
  bool StopService(std::string_view name, std::uint32_t& error) override;
  bool QueryService(std::string_view name, std::uint32_t& state, std::uint32_t& error) override;
  [[nodiscard]] bool CanScanAndJoin() const override { return false; }
  [[nodiscard]] bool HasPausableWirelessService() const override { return false; }

 private:
  // The interface of an NDIS name, or empty.
  std::string InterfaceOf(std::string_view ndisName);
  std::uint32_t Query(const std::string& interfaceName, std::uint32_t oid, void* buffer, std::uint32_t length,
                      std::uint32_t& written, std::uint32_t& needed);
  std::intptr_t NewHandle(const std::string& interfaceName, bool deviceFile);

  std::filesystem::path root_;
  std::mutex mutex_;
  std::map<std::intptr_t, std::pair<std::string, bool>> handles_;  // interface, device file
  std::intptr_t nextHandle_ = 0x1000;
};

}  // namespace plat::wlan
