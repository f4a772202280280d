#pragma once
// Reading NetworkManager's objects over sd-bus: its bus name, and one
// property at a time of any of its objects, shared by the wireless backend
// (NetworkManagerWlan.h) and the network configuration's IPv4 road
// (platform/net/NetworkManagerIpv4.h). A property that can't be read
// (no such object, no such property, another type) gives nothing.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat::wlan::nmbus {

inline constexpr const char* kService = "org.freedesktop.NetworkManager";
inline constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
inline constexpr const char* kDeviceIface = "org.freedesktop.NetworkManager.Device";
inline constexpr const char* kActiveIface = "org.freedesktop.NetworkManager.Connection.Active";

// A message of the caller's own (a call's reply kept for reading), freed
// with it; empty when the call failed.
struct OwnedMessage {
  sd_bus_message* message = nullptr;
  OwnedMessage() = default;
  OwnedMessage(const OwnedMessage&) = delete;
  OwnedMessage& operator=(const OwnedMessage&) = delete;
  ~OwnedMessage() { sd_bus_message_unref(message); }
};
using PropertyReply = OwnedMessage;

inline bool GetProperty(sd_bus* bus, const std::string& path, const char* iface, const char* name, const char* type,
                        PropertyReply& reply) {
  sd_bus_error error{};
  const int r = sd_bus_get_property(bus, kService, path.c_str(), iface, name, &error, &reply.message, type);
  sd_bus_error_free(&error);
  return r >= 0;
}

// A string ("s") or object path ("o") property.
inline std::optional<std::string> StringProperty(sd_bus* bus, const std::string& path, const char* iface,
                                                 const char* name, const char* type = "s") {
  PropertyReply reply;
  if (!GetProperty(bus, path, iface, name, type, reply)) return std::nullopt;
  const char* text = nullptr;
  if (sd_bus_message_read_basic(reply.message, type[0], &text) < 0 || text == nullptr) return std::nullopt;
  return std::string(text);
}

template <class T>
std::optional<T> NumberProperty(sd_bus* bus, const std::string& path, const char* iface, const char* name, char type) {
  PropertyReply reply;
  const char signature[2] = {type, '\0'};
  if (!GetProperty(bus, path, iface, name, signature, reply)) return std::nullopt;
  T value{};
  if (sd_bus_message_read_basic(reply.message, type, &value) < 0) return std::nullopt;
  return value;
}

inline std::uint32_t U32(sd_bus* bus, const std::string& path, const char* iface, const char* name) {
  return NumberProperty<std::uint32_t>(bus, path, iface, name, 'u').value_or(0);
}

}  // namespace plat::wlan::nmbus
