/*
 * Answers the wireless adapter interface with NDIS style records built from NetworkManager's D-Bus
 * objects, plus a few counters read from the kernel's files. Opening an adapter or a device file
 * lists the Wi-Fi devices afresh, matches one by its NDIS name and stores it under a numbered
 * handle together with that handle's own WEP settings. Queries and sets find the handle again and
 * go to QueryLocked or SetLocked. Authentication mode and keys must be set before the SSID,
 * because setting the SSID is what starts the join. One mutex guards the bus connection, the
 * handles and the record of joined connections, and the methods ending in Locked expect it to be
 * held already.
 */
#include "platform/wlan/NetworkManagerWlan.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/wlan/LinuxWlan.h"
#include "platform/wlan/NetworkManagerBus.h"
#include "platform/wlan/Oids.h"

namespace plat::wlan {
namespace {

constexpr const char* kNm = nmbus::kService;
constexpr const char* kNmPath = nmbus::kManagerPath;
constexpr const char* kDeviceIface = nmbus::kDeviceIface;
constexpr const char* kWirelessIface = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kApIface = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* kActiveIface = nmbus::kActiveIface;
// The numbers from here to kNmModeAdhoc are values of NetworkManager's D-Bus enumerations and
// flags, so they are fixed by its interface and can't be renumbered here.
constexpr std::uint32_t kNmDeviceWifi = 2;
constexpr std::uint32_t kNmDeviceDisconnected = 30;
constexpr std::uint32_t kNmDeviceActivated = 100;
constexpr std::uint32_t kNmActiveActivating = 1;
constexpr std::uint32_t kNmApPrivacy = 0x1;
constexpr std::uint32_t kNmModeAdhoc = 1;
// Windows system error numbers, handed back through the error parameters of the open, list, device
// file and service calls. Request answers with ndis:: status values instead, and QueryDeviceFile
// translates from one set to the other.
constexpr std::uint32_t kNmFileNotFound = 2;
constexpr std::uint32_t kNmInvalidHandle = 6;
constexpr std::uint32_t kNmGenFailure = 31;
constexpr std::uint32_t kNmInsufficientBuffer = 122;
constexpr std::uint32_t kNmServiceMissing = 1060;
constexpr std::string_view kNmFilePrefix = "\\\\.\\";
constexpr std::string_view kNmDevicePrefix = "\\DEVICE\\";
constexpr std::string_view kNmWirelessService = "WZCSVC";

using nmbus::GetProperty;
using nmbus::NumberProperty;
using nmbus::PropertyReply;
using nmbus::StringProperty;
using nmbus::U32;

// Reads an "ao" from the message's current place.
std::vector<std::string> ReadPaths(sd_bus_message* m) {
  // Each path read points into the message, so it is copied into the vector. A message that holds
  // no such array gives an empty list.
  std::vector<std::string> paths;
  if (sd_bus_message_enter_container(m, 'a', "o") < 0) return paths;
  const char* path = nullptr;
  while (sd_bus_message_read_basic(m, 'o', &path) > 0) paths.emplace_back(path);
  (void)sd_bus_message_exit_container(m);
  return paths;
}

// Calls a method without arguments that replies with object paths. A failed call gives an empty
// list, so callers can't tell it from a list with nothing in it.
std::vector<std::string> CallForPaths(sd_bus* bus, const std::string& path, const char* iface, const char* method) {
  sd_bus_error error{};
  sd_bus_message* reply = nullptr;
  std::vector<std::string> paths;
  if (sd_bus_call_method(bus, kNm, path.c_str(), iface, method, &error, &reply, "") >= 0) paths = ReadPaths(reply);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return paths;
}

// Reads a byte array property into a string, which may hold zero bytes. The data belongs to the
// reply and is copied before the reply is freed on return. An unreadable property gives the same
// empty string as an empty one.
std::string Bytes(sd_bus* bus, const std::string& path, const char* iface, const char* name) {
  PropertyReply reply;
  if (!GetProperty(bus, path, iface, name, "ay", reply)) return {};
  const void* data = nullptr;
  std::size_t size = 0;
  if (sd_bus_message_read_array(reply.message, 'y', &data, &size) < 0 || data == nullptr) return {};
  return std::string(static_cast<const char*>(data), size);
}

// Turns "00:1a:2b:3c:4d:5e" into its six raw bytes. Anything that isn't exactly 17 characters of
// hex pairs with colons between them gives nothing, which callers use as the test for a usable
// address.
std::optional<std::string> MacBytes(std::string_view text) {
  if (text.size() != 17) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < 17; i += 3) {
    // The last pair starts at 15 and has no colon after it, so the check is left out there; index
    // 17 would be past the end.
    if (i + 2 < 17 && text[i + 2] != ':') return std::nullopt;
    unsigned value = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const int c = std::tolower(static_cast<unsigned char>(text[j]));
      if (!std::isxdigit(c)) return std::nullopt;
      // The character is already lower case, so whatever sorts above '9' is a letter from a to f.
      // For "1a" the value goes from 1 to 1 * 16 + 10 = 26.
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// Writes the low byte first, in place: 0x01020304 becomes 04 03 02 01. The four bytes from that
// offset must already exist, since the string isn't grown.
void PutDword(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Dword(std::uint32_t v) {
  std::string bytes(4, '\0');
  PutDword(bytes, 0, v);
  return bytes;
}

// Gives 0 for a null buffer or one that ends before the fourth byte, so callers for whom 0 is a
// valid value check the length themselves. The copy through memcpy allows a caller's buffer with
// no particular alignment.
std::uint32_t DwordOf(const void* buffer, std::uint32_t length, std::size_t at = 0) {
  if (buffer == nullptr || length < at + 4) return 0;
  std::uint32_t v = 0;
  std::memcpy(&v, static_cast<const char*>(buffer) + at, 4);
  return v;
}

// The single way a query's answer reaches the caller. The record is copied whole or not at all: a
// null or short buffer gets InvalidLength, with the full size in needed so that the caller can ask
// again.
std::uint32_t Copy(const std::string& bytes, void* buffer, std::uint32_t length, std::uint32_t& written,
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

// An SSID record: its length, then 32 bytes.
std::string SsidRecord(std::string_view ssid) {
  // The stored length is cut to 32 like the bytes themselves, so it can't point past the record.
  // "home" gives 04 00 00 00, its four letters and 28 zero bytes, 36 bytes in all.
  std::string record = Dword(static_cast<std::uint32_t>(std::min<std::size_t>(ssid.size(), 32)));
  record += std::string(ssid.substr(0, 32));
  record.resize(36, '\0');
  return record;
}

// The record starts with its own size, 32, and has the frequency in kHz at offset 12, so 2437 MHz
// is stored as 2437000. The value at offset 4 is fixed and not read from the network, and the
// offsets not written stay zero.
std::string ConfigurationRecord(std::uint32_t megahertz) {
  std::string record(32, '\0');
  PutDword(record, 0, 32);
  PutDword(record, 4, 100);
  PutDword(record, 12, megahertz * 1000);
  PutDword(record, 16, 16);
  return record;
}

// NetworkManager's strength (0 to 100) as dBm, the scale the adapters give.
std::int32_t StrengthDbm(std::uint8_t strength) { return static_cast<std::int32_t>(strength) / 2 - 100; }

// The information elements of a network: the fixed fields, the SSID and,
// for WPA and WPA2, the element that announces it.
std::string InformationElements(std::string_view ssid, bool privacy, std::uint32_t wpaFlags, std::uint32_t rsnFlags) {
  // The fixed fields are an 8 byte timestamp, left at zero, then the beacon interval and the
  // capabilities at 2 bytes each. The elements that follow are each an id byte, a length byte and
  // a body.
  std::string ies(12, '\0');
  ies[8] = 100;                                                   // beacon interval
  ies[10] = static_cast<char>(0x01 | (privacy ? 0x10 : 0x00));   // ESS, privacy
  ies.push_back(0);
  ies.push_back(static_cast<char>(std::min<std::size_t>(ssid.size(), 32)));
  ies += std::string(ssid.substr(0, 32));
  // The explicit length is needed because the first byte is zero: built from a plain literal the
  // string would be empty. The same holds for the other pieces below that contain a zero byte.
  const std::string suite = std::string("\x00\x50\xF2", 3);
  if (wpaFlags != 0) {
    // WPA: the vendor element, version 1, TKIP group and pairwise, PSK.
    const std::string body = suite + "\x01" + std::string("\x01\x00", 2) + suite + "\x02" + std::string("\x01\x00", 2) +
                             suite + "\x02" + std::string("\x01\x00", 2) + suite + "\x02";
    ies.push_back(static_cast<char>(0xDD));
    ies.push_back(static_cast<char>(body.size()));
    ies += body;
  }
  // Nonzero flags give one fixed body of 20 bytes: version 1, a CCMP group cipher, one CCMP
  // pairwise cipher, PSK, and zero capabilities. The individual flags aren't carried over, and a
  // network with both kinds of flags gets both elements.
  if (rsnFlags != 0) {
    const std::string rsn = std::string("\x00\x0F\xAC", 3);
    const std::string body = std::string("\x01\x00", 2) + rsn + "\x04" + std::string("\x01\x00", 2) + rsn + "\x04" +
                             std::string("\x01\x00", 2) + rsn + "\x02" + std::string("\x00\x00", 2);
    ies.push_back(0x30);
    ies.push_back(static_cast<char>(body.size()));
    ies += body;
  }
  return ies;
}

// Reads the first decimal number in a file. A missing file or one without a number gives nothing,
// so the caller can tell that apart from a counter at zero.
std::optional<std::uint64_t> SysNumber(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::uint64_t v = 0;
  if (!(in >> v)) return std::nullopt;
  return v;
}

// Two lower case digits for each byte, so a WEP key of 5 bytes becomes 10 digits and one of 13
// bytes becomes 26.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    text.push_back(digits[(static_cast<unsigned char>(c) >> 4) & 0xF]);
    text.push_back(digits[static_cast<unsigned char>(c) & 0xF]);
  }
  return text;
}

// Overwrites the characters before the string is emptied, since clear() alone leaves them in
// memory. The volatile pointer keeps the compiler from dropping writes whose result is not read
// again.
void Wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

}  // namespace

// Without a system bus the object still exists with a null bus_. Available then says no, the
// device list is empty, and so no handle can be opened.
NetworkManagerWlan::NetworkManagerWlan(std::filesystem::path sysRoot) : sys_(std::move(sysRoot)) {
  if (sd_bus_open_system(&bus_) < 0) bus_ = nullptr;
}

// Handles that were not closed may still hold keys, so these are wiped before the map frees its
// strings.
NetworkManagerWlan::~NetworkManagerWlan() {
  for (auto& [handle, h] : handles_)
    for (auto& [index, key] : h.settings.keys) Wipe(key);
  sd_bus_flush_close_unref(bus_);
}

// Asks the bus daemon whether NetworkManager's name has an owner. The question goes to the daemon
// and not to NetworkManager, so asking doesn't start it.
bool NetworkManagerWlan::Available() {
  std::lock_guard lock(mutex_);
  if (bus_ == nullptr) return false;
  sd_bus_error error{};
  sd_bus_message* reply = nullptr;
  // sd-bus stores a D-Bus boolean as an int, so a bool here would be written past its end.
  int owned = 0;
  if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         &error, &reply, "s", kNm) >= 0)
    (void)sd_bus_message_read(reply, "b", &owned);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return owned != 0;
}

