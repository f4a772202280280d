#pragma once
// The two name maps that the synchronisation manager empties and hands to
// the device object (ReadCallerGroups, ReadRingTones) so that the phone's
// caller groups and ring tones can be offered in the contact windows.
// Setting an existing key replaces its value.
#include <map>
#include <string>

namespace dravinsel {

// Caller-group key -> label.
using CallerGroupMap = std::map<std::string, std::string>;

struct RingToneName {
  std::string label;
  std::string identifier;
  friend bool operator==(const RingToneName&, const RingToneName&) = default;
};

// Ring-tone key -> label and identifier.
using RingToneMap = std::map<std::string, RingToneName>;

}  // namespace dravinsel
