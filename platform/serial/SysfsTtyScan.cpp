/*
 * Finds serial ttys under a sysfs root and builds, for a USB one, an identity string that does not
 * contain its kernel name. KeyOf() splits a name into kind and number, and both the name test and
 * the ordering rest on it. The identity starts at the tty's "device" link, climbs the resolved
 * path to the USB folders and reads their attributes. Nothing is kept between calls, and failed
 * lookups come back as empty results.
 */
#include "platform/serial/SysfsTtyScan.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <system_error>

namespace plat {
namespace {

// The index here is the sort rank, so moving an entry changes the scan order. No entry is a prefix
// of another, so the first match settles the kind.
constexpr std::array<std::string_view, 4> kKinds = {"ttyS", "ttyACM", "ttyUSB", "rfcomm"};

struct TtyKey {
  std::size_t kind;
  unsigned long number;
};

std::optional<TtyKey> KeyOf(std::string_view name) noexcept {
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    if (!name.starts_with(kKinds[k])) continue;
    const std::string_view digits = name.substr(kKinds[k].size());
    // Six digits at most keep the number below 1,000,000, so the sum cannot overflow; a bare
    // "ttyS" is refused as well.
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    unsigned long number = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      // For "ttyUSB12" this gives 1, then 12, so ttyUSB2 sorts before ttyUSB12, which comparing
      // text would reverse.
      number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    return TtyKey{k, number};
  }
  return std::nullopt;
}

// A ttyS slot whose "type" says no UART sits there.
bool IsEmptyUartSlot(const std::filesystem::path& entry) {
  std::ifstream in(entry / "type");
  int type = -1;
  // A "type" that is missing or not a number does not count as empty, so that slot stays in the
  // list.
  return in && (in >> type) && type == 0;
}

}  // namespace

bool IsSerialTtyName(std::string_view name) noexcept { return KeyOf(name).has_value(); }

bool SerialTtyBefore(std::string_view a, std::string_view b) noexcept {
  const auto ka = KeyOf(a);
  const auto kb = KeyOf(b);
  // ScanSerialTtys() sorts only names that parse, so its sort does not reach this fallback.
  if (!ka || !kb) return a < b;
  if (ka->kind != kb->kind) return ka->kind < kb->kind;
  return ka->number < kb->number;
}

std::vector<std::string> ScanSerialTtys(const std::filesystem::path& sysfsRoot) {
  std::vector<std::string> names;
  std::error_code ec;
  const std::filesystem::path ttys = sysfsRoot / "class" / "tty";
  // With the error_code forms a missing folder leaves the loop unentered, and an error midway ends
  // it with the names found so far.
  for (std::filesystem::directory_iterator it(ttys, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsSerialTtyName(name)) continue;
    if (name.starts_with("ttyS") && IsEmptyUartSlot(it->path())) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return SerialTtyBefore(a, b); });
  return names;
}

std::optional<std::string> ReadSysfsAttribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::optional<UsbFolders> FindUsbFolders(const std::filesystem::path& from, const std::filesystem::path& root) {
  UsbFolders found;
  std::error_code ec;
  for (std::filesystem::path at = from; !at.empty() && at != root && at != at.root_path(); at = at.parent_path()) {
    // The interface folder lies below the device folder, so it is noted on the way up: from
    // ".../1-2.4/1-2.4:1.0/ttyUSB0" the interface is "1-2.4:1.0" and the device "1-2.4".
    if (found.interface.empty() && std::filesystem::exists(at / "bInterfaceNumber", ec)) found.interface = at;
    if (std::filesystem::exists(at / "idVendor", ec)) {
      found.device = at;
      return found;
    }
  }
  return std::nullopt;
}

std::string SerialTtyIdentity(const std::filesystem::path& sysfsRoot, std::string_view ttyName) {
  if (!IsSerialTtyName(ttyName)) return {};
  std::error_code ec;
  const std::filesystem::path link = sysfsRoot / "class" / "tty" / std::string(ttyName) / "device";
  // parent_path() works on the text alone, so the link must be resolved first, or the climb would
  // go up through class/tty. The root is resolved too, to be comparable.
  const std::filesystem::path device = std::filesystem::canonical(link, ec);
  if (ec) return {};
  const std::filesystem::path root = std::filesystem::canonical(sysfsRoot, ec);
  const std::optional<UsbFolders> usb = FindUsbFolders(device, root);
  if (!usb) return {};
  // An attribute that cannot be read leaves its field empty instead of failing the whole identity.
  const std::string vendor = ReadSysfsAttribute(usb->device / "idVendor").value_or("");
  const std::string product = ReadSysfsAttribute(usb->device / "idProduct").value_or("");
  const std::string serial = ReadSysfsAttribute(usb->device / "serial").value_or("");
  const std::string interface =
      usb->interface.empty() ? std::string() : ReadSysfsAttribute(usb->interface / "bInterfaceNumber").value_or("");
  // A serial number names the device wherever it is plugged in; without one
  // the USB port it hangs on ("1-2.4", bus and hubs' ports) does.
  std::string identity = "usb:" + vendor + ":" + product + ":";
  identity += serial.empty() ? "port=" + usb->device.filename().string() : "serial=" + serial;
  return identity + ":if=" + interface;
}

}  // namespace plat