// Builds the list anew at each call, so adapters plugged in or removed since the last one are
// seen. Devices of other types are skipped.
std::vector<NetworkManagerWlan::Device> NetworkManagerWlan::DevicesLocked() {
  std::vector<Device> devices;
  if (bus_ == nullptr) return devices;
  for (const std::string& path : CallForPaths(bus_, kNmPath, kNm, "GetDevices")) {
    if (U32(bus_, path, kDeviceIface, "DeviceType") != kNmDeviceWifi) continue;
    Device d;
    d.path = path;
    d.interfaceName = StringProperty(bus_, path, kDeviceIface, "Interface").value_or("");
    std::string address = StringProperty(bus_, path, kWirelessIface, "PermHwAddress").value_or("");
    // Falls back from the permanent address to the current one, and then to the interface name, so
    // that the device still gets an NDIS name. In the last case that name depends on what the
    // interface is called.
    if (!MacBytes(address)) address = StringProperty(bus_, path, kWirelessIface, "HwAddress").value_or("");
    if (!MacBytes(address)) address = d.interfaceName;
    d.ndisName = NdisNameForAddress(address);
    devices.push_back(std::move(d));
  }
  // Sorting by interface name gives callers the same order from one listing to the next, whatever
  // order NetworkManager answers in.
  std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) { return a.interfaceName < b.interfaceName; });
  return devices;
}

