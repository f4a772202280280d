#pragma once
// How a number is normalised when it is entered into a contact number
// entry (CContactNumber::SetNumber): as the number display setting says
// (international or national form, or as typed, see
// NumberConversionParams.h), except while a reader of the phone or of a
// profile holds a ScopedRawNumberEntry: numbers read from a phone keep the
// form the phone stored them in, so that they compare equal to the phone's
// own entries at the next synchronisation.
//
// Thread-safe; the readers that suspend the conversion run on the
// user-interface thread, and nesting is allowed.
#include "phonemanager/data/text/NumberConversionParams.h"

namespace dravinsel {

// The mode SetNumber applies now.
[[nodiscard]] NumberDisplay GetNumberEntryMode();

// While one exists, numbers are entered as typed (cleaned only).
class ScopedRawNumberEntry {
 public:
  ScopedRawNumberEntry();
  ~ScopedRawNumberEntry();
  ScopedRawNumberEntry(const ScopedRawNumberEntry&) = delete;
  ScopedRawNumberEntry& operator=(const ScopedRawNumberEntry&) = delete;
};

}  // namespace dravinsel
