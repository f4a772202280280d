#pragma once
// The phone manager's block of user preferences, kept in the section
// "Settings" of the application's registry key, and the program-wide number
// conversion parameters it feeds.
//
// LoadSettings reads every value once at start-up (and again before an
// emergency call), with the defaults below for missing values; SaveSettings
// writes all 21 values back after any change.
//
//   value             type   default   meaning
//   BackInfoTimeout   int    50000     poll period of the device, ms
//   BackRITimeout     int    5000      ring poll period, ms
//   SyncClock         bool   1         set the phone's clock when connecting
//   ConfImport        bool   1         confirm each imported item
//   StoreFaxNum       bool   0         synchronise the fax numbers of imports
//   OnNewMsg          int    2         reaction to new messages (0 to 4)
//   RingFile          text   ""        ring sound file (empty: built-in)
//   DialListMaxDay    int    100       age limit of the call journal, days
//   EmergencyCall     text   "112"     number of the emergency call
//   NumberFormat      int    0         name order of new contacts
//   KeepLOOpened      bool   0         progress dialog stays open
//   Suffix1..Suffix7  text   "", ":M", ":F", ":A", ":S", ":P", ":FP"
//                                      number-type marks in phone-book names
//   AutoNumberConv    int    0         numbers shown as stored (0),
//                                      international (1), national (2)
//   IntCode           text   locale    the user's country calling code
//   ForceDTESpeed     int    0         serial speed (0: the line's own)
//
// A suffix stored as "__" counts as missing (its built-in mark is taken);
// one stored empty stays empty, so the user can remove a mark. An empty
// IntCode takes the locale's country code, which the next save stores.
//
// Failure modes: reads never fail (defaults); SaveSettings returns the
// first registry error and goes on with the other values.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/shell/settings/AppProfile.h"
#include "platform/core/Errors.h"

namespace dravinsel {

inline constexpr const char* kSettingsSection = "Settings";

struct CAppSettings {
  static constexpr std::size_t kSuffixCount = 7;

  int backInfoTimeout = 50000;
  int backRITimeout = 5000;
  int syncClock = 1;
  int confImport = 1;
  int storeFaxNum = 0;
  int onNewMsg = 2;
  std::array<std::string, kSuffixCount> suffixes{"", ":M", ":F", ":A", ":S", ":P", ":FP"};
  int autoNumberConv = 0;
  std::string intCode;
  int forceDTESpeed = 0;
  std::string ringFile;
  int dialListMaxDay = 100;
  std::string emergencyCall = "112";
  int numberFormat = 0;
  int keepLOOpened = 0;

  [[nodiscard]] static const std::array<std::string_view, kSuffixCount>& BuiltinSuffixes();
};

// Reads the block and fills the number conversion parameters (the first 6
// characters of IntCode, and AutoNumberConv) and the program's number-type
// suffixes.
void LoadSettings(CAppSettings& settings, const CAppProfile& profile);
[[nodiscard]] plat::ErrorCode SaveSettings(const CAppSettings& settings, CAppProfile& profile);

// Puts a code into the number conversion parameters (at most 6
// characters); no code: the user locale's.
void SetInternationalCode(std::optional<std::string_view> code);

}  // namespace dravinsel
