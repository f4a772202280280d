/*
 * Finds the modem that owns a port by asking ModemManager over the system bus, and inhibits that
 * modem for the life of a hold. Take opens a connection, checks that the service is running, lists
 * its modems and compares each port name with the device path. On a match the connection passes to
 * the hold, whose destructor undoes the inhibition and closes it; on every other path Take closes
 * it and returns null. The message readers walk nested containers, so each one entered must be
 * left again in reverse order.
 */
#include "platform/serial/ModemManagerHold.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace plat {
namespace {

constexpr const char* kService = "org.freedesktop.ModemManager1";
constexpr const char* kManagerPath = "/org/freedesktop/ModemManager1";
constexpr const char* kModemIface = "org.freedesktop.ModemManager1.Modem";

// Releases the reply on every way out of a function; unref accepts null, so a failed call needs no
// special case. Strings read from a message point into it, so they are copied before the reply
// goes.
struct HoldReply {
  sd_bus_message* message = nullptr;
  HoldReply() = default;
  HoldReply(const HoldReply&) = delete;
  HoldReply& operator=(const HoldReply&) = delete;
  ~HoldReply() { sd_bus_message_unref(message); }
};

// The question goes to the bus daemon itself, since a call addressed to ModemManager's own name
// could start it. A failed call counts as not running.
bool NameHasOwner(sd_bus* bus) {
  sd_bus_error error{};
  HoldReply reply;
  const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", &error, &reply.message, "s", kService);
  sd_bus_error_free(&error);
  // sd-bus stores a 'b' value as an int, so a C++ bool would be too small to receive it.
  int owned = 0;
  return r >= 0 && sd_bus_message_read_basic(reply.message, 'b', &owned) >= 0 && owned != 0;
}

// A port can appear twice, from PrimaryPort and from Ports. That does no harm, because Take stops
// at the first match.
struct ModemEntry {
  std::string uid;
  std::vector<std::string> ports;
};

// One modem object's properties of the Modem interface (the message is
// inside its "a{sv}").
bool ReadModemProperties(sd_bus_message* m, ModemEntry* modem) {
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
  // Entering returns 0 at the end of the array, which ends the loop.
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read_basic(m, 's', &name) < 0 || name == nullptr) return false;
    if (std::strcmp(name, "Device") == 0 || std::strcmp(name, "PrimaryPort") == 0) {
      if (sd_bus_message_enter_container(m, 'v', "s") < 0) return false;
      const char* text = nullptr;
      if (sd_bus_message_read_basic(m, 's', &text) < 0) return false;
      if (text != nullptr && std::strcmp(name, "Device") == 0) modem->uid = text;
      if (text != nullptr && std::strcmp(name, "PrimaryPort") == 0 && *text != '\0') modem->ports.emplace_back(text);
      if (sd_bus_message_exit_container(m) < 0) return false;
    } else if (std::strcmp(name, "Ports") == 0) {
      if (sd_bus_message_enter_container(m, 'v', "a(su)") < 0) return false;
      if (sd_bus_message_enter_container(m, 'a', "(su)") < 0) return false;
      const char* port = nullptr;
      std::uint32_t type = 0;
      while (sd_bus_message_read(m, "(su)", &port, &type) > 0) {
        if (port != nullptr) modem->ports.emplace_back(port);
      }
      // The array is left first, then the variant around it.
      if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0) return false;
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return false;
    }
    if (sd_bus_message_exit_container(m) < 0) return false;
  }
  return sd_bus_message_exit_container(m) >= 0;
}

