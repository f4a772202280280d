#include "platform/serial/ComPortMap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>

#include "platform/files/Locations.h"
#include "platform/files/UniqueFd.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/SerialTypes.h"
#include "platform/serial/SysfsTtyScan.h"

namespace plat {
namespace {

// Holds the map's lock file while it lives.
class MapLock {
 public:
  MapLock() {
    std::filesystem::path folder;
    try {
      folder = LocationPath(Location::MachineConfig);
    } catch (const std::system_error&) {
      return;
    }
    fd_ = UniqueFd(::open((folder / "serialports.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd_) return;
    int rc;
    do {
      rc = ::flock(fd_.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    locked_ = rc == 0;
  }
  [[nodiscard]] bool locked() const noexcept { return locked_; }

 private:
  UniqueFd fd_;
  bool locked_ = false;
};

std::string ComName(std::uint16_t number) { return "COM" + std::to_string(number); }

std::filesystem::path RootFromEnv(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::filesystem::path(value) : std::filesystem::path(fallback);
}

bool IsUsablePath(std::string_view device) {
  return !device.empty() && device.front() == '/' && device.find('\0') == std::string_view::npos;
}

}  // namespace

ComPortMap::Options ComPortMap::SystemOptions() {
  return Options{RootFromEnv("NUV_SYSFS_ROOT", "/sys"), RootFromEnv("NUV_DEV_ROOT", "/dev")};
}

std::optional<std::uint16_t> ComPortMap::ParseComName(std::string_view name) noexcept {
  if (name.size() < 4 || name.size() > 6 || !name.starts_with("COM") || name[3] == '0') return std::nullopt;
  unsigned value = 0;
  for (const char c : name.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > kMaxComNumber) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

ComPortMap::Assignments ComPortMap::AssignNumbers(const Assignments& existing, const std::vector<std::string>& devices) {
  Assignments added;
  std::uint16_t candidate = 1;
  for (const std::string& device : devices) {
    while (candidate <= kMaxComNumber && existing.contains(candidate)) ++candidate;
    if (candidate > kMaxComNumber) break;
    added.emplace(candidate++, device);
  }
  return added;
}

ErrorCode ComPortMap::ReadAssignments(Assignments* out) const {
  out->clear();
  const RegKey key = RegKey::Open(HKeyLocalMachine, kKeyPath, regaccess::Read);
  if (!key) return key.error() == err::FileNotFound ? err::Success : key.error();
  for (const std::string& name : key.ValueNames()) {
    const auto number = ParseComName(name);
    if (!number) continue;
    std::string device;
    if (key.QueryString(name, &device) != err::Success || !IsUsablePath(device)) continue;
    out->emplace(*number, std::move(device));
  }
  return err::Success;
}

std::vector<std::string> ComPortMap::ScannedDevices() const {
  std::vector<std::string> devices;
  for (const std::string& name : ScanSerialTtys(options_.sysfsRoot)) devices.push_back((options_.devRoot / name).string());
  return devices;
}

ErrorCode ComPortMap::Refresh(std::vector<Entry>* entries) {
  if (entries != nullptr) entries->clear();
  const MapLock lock;
  if (!lock.locked()) return err::AccessDenied;
  Assignments existing;
  if (const ErrorCode e = ReadAssignments(&existing)) return e;

  const std::vector<std::string> scanned = ScannedDevices();
  std::set<std::string> known;
  for (const auto& [number, device] : existing) known.insert(device);
  std::vector<std::string> unmapped;
  for (const std::string& device : scanned) {
    if (!known.contains(device)) unmapped.push_back(device);
  }
  const Assignments added = AssignNumbers(existing, unmapped);
  if (!added.empty()) {
    RegKey key = RegKey::Create(HKeyLocalMachine, kKeyPath);
    for (const auto& [number, device] : added) {
      if (const ErrorCode e = key.SetString(ComName(number), device)) return e;
      existing.emplace(number, device);
    }
  }
  if (entries == nullptr) return err::Success;

  const std::set<std::string> seen(scanned.begin(), scanned.end());
  for (const auto& [number, device] : existing) {
    const std::filesystem::path path(device);
    const bool scannedKind = path.parent_path() == options_.devRoot && IsSerialTtyName(path.filename().string());
    std::error_code ec;
    const bool present = seen.contains(device) || (!scannedKind && std::filesystem::exists(path, ec));
    entries->push_back(Entry{number, device, present});
  }
  return err::Success;
}

ErrorCode ComPortMap::PresentDevice(std::uint32_t number, std::string* device) {
  device->clear();
  if (number < 1 || number > kMaxComNumber) return err::FileNotFound;
  std::vector<Entry> entries;
  if (const ErrorCode e = Refresh(&entries)) return e;
  for (const Entry& entry : entries) {
    if (entry.number == number && entry.present) {
      *device = entry.device;
      return err::Success;
    }
  }
  return err::FileNotFound;
}

ErrorCode ComPortMap::AddDevice(const std::string& device, std::uint16_t* number) {
  *number = 0;
  if (!IsUsablePath(device)) return err::InvalidParameter;
  const MapLock lock;
  if (!lock.locked()) return err::AccessDenied;
  Assignments existing;
  if (const ErrorCode e = ReadAssignments(&existing)) return e;
  for (const auto& [n, d] : existing) {
    if (d == device) {
      *number = n;
      return err::Success;
    }
  }
  const Assignments added = AssignNumbers(existing, {device});
  if (added.empty()) return err::NoMoreItems;
  RegKey key = RegKey::Create(HKeyLocalMachine, kKeyPath);
  if (const ErrorCode e = key.SetString(ComName(added.begin()->first), device)) return e;
  *number = added.begin()->first;
  return err::Success;
}

ErrorCode ComPortMap::RemoveNumber(std::uint32_t number) {
  if (number < 1 || number > kMaxComNumber) return err::FileNotFound;
  const MapLock lock;
  if (!lock.locked()) return err::AccessDenied;
  RegKey key = RegKey::Open(HKeyLocalMachine, kKeyPath, regaccess::AllAccess);
  if (!key) return key.error();
  return key.DeleteValue(ComName(static_cast<std::uint16_t>(number)));
}

}  // namespace plat
