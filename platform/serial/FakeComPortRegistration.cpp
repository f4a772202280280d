/*
 * Keeps one process-wide map from COM number to fake device, guarded by a mutex. Constructing a
 * registration adds an entry and destroying it takes that entry out. Lookups lock the same mutex
 * and return copies, so a device or list of numbers stays usable after a registration ends.
 */
#include "platform/serial/FakeComPortRegistration.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/serial/SerialTypes.h"

namespace plat {
namespace {

struct Table {
  std::mutex mutex;
  std::map<std::uint16_t, std::shared_ptr<FakeSerialDevice>> devices;
};

Table& Registered() {
  static Table* table = new Table;  // never destroyed: registrations may end during exit
  return *table;
}

std::uint16_t CheckedNumber(std::uint32_t number) {
  if (number < 1 || number > kMaxComNumber) throw std::invalid_argument("COM number out of range");
  return static_cast<std::uint16_t>(number);
}

}  // namespace

FakeComPortRegistration::FakeComPortRegistration(std::uint32_t number, std::shared_ptr<FakeSerialDevice> device)
    : number_(CheckedNumber(number)) {
  if (!device) throw std::invalid_argument("no fake device");
  Table& table = Registered();
  std::lock_guard lock(table.mutex);
  // emplace leaves an existing entry alone. The throw leaves the constructor, so this object's
  // destructor never runs and cannot erase the other registration's entry.
  if (!table.devices.emplace(number_, std::move(device)).second) {
    throw std::invalid_argument("COM" + std::to_string(number_) + " has a fake device already");
  }
}

FakeComPortRegistration::~FakeComPortRegistration() {
  Table& table = Registered();
  std::lock_guard lock(table.mutex);
  table.devices.erase(number_);
}

std::shared_ptr<FakeSerialDevice> FakeComPortRegistration::Find(std::uint32_t number) {
  // The range is checked before the narrowing cast: 65539 would otherwise become 3 and find the
  // device at COM3.
  if (number < 1 || number > kMaxComNumber) return nullptr;
  Table& table = Registered();
  std::lock_guard lock(table.mutex);
  const auto it = table.devices.find(static_cast<std::uint16_t>(number));
  return it == table.devices.end() ? nullptr : it->second;
}

std::vector<std::uint16_t> FakeComPortRegistration::Numbers() {
  Table& table = Registered();
  std::lock_guard lock(table.mutex);
  std::vector<std::uint16_t> numbers;
  for (const auto& entry : table.devices) numbers.push_back(entry.first);
  return numbers;
}

}  // namespace plat
