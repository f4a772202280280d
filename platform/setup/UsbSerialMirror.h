#pragma once
// The USB serial devices of the machine, written into HKEY_LOCAL_MACHINE's
// "Enum" keys as their Windows drivers would have written them, so that code
// which tells a data card by the keys of its driver (which COM port the
// maker's USB modem sits on) recognises the real device plugged in here.
//
//   plat::MirrorUsbSerialDevices();   // before reading the keys
//
// For each present USB serial port with vendor V, product P, serial number
// S (when the device has one) and port name "COM<n>" (ComPortInterfaces.h):
//   SYSTEM\CurrentControlSet\Enum\USB\VID_V&PID_P\<S or the location>\Device Parameters
//       PortName = "COM<n>"
//   Enum\USBPORTS\VID_V&PID_P\<k>            (k = 0000, 0001, ... per kind,
//       PORTNAME = "COM<n>"                    in COM number order)
// and for a converter of the FTDI driver (vendor 0403) with a serial number:
//   SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_P+<S><letter>\0000\Device Parameters
//       PortName = "COM<n>"                  (letter A, B, ... by interface)
// V and P are four upper-case hex digits. The location form, for devices
// without a serial number, is "<bus>&<path>" from sysfs (dots become '&'),
// since the instance names Windows makes up for such devices cannot be
// rebuilt. Texts a device gives that could change the key's shape (a
// backslash or control byte in its serial number) make it count as having
// none.
//
// Keys of devices that are unplugged stay, as Windows keeps them: the COM
// map keeps a device's number while it is away, so they still name its port.
// Only string values named above are written; nothing else in "Enum" is
// touched.
//
// Failure modes: the first registry error is returned (RegKey.h numbers);
// the devices before it are written. A sysfs that cannot be read mirrors
// nothing and succeeds.
#include <cstddef>

#include "platform/core/Errors.h"
#include "platform/serial/ComPortMap.h"

namespace plat {

// Writes the keys of the machine's devices (ComPortMap::SystemOptions()) or
// of those under the given roots; `mirrored`, when given, gets the number of
// ports written.
[[nodiscard]] ErrorCode MirrorUsbSerialDevices(std::size_t* mirrored = nullptr);
[[nodiscard]] ErrorCode MirrorUsbSerialDevices(const ComPortMap::Options& options, std::size_t* mirrored = nullptr);

}  // namespace plat
