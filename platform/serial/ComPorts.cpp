/*
 * Opens serial ports and lists those present, putting the fakes registered in this process before
 * the machine's real devices. A number is turned into a path by the port map, and TermiosPort
 * opens that path.
 */
#include "platform/serial/ComPorts.h"

#include <algorithm>

#include "platform/serial/ComPortMap.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/SerialTypes.h"
#include "platform/serial/TermiosPort.h"

namespace plat {

std::unique_ptr<SerialPort> OpenComPort(std::uint32_t number) {
  if (number < 1 || number > kMaxComNumber) {
    SetLastError(err::FileNotFound);
    return nullptr;
  }
  // Looked up before the map is made, so opening a fake needs neither a scan nor the map's lock.
  if (const auto fake = FakeComPortRegistration::Find(number)) return fake->Open();
  ComPortMap map;
  std::string device;
  if (const ErrorCode e = map.PresentDevice(number, &device)) {
    SetLastError(e);
    return nullptr;
  }
  return TermiosPort::Open(device);
}

std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& path) {
  // A fake registered at the number the port map gives this device hides
  // it, as it hides it from OpenComPort.
  if (!FakeComPortRegistration::Numbers().empty()) {
    if (const auto number = ComPortMap().AssignedNumber(path)) {
      if (const auto fake = FakeComPortRegistration::Find(*number)) return fake->Open();
    }
  }
  return TermiosPort::Open(path);
}

std::vector<std::uint16_t> PresentComPorts() {
  std::vector<std::uint16_t> numbers = FakeComPortRegistration::Numbers();
  ComPortMap map;
  std::vector<ComPortMap::Entry> entries;
  // If the refresh fails, the list still gives the fakes.
  if (map.Refresh(&entries) == err::Success) {
    for (const auto& entry : entries) {
      if (entry.present) numbers.push_back(entry.number);
    }
  }
  std::sort(numbers.begin(), numbers.end());
  // A fake may share its number with a present device. Sorting puts equal numbers side by side, as
  // unique needs: 3, 5, 3 becomes 3, 5.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace plat