std::optional<std::vector<AdapterIdentity>> NetworkManagerWlan::ListAdapters(std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  if (bus_ == nullptr) {
    error = kNmGenFailure;
    return std::nullopt;
  }
  std::vector<AdapterIdentity> list;
  for (const Device& d : DevicesLocked()) list.push_back({d.interfaceName, d.ndisName});
  // Having no Wi-Fi device is a success with an empty list; only a missing bus connection counts
  // as a failure.
  error = 0;
  return list;
}

// Needs mutex_ held. Handle numbers count upward and aren't given out again after a close, so a
// stale handle is not found rather than reaching another adapter. Each handle starts with default
// settings, even when two are opened on the same device.
std::intptr_t NetworkManagerWlan::NewHandle(Device device, bool deviceFile) {
  const std::intptr_t handle = nextHandle_++;
  handles_[handle] = Handle{std::move(device), deviceFile, {}};
  return handle;
}

// The name must match exactly, unlike in OpenDeviceFile, which ignores case.
std::intptr_t NetworkManagerWlan::OpenAdapter(std::string_view ndisName, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  for (Device& d : DevicesLocked()) {
    if (d.ndisName != ndisName) continue;
    error = 0;
    return NewHandle(std::move(d), false);
  }
  error = kNmFileNotFound;
  return kInvalidHandle;
}

bool NetworkManagerWlan::CloseAdapter(std::intptr_t handle) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(handle);
  // Adapter and device file handles share one map and one counter, and the deviceFile flag keeps
  // each close call from ending a handle of the other kind.
  if (it == handles_.end() || it->second.deviceFile) return false;
  for (auto& [index, key] : it->second.settings.keys) Wipe(key);
  handles_.erase(it);
  return true;
}

// Takes a path such as "\\.\{GUID}" and swaps the prefix to get the "\DEVICE\{GUID}" name that the
// devices carry. The error is set at the start, so both failing returns report it, and it is
// cleared on a match.
std::intptr_t NetworkManagerWlan::OpenDeviceFile(std::string_view path, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  error = kNmFileNotFound;
  if (path.substr(0, kNmFilePrefix.size()) != kNmFilePrefix) return kInvalidHandle;
  const std::string wanted = std::string(kNmDevicePrefix) + std::string(path.substr(kNmFilePrefix.size()));
  for (Device& d : DevicesLocked()) {
    if (d.ndisName.size() != wanted.size() ||
        !std::equal(d.ndisName.begin(), d.ndisName.end(), wanted.begin(), [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        }))
      continue;
    error = 0;
    return NewHandle(std::move(d), true);
  }
  return kInvalidHandle;
}

bool NetworkManagerWlan::CloseDeviceFile(std::intptr_t handle) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.deviceFile) return false;
  // There are no keys to wipe here: Request is the only way to a set, and it refuses device file
  // handles.
  handles_.erase(it);
  return true;
}

