/*
 * Moves a line record between a LineValues struct and the values of a registry key. Loading and
 * storing both write or read the common values first, then ask one table which values the device
 * type uses for its two parameters, so the two directions agree. The helpers check type and size
 * on reading and bound the text length on writing. Storing does not touch the change counter; the
 * caller raises it with a separate call.
 */
#include "connect/app/lineform/NUVLineRegistryForm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/registry/RegData.h"

namespace nuvline {
namespace {

// The type values, by the parameter they hold.
struct TypeValues {
  std::string_view first;   // empty: none
  std::string_view second;  // empty: none
};

// Maps a type to the value names of parameter 1 and parameter 2. The same name can change places:
// DevPort holds parameter 2 for type 1 but parameter 1 for types 3 and 4.
TypeValues ValuesOf(std::int32_t type) {
  switch (type) {
    case kTypeTapi: return {kDevID, kDevPort};
    case kTypeController: return {kDevControler, kDevChannel};
    case kTypeIrda: return {kDevPort, {}};
    case kTypeCom: return {kDevPort, kDevDTESpeed};
    default: return {};
  }
}

plat::ErrorCode ReadDword(plat::HKey key, std::string_view name, std::uint32_t* out) {
  plat::RegValueType type = plat::regtype::None;
  std::uint8_t data[4] = {};
  std::uint32_t size = sizeof data;
  // The string copy supplies the terminator that a string_view does not promise; the temporary
  // lives until the call returns.
  const plat::ErrorCode error = plat::RegQueryValue(key, std::string(name).c_str(), &type, data, &size);
  if (error != plat::err::Success) return error;
  if (type != plat::regtype::Dword || size != sizeof data) return plat::err::InvalidData;
  std::memcpy(out, data, sizeof data);  // little-endian, as the hive keeps it
  return plat::err::Success;
}

plat::ErrorCode ReadText(plat::HKey key, std::string_view name, std::string* out) {
  plat::RegValueType type = plat::regtype::None;
  char data[kTextSize] = {};
  std::uint32_t size = sizeof data;
  const plat::ErrorCode error = plat::RegQueryValue(key, std::string(name).c_str(), &type, data, &size);
  if (error != plat::err::Success) return error;
  if (type != plat::regtype::String && type != plat::regtype::ExpandString) return plat::err::InvalidData;
  // The field keeps its terminator: a text stored without one that fills all
  // 128 bytes is as much too long as one of 128 characters and a terminator.
  const std::size_t length = strnlen(data, std::min<std::size_t>(size, sizeof data));
  if (length >= kTextSize) return plat::err::MoreData;
  *out = std::string(data, length);
  return plat::err::Success;
}

plat::ErrorCode WriteDword(plat::HKey key, std::string_view name, std::uint32_t value) {
  return plat::RegSetValue(key, std::string(name).c_str(), plat::regtype::Dword, &value, sizeof value);
}

plat::ErrorCode WriteText(plat::HKey key, std::string_view name, const std::string& value) {
  // Cuts the text to 127 characters, so that with its terminator it fills at most the 128 bytes
  // ReadText accepts. A title of 200 characters is stored as its first 127.
  const std::string text = value.substr(0, kTextSize - 1);
  return plat::RegSetValue(key, std::string(name).c_str(), plat::regtype::String, text.c_str(),
                           static_cast<std::uint32_t>(text.size() + 1));
}

}  // namespace

plat::ErrorCode LoadValues(plat::HKey key, LineValues* values) {
  std::uint32_t type = 0;
  // Success is zero, so the condition holds just for a failure. Fields are filled as they are
  // read: after an error, the ones read earlier already hold the new values.
  if (plat::ErrorCode e = ReadDword(key, kDevType, &type)) return e;
  values->devType = static_cast<std::int32_t>(type);
  if (plat::ErrorCode e = ReadText(key, kTitle, &values->title)) return e;
  if (plat::ErrorCode e = ReadDword(key, kFunctions, &values->functions)) return e;
  if (plat::ErrorCode e = ReadText(key, kDevName, &values->devName)) return e;
  const TypeValues names = ValuesOf(values->devType);
  if (!names.first.empty()) {
    if (plat::ErrorCode e = ReadDword(key, names.first, &values->parameter1)) return e;
  }
  // Type 3 has no second value, so parameter2 keeps what the caller had in it.
  if (!names.second.empty()) {
    if (plat::ErrorCode e = ReadDword(key, names.second, &values->parameter2)) return e;
  }
  return plat::err::Success;
}

plat::ErrorCode StoreValues(plat::HKey key, const LineValues& values) {
  if (plat::ErrorCode e = WriteDword(key, kDevType, static_cast<std::uint32_t>(values.devType))) return e;
  if (plat::ErrorCode e = WriteText(key, kTitle, values.title)) return e;
  if (plat::ErrorCode e = WriteDword(key, kFunctions, values.functions)) return e;
  if (plat::ErrorCode e = WriteText(key, kDevName, values.devName)) return e;
  const TypeValues names = ValuesOf(values.devType);
  for (const std::string_view name : {kDevID, kDevPort, kDevControler, kDevChannel, kDevDTESpeed}) {
    // Names the new type uses are kept, to be written below. Going from type 4 to type 3 removes
    // DevDTESpeed and keeps DevPort. A value that is already absent counts as removed.
    if (name == names.first || name == names.second) continue;
    const plat::ErrorCode e = plat::RegDeleteValue(key, std::string(name).c_str());
    if (e != plat::err::Success && e != plat::err::FileNotFound) return e;
  }
  if (!names.first.empty()) {
    if (plat::ErrorCode e = WriteDword(key, names.first, values.parameter1)) return e;
  }
  if (!names.second.empty()) {
    if (plat::ErrorCode e = WriteDword(key, names.second, values.parameter2)) return e;
  }
  return plat::err::Success;
}

plat::ErrorCode ReadChanges(plat::HKey key, std::uint32_t* changes) { return ReadDword(key, kChanges, changes); }

// A missing counter starts at 0, so the first call stores 1. Any other read error returns before
// the write, leaving the stored value as it was.
plat::ErrorCode CountChange(plat::HKey key) {
  std::uint32_t changes = 0;
  const plat::ErrorCode read = ReadChanges(key, &changes);
  if (read != plat::err::Success && read != plat::err::FileNotFound) return read;
  if (read == plat::err::FileNotFound) changes = 0;
  return WriteDword(key, kChanges, changes + 1);
}

}  // namespace nuvline
