/*
 * Presents the wireless interfaces of a sysfs tree below root_ as NDIS adapters. ListAdapters
 * finds them and gives each an NDIS name derived from its address; OpenAdapter and OpenDeviceFile
 * list again to turn such a name back into an interface, and file it in handles_ under a new
 * number. Request and QueryDeviceFile look the number up under mutex_, copy the interface name and
 * let the shared Query read the values after the lock is released. A flag beside each name keeps
 * adapter handles and device file handles apart. Setting values and controlling services are
 * refused.
 */
#include "platform/wlan/LinuxWlan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/wlan/Oids.h"

namespace plat::wlan {
namespace {

// These reach callers through the error parameters and follow the Win32 error numbering, so errno
// values must not be mixed in.
constexpr std::uint32_t kLinuxFileNotFound = 2;
constexpr std::uint32_t kLinuxInvalidHandle = 6;
constexpr std::uint32_t kLinuxGenFailure = 31;
constexpr std::uint32_t kLinuxInsufficientBuffer = 122;
constexpr std::uint32_t kLinuxServiceMissing = 1060;
constexpr std::string_view kLinuxFilePrefix = "\\\\.\\";
constexpr std::string_view kLinuxDevicePrefix = "\\DEVICE\\";

// Returns the first line without trailing white space. A missing or unreadable file gives an empty
// string, just as an empty file does, so callers treat both as "no value".
std::string ReadSysText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Accepts decimal digits only: an empty text, a sign or a stray letter gives nothing, and the
// caller can tell that from a real 0.
std::optional<std::uint64_t> ReadSysNumber(const std::filesystem::path& path) {
  const std::string text = ReadSysText(path);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoull(text);
}

// "aa:bb:cc:dd:ee:ff" as six bytes; nothing when it isn't one.
std::optional<std::string> ParseMacAddress(std::string_view text) {
  if (text.size() != 17) return std::nullopt;
  std::string bytes;
  // Each step takes two digits and the separator after them. The separators sit at 2, 5, 8, 11 and
  // 14; in the last step, i = 15, position 17 is past the end and is not read.
  for (std::size_t i = 0; i < 17; i += 3) {
    if (i + 2 < 17 && text[i + 2] != ':') return std::nullopt;
    unsigned value = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[j])));
      // Builds the byte digit by digit: "1f" gives 1, then 1 * 16 + 15 = 31.
      if (c >= '0' && c <= '9') value = value * 16 + static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
      else return std::nullopt;
    }
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// Either entry marks a wireless interface. The error_code overloads turn a failed lookup into
// false instead of an exception.
bool IsWirelessInterface(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::exists(dir / "wireless", ec) || std::filesystem::exists(dir / "phy80211", ec);
}

// Letters are lowered first, so the same address in capitals gives the same hash. The constants
// and the order of the two steps decide every NDIS name, and changing them renames all adapters.
std::uint64_t HashAddress(std::string_view text, std::uint64_t seed) {
  std::uint64_t hash = seed;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
    hash *= 1099511628211ULL;
  }
  return hash;
}

// Copies the whole answer or nothing. A 4-byte answer with length 2, or with a null buffer, sets
// needed to 4 and returns InvalidLength, which lets a caller ask for the size first. Only one of
// written and needed is set here, so the caller must have cleared both.
std::uint32_t CopyAnswer(const std::string& bytes, void* buffer, std::uint32_t length, std::uint32_t& written,
                         std::uint32_t& needed) {
  const auto size = static_cast<std::uint32_t>(bytes.size());
  if (buffer == nullptr || length < size) {
    needed = size;
    return ndis::InvalidLength;
  }
  std::memcpy(buffer, bytes.data(), size);
  written = size;
  return ndis::Success;
}