bool NetworkManagerWlan::QueryDeviceFile(std::intptr_t handle, std::uint32_t oidValue, void* buffer,
                                         std::uint32_t length, std::uint32_t& written, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.deviceFile) {
    error = kNmInvalidHandle;
    return false;
  }
  std::uint32_t needed = 0;
  const std::uint32_t status = QueryLocked(it->second.device, it->second.settings, oidValue, buffer, length, written, needed);
  // A short buffer has its own error number, so the caller can tell that a larger one would help.
  // There is no needed parameter here, so the size itself isn't passed on.
  error = status == ndis::Success ? 0 : status == ndis::InvalidLength ? kNmInsufficientBuffer : kNmGenFailure;
  return status == ndis::Success;
}

std::uint32_t NetworkManagerWlan::Request(std::intptr_t handle, RequestKind kind, std::uint32_t oidValue, void* buffer,
                                          std::uint32_t length, std::uint32_t& written, std::uint32_t& needed) {
  std::lock_guard lock(mutex_);
  written = 0;
  needed = 0;
  auto it = handles_.find(handle);
  // Both sizes are zeroed before this check, so a refused handle leaves no old values in them.
  if (it == handles_.end() || it->second.deviceFile || bus_ == nullptr) return ndis::Failure;
  if (kind == RequestKind::Set) {
    const std::uint32_t status = SetLocked(it->second.device, it->second.settings, oidValue, buffer, length);
    // A set that worked reports the whole input as consumed; a failed one leaves written at 0.
    if (status == ndis::Success) written = length;
    return status;
  }
  return QueryLocked(it->second.device, it->second.settings, oidValue, buffer, length, written, needed);
}

