#include "platform/serial/SysfsTtyScan.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <system_error>

namespace plat {
namespace {

constexpr std::array<std::string_view, 4> kKinds = {"ttyS", "ttyACM", "ttyUSB", "rfcomm"};

struct TtyKey {
  std::size_t kind;
  unsigned long number;
};

std::optional<TtyKey> KeyOf(std::string_view name) noexcept {
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    if (!name.starts_with(kKinds[k])) continue;
    const std::string_view digits = name.substr(kKinds[k].size());
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    unsigned long number = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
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
  return in && (in >> type) && type == 0;
}

}  // namespace

bool IsSerialTtyName(std::string_view name) noexcept { return KeyOf(name).has_value(); }

bool SerialTtyBefore(std::string_view a, std::string_view b) noexcept {
  const auto ka = KeyOf(a);
  const auto kb = KeyOf(b);
  if (!ka || !kb) return a < b;
  if (ka->kind != kb->kind) return ka->kind < kb->kind;
  return ka->number < kb->number;
}

std::vector<std::string> ScanSerialTtys(const std::filesystem::path& sysfsRoot) {
  std::vector<std::string> names;
  std::error_code ec;
  const std::filesystem::path ttys = sysfsRoot / "class" / "tty";
  for (std::filesystem::directory_iterator it(ttys, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsSerialTtyName(name)) continue;
    if (name.starts_with("ttyS") && IsEmptyUartSlot(it->path())) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return SerialTtyBefore(a, b); });
  return names;
}

}  // namespace plat