std::string LinuxDword(std::uint64_t value) {
  // Values beyond 32 bits stay at the maximum instead of wrapping: 5,000,000,000 becomes
  // 0xFFFFFFFF and not 705,032,704.
  const auto v = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
  std::string bytes(4, '\0');
  // Writes the lowest byte first whatever the host's byte order: 1500, which is 0x05DC, becomes DC
  // 05 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

// The name depends on the address alone, so a later listing gives an adapter the same name and an
// open by name can find it. The second hash is seeded from the first, and together they fill the
// 32 hexadecimal digits. The result is 46 characters long, well within the buffer.
std::string NdisNameForAddress(std::string_view address) {
  const std::uint64_t a = HashAddress(address, 14695981039346656037ULL);
  const std::uint64_t b = HashAddress(address, a ^ 0x9E3779B97F4A7C15ULL);
  char text[64];
  std::snprintf(text, sizeof text, "\\DEVICE\\{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  return text;
}

std::optional<std::vector<AdapterIdentity>> LinuxWlan::ListAdapters(std::uint32_t& error) {
  std::error_code ec;
  const std::filesystem::path net = root_ / "class" / "net";
  std::filesystem::directory_iterator it(net, ec);
  // Only a directory that cannot be opened is an error. A system without wireless interfaces gives
  // an empty list and error 0.
  if (ec) {
    error = kLinuxFileNotFound;
    return std::nullopt;
  }
  std::vector<std::pair<std::string, AdapterIdentity>> found;
  for (const auto& entry : it) {
    if (!IsWirelessInterface(entry.path())) continue;
    const std::string name = entry.path().filename().string();
    std::string address = ReadSysText(entry.path() / "address");
    if (!ParseMacAddress(address)) address = name;  // no usable address: the name keeps it apart
    // The friendly name has to remain the interface name, because the open functions store it and
    // Query uses it as a directory name.
    found.push_back({name, AdapterIdentity{name, NdisNameForAddress(address)}});
  }
  // Directory order is unspecified; sorting by interface name keeps the order of adapters stable
  // between calls.
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<AdapterIdentity> list;
  for (auto& [name, identity] : found) list.push_back(std::move(identity));
  error = 0;
  return list;
}

// Lists afresh on each call, so an interface that has gone is no longer found. The comparison is
// exact, and an empty result means that nothing matched.
std::string LinuxWlan::InterfaceOf(std::string_view ndisName) {
  std::uint32_t error = 0;
  auto list = ListAdapters(error);
  if (!list) return {};
  for (const AdapterIdentity& a : *list)
    if (a.ndisName == ndisName) return a.friendlyName;
  return {};
}

// Takes mutex_ itself, so it is called without the lock held. One counter serves both kinds of
// handle, so a number never stands for an adapter and a device file at once.
std::intptr_t LinuxWlan::NewHandle(const std::string& interfaceName, bool deviceFile) {
  std::lock_guard lock(mutex_);
  const std::intptr_t handle = nextHandle_++;
  handles_[handle] = {interfaceName, deviceFile};
  return handle;
}

std::intptr_t LinuxWlan::OpenAdapter(std::string_view ndisName, std::uint32_t& error) {
  const std::string interfaceName = InterfaceOf(ndisName);
  if (interfaceName.empty()) {
    error = kLinuxFileNotFound;
    return kInvalidHandle;
  }
  error = 0;
  return NewHandle(interfaceName, false);
}

bool LinuxWlan::CloseAdapter(std::intptr_t handle) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(handle);
  // The flag is true for device files. Such a handle is refused here and stays open, and closing
  // an adapter twice returns false the second time.
  if (it == handles_.end() || it->second.second) return false;
  handles_.erase(it);
  return true;
}

std::uint32_t LinuxWlan::Query(const std::string& interfaceName, std::uint32_t oidValue, void* buffer,
                               std::uint32_t length, std::uint32_t& written, std::uint32_t& needed) {
  const std::filesystem::path dir = root_ / "class" / "net" / interfaceName;
  // Cleared before the switch because CopyAnswer sets only one of the two and the NotSupported
  // paths set neither.
  written = 0;
  needed = 0;
  switch (oidValue) {
    case oid::GenPhysicalMedium:
      return CopyAnswer(LinuxDword(1), buffer, length, written, needed);  // wireless LAN
    case oid::GenHardwareStatus:
      return CopyAnswer(LinuxDword(0), buffer, length, written, needed);
    case oid::GenMediaConnectStatus: {
      const auto carrier = ReadSysNumber(dir / "carrier");
      // The sense is reversed: a carrier of 1 is answered with 0, connected, and anything else
      // with 1. A carrier that cannot be read counts as disconnected.
      return CopyAnswer(LinuxDword(carrier.value_or(0) == 1 ? 0 : 1), buffer, length, written, needed);
    }
    case oid::GenVendorDescription: {
      std::error_code ec;
      const auto driver = std::filesystem::read_symlink(dir / "device" / "driver", ec);
      // The last part of the driver link is the driver's name; without a link the interface name
      // stands in for it. The terminating zero counts towards the length, so "wlan0" needs 6
      // bytes.
      std::string text = ec ? interfaceName : driver.filename().string();
      text.push_back('\0');
      return CopyAnswer(text, buffer, length, written, needed);
    }
    case oid::Dot3CurrentAddress:
    case oid::Dot3PermanentAddress: {
      const auto mac = ParseMacAddress(ReadSysText(dir / "address"));
      if (!mac) return ndis::NotSupported;
      return CopyAnswer(*mac, buffer, length, written, needed);
    }
    case oid::GenTransmitBlockSize:
    case oid::GenReceiveBlockSize: {
      const auto mtu = ReadSysNumber(dir / "mtu");
      if (!mtu) return ndis::NotSupported;
      return CopyAnswer(LinuxDword(*mtu), buffer, length, written, needed);
    }
    case oid::GenXmitOk:
    case oid::GenRcvOk: {
      const auto count =
          ReadSysNumber(dir / "statistics" / (oidValue == oid::GenXmitOk ? "tx_packets" : "rx_packets"));
      if (!count) return ndis::NotSupported;
      return CopyAnswer(LinuxDword(*count), buffer, length, written, needed);
    }
    case oid::GenBytesXmit:
    case oid::GenBytesRcv: {
      const auto bytes =
          ReadSysNumber(dir / "statistics" / (oidValue == oid::GenBytesXmit ? "tx_bytes" : "rx_bytes"));
      if (!bytes) return ndis::NotSupported;
      // Byte counts are answered with 8 bytes, unlike the packet counts with 4. A caller offering
      // 4 bytes gets InvalidLength and needed = 8.
      std::string answer(8, '\0');
      for (int i = 0; i < 8; ++i) answer[static_cast<std::size_t>(i)] = static_cast<char>((*bytes >> (8 * i)) & 0xFF);
      return CopyAnswer(answer, buffer, length, written, needed);
    }
    case oid::GenSupportedList: {
      std::string list;
      // Has to be kept in step with the cases above when one is added or removed. The twelve
      // entries of 4 bytes each make an answer of 48 bytes.
      for (std::uint32_t o : {oid::GenPhysicalMedium, oid::GenHardwareStatus, oid::GenMediaConnectStatus,
                              oid::GenVendorDescription, oid::Dot3CurrentAddress, oid::Dot3PermanentAddress,
                              oid::GenTransmitBlockSize, oid::GenReceiveBlockSize, oid::GenXmitOk, oid::GenRcvOk,
                              oid::GenBytesXmit, oid::GenBytesRcv})
        list += LinuxDword(o);
      return CopyAnswer(list, buffer, length, written, needed);
    }
    default:
      return ndis::NotSupported;
  }
}

std::uint32_t LinuxWlan::Request(std::intptr_t handle, RequestKind kind, std::uint32_t oidValue, void* buffer,
                                 std::uint32_t length, std::uint32_t& written, std::uint32_t& needed) {
  std::string interfaceName;
  {
    // The lock covers only the lookup. The name is copied because another thread may erase the
    // entry while Query is reading files.
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end() || it->second.second) return ndis::Failure;
    interfaceName = it->second.first;
  }
  written = 0;
  needed = 0;
  // Decided after the handle check, so a set on an unknown handle gives Failure and not
  // NotSupported.
  if (kind == RequestKind::Set) return ndis::NotSupported;
  return Query(interfaceName, oidValue, buffer, length, written, needed);
}