// Builds the whole answer first and hands it to Copy. Nearly every value is read again over the
// bus or from the kernel's files; only the authentication mode and WEP status come from the
// handle's settings. Needs mutex_ held.
std::uint32_t NetworkManagerWlan::QueryLocked(const Device& device, const Settings& settings, std::uint32_t oidValue,
                                              void* buffer, std::uint32_t length, std::uint32_t& written,
                                              std::uint32_t& needed) {
  const std::string& path = device.path;
  const auto activeAp = [&]() -> std::string {
    // The access point of the device's active connection.
    const std::string active = StringProperty(bus_, path, kDeviceIface, "ActiveConnection", "o").value_or("/");
    // NetworkManager uses the path "/" for no object. The specific object of a Wi-Fi connection is
    // its access point, and the device's own ActiveAccessPoint is asked when that gives nothing.
    std::string ap = active != "/" ? StringProperty(bus_, active, kActiveIface, "SpecificObject", "o").value_or("/") : "/";
    if (ap == "/") ap = StringProperty(bus_, path, kWirelessIface, "ActiveAccessPoint", "o").value_or("/");
    return ap;
  };
  // No access point to answer about: "not ready" tells the caller to wait
  // for the association, so it is the answer only while NetworkManager is
  // joining a network. A join it refused (a wrong key) or none at all is
  // answered at once: waiting on it would only hold the user for nothing.
  const auto notAssociated = [&]() -> std::uint32_t {
    // Our own join is known from its answer, before the device shows it.
    const auto ours = joined_.find(path);
    // A connection that has ended has no readable State, so it is passed over and the device's
    // state below decides. Between disconnected (30) and activated (100) lie the joining steps: 50
    // gives "not ready", while 30, 100 or 120 gives "disconnected".
    for (const std::string& active :
         {ours != joined_.end() ? ours->second : std::string("/"),
          StringProperty(bus_, path, kDeviceIface, "ActiveConnection", "o").value_or("/")}) {
      if (active == "/" || active.empty()) continue;
      const auto state = NumberProperty<std::uint32_t>(bus_, active, kActiveIface, "State", 'u');
      if (state && *state <= kNmActiveActivating) return ndis::AdapterNotReady;
    }
    const std::uint32_t state = NumberProperty<std::uint32_t>(bus_, path, kDeviceIface, "State", 'u').value_or(0);
    return state > kNmDeviceDisconnected && state < kNmDeviceActivated ? ndis::AdapterNotReady
                                                                        : ndis::MediaDisconnected;
  };
  const std::filesystem::path stats = sys_ / "class" / "net" / device.interfaceName / "statistics";
  switch (oidValue) {
    case oid::GenPhysicalMedium: return Copy(Dword(1), buffer, length, written, needed);
    case oid::GenHardwareStatus: return Copy(Dword(0), buffer, length, written, needed);
    case oid::GenMediaConnectStatus: {
      const auto state = NumberProperty<std::uint32_t>(bus_, path, kDeviceIface, "State", 'u');
      if (!state) return ndis::Failure;
      // The answer is 0 for connected and 1 for not, so a device that is still joining counts as
      // not connected.
      return Copy(Dword(*state == kNmDeviceActivated ? 0 : 1), buffer, length, written, needed);
    }
    case oid::GenVendorDescription: {
      std::string text = StringProperty(bus_, path, kDeviceIface, "Driver").value_or(device.interfaceName);
      // The closing zero is part of the answer: "iwlwifi" is reported as 8 bytes.
      text.push_back('\0');
      return Copy(text, buffer, length, written, needed);
    }
    case oid::Dot3CurrentAddress:
    case oid::Dot3PermanentAddress: {
      const char* name = oidValue == oid::Dot3CurrentAddress ? "HwAddress" : "PermHwAddress";
      const auto mac = MacBytes(StringProperty(bus_, path, kWirelessIface, name).value_or(""));
      if (!mac) return ndis::NotSupported;
      return Copy(*mac, buffer, length, written, needed);
    }
    case oid::GenLinkSpeed:  // kbit/s as units of 100 bit/s
      // A Bitrate of 54000 kbit/s becomes 540000 units of 100 bit/s.
      return Copy(Dword(U32(bus_, path, kWirelessIface, "Bitrate") * 10), buffer, length, written, needed);
    case oid::Dot11Ssid: {
      const std::string ap = activeAp();
      // Having no access point is a success here, answered with a zero length SSID, whereas the
      // address, signal and configuration queries answer through notAssociated.
      return Copy(SsidRecord(ap == "/" ? std::string() : Bytes(bus_, ap, kApIface, "Ssid")), buffer, length, written, needed);
    }
    case oid::Dot11Bssid: {
      const std::string ap = activeAp();
      const auto mac = ap == "/" ? std::nullopt : MacBytes(StringProperty(bus_, ap, kApIface, "HwAddress").value_or(""));
      if (!mac) return notAssociated();
      return Copy(*mac, buffer, length, written, needed);
    }
    case oid::Dot11Rssi: {
      const std::string ap = activeAp();
      if (ap == "/") return notAssociated();
      const auto strength = NumberProperty<std::uint8_t>(bus_, ap, kApIface, "Strength", 'y').value_or(0);
      // A strength of 70 becomes 70 / 2 - 100 = -65 dBm. The cast keeps the bit pattern, so a
      // caller reading the four bytes as signed sees -65.
      return Copy(Dword(static_cast<std::uint32_t>(StrengthDbm(strength))), buffer, length, written, needed);
    }
    case oid::Dot11Configuration: {
      const std::string ap = activeAp();
      if (ap == "/") return notAssociated();
      return Copy(ConfigurationRecord(U32(bus_, ap, kApIface, "Frequency")), buffer, length, written, needed);
    }
    case oid::Dot11InfrastructureMode:
      return Copy(Dword(U32(bus_, path, kWirelessIface, "Mode") == kNmModeAdhoc ? 0 : 1), buffer, length, written, needed);
    case oid::Dot11AuthenticationMode: return Copy(Dword(settings.authentication), buffer, length, written, needed);
    case oid::Dot11WepStatus: return Copy(Dword(settings.wepStatus), buffer, length, written, needed);
    // The answer is a count followed by entries of varying size, each starting with its own length
    // so that a reader can step to the next. It is rebuilt at each query, so the size reported for
    // a short buffer may have changed by the next call.
    case oid::Dot11BssidList: {
      std::vector<std::string> entries;
      for (const std::string& ap : CallForPaths(bus_, path, kWirelessIface, "GetAllAccessPoints")) {
        const std::string ssid = Bytes(bus_, ap, kApIface, "Ssid");
        const auto mac = MacBytes(StringProperty(bus_, ap, kApIface, "HwAddress").value_or(""));
        // An access point that vanished after the list was fetched has no readable address and is
        // left out, so the count comes from the entries and not from the list of paths.
        if (!mac) continue;
        const bool privacy = (U32(bus_, ap, kApIface, "Flags") & kNmApPrivacy) != 0;
        const std::uint32_t wpa = U32(bus_, ap, kApIface, "WpaFlags");
        const std::uint32_t rsn = U32(bus_, ap, kApIface, "RsnFlags");
        const std::string ies = InformationElements(ssid, privacy, wpa, rsn);
        // The length is a placeholder until the entry is complete. The parts before the
        // information elements add up to 116 bytes, and their order and sizes are the layout
        // readers rely on.
        std::string e = Dword(0) + *mac + std::string(2, '\0') + SsidRecord(ssid) + Dword(privacy ? 1 : 0);
        e += Dword(static_cast<std::uint32_t>(
            StrengthDbm(NumberProperty<std::uint8_t>(bus_, ap, kApIface, "Strength", 'y').value_or(0))));
        e += Dword(U32(bus_, ap, kApIface, "Frequency") > 4000 ? 2 : 1);  // OFDM5 or DS
        e += ConfigurationRecord(U32(bus_, ap, kApIface, "Frequency"));
        e += Dword(U32(bus_, ap, kApIface, "Mode") == kNmModeAdhoc ? 0 : 1);
        // The 802.11b and g rates (units of 500 kbit/s) up to the network's
        // highest, the b ones marked basic.
        std::string rates;
        const std::uint32_t maxKbits = U32(bus_, ap, kApIface, "MaxBitrate");
        // Each rate times 500 is its speed in kbit/s: 11 is 5500 and 108 is 54000. A network with
        // a highest rate of 11000 keeps 2, 4, 11 and 22, the last stored as 0x96. At most twelve
        // are added, so the resize to 16 only pads.
        for (const std::uint8_t rate : {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108})
          if (rate * 500u <= maxKbits) rates.push_back(static_cast<char>(rate | (rate == 2 || rate == 4 || rate == 11 || rate == 22 ? 0x80 : 0)));
        rates.resize(16, '\0');
        e += rates + Dword(static_cast<std::uint32_t>(ies.size())) + ies;
        // Rounds up to a multiple of four so that the next entry starts aligned. An open network
        // named "home" has 18 bytes of elements: 116 + 18 = 134, padded to 136. The entry's length
        // then says 136, while the element length stays 18.
        e.resize((e.size() + 3) & ~std::size_t{3}, '\0');
        PutDword(e, 0, static_cast<std::uint32_t>(e.size()));
        entries.push_back(std::move(e));
      }
      std::string list = Dword(static_cast<std::uint32_t>(entries.size()));
      for (const std::string& e : entries) list += e;
      return Copy(list, buffer, length, written, needed);
    }
    case oid::GenXmitOk:
    case oid::GenRcvOk: {
      const auto count = SysNumber(stats / (oidValue == oid::GenXmitOk ? "tx_packets" : "rx_packets"));
      if (!count) return ndis::NotSupported;
      // The kernel's counter has 64 bits and the answer 32, so a larger count stays at 0xFFFFFFFF
      // instead of wrapping round to a small number.
      return Copy(Dword(static_cast<std::uint32_t>(std::min<std::uint64_t>(*count, 0xFFFFFFFFu))), buffer, length,
                  written, needed);
    }
    case oid::GenBytesXmit:
    case oid::GenBytesRcv: {
      // The kernel's file comes first, and NetworkManager's own statistics are asked only when it
      // can't be read. The answer is 8 bytes, so large totals aren't cut.
      std::optional<std::uint64_t> bytes = SysNumber(stats / (oidValue == oid::GenBytesXmit ? "tx_bytes" : "rx_bytes"));
      if (!bytes)
        bytes = NumberProperty<std::uint64_t>(bus_, path, "org.freedesktop.NetworkManager.Device.Statistics",
                                              oidValue == oid::GenBytesXmit ? "TxBytes" : "RxBytes", 't');
      if (!bytes) return ndis::NotSupported;
      std::string answer(8, '\0');
      for (int i = 0; i < 8; ++i) answer[static_cast<std::size_t>(i)] = static_cast<char>((*bytes >> (8 * i)) & 0xFF);
      return Copy(answer, buffer, length, written, needed);
    }
    case oid::GenTransmitBlockSize:
    case oid::GenReceiveBlockSize: {
      const auto mtu = SysNumber(sys_ / "class" / "net" / device.interfaceName / "mtu");
      // An unreadable MTU is answered with 1500, the usual Ethernet value, rather than with an
      // error.
      return Copy(Dword(static_cast<std::uint32_t>(mtu.value_or(1500))), buffer, length, written, needed);
    }
    case oid::GenSupportedList: {
      std::string list;
      // Keep this in step with the cases here and in SetLocked. Dot11BssidListScan and Dot11AddWep
      // are listed although they can only be set; a query for either ends in NotSupported.
      for (std::uint32_t o :
           {oid::GenPhysicalMedium, oid::GenHardwareStatus, oid::GenMediaConnectStatus, oid::GenVendorDescription,
            oid::Dot3CurrentAddress, oid::Dot3PermanentAddress, oid::GenLinkSpeed, oid::Dot11Ssid, oid::Dot11Bssid,
            oid::Dot11Rssi, oid::Dot11Configuration, oid::Dot11InfrastructureMode, oid::Dot11AuthenticationMode,
            oid::Dot11WepStatus, oid::Dot11BssidList, oid::Dot11BssidListScan, oid::Dot11AddWep, oid::GenXmitOk,
            oid::GenRcvOk, oid::GenBytesXmit, oid::GenBytesRcv, oid::GenTransmitBlockSize, oid::GenReceiveBlockSize})
        list += Dword(o);
      return Copy(list, buffer, length, written, needed);
    }
    default: return ndis::NotSupported;
  }
}

