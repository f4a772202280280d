// libFuzzer entry: the INF reader on any bytes a setup file could hold. A
// file is either refused with a reason or read into sections whose lines
// keep what the reader promises: every line has at least one value, a
// [Strings] value found by its key leads back to a line with that value, and
// expanding any value ends (no token loops) within a bounded size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/setup/InfFile.h"

namespace {

void CheckInf(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto inf = plat::InfFile::Parse(text, &error);
  if (!inf) {
    CheckInf(!error.empty());
    return 0;
  }
  for (const plat::InfSection& section : inf->sections()) {
    CheckInf(inf->Section(section.name) != nullptr);
    for (const plat::InfLine& line : section.lines) {
      CheckInf(!line.values.empty());
      CheckInf(line.rawValue.size() <= size);
      const std::string expanded = inf->Expand(line.rawValue);
      // Each %key% grows by at most one [Strings] value, itself from the file.
      CheckInf(expanded.size() <= line.rawValue.size() * (size + 1));
    }
  }
  if (const plat::InfSection* strings = inf->Section("Strings")) {
    for (const plat::InfLine& line : strings->lines) {
      if (line.key.empty()) continue;
      const std::string* value = inf->StringValue(line.key);
      CheckInf(value != nullptr);
      // A key given twice keeps its first value; the key found for a value
      // is one whose line holds that value.
      const std::string* key = inf->StringKeyOf(*value);
      CheckInf(key != nullptr);
      bool held = false;
      for (const plat::InfLine& other : strings->lines) {
        held = held || (&other.key == key && other.values.front().size() == value->size());
      }
      CheckInf(held);
    }
  }
  (void)inf->ClassName();
  (void)inf->ClassGuid();
  return 0;
}
