/*
 * Holds one process-wide set of simulated infrared devices, scripted failures and counters behind
 * a single mutex. Callers fill it with devices or a raw list and script failures; the socket side
 * takes a failure, asks for the list as bytes, finds a device by id and notes the connection. The
 * mutex is not recursive, so no member calls another locking member while it holds the lock.
 */
#include "platform/irda/SimulatedIrda.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace plat::irda {

struct SimulatedIrda::State {
  mutable std::mutex mutex;
  std::vector<SimulatedDevice> devices;
  std::optional<std::string> rawList;
  std::map<IrdaCall, std::pair<int, int>> failures;  // error, times
  int enumQueries = 0;
  int connections = 0;
  bool lastNineWire = false;
  bool present = false;
};

SimulatedIrda& SimulatedIrda::Instance() {
  static SimulatedIrda provider;
  return provider;
}

SimulatedIrda::State& SimulatedIrda::state() const {
  static State shared;
  return shared;
}

// The length is given because the bytes begin with a zero, at which a plain C string would end.
std::string NineWireParameters() {
  // Service type (0): 9-wire (4) and 3-wire cooked (2); port type (1): serial.
  return std::string("\x00\x01\x06\x01\x01\x01", 6);
}

void SimulatedIrda::AddDevice(SimulatedDevice device) {
  std::lock_guard lock(state().mutex);
  state().present = true;
  state().devices.push_back(std::move(device));
}

void SimulatedIrda::Clear() { SetStackPresent(true); }

bool SimulatedIrda::stackPresent() const {
  std::lock_guard lock(state().mutex);
  return state().present;
}

void SimulatedIrda::SetStackPresent(bool present) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.present = present;
  // Everything goes whichever way the flag is set, so devices and failures have to be added after
  // this call.
  s.devices.clear();
  s.rawList.reset();
  s.failures.clear();
  s.enumQueries = 0;
  s.connections = 0;
  s.lastNineWire = false;
}

void SimulatedIrda::FailNext(IrdaCall call, int error, int times) {
  std::lock_guard lock(state().mutex);
  // One entry per kind of call: a second script for the same kind replaces the first, it does not
  // queue behind it.
  state().failures[call] = {error, times};
}

void SimulatedIrda::SetRawDeviceList(std::string bytes) {
  std::lock_guard lock(state().mutex);
  state().present = true;
  state().rawList = std::move(bytes);
}

int SimulatedIrda::enumQueries() const {
  std::lock_guard lock(state().mutex);
  return state().enumQueries;
}

int SimulatedIrda::connections() const {
  std::lock_guard lock(state().mutex);
  return state().connections;
}

bool SimulatedIrda::lastConnectNineWire() const {
  std::lock_guard lock(state().mutex);
  return state().lastNineWire;
}

// Uses up one scripted failure. With times 2, the first call leaves 1, the second reaches 0 and
// erases the entry, and the third gets nullopt.
std::optional<int> SimulatedIrda::TakeFailure(IrdaCall call) {
  std::lock_guard lock(state().mutex);
  auto it = state().failures.find(call);
  if (it == state().failures.end()) return std::nullopt;
  const int error = it->second.first;
  if (--it->second.second <= 0) state().failures.erase(it);
  return error;
}

std::string SimulatedIrda::DeviceListBytes(std::size_t room) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  ++s.enumQueries;
  // Cut to the buffer only; the count inside the given bytes is left as it is, even when it no
  // longer matches.
  if (s.rawList) return s.rawList->substr(0, room);
  // As the stack does: as many records as the buffer holds, counted.
  const std::size_t fit = room < 4 ? 0 : (room - 4) / sizeof(DeviceInfo);
  const auto count = static_cast<std::uint32_t>(std::min(fit, s.devices.size()));
  std::string bytes(4 + count * sizeof(DeviceInfo), '\0');
  std::memcpy(bytes.data(), &count, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    DeviceInfo info{};
    const SimulatedDevice& d = s.devices[i];
    std::memcpy(info.deviceId, &d.deviceId, 4);
    // A name that fills the field has no terminating zero; a shorter one is followed by the zeros
    // of the fresh record.
    std::memcpy(info.deviceName, d.name.data(), std::min(d.name.size(), sizeof info.deviceName));
    info.hints1 = d.hints1;
    info.hints2 = d.hints2;
    info.charSet = d.charSet;
    std::memcpy(bytes.data() + 4 + i * sizeof(DeviceInfo), &info, sizeof info);
  }
  return bytes;
}

// Returns a copy, whose shared stream stays alive even if the provider is cleared meanwhile.
std::optional<SimulatedDevice> SimulatedIrda::FindDevice(const std::uint8_t id[4]) const {
  std::uint32_t wanted = 0;
  std::memcpy(&wanted, id, 4);
  std::lock_guard lock(state().mutex);
  for (const SimulatedDevice& d : state().devices)
    if (d.deviceId == wanted) return d;
  return std::nullopt;
}

void SimulatedIrda::NoteConnect(bool nineWire) {
  std::lock_guard lock(state().mutex);
  ++state().connections;
  state().lastNineWire = nineWire;
}

}  // namespace plat::irda