std::uint32_t NetworkManagerWlan::SetLocked(const Device& device, Settings& settings, std::uint32_t oidValue,
                                            const void* buffer, std::uint32_t length) {
  const auto disconnect = [&] {
    // Only a connection this program joined is ended: the user's own (one
    // the desktop joined before the program started, or beside it) is the
    // user's network, which letting go of "our" network must not cut.
    const std::string current = StringProperty(bus_, device.path, kDeviceIface, "ActiveConnection", "o").value_or("/");
    const auto ours = joined_.find(device.path);
    const bool joinedHere = ours != joined_.end() && ours->second == current && current != "/";
    // The device has moved on to another connection or to none, so the remembered one is forgotten
    // and can't be matched later.
    if (ours != joined_.end() && !joinedHere) joined_.erase(ours);
    if (!joinedHere) return ndis::Success;
    joined_.erase(device.path);
    sd_bus_error error{};
    const int r = sd_bus_call_method(bus_, kNm, device.path.c_str(), kDeviceIface, "Disconnect", &error, nullptr, "");
    // A device that holds no connection is as disconnected as asked.
    const bool notActive = r < 0 && sd_bus_error_has_name(&error, "org.freedesktop.NetworkManager.Device.NotActive");
    // The error's name is read just above because freeing the error clears it.
    sd_bus_error_free(&error);
    return r >= 0 || notActive ? ndis::Success : ndis::Failure;
  };
  switch (oidValue) {
    // Only starts a scan, with an empty set of options. The networks found are fetched later
    // through a Dot11BssidList query.
    case oid::Dot11BssidListScan: {
      sd_bus_error error{};
      const int r =
          sd_bus_call_method(bus_, kNm, device.path.c_str(), kWirelessIface, "RequestScan", &error, nullptr, "a{sv}", 0);
      sd_bus_error_free(&error);
      return r >= 0 ? ndis::Success : ndis::Failure;
    }
    case oid::Dot11InfrastructureMode:
      if (length < 4) return ndis::InvalidLength;
      // Only infrastructure networks are joined; the ad hoc mode is how the
      // program lets go of one.
      return DwordOf(buffer, length) == 0 ? disconnect() : ndis::Success;
    // Kept in the handle until a join uses it: 1 asks for shared key authentication and other
    // values for open.
    case oid::Dot11AuthenticationMode:
      if (length < 4) return ndis::InvalidLength;
      settings.authentication = DwordOf(buffer, length);
      return ndis::Success;
    // Stored so that a query can give it back. Whether a join uses WEP is decided by the access
    // point's privacy flag, not by this value.
    case oid::Dot11WepStatus:
      if (length < 4) return ndis::InvalidLength;
      settings.wepStatus = DwordOf(buffer, length);
      return ndis::Success;
    case oid::Dot11AddWep: {
      // Length, key index (bit 31: the transmit key), key length, the key.
      const std::uint32_t index = DwordOf(buffer, length, 4);
      const std::uint32_t keyLength = DwordOf(buffer, length, 8);
      // The length is tested first, so length - 12 can't wrap below zero. A null or short buffer
      // was read as key length 0 and fails here too. WEP keys are 5 or 13 bytes, and other sizes
      // are refused.
      if (length < 12 || keyLength == 0 || keyLength > length - 12 || (keyLength != 5 && keyLength != 13))
        return ndis::InvalidLength;
      // The low two bits pick one of the four WEP key slots: an index of 0x80000001 fills slot 1
      // and makes it the transmit key.
      const std::uint32_t slot = index & 0x3;
      // Wiped before the new key goes in, because writing 5 bytes over a key of 13 would leave the
      // old key's tail in memory.
      Wipe(settings.keys[slot]);
      settings.keys[slot].assign(static_cast<const char*>(buffer) + 12, keyLength);
      if ((index & 0x80000000u) != 0) settings.transmitKey = slot;
      return ndis::Success;
    }
    case oid::Dot11Ssid: {
      if (length < 4) return ndis::InvalidLength;
      // Trusts neither the stated length nor the buffer alone: with a stated length of 40 in a
      // buffer of 20 bytes, 16 are taken. The length check above keeps length - 4 from wrapping.
      const std::uint32_t ssidLength = std::min<std::uint32_t>(DwordOf(buffer, length), std::min<std::uint32_t>(32, length - 4));
      const std::string ssid(static_cast<const char*>(buffer) + 4, ssidLength);
      if (ssid.empty() || ssid == "NULL_SSID") return disconnect();
      return JoinLocked(device, settings, ssid);
    }
    default: return ndis::NotSupported;
  }
}

