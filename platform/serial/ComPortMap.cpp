/*
 * Keeps a numbered table of serial devices in the registry and mirrors the present ones in the
 * system's port list. A refresh reads the stored paths and identities, matches them with a sysfs
 * scan, numbers what is left over, stores what changed and then rewrites the list. Refresh and
 * AddDevice take the lock file first and end in RefreshLocked, which relies on that lock being
 * held. AssignedNumber only reads and takes no lock.
 */
#include "platform/serial/ComPortMap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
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
  // Waits without limit for another holder. A failure does not throw from here but leaves locked_
  // false, so a caller must check locked() before it changes the map.
  MapLock() {
    std::filesystem::path folder;
    try {
      folder = LocationPath(Location::MachineConfig);
    } catch (const std::system_error&) {
      return;
    }
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and holding the
    // lock on. O_NOFOLLOW makes the open fail when the name is a symbolic link.
    fd_ = UniqueFd(::open((folder / "serialports.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd_) return;
    int rc;
    do {
      // A signal can interrupt the wait, which is then taken up again; another error ends it
      // unlocked.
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

// A variable that is set but empty counts as unset.
std::filesystem::path RootFromEnv(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::filesystem::path(value) : std::filesystem::path(fallback);
}

// A string_view can carry a NUL, where a C path would end early and name another file.
bool IsUsablePath(std::string_view device) {
  return !device.empty() && device.front() == '/' && device.find('\0') == std::string_view::npos;
}

// The number of a tty name of one kind ("ttyACM12" with "ttyACM" gives 12).
std::optional<unsigned long> TtyNumberOf(std::string_view name, std::string_view kind) {
  // At most six digits follow the kind, so the value stays within 999999 and cannot overflow. The
  // bare kind gives nothing.
  if (!name.starts_with(kind) || name.size() == kind.size() || name.size() > kind.size() + 6) return std::nullopt;
  unsigned long value = 0;
  for (const char c : name.substr(kind.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

// Writes the present ports into the system's serial-port list and removes
// what the map wrote there for ports that are gone.
ErrorCode WriteDeviceMap(const std::vector<ComPortMap::Entry>& entries) {
  // Both are built from the entries, but mapped includes absent ports: that is how a value left by
  // a port now gone is recognised as the map's own. When two devices share a value name, emplace
  // keeps the first entry, the one with the lower number.
  std::map<std::string, std::string> wanted;
  std::set<std::string> mapped;
  for (const ComPortMap::Entry& entry : entries) {
    mapped.insert(ComName(entry.number));
    if (entry.present) wanted.emplace(ComPortMap::DeviceMapName(entry.device), ComName(entry.number));
  }
  RegKey key = RegKey::Create(HKeyLocalMachine, ComPortMap::kDeviceMapPath);
  if (!key) return key.error();
  for (const std::string& name : key.ValueNames()) {
    std::string value;
    if (key.QueryString(name, &value) != err::Success || !mapped.contains(value)) continue;
    // A value that is already right is kept; one that names a mapped port under the wrong device
    // is deleted, and the loop below writes the right ones.
    if (const auto it = wanted.find(name); it != wanted.end() && it->second == value) continue;
    if (const ErrorCode e = key.DeleteValue(name)) return e;
  }
  for (const auto& [name, port] : wanted) {
    std::string value;
    if (key.QueryString(name, &value) == err::Success && value == port) continue;
    if (const ErrorCode e = key.SetString(name, port)) return e;
  }
  return err::Success;
}

}  // namespace

ComPortMap::Options ComPortMap::SystemOptions() {
  return Options{RootFromEnv("NUV_SYSFS_ROOT", "/sys"), RootFromEnv("NUV_DEV_ROOT", "/dev")};
}

std::string ComPortMap::DeviceMapName(std::string_view device) {
  // The kind is judged by the part after the last slash, so "/dev/ttyACM12" is tried as
  // "ttyACM12".
  const std::string_view base = device.substr(device.find_last_of('/') == std::string_view::npos ? 0 : device.find_last_of('/') + 1);
  if (const auto n = TtyNumberOf(base, "ttyS")) return "\\Device\\Serial" + std::to_string(*n);
  if (const auto n = TtyNumberOf(base, "ttyACM")) {
    std::string digits = std::to_string(*n);
    // Pads to three digits: 12 becomes "012", while 1234 stays as it is.
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return "\\Device\\USBSER" + digits;
  }
  if (const auto n = TtyNumberOf(base, "ttyUSB")) return "\\Device\\VCP" + std::to_string(*n);
  if (const auto n = TtyNumberOf(base, "rfcomm")) return "\\DEVICE\\BTPORT" + std::to_string(*n);
  std::string_view rest = device;
  if (rest.starts_with("/dev/")) rest.remove_prefix(5);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  // Other devices keep their folders in the name, with slashes made underscores, so that
  // "/dev/pts/3" gives "\Device\pts_3" and "/tmp/x" gives "\Device\tmp_x".
  std::string name = "\\Device\\";
  for (const char c : rest) name += c == '/' ? '_' : c;
  return name;
}

std::optional<std::uint16_t> ComPortMap::ParseComName(std::string_view name) noexcept {
  // The length leaves one to three digits, so the sum below stays under 1000. Refusing a leading
  // zero gives each number a single spelling, the one ComName writes.
  if (name.size() < 4 || name.size() > 6 || !name.starts_with("COM") || name[3] == '0') return std::nullopt;
  unsigned value = 0;
  for (const char c : name.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > kMaxComNumber) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The candidate only moves upward, which still gives the lowest free number each time. With 1 and
// 3 taken, two devices get 2 and 4. The result holds just the additions; existing is not changed.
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

std::optional<std::uint16_t> ComPortMap::AssignedNumber(std::string_view device) const {
  Assignments assignments;
  if (ReadAssignments(&assignments) != err::Success) return std::nullopt;
  const Assignments identities = ReadIdentities();
  // The number of the device now at that name: by its identity when it has
  // one, else the number kept for the name alone.
  const std::filesystem::path path(device);
  // Only a device directly in the device root has an identity looked up; "/dev/pts/3" has the
  // parent "/dev/pts" and goes by its path.
  const std::string identity =
      path.parent_path() == options_.devRoot ? SerialTtyIdentity(options_.sysfsRoot, path.filename().string()) : "";
  if (!identity.empty()) {
    // The identity comes first because the stored path may be out of date: a phone kept as COM5 at
    // ttyACM0 is found as COM5 at ttyACM1 even before a refresh.
    for (const auto& [number, id] : identities) {
      if (id == identity) return number;
    }
  }
  for (const auto& [number, held] : assignments) {
    // A number with a stored identity is not given to a device with a different one, though the
    // path is the same.
    if (held == device && (identity.empty() || !identities.contains(number))) return number;
  }
  return std::nullopt;
}

ErrorCode ComPortMap::ReadAssignments(Assignments* out) const {
  out->clear();
  const RegKey key = RegKey::Open(HKeyLocalMachine, kKeyPath, regaccess::Read);
  // A missing key is a machine with nothing mapped yet, not a failure.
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
  // The scan's order decides which of several new devices gets the lower number.
  for (const std::string& name : ScanSerialTtys(options_.sysfsRoot)) devices.push_back((options_.devRoot / name).string());
  return devices;
}

ErrorCode ComPortMap::Refresh(std::vector<Entry>* entries) {
  // Emptied before the lock is tried, so that a caller refused the lock is not left with old
  // entries.
  if (entries != nullptr) entries->clear();
  const MapLock lock;
  if (!lock.locked()) return err::AccessDenied;
  return RefreshLocked(entries);
}

ComPortMap::Assignments ComPortMap::ReadIdentities() const {
  Assignments identities;
  const RegKey key = RegKey::Open(HKeyLocalMachine, kIdentityKeyPath, regaccess::Read);
  // No error is reported: without identities the matching falls back on paths.
  if (!key) return identities;
  for (const std::string& name : key.ValueNames()) {
    const auto number = ParseComName(name);
    std::string identity;
    if (!number || key.QueryString(name, &identity) != err::Success || identity.empty()) continue;
    identities.emplace(*number, std::move(identity));
  }
  return identities;
}

// The caller must hold the map's lock from before the call, since the numbers are read, chosen and
// written here as one step.
ErrorCode ComPortMap::RefreshLocked(std::vector<Entry>* entries) {
  std::vector<Entry> local;
  std::vector<Entry>& out = entries != nullptr ? *entries : local;
  out.clear();
  Assignments existing;
  if (const ErrorCode e = ReadAssignments(&existing)) return e;
  Assignments identities = ReadIdentities();
  // The view points into identities, so it must not be kept past a change to that entry.
  const auto identityOf = [&](std::uint16_t number) {
    const auto it = identities.find(number);
    return it != identities.end() ? std::string_view(it->second) : std::string_view();
  };

  const std::vector<std::string> scanned = ScannedDevices();
  // Which number stands for each device found now.
  std::map<std::string, std::uint16_t> owner;
  // These collect only what differs from the registry, so a refresh that finds nothing new leaves
  // both keys unwritten.
  Assignments movedPaths;
  Assignments newIdentities;
  std::vector<std::string> unmapped;
  for (const std::string& device : scanned) {
    const std::string identity = SerialTtyIdentity(options_.sysfsRoot, std::filesystem::path(device).filename().string());
    std::optional<std::uint16_t> number;
    if (!identity.empty()) {
      // The number of this device, wherever the kernel put it now; else
      // a number kept for its name alone, from before identities were kept.
      for (const auto& [n, id] : identities) {
        if (id == identity) number = n;
      }
      if (!number) {
        // A number that has an identity is passed over here: its path may be this one, but it
        // belongs to another device that is away.
        for (const auto& [n, path] : existing) {
          if (path == device && identityOf(n).empty() && !number) number = n;
        }
        if (number) newIdentities.emplace(*number, identity);
      }
      // A number known by its identity alone gets an empty path from the subscript, which differs
      // from the device and so is stored too.
      if (number && existing[*number] != device) movedPaths.emplace(*number, device);
    } else {
      for (const auto& [n, path] : existing) {
        if (path == device && identityOf(n).empty() && !number) number = n;
      }
    }
    if (number) {
      // When two phones swap names, each number takes its new path here. The owner table later
      // tells which number a path stands for if an absent port still holds the same one.
      existing[*number] = device;
      owner[device] = *number;
    } else {
      unmapped.push_back(device);
    }
  }
  // Numbers for the devices seen for the first time, with their identities.
  const Assignments added = AssignNumbers(existing, unmapped);
  // The absent ports were still in existing, so none of their numbers was handed out. A device
  // left without a number gets no entry.
  for (const auto& [number, device] : added) {
    existing.emplace(number, device);
    owner[device] = number;
    movedPaths.emplace(number, device);
    const std::string identity = SerialTtyIdentity(options_.sysfsRoot, std::filesystem::path(device).filename().string());
    if (!identity.empty()) newIdentities.emplace(number, identity);
  }
  // Paths are stored before identities. If the second step fails, a new number has a path without
  // an identity, and the next refresh that finds the device there adds it.
  if (!movedPaths.empty()) {
    RegKey key = RegKey::Create(HKeyLocalMachine, kKeyPath);
    for (const auto& [number, device] : movedPaths) {
      if (const ErrorCode e = key.SetString(ComName(number), device)) return e;
    }
  }
  if (!newIdentities.empty()) {
    RegKey key = RegKey::Create(HKeyLocalMachine, kIdentityKeyPath);
    for (const auto& [number, identity] : newIdentities) {
      if (const ErrorCode e = key.SetString(ComName(number), identity)) return e;
      identities[number] = identity;
    }
  }

  for (const auto& [number, device] : existing) {
    const std::filesystem::path path(device);
    // The scan decides for names it could have found, everything else by whether its path exists.
    // If COM5 is away and a new device got COM6 at its old path, both entries hold that path, but
    // only COM6 owns it and is present.
    const bool scannedKind = path.parent_path() == options_.devRoot && IsSerialTtyName(path.filename().string());
    std::error_code ec;
    const auto held = owner.find(device);
    const bool present = scannedKind ? held != owner.end() && held->second == number : std::filesystem::exists(path, ec);
    out.push_back(Entry{number, device, present});
  }
  // The numbers are already stored by now, so an error from here does not undo them.
  return WriteDeviceMap(out);
}

ErrorCode ComPortMap::PresentDevice(std::uint32_t number, std::string* device) {
  device->clear();
  if (number < 1 || number > kMaxComNumber) return err::FileNotFound;
  std::vector<Entry> entries;
  // Refreshing first gives the path the device has now, not the one last stored.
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
  // Locked before the read, so that two programs cannot pick the same free number.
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
  // One device was asked for, so an empty result means that no number is free.
  if (added.empty()) return err::NoMoreItems;
  RegKey key = RegKey::Create(HKeyLocalMachine, kKeyPath);
  if (const ErrorCode e = key.SetString(ComName(added.begin()->first), device)) return e;
  *number = added.begin()->first;
  // Refresh would open the lock file anew and wait for the lock held here. An error from this call
  // leaves the device mapped and its number set.
  return RefreshLocked(nullptr);
}

ErrorCode ComPortMap::RemoveNumber(std::uint32_t number) {
  if (number < 1 || number > kMaxComNumber) return err::FileNotFound;
  const MapLock lock;
  if (!lock.locked()) return err::AccessDenied;
  RegKey key = RegKey::Open(HKeyLocalMachine, kKeyPath, regaccess::AllAccess);
  if (!key) return key.error();
  const std::string port = ComName(static_cast<std::uint16_t>(number));
  if (const ErrorCode e = key.DeleteValue(port)) return e;
  // A leftover identity would give the device this number again at the next refresh.
  if (RegKey identities = RegKey::Open(HKeyLocalMachine, kIdentityKeyPath, regaccess::AllAccess)) {
    (void)identities.DeleteValue(port);
  }
  // The port leaves the system's list too.
  RegKey list = RegKey::Open(HKeyLocalMachine, kDeviceMapPath, regaccess::AllAccess);
  if (list) {
    // Done here because WriteDeviceMap would take a value naming an unmapped number for someone
    // else's and leave it.
    for (const std::string& name : list.ValueNames()) {
      std::string value;
      if (list.QueryString(name, &value) == err::Success && value == port) (void)list.DeleteValue(name);
    }
  }
  return err::Success;
}

}  // namespace plat
