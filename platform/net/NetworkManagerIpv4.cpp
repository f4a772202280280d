/*
 * Reads and changes the IPv4 settings of an interface through blocking sd-bus calls to
 * NetworkManager. Manages, Read and Apply all begin with Find, which turns a kernel interface name
 * into a device path and a settings path. Read decodes the GetSettings answer; Apply copies that
 * answer, changed, into an UpdateUnsaved call, activates the connection and polls until it has an
 * address. Apply holds the answer until it returns, because the way back after a failure is a
 * second, unchanged copy of it. The readers move a cursor inside the message, so each starts with
 * a rewind.
 */
#include "platform/net/NetworkManagerIpv4.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/net/NetshScript.h"
#include "platform/wlan/NetworkManagerBus.h"

namespace plat::net {
namespace {

namespace nmbus = plat::wlan::nmbus;

constexpr const char* kConnectionIface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kIp4ConfigIface = "org.freedesktop.NetworkManager.IP4Config";
// NMActiveConnectionState
constexpr std::uint32_t kActiveActivated = 2;
// States from here up mean the activation is ending or over, so the wait compares with >= instead
// of naming each one.
constexpr std::uint32_t kActiveDeactivating = 3;
constexpr std::chrono::milliseconds kPoll{100};

using Message = nmbus::OwnedMessage;

// The text of a failed call, for the reason shown.
struct CallError {
  sd_bus_error error{};
  CallError() = default;
  CallError(const CallError&) = delete;
  CallError& operator=(const CallError&) = delete;
  ~CallError() { sd_bus_error_free(&error); }
  // `r` is the negative errno an sd-bus call returned, used when no error text came with it: -110
  // reads as "error 110".
  [[nodiscard]] std::string text(int r) const {
    if (error.message != nullptr) return error.message;
    if (error.name != nullptr) return error.name;
    return "error " + std::to_string(-r);
  }
};

// The keys of a connection's "ipv4" group that a change writes anew; the
// others (routes, DHCP options, may-fail, ...) stay as the user set them.
bool Rewritten(std::string_view key) {
  // Addresses and DNS servers exist under an old and a new key each. Both go, or a leftover of one
  // form could contradict what AppendIpv4 writes in the other.
  for (const std::string_view k : {"method", "address-data", "addresses", "gateway", "dns", "dns-data", "ignore-auto-dns"})
    if (key == k) return true;
  return false;
}

// `wanted`'s keys of the "ipv4" group, inside an open a{sv}.
bool AppendIpv4(sd_bus_message* m, const Ipv4Config& wanted) {
  bool ok = sd_bus_message_append(m, "{sv}", "method", "s", wanted.dhcp ? "auto" : "manual") >= 0;
  if (!wanted.dhcp) {
    // The mask was checked contiguous before: its prefix is its bit count.
    const auto prefix = static_cast<std::uint32_t>(__builtin_popcount(wanted.mask));
    const std::string address = NetshAddressText(wanted.address);
    // Entry, variant and array are opened by hand around one address, itself a dictionary of two
    // entries; the three closes undo them from the inside out.
    ok = ok && sd_bus_message_open_container(m, 'e', "sv") >= 0 && sd_bus_message_append(m, "s", "address-data") >= 0 &&
         sd_bus_message_open_container(m, 'v', "aa{sv}") >= 0 && sd_bus_message_open_container(m, 'a', "a{sv}") >= 0 &&
         sd_bus_message_append(m, "a{sv}", 2, "address", "s", address.c_str(), "prefix", "u", prefix) >= 0 &&
         sd_bus_message_close_container(m) >= 0 && sd_bus_message_close_container(m) >= 0 &&
         sd_bus_message_close_container(m) >= 0;
    if (wanted.gateway && *wanted.gateway != 0)
      ok = ok && sd_bus_message_append(m, "{sv}", "gateway", "s", NetshAddressText(*wanted.gateway).c_str()) >= 0;
  }
  if (!wanted.dnsDhcp && wanted.dns != 0) {
    // Addresses in network order, as NetworkManager takes them.
    ok = ok && sd_bus_message_open_container(m, 'e', "sv") >= 0 && sd_bus_message_append(m, "s", "dns") >= 0 &&
         sd_bus_message_open_container(m, 'v', "au") >= 0 &&
         sd_bus_message_append_array(m, 'u', &wanted.dns, sizeof wanted.dns) >= 0 &&
         sd_bus_message_close_container(m) >= 0 && sd_bus_message_close_container(m) >= 0 &&
         sd_bus_message_append(m, "{sv}", "ignore-auto-dns", "b", 1) >= 0;
  }
  return ok;
}

// The settings of `from` (a GetSettings answer, a{sa{sv}}) into `to`, the
// "ipv4" group's rewritten keys taken from `wanted` (none: all as they were).
bool CopySettings(sd_bus_message* from, sd_bus_message* to, const Ipv4Config* wanted) {
  // The rewind goes back to the very start of the message, so one answer can be copied twice:
  // changed for the update, unchanged to undo it.
  if (sd_bus_message_rewind(from, 1) < 0 || sd_bus_message_enter_container(from, 'a', "{sa{sv}}") < 0 ||
      sd_bus_message_open_container(to, 'a', "{sa{sv}}") < 0)
    return false;
  bool sawIpv4 = false;
  int r = 0;
  // Entering gives 1 for an entry, 0 at the end of the array and a negative value on error; `r` is
  // tested after the loop to tell the last two apart.
  while ((r = sd_bus_message_enter_container(from, 'e', "sa{sv}")) > 0) {
    const char* group = nullptr;
    if (sd_bus_message_read_basic(from, 's', &group) < 0 || sd_bus_message_open_container(to, 'e', "sa{sv}") < 0 ||
        sd_bus_message_append_basic(to, 's', group) < 0)
      return false;
    if (wanted != nullptr && std::string_view(group) == "ipv4") {
      sawIpv4 = true;
      if (sd_bus_message_enter_container(from, 'a', "{sv}") < 0 || sd_bus_message_open_container(to, 'a', "{sv}") < 0)
        return false;
      while ((r = sd_bus_message_enter_container(from, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read_basic(from, 's', &key) < 0) return false;
        if (Rewritten(key)) {
          // The old value must still be read past, since sd-bus refuses to leave an entry that
          // isn't used up.
          if (sd_bus_message_skip(from, "v") < 0) return false;
        } else if (sd_bus_message_open_container(to, 'e', "sv") < 0 || sd_bus_message_append_basic(to, 's', key) < 0 ||
                   sd_bus_message_copy(to, from, 0) < 0 || sd_bus_message_close_container(to) < 0) {
          return false;
        }
        if (sd_bus_message_exit_container(from) < 0) return false;
      }
      if (r < 0 || !AppendIpv4(to, *wanted) || sd_bus_message_close_container(to) < 0 ||
          sd_bus_message_exit_container(from) < 0)
        return false;
    } else if (sd_bus_message_copy(to, from, 0) < 0) {
      return false;
    }
    if (sd_bus_message_close_container(to) < 0 || sd_bus_message_exit_container(from) < 0) return false;
  }
  if (r < 0) return false;
  // A connection that had no "ipv4" group gets one holding just the new keys.
  if (wanted != nullptr && !sawIpv4) {
    if (sd_bus_message_open_container(to, 'e', "sa{sv}") < 0 || sd_bus_message_append(to, "s", "ipv4") < 0 ||
        sd_bus_message_open_container(to, 'a', "{sv}") < 0 || !AppendIpv4(to, *wanted) ||
        sd_bus_message_close_container(to) < 0 || sd_bus_message_close_container(to) < 0)
      return false;
  }
  return sd_bus_message_close_container(to) >= 0 && sd_bus_message_exit_container(from) >= 0;
}

// The "ipv4" group of a GetSettings answer: the method and the first DNS server.
std::optional<Ipv4Config> ReadIpv4(sd_bus_message* settings) {
  // The defaults stand for whatever the settings don't mention: with no "ipv4" group the answer is
  // DHCP with automatic DNS.
  Ipv4Config config;
  if (sd_bus_message_rewind(settings, 1) < 0 || sd_bus_message_enter_container(settings, 'a', "{sa{sv}}") < 0)
    return std::nullopt;
  while (sd_bus_message_enter_container(settings, 'e', "sa{sv}") > 0) {
    const char* group = nullptr;
    if (sd_bus_message_read_basic(settings, 's', &group) < 0) return std::nullopt;
    if (std::string_view(group) != "ipv4") {
      if (sd_bus_message_skip(settings, "a{sv}") < 0) return std::nullopt;
    } else {
      if (sd_bus_message_enter_container(settings, 'a', "{sv}") < 0) return std::nullopt;
      while (sd_bus_message_enter_container(settings, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read_basic(settings, 's', &key) < 0) return std::nullopt;
        const std::string_view name(key);
        if (name == "method" && sd_bus_message_enter_container(settings, 'v', "s") > 0) {
          const char* method = nullptr;
          if (sd_bus_message_read_basic(settings, 's', &method) < 0) return std::nullopt;
          // Any other method, not just "manual", reads as no DHCP.
          config.dhcp = std::string_view(method) == "auto";
          (void)sd_bus_message_exit_container(settings);
        } else if (name == "dns" && sd_bus_message_enter_container(settings, 'v', "au") > 0) {
          const void* data = nullptr;
          std::size_t size = 0;
          if (sd_bus_message_read_array(settings, 'u', &data, &size) < 0) return std::nullopt;
          // The size is in bytes. An empty list leaves automatic DNS in place; two servers give 8
          // bytes, of which the first 4 are taken.
          if (size >= sizeof config.dns) {
            std::memcpy(&config.dns, data, sizeof config.dns);
            config.dnsDhcp = false;
          }
          (void)sd_bus_message_exit_container(settings);
        } else if (sd_bus_message_skip(settings, "v") < 0) {
          return std::nullopt;
        }
        (void)sd_bus_message_exit_container(settings);
      }
      (void)sd_bus_message_exit_container(settings);
    }
    (void)sd_bus_message_exit_container(settings);
  }
  return config;
}

// Asks the bus daemon, not NetworkManager; a failed question counts as not running.
bool HasOwner(sd_bus* bus) {
  CallError error;
  Message reply;
  // sd-bus writes a "b" as an int, so a bool here would be too small.
  int owned = 0;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         &error.error, &reply.message, "s", nmbus::kService) < 0 ||
      sd_bus_message_read(reply.message, "b", &owned) < 0)
    return false;
  return owned != 0;
}

bool GetSettings(sd_bus* bus, const std::string& connection, Message& settings, std::string& why) {
  CallError error;
  const int r = sd_bus_call_method(bus, nmbus::kService, connection.c_str(), kConnectionIface, "GetSettings",
                                   &error.error, &settings.message, "");
  if (r < 0) why = error.text(r);
  return r >= 0;
}

// The settings `from`, changed by `wanted` when given, as the connection's
// in memory.
bool UpdateUnsaved(sd_bus* bus, const std::string& connection, sd_bus_message* from, const Ipv4Config* wanted,
                   std::string& why) {
  // The message is sent only once the copy is complete, so a failure halfway changes nothing in
  // NetworkManager.
  Message call;
  if (sd_bus_message_new_method_call(bus, &call.message, nmbus::kService, connection.c_str(), kConnectionIface,
                                     "UpdateUnsaved") < 0 ||
      !CopySettings(from, call.message, wanted)) {
    why = "the settings could not be written";
    return false;
  }
  CallError error;
  const int r = sd_bus_call(bus, call.message, 0, &error.error, nullptr);
  if (r < 0) why = error.text(r);
  return r >= 0;
}

std::optional<std::string> Activate(sd_bus* bus, const std::string& connection, const std::string& device,
                                    std::string& why) {
  CallError error;
  Message reply;
  const char* active = nullptr;
  const int r = sd_bus_call_method(bus, nmbus::kService, nmbus::kManagerPath, nmbus::kService, "ActivateConnection",
                                   &error.error, &reply.message, "ooo", connection.c_str(), device.c_str(), "/");
  if (r < 0 || sd_bus_message_read(reply.message, "o", &active) < 0 || active == nullptr) {
    why = r < 0 ? error.text(r) : "no active connection";
    return std::nullopt;
  }
  // Copied, because `active` points into the reply, which ends with this function.
  return std::string(active);
}

bool HasIpv4Address(sd_bus* bus, const std::string& active) {
  const std::string config = nmbus::StringProperty(bus, active, nmbus::kActiveIface, "Ip4Config", "o").value_or("/");
  if (config == "/") return false;
  nmbus::PropertyReply reply;
  if (!nmbus::GetProperty(bus, config, kIp4ConfigIface, "AddressData", "aa{sv}", reply) ||
      sd_bus_message_enter_container(reply.message, 'a', "a{sv}") < 0)
    return false;
  // Looks only at the array just entered: 0 means an element is still to come, so there is an
  // address. An error is negative and counts as none.
  return sd_bus_message_at_end(reply.message, 0) == 0;
}

// Whether the activation completes with an IPv4 address within the wait.
bool WaitActivated(sd_bus* bus, const std::string& active, std::uint32_t waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // An activation that failed ends deactivated, and its object goes.
    const auto state = nmbus::NumberProperty<std::uint32_t>(bus, active, nmbus::kActiveIface, "State", 'u');
    if (!state || *state >= kActiveDeactivating) return false;
    // Activated alone isn't enough: the state can come from IPv6 while IPv4 still has no address,
    // so polling goes on until the deadline.
    if (*state == kActiveActivated && HasIpv4Address(bus, active)) return true;
    // Tested after the state, so a wait of 0 still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace

// A failed open leaves the pointer null, which Find tests first; every query then answers as not
// managed.
NetworkManagerIpv4::NetworkManagerIpv4() {
  if (sd_bus_open_system(&bus_) < 0) bus_ = nullptr;
}

NetworkManagerIpv4::~NetworkManagerIpv4() { sd_bus_flush_close_unref(bus_); }

// Goes from the interface name to the device, its active connection and that one's settings path;
// a failed or empty step ends it with nothing. No result is cached, so each call sees the present
// state.
std::optional<NetworkManagerIpv4::Managed> NetworkManagerIpv4::Find(const std::string& kernelName) {
  // Asked only when it runs: a call to its name would otherwise start it.
  if (bus_ == nullptr || !HasOwner(bus_)) return std::nullopt;
  CallError error;
  Message reply;
  const char* device = nullptr;
  if (sd_bus_call_method(bus_, nmbus::kService, nmbus::kManagerPath, nmbus::kService, "GetDeviceByIpIface",
                         &error.error, &reply.message, "s", kernelName.c_str()) < 0 ||
      sd_bus_message_read(reply.message, "o", &device) < 0 || device == nullptr)
    return std::nullopt;
  Managed managed{device, {}};
  if (nmbus::NumberProperty<int>(bus_, managed.device, nmbus::kDeviceIface, "Managed", 'b').value_or(0) == 0)
    return std::nullopt;
  const std::string active =
      nmbus::StringProperty(bus_, managed.device, nmbus::kDeviceIface, "ActiveConnection", "o").value_or("/");
  if (active == "/") return std::nullopt;
  // The active connection is a short-lived object; its Connection property is the settings object
  // that GetSettings and UpdateUnsaved are called on.
  managed.connection = nmbus::StringProperty(bus_, active, nmbus::kActiveIface, "Connection", "o").value_or("/");
  if (managed.connection == "/") return std::nullopt;
  return managed;
}

bool NetworkManagerIpv4::Manages(const std::string& kernelName) { return Find(kernelName).has_value(); }

std::optional<Ipv4Config> NetworkManagerIpv4::Read(const std::string& kernelName) {
  const auto managed = Find(kernelName);
  if (!managed) return std::nullopt;
  Message settings;
  std::string why;
  if (!GetSettings(bus_, managed->connection, settings, why)) return std::nullopt;
  return ReadIpv4(settings.message);
}

// Blocks the caller for the wait plus the bus calls. `reason` is written only when the result is
// false.
bool NetworkManagerIpv4::Apply(const std::string& kernelName, const Ipv4Config& wanted, std::uint32_t waitMs,
                               std::string& reason) {
  const auto managed = Find(kernelName);
  if (!managed) {
    reason = "NetworkManager no longer holds a connection on " + kernelName;
    return false;
  }
  // Must be read before the update, after which NetworkManager would answer with the changed
  // settings.
  Message before;
  std::string why;
  if (!GetSettings(bus_, managed->connection, before, why)) {
    reason = "NetworkManager did not give the settings of " + kernelName + "'s connection: " + why;
    return false;
  }
  if (!UpdateUnsaved(bus_, managed->connection, before.message, &wanted, why)) {
    reason = "NetworkManager refused the change of " + kernelName + ": " + why;
    return false;
  }
  // The update alone doesn't touch the running interface; the new settings take hold when the
  // connection is activated.
  const auto active = Activate(bus_, managed->connection, managed->device, why);
  if (active && WaitActivated(bus_, *active, waitMs)) return true;
  // `why` belongs to the failed Activate only; a wait that ran out has no text of its own, so the
  // wording follows the mode that was asked for.
  if (!active) reason = "NetworkManager could not activate " + kernelName + "'s connection: " + why;
  else if (wanted.dhcp) reason = "no DHCP server gave " + kernelName + " an address";
  else reason = "NetworkManager could not give " + kernelName + " its address";
  // The settings the connection had, activated again; NetworkManager
  // completes that on its own.
  std::string putBack;
  // Passing no `wanted` copies `before` as it was. A separate string takes this step's error, so
  // the reason for the first failure isn't overwritten.
  if (UpdateUnsaved(bus_, managed->connection, before.message, nullptr, putBack))
    (void)Activate(bus_, managed->connection, managed->device, putBack);
  else
    reason += " (and its former settings could not be given back: " + putBack + ")";
  return false;
}

}  // namespace plat::net
