#pragma once
// The machine's wireless adapters through NetworkManager (its D-Bus API on
// the system bus, which a desktop user may drive without root), for
// platform/wlan/Wlan.h: what Linux desktops use to scan, associate and
// hold keys.
//
// Adapters: NetworkManager's Wi-Fi devices; the friendly name is the
// interface's name, the NDIS name follows the permanent hardware address
// as the sysfs reader's does (LinuxWlan.h), the description is the
// device's driver. Queries answer the physical medium, the hardware state,
// the connect state (connected exactly when the device is activated), the
// description, the addresses, the link speed, the SSID, BSSID, RSSI and
// channel of the access point in use, the network list and the WEP and
// authentication settings last set. The network list is NDIS_WLAN_BSSID_EX
// records whose information elements carry each network's security as
// NetworkManager reports it (the privacy bit for WEP, a WPA or an RSN
// element for WPA and WPA2), as an NDIS 5.1 driver reports them.
//
// Sets: a scan request asks NetworkManager to scan; the WEP keys and the
// authentication mode are kept in this object's memory until the next
// association; setting an SSID joins that network through a connection
// NetworkManager keeps in memory only (never written to its files), open
// or with the WEP keys given (as hexadecimal key bytes, so any key works
// whatever its characters); "NULL_SSID", an empty SSID or the ad hoc mode
// disconnects. A network that wants WPA or later is refused (NotSupported):
// the program joins open and WEP networks only. Statistics (the device
// file) are the kernel's byte and frame counters of the interface.
//
// The wireless configuration service ("WZCSVC") stands for NetworkManager's
// management of the devices: it runs while NetworkManager does; stopping
// and starting it change nothing, as the program's joins go through it.
//
// Failure modes: a D-Bus call that fails answers ndis::Failure (a query) or
// the Win32 error 31 (a list); Available() says whether NetworkManager is
// on the bus at all.
//
// Threads: every function may be called from any thread (one lock around
// the bus connection).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wlan/Wlan.h"

struct sd_bus;

namespace plat::wlan {

class NetworkManagerWlan : public Provider {
 public:
  // On the system bus (DBUS_SYSTEM_BUS_ADDRESS moves it); statistics from
  // `sysRoot`.
  explicit NetworkManagerWlan(std::filesystem::path sysRoot = "/sys");
  ~NetworkManagerWlan() override;
  NetworkManagerWlan(const NetworkManagerWlan&) = delete;
  NetworkManagerWlan& operator=(const NetworkManagerWlan&) = delete;

  // Whether NetworkManager answers on the bus.
  [[nodiscard]] bool Available();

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
  // NetworkManager is the service and carries the link: never paused.
  [[nodiscard]] bool HasPausableWirelessService() const override { return false; }

 private:
  struct Device {
    std::string path;
    std::string interfaceName;
    std::string ndisName;
  };
  // What the program set on an open adapter, until it joins.
  struct Settings {
    std::uint32_t authentication = 0;  // 0 open, 1 shared key
    std::uint32_t wepStatus = 1;       // disabled
    std::uint32_t transmitKey = 0;
    std::map<std::uint32_t, std::string> keys;  // key index: the key bytes
  };
  struct Handle {
    Device device;
    bool deviceFile = false;
    Settings settings;
  };

  std::vector<Device> DevicesLocked();
  std::uint32_t QueryLocked(const Device& device, const Settings& settings, std::uint32_t oid, void* buffer,
                            std::uint32_t length, std::uint32_t& written, std::uint32_t& needed);
  std::uint32_t SetLocked(const Device& device, Settings& settings, std::uint32_t oid, const void* buffer,
                          std::uint32_t length);
  std::uint32_t JoinLocked(const Device& device, Settings& settings, const std::string& ssid);
  int CallAddAndActivate(const Device& device, const Settings& settings, const std::string& ssid, const std::string& ap,
                         bool wep, bool inMemory, std::string& active);
  std::intptr_t NewHandle(Device device, bool deviceFile);

  std::mutex mutex_;
  sd_bus* bus_ = nullptr;
  std::filesystem::path sys_;
  std::map<std::intptr_t, Handle> handles_;
  // Each device's active connection that this program joined (its object
  // path): the only one it ends.
  std::map<std::string, std::string> joined_;
  std::intptr_t nextHandle_ = 0x3000;
};

// The provider that answers this machine: NetworkManager when it is on the
// bus, else the read-only sysfs reader.
[[nodiscard]] std::shared_ptr<Provider> MachineProvider();

}  // namespace plat::wlan