// The modems ModemManager has now, from its object manager.
std::optional<std::vector<ModemEntry>> ListModems(sd_bus* bus) {
  sd_bus_error error{};
  HoldReply reply;
  const int r = sd_bus_call_method(bus, kService, kManagerPath, "org.freedesktop.DBus.ObjectManager",
                                   "GetManagedObjects", &error, &reply.message, "");
  sd_bus_error_free(&error);
  // No value means the list could not be read, while an empty list means there are no modems. Take
  // returns null for both.
  if (r < 0) return std::nullopt;
  sd_bus_message* m = reply.message;
  std::vector<ModemEntry> modems;
  // The reply nests three levels: object path, then interface name, then that interface's
  // properties. Only the Modem interface is parsed; the others are skipped whole.
  if (sd_bus_message_enter_container(m, 'a', "{oa{sa{sv}}}") < 0) return std::nullopt;
  while (sd_bus_message_enter_container(m, 'e', "oa{sa{sv}}") > 0) {
    const char* path = nullptr;
    if (sd_bus_message_read_basic(m, 'o', &path) < 0) return std::nullopt;
    if (sd_bus_message_enter_container(m, 'a', "{sa{sv}}") < 0) return std::nullopt;
    while (sd_bus_message_enter_container(m, 'e', "sa{sv}") > 0) {
      const char* iface = nullptr;
      if (sd_bus_message_read_basic(m, 's', &iface) < 0) return std::nullopt;
      if (iface != nullptr && std::strcmp(iface, kModemIface) == 0) {
        ModemEntry modem;
        if (!ReadModemProperties(m, &modem)) return std::nullopt;
        // A modem without a uid is left out, as InhibitDevice has to be given one.
        if (!modem.uid.empty()) modems.push_back(std::move(modem));
      } else if (sd_bus_message_skip(m, "a{sv}") < 0) {
        return std::nullopt;
      }
      if (sd_bus_message_exit_container(m) < 0) return std::nullopt;
    }
    if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0) return std::nullopt;
  }
  return modems;
}

bool Inhibit(sd_bus* bus, const std::string& uid, bool inhibit) {
  sd_bus_error error{};
  HoldReply reply;
  // kService appears twice because the manager's interface has the same name as the service.
  const int r = sd_bus_call_method(bus, kService, kManagerPath, kService, "InhibitDevice", &error, &reply.message, "sb",
                                   uid.c_str(), inhibit ? 1 : 0);
  sd_bus_error_free(&error);
  return r >= 0;
}

std::string NameUnderDev(const std::string& path) {
  constexpr std::string_view kDev = "/dev/";
  // "/dev/pts/3" gives "pts/3"; a path outside /dev/ gives an empty string, which the caller takes
  // as no match.
  return path.rfind(kDev, 0) == 0 ? path.substr(kDev.size()) : std::string();
}

}  // namespace

bool ModemManagerHold::PortNamesDevice(std::string_view portName, const std::string& devicePath) {
  if (portName.empty()) return false;
  std::error_code ec;
  const std::string resolved = std::filesystem::weakly_canonical(devicePath, ec).string();
  // Both the given path and its resolved form are tried. If /dev/phone links to /dev/ttyACM0, the
  // names "phone" and "ttyACM0" both match. When resolving fails, the given path stands in for the
  // resolved one.
  for (const std::string& path : {devicePath, ec ? devicePath : resolved}) {
    const std::string name = NameUnderDev(path);
    if (!name.empty() && name == portName) return true;
  }
  return false;
}

std::unique_ptr<ModemManagerHold> ModemManagerHold::Take(const std::string& devicePath) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0 || bus == nullptr) return nullptr;
  // Each exit without a hold goes through here, so the connection is not leaked.
  const auto drop = [&bus] {
    sd_bus_flush_close_unref(bus);
    return nullptr;
  };
  // This check must come before ListModems, whose call is addressed to ModemManager.
  if (!NameHasOwner(bus)) return drop();
  const std::optional<std::vector<ModemEntry>> modems = ListModems(bus);
  if (!modems) return drop();
  for (const ModemEntry& modem : *modems) {
    for (const std::string& port : modem.ports) {
      if (!PortNamesDevice(port, devicePath)) continue;
      if (!Inhibit(bus, modem.uid, true)) return drop();
      // The hold takes over this same connection, which must stay open because the inhibition
      // lasts only as long as the connection that asked for it.
      return std::unique_ptr<ModemManagerHold>(new ModemManagerHold(bus, modem.uid));
    }
  }
  return drop();
}

ModemManagerHold::ModemManagerHold(sd_bus* bus, std::string uid) : bus_(bus), uid_(std::move(uid)) {}

// The inhibition is undone while the connection is still open. The result can be ignored, since
// closing the connection ends the inhibition too.
ModemManagerHold::~ModemManagerHold() {
  (void)Inhibit(bus_, uid_, false);
  sd_bus_flush_close_unref(bus_);
}

}  // namespace plat
