#pragma once
// A tzdata zone named by a text that came from outside ("Europe/Berlin",
// the TZID of a calendar file), without touching the process's own zone:
// the zone's file is read from the system's zone folder (TZDIR, else
// /usr/share/zoneinfo) and its transitions answer the offset in force.
//
// The name is outside input and becomes a path, so it is checked first:
// letters, digits and "_+-." in components separated by '/', no component
// "." or "..", nothing absolute, at most 128 characters. Calendar programs
// put a vendor prefix before the name ("/freeassociation.sourceforge.net/
// Europe/Berlin", "/mozilla.org/20050126_1/Europe/Berlin"): for a name
// beginning with '/', its last three, two and one components are tried.
//
// Offsets come from the file's transitions (its 64-bit part when it has one);
// a time after the last transition keeps the last transition's offset (the
// zone files carry transitions to 2037).
//
// Failure modes: nullopt for a name that is refused or has no zone file, for
// a file that is not a zone file (bad magic, counts past its end, larger
// than 1 MB), and for a time outside the SystemTime range.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/SystemTime.h"

namespace plat {

class NamedZone {
 public:
  // The zone of that name, when the name is acceptable and its file reads.
  [[nodiscard]] static std::optional<NamedZone> Load(std::string_view name);
  // A zone from the bytes of a zone file (tests).
  [[nodiscard]] static std::optional<NamedZone> FromFileBytes(std::string_view bytes);
  // Whether a name may be looked up (see above).
  [[nodiscard]] static bool IsAcceptableName(std::string_view name);

  // Seconds east of UTC in force at a UTC moment (Unix seconds).
  [[nodiscard]] std::int32_t OffsetAtUtc(std::int64_t unixSeconds) const;
  // The UTC time of a wall-clock time of the zone; a time the clocks skip
  // is taken on the offset before the change, a time they repeat as the
  // first of the two.
  [[nodiscard]] std::optional<SystemTime> WallToUtc(const SystemTime& wall) const;

 private:
  std::vector<std::int64_t> transitions_;  // ascending Unix seconds
  std::vector<std::uint8_t> typeOf_;       // type index per transition
  std::vector<std::int32_t> offsets_;      // per type
  std::int32_t initialOffset_ = 0;         // before the first transition
};

}  // namespace plat
