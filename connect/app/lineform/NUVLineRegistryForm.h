#pragma once
// The registry form of the device line record, shared by every program that
// reads or writes a line (the phone manager's CNUVLine, the connection
// manager's nuvgprs::CNUVLine, the diagnostic wizard: each reads and writes
// the same values from the key it is handed). Value names, types, which values each device type
// keeps, and the change counter are defined once, here; what a program's
// record does around a load or a store (resetting, its changed flag) stays
// with that program's record.
//
//   value          type       kept for
//   DevType        REG_DWORD  always (required)
//   Title          REG_SZ     always (required, at most 127 characters)
//   Functions      REG_DWORD  always (required)
//   DevName        REG_SZ     always (required, at most 127 characters)
//   DevID          REG_DWORD  type 1: parameter 1
//   DevPort        REG_DWORD  type 1: parameter 2; types 3 and 4: parameter 1
//   DevControler   REG_DWORD  type 2: parameter 1
//   DevChannel     REG_DWORD  type 2: parameter 2
//   DevDTESpeed    REG_DWORD  type 4: parameter 2
//   Changes        REG_DWORD  raised by one after a store of a changed record; may be missing
//
// Failure modes: the registry's Win32 numbers, returned as they come: 2 for
// a missing required value, 234 for a text of 128 bytes or more (with or
// without a terminator), 13 for a
// value of the wrong type. Nothing is logged here.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/registry/Registry.h"

namespace nuvline {

inline constexpr std::string_view kDevType = "DevType";
inline constexpr std::string_view kTitle = "Title";
inline constexpr std::string_view kFunctions = "Functions";
inline constexpr std::string_view kDevName = "DevName";
inline constexpr std::string_view kDevID = "DevID";
inline constexpr std::string_view kDevPort = "DevPort";
inline constexpr std::string_view kDevControler = "DevControler";
inline constexpr std::string_view kDevChannel = "DevChannel";
inline constexpr std::string_view kDevDTESpeed = "DevDTESpeed";
inline constexpr std::string_view kChanges = "Changes";

// Field width of Title and DevName, terminator included.
inline constexpr std::size_t kTextSize = 128;

// Device types.
inline constexpr std::int32_t kTypeNone = -1;
inline constexpr std::int32_t kTypeCleared = 0;
inline constexpr std::int32_t kTypeTapi = 1;
inline constexpr std::int32_t kTypeController = 2;
inline constexpr std::int32_t kTypeIrda = 3;
inline constexpr std::int32_t kTypeCom = 4;

// The values of one line as the registry keeps them.
struct LineValues {
  std::int32_t devType = kTypeNone;
  std::string title;
  std::uint32_t functions = 3;
  std::string devName;
  std::uint32_t parameter1 = 0;
  std::uint32_t parameter2 = 0;
};

// Reads DevType, Title, Functions, DevName, then the values of the type, in
// that order; the first failure ends the read and is returned. For a type
// other than 1 to 4 the parameters are left as they were.
[[nodiscard]] plat::ErrorCode LoadValues(plat::HKey key, LineValues* values);
// Writes DevType, Title, Functions, DevName (stopping at the first failure),
// removes the type values the type does not use and writes its own.
[[nodiscard]] plat::ErrorCode StoreValues(plat::HKey key, const LineValues& values);
// Changes: err::FileNotFound when missing.
[[nodiscard]] plat::ErrorCode ReadChanges(plat::HKey key, std::uint32_t* changes);
// Changes read (0 when missing), raised by one and written back.
[[nodiscard]] plat::ErrorCode CountChange(plat::HKey key);

}  // namespace nuvline
