#pragma once
// The dial-up phone-book entries a dial-up profile owns, as the profile
// files need them: read one, make or update one for a profile, write one
// back. The dial-up wrappers of the application implement it; without them
// (no implementation given) every dial-up profile file is refused and no
// dial-up profile is exported, while wireless profiles go on working.
#include <string_view>

#include "connect/app/records/ProfileFile.h"

namespace nuvgprs {

struct DialUpEntry {
  PhoneBookTrailer values;  // number, option word, addresses
  EntrySecurity security;   // option words and encryption type
};

class IDialUpEntries {
 public:
  virtual ~IDialUpEntries() = default;
  // The entry named like the profile; false when there is none.
  [[nodiscard]] virtual bool GetEntry(std::string_view name, DialUpEntry& entry) = 0;
  // Makes the entry for the profile's kind, or updates it (the profile's
  // modem and settings); false on failure.
  [[nodiscard]] virtual bool CreateOrUpdateEntry(const CONNPROFILE& profile) = 0;
  [[nodiscard]] virtual bool SetEntry(std::string_view name, const DialUpEntry& entry) = 0;
};

}  // namespace nuvgprs
