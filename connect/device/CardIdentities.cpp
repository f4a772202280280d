/*
 * Builds the registry paths of data cards, tests whether a key's port value names a given COM
 * port, and maps serial number prefixes to model names. No state is kept.
 */
#include "connect/device/CardIdentities.h"

#include "connect/device/ATAnswer.h"
#include "platform/registry/RegKey.h"

namespace nuvgprs::cards {

std::array<std::string, 2> PcCardKeys(std::string_view cardId) {
  const std::string id(cardId);
  return {"SYSTEM\\CurrentControlSet\\Enum\\PCMCIA\\" + id + "\\1\\Device Parameters", "Enum\\PCMCIA\\" + id + "\\0"};
}

std::string TravikCardKey(std::string_view cardId) { return "Enum\\PCMCIA\\" + std::string(cardId) + "\\0"; }

bool KeyDeclaresPort(std::string_view path, std::string_view valueName, std::string_view port) {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, path);
  if (!key) return false;
  std::string value;
  if (key.QueryString(valueName, &value) != plat::err::Success) return false;
  // Without the test for an empty port, a key whose value is empty would match it.
  return !port.empty() && atanswer::EqualsNoCase(value, port);
}

bool NamesPort(std::string_view declared, std::uint32_t comNumber) {
  // The whole text is compared, so 1 matches "com1" but not "COM10".
  return comNumber != 0 && atanswer::EqualsNoCase(declared, "COM" + std::to_string(comNumber));
}

std::string_view WonuModelForSerial(std::string_view serial) {
  struct Prefix {
    std::string_view prefix;
    std::string_view model;
  };
  static constexpr Prefix kPrefixes[] = {
      {"35268800", "WGM-1898A"}, {"35372000", "WGM-1898A"}, {"35582400", "WGM-1898A"},
      {"35470800", "WGM-1893S"}, {"35559300", "WGM-1893S"}, {"35582000", "WGM-1893S"},
      {"35140188", "WGM-1895"},  {"35357500", "WGM-1893C"},
  };
  // All prefixes have eight digits and differ, so their order does not matter. The result views a
  // literal and outlives the call.
  for (const Prefix& p : kPrefixes) {
    if (serial.starts_with(p.prefix)) return p.model;
  }
  return {};
}

}  // namespace nuvgprs::cards
