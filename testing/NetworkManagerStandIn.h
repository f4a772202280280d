#pragma once
// NetworkManager as GNOME's own tests serve it: python-dbusmock's
// NetworkManager template (testing/networkmanager/wifi_template.py: one
// Wi-Fi device "wlan0", the networks "HomeNet" open, "Office" WEP with the
// key "12345", "Campus" WPA2) on a private bus of the test's own, which
// DBUS_SYSTEM_BUS_ADDRESS names for the test's life, so that the product's
// own choice of backend finds it as it would find the machine's.
//
//   nuvtest::NetworkManagerStandIn nm(scratch);
//   if (!nm.ready()) GTEST_SKIP() << nm.why();
//   ... nm.Call("SetDeviceDisconnected", "s", {device}) ...
//
// The bus and the mock are SystemBusMock's.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/SystemBusMock.h"

namespace nuvtest {

class NetworkManagerStandIn {
 public:
  static constexpr const char* kDevice = "/org/freedesktop/NetworkManager/Devices/wlan0";

  explicit NetworkManagerStandIn(const std::filesystem::path& scratch);
  // Another template of python-dbusmock's form instead of the Wi-Fi one.
  NetworkManagerStandIn(const std::filesystem::path& scratch, const std::filesystem::path& templateFile);

  [[nodiscard]] bool ready() const { return bus_.ready(); }
  [[nodiscard]] const std::string& why() const { return bus_.why(); }
  [[nodiscard]] const std::string& address() const { return bus_.address(); }

  // A call of the stand-in's own (the template's methods on
  // "org.freedesktop.DBus.Mock", or a template's "Test..." methods on the
  // manager, such as the joins NetworkManager was asked, "TestJoins"):
  // busctl's answer, or none when it failed.
  std::optional<std::string> Mock(const std::string& method, const std::vector<std::string>& signatureAndArguments = {});
  // The joins asked so far: "<ssid> <persist> <key-mgmt> <whether the key was right>".
  std::vector<std::string> Joins();

 private:
  SystemBusMock bus_;
};

}  // namespace nuvtest
