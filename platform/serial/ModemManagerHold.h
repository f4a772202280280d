#pragma once
// Keeps ModemManager away from a serial port while the suite uses it. On
// most desktops ModemManager probes a phone's USB ports and then holds them
// as a modem, so that nobody else can open them. Before a port is opened,
// Take asks ModemManager (on the system bus, when it runs there) which of
// its modems has that port and, for that modem, calls InhibitDevice with the
// modem's Device uid: ModemManager lets go of all the modem's ports and
// leaves the device alone until the inhibition is undone, or until this
// process leaves the bus (so a crash gives it back too). The hold undoes it
// when it ends.
//
//   std::unique_ptr<plat::ModemManagerHold> hold = plat::ModemManagerHold::Take("/dev/ttyACM0");
//   ... open and use the port; hold (null when there was nothing to ask) ends with it
//
// Without a system bus, without ModemManager, or for a port none of its
// modems has, Take gives null and nothing changes. The bus named by
// DBUS_SYSTEM_BUS_ADDRESS is used when set (tests run a stand-in on a bus of
// their own). ModemManager is never started for this (no activation).
//
// Threads: a hold belongs to the thread that took it (it keeps its own bus
// connection).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sd_bus;

namespace plat {

class ModemManagerHold {
 public:
  // The modem of ModemManager's that has this port (by its device path).
  static std::unique_ptr<ModemManagerHold> Take(const std::string& devicePath);
  ~ModemManagerHold();
  ModemManagerHold(const ModemManagerHold&) = delete;
  ModemManagerHold& operator=(const ModemManagerHold&) = delete;

  // The modem's Device property, the uid the inhibition names.
  [[nodiscard]] const std::string& uid() const noexcept { return uid_; }

  // Whether a ModemManager port name ("ttyACM0", "pts/3") names this device
  // path ("/dev/ttyACM0", "/dev/pts/3"), the link the path may be resolved.
  [[nodiscard]] static bool PortNamesDevice(std::string_view portName, const std::string& devicePath);

 private:
  ModemManagerHold(sd_bus* bus, std::string uid);

  sd_bus* bus_;
  std::string uid_;
};

}  // namespace plat
