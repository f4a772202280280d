/*
 * Writes each present USB serial port's COM name into the registry keys where its Windows driver
 * would have left it. The overload taking Options does the work: it keeps the USB ports named
 * "COM...", sorts them by number and writes their keys port by port. Text that comes from a device
 * passes IsPlainKeyPart before it joins a path. The first failed write ends the run, and keys
 * written before it stay.
 */
#include "platform/setup/UsbSerialMirror.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/RegKey.h"
#include "platform/setup/ComPortInterfaces.h"

namespace plat {
namespace {

// A device text may only become one part of a key path.
bool IsPlainKeyPart(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters.
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string HexId(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id));
  return text;
}

// Needs "COM" and at least one digit after it, as stoul throws without one; "COM12" gives 12.
unsigned ComNumberOfPort(const std::string& portName) {
  return static_cast<unsigned>(std::stoul(portName.substr(3)));
}

// "USB 2-1.4" gives "2&1&4".
std::string LocationInstance(const ComPortInterface& port) {
  // A location that is not in the "USB " form, such as a device's own interface text, is dropped
  // and ends as "0000".
  std::string text = port.location.starts_with("USB ") ? port.location.substr(4) : std::string();
  for (char& c : text) {
    if (c == '-' || c == '.') c = '&';
  }
  return IsPlainKeyPart(text) ? text : std::string("0000");
}

ErrorCode WritePortName(std::string_view path, std::string_view valueName, std::string_view portName) {
  RegKey key = RegKey::Create(HKeyLocalMachine, path, regaccess::AllAccess);
  if (!key) return key.error();
  return key.SetString(valueName, portName);
}

}  // namespace

ErrorCode MirrorUsbSerialDevices(std::size_t* mirrored) {
  return MirrorUsbSerialDevices(ComPortMap::SystemOptions(), mirrored);
}

ErrorCode MirrorUsbSerialDevices(const ComPortMap::Options& options, std::size_t* mirrored) {
  if (mirrored != nullptr) *mirrored = 0;
  std::vector<ComPortInterface> ports;
  for (ComPortInterface& port : ListComPortInterfaces(options)) {
    if (port.usb && port.portName.starts_with("COM")) ports.push_back(std::move(port));
  }
  // Compares numbers, not text, so COM10 comes after COM2. The order decides which port of a kind
  // gets index 0000.
  std::stable_sort(ports.begin(), ports.end(), [](const ComPortInterface& a, const ComPortInterface& b) {
    return ComNumberOfPort(a.portName) < ComNumberOfPort(b.portName);
  });
  std::map<std::string, unsigned> kindCount;
  for (const ComPortInterface& port : ports) {
    const UsbSerialIdentity& usb = *port.usb;
    const std::string kind = "VID_" + HexId(usb.vendorId) + "&PID_" + HexId(usb.productId);
    const bool hasSerial = IsPlainKeyPart(usb.serial);
    const std::string instance = hasSerial ? usb.serial : LocationInstance(port);
    ErrorCode error = WritePortName("SYSTEM\\CurrentControlSet\\Enum\\USB\\" + kind + "\\" + instance + "\\Device Parameters",
                                    "PortName", port.portName);
    char index[8];
    // A new kind starts at 0, so its ports get 0000, 0001 and so on; every run counts afresh and
    // writes over the same indexes.
    std::snprintf(index, sizeof index, "%04u", kindCount[kind]++);
    if (error == err::Success) error = WritePortName("Enum\\USBPORTS\\" + kind + "\\" + index, "PORTNAME", port.portName);
    if (error == err::Success && usb.vendorId == 0x0403 && hasSerial) {
      // Interface 0 gives 'A', 1 gives 'B' and 25 gives 'Z'; a number outside that range falls
      // back to 'A'.
      const char letter = static_cast<char>('A' + (usb.interfaceNumber > 0 && usb.interfaceNumber < 26 ? usb.interfaceNumber : 0));
      error = WritePortName("SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_" + HexId(usb.productId) + "+" +
                                usb.serial + letter + "\\0000\\Device Parameters",
                            "PortName", port.portName);
    }
    if (error != err::Success) return error;
    // Reached only when all of the port's keys were written, so a failing port is not counted.
    if (mirrored != nullptr) ++*mirrored;
  }
  return err::Success;
}

}  // namespace plat