// Joins the first listed access point with exactly this SSID, if it is open or uses WEP. The
// returns before the call leave the handle's keys in place, so the caller can try again without
// setting them anew.
std::uint32_t NetworkManagerWlan::JoinLocked(const Device& device, Settings& settings, const std::string& ssid) {
  std::string ap;
  for (const std::string& candidate : CallForPaths(bus_, device.path, kWirelessIface, "GetAllAccessPoints"))
    if (Bytes(bus_, candidate, kApIface, "Ssid") == ssid) {
      ap = candidate;
      break;
    }
  if (ap.empty()) return ndis::Failure;
  if (U32(bus_, ap, kApIface, "WpaFlags") != 0 || U32(bus_, ap, kApIface, "RsnFlags") != 0) return ndis::NotSupported;
  const bool wep = (U32(bus_, ap, kApIface, "Flags") & kNmApPrivacy) != 0;
  // Without a key the join to a WEP network could not succeed, so NetworkManager isn't asked at
  // all.
  if (wep && settings.keys.empty()) return ndis::Failure;

  // A connection NetworkManager keeps in memory only (its key never goes
  // to its files); a NetworkManager before 1.16 has only the call that
  // keeps it.
  std::string active;
  int r = CallAddAndActivate(device, settings, ssid, ap, wep, true, active);
  if (r == -EBADR) r = CallAddAndActivate(device, settings, ssid, ap, wep, false, active);
  // Remembering the connection is what lets a later disconnect recognise it as this program's own,
  // and lets queries report a join in progress.
  if (r >= 0 && active != "/" && !active.empty()) joined_[device.path] = active;
  // The keys go once a join has been tried, whether it worked or not, so each new attempt on a WEP
  // network needs them set again.
  for (auto& [slot, key] : settings.keys) Wipe(key);
  settings.keys.clear();
  // Success means that NetworkManager accepted the request. The association may still be under
  // way, which the Bssid query shows as "not ready".
  return r >= 0 ? ndis::Success : ndis::Failure;
}