std::intptr_t LinuxWlan::OpenDeviceFile(std::string_view path, std::uint32_t& error) {
  // Set first so that the early returns below all report it; it becomes 0 only once a match is
  // found.
  error = kLinuxFileNotFound;
  if (path.substr(0, kLinuxFilePrefix.size()) != kLinuxFilePrefix) return kInvalidHandle;
  // Swaps the file prefix for the device prefix: "\\.\{...}" becomes "\DEVICE\{...}", the form in
  // which adapters are listed.
  const std::string wanted = std::string(kLinuxDevicePrefix) + std::string(path.substr(kLinuxFilePrefix.size()));
  // A separate variable, because a successful listing writes 0 and would wipe out the "not found"
  // already stored in error.
  std::uint32_t listError = 0;
  auto list = ListAdapters(listError);
  if (!list) return kInvalidHandle;
  for (const AdapterIdentity& a : *list) {
    // The lengths are compared first because std::equal reads as many characters of wanted as the
    // adapter's name has. Case is ignored here, while OpenAdapter needs an exact match.
    if (a.ndisName.size() != wanted.size() ||
        !std::equal(a.ndisName.begin(), a.ndisName.end(), wanted.begin(), [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        }))
      continue;
    error = 0;
    return NewHandle(a.friendlyName, true);
  }
  return kInvalidHandle;
}

bool LinuxWlan::CloseDeviceFile(std::intptr_t handle) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(handle);
  // The counterpart of CloseAdapter: only handles made by OpenDeviceFile are accepted.
  if (it == handles_.end() || !it->second.second) return false;
  handles_.erase(it);
  return true;
}

bool LinuxWlan::QueryDeviceFile(std::intptr_t handle, std::uint32_t oidValue, void* buffer, std::uint32_t length,
                                std::uint32_t& written, std::uint32_t& error) {
  std::string interfaceName;
  {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end() || !it->second.second) {
      error = kLinuxInvalidHandle;
      return false;
    }
    interfaceName = it->second.first;
  }
  std::uint32_t needed = 0;
  const std::uint32_t status = Query(interfaceName, oidValue, buffer, length, written, needed);
  if (status == ndis::Success) {
    error = 0;
    return true;
  }
  // Only a buffer that is too small gets an error of its own; every other failure becomes the
  // general one. The size needed is not passed on, so the caller has to retry with a larger buffer
  // of its own choosing.
  error = status == ndis::InvalidLength ? kLinuxInsufficientBuffer : kLinuxGenFailure;
  return false;
}

bool LinuxWlan::StartService(std::string_view, std::uint32_t& error) {
  error = kLinuxServiceMissing;
  return false;
}

bool LinuxWlan::StopService(std::string_view, std::uint32_t& error) {
  error = kLinuxServiceMissing;
  return false;
}

// Fails for every name, like starting and stopping, and leaves the state parameter unwritten, so a
// caller must check the result before reading it.
bool LinuxWlan::QueryService(std::string_view, std::uint32_t&, std::uint32_t& error) {
  error = kLinuxServiceMissing;
  return false;
}

}  // namespace plat::wlan