// Builds the connection settings as nested D-Bus dictionaries and sends them with the device and
// the access point. Returns a negative errno value on failure, where -EBADR means that the method
// doesn't exist and the caller may try the older one. On success active holds the new active
// connection's path, or is empty if the reply couldn't be read.
int NetworkManagerWlan::CallAddAndActivate(const Device& device, const Settings& settings, const std::string& ssid,
                                           const std::string& ap, bool wep, bool inMemory, std::string& active) {
  active.clear();
  sd_bus_message* call = nullptr;
  if (sd_bus_message_new_method_call(bus_, &call, kNm, kNmPath, kNm,
                                     inMemory ? "AddAndActivateConnection2" : "AddAndActivateConnection") < 0)
    return -ENOMEM;
  bool ok = sd_bus_message_open_container(call, 'a', "{sa{sv}}") >= 0;
  // Writes one named settings group. After the first failed step ok stays false and later steps
  // append nothing, so a single check before sending is enough. The two closes end the inner
  // dictionary and then its entry, in that order.
  const auto group = [&](const char* name, const auto& fill) {
    ok = ok && sd_bus_message_open_container(call, 'e', "sa{sv}") >= 0 && sd_bus_message_append(call, "s", name) >= 0 &&
         sd_bus_message_open_container(call, 'a', "{sv}") >= 0;
    fill();
    ok = ok && sd_bus_message_close_container(call) >= 0 && sd_bus_message_close_container(call) >= 0;
  };
  const auto text = [&](const char* key, const std::string& value) {
    ok = ok && sd_bus_message_append(call, "{sv}", key, "s", value.c_str()) >= 0;
  };
  const auto number = [&](const char* key, std::uint32_t value) {
    ok = ok && sd_bus_message_append(call, "{sv}", key, "u", value) >= 0;
  };
  group("connection", [&] {
    text("id", ssid);
    text("type", "802-11-wireless");
    ok = ok && sd_bus_message_append(call, "{sv}", "autoconnect", "b", 0) >= 0;
  });
  group("802-11-wireless", [&] {
    // NetworkManager takes the SSID as a byte array inside a variant, not as a string, so its
    // containers are opened and closed by hand.
    ok = ok && sd_bus_message_open_container(call, 'e', "sv") >= 0 && sd_bus_message_append(call, "s", "ssid") >= 0 &&
         sd_bus_message_open_container(call, 'v', "ay") >= 0 &&
         sd_bus_message_append_array(call, 'y', ssid.data(), ssid.size()) >= 0 &&
         sd_bus_message_close_container(call) >= 0 && sd_bus_message_close_container(call) >= 0;
    text("mode", "infrastructure");
  });
  if (wep) {
    group("802-11-wireless-security", [&] {
      text("key-mgmt", "none");
      text("auth-alg", settings.authentication == 1 ? "shared" : "open");
      number("wep-key-type", 1);  // the key itself, here as hexadecimal bytes
      number("wep-tx-keyidx", settings.transmitKey);
      for (const auto& [slot, key] : settings.keys) {
        const std::string name = "wep-key" + std::to_string(slot);
        std::string hex = Hex(key);
        text(name.c_str(), hex);
        // The hexadecimal copy gives the key away as much as the key does, so it is wiped as soon
        // as the message has taken its text.
        Wipe(hex);
      }
    });
  }
  ok = ok && sd_bus_message_close_container(call) >= 0 &&
       sd_bus_message_append(call, "oo", device.path.c_str(), ap.c_str()) >= 0;
  // The older method has no options argument, so adding one there would give the call the wrong
  // signature.
  if (inMemory) ok = ok && sd_bus_message_append(call, "a{sv}", 1, "persist", "s", "volatile") >= 0;
  if (!ok) {
    sd_bus_message_unref(call);
    return -EINVAL;
  }
  sd_bus_error error{};
  sd_bus_message* reply = nullptr;
  // A timeout of 0 means sd-bus's default and not an immediate return, so this can block for a
  // while with mutex_ held.
  int r = sd_bus_call(bus_, call, 0, &error, &reply);
  if (r < 0 && sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_METHOD)) r = -EBADR;
  // The reply: the connection, then the active connection it made.
  const char* connection = nullptr;
  // Both paths point into the reply, so the one needed is copied into active before the reply is
  // freed. The newer method's reply has a further dictionary after them, which is left unread.
  const char* activePath = nullptr;
  if (r >= 0 && reply != nullptr && sd_bus_message_read(reply, "oo", &connection, &activePath) >= 0 && activePath != nullptr)
    active = activePath;
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  sd_bus_error_free(&error);
  return r;
}

// Reports the wireless service as running whenever NetworkManager is on the bus; another name, or
// no NetworkManager, counts as a missing service. Available takes mutex_ itself, so this method
// doesn't hold it.
bool NetworkManagerWlan::QueryService(std::string_view name, std::uint32_t& state, std::uint32_t& error) {
  if (name != kNmWirelessService || !Available()) {
    error = kNmServiceMissing;
    return false;
  }
  state = service::Running;
  error = 0;
  return true;
}

// Starts nothing: it succeeds exactly when QueryService would report the service as running.
bool NetworkManagerWlan::StartService(std::string_view name, std::uint32_t& error) {
  std::uint32_t state = 0;
  return QueryService(name, state, error);
}

// Leaves NetworkManager alone and only confirms that the service is known, so a query afterwards
// can still report it as running.
bool NetworkManagerWlan::StopService(std::string_view name, std::uint32_t& error) {
  std::uint32_t state = 0;
  return QueryService(name, state, error);
}

// The choice is made once, when this is called: a NetworkManager that starts or stops later
// doesn't change the provider already handed out.
std::shared_ptr<Provider> MachineProvider() {
  auto manager = std::make_shared<NetworkManagerWlan>();
  if (manager->Available()) return manager;
  return std::make_shared<LinuxWlan>();
}

}  // namespace plat::wlan
