/*
 * Carries the preferences between the registry and CAppSettings, and from there into program-wide
 * state. LoadSettings fills the struct first and then publishes the country code, the display mode
 * and the suffix marks. SaveSettings writes the registry and publishes nothing, so a changed code
 * or mark takes effect in the program after another load or a direct call of the setters. The
 * entry names are spelled out in both functions and have to stay the same in both.
 */
#include "phonemanager/shell/settings/AppSettings.h"

#include "phonemanager/data/contacts/NumberTypeSuffixes.h"
#include "phonemanager/data/text/NumberConversionParams.h"
#include "phonemanager/shell/settings/LocaleCountryCode.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// Indexes count from 0 and entry names from 1: index 0 is "Suffix1", index 6 is "Suffix7".
std::string SuffixName(std::size_t i) { return plat::Format("Suffix%u", static_cast<unsigned>(i + 1)); }

// A stored number other than 1 or 2, a negative one included, falls back to AsStored.
NumberDisplay DisplayOf(int mode) {
  switch (mode) {
    case 1: return NumberDisplay::International;
    case 2: return NumberDisplay::National;
    default: return NumberDisplay::AsStored;
  }
}

// Keeps the first error while the writes go on.
struct FirstError {
  plat::ErrorCode error = plat::err::Success;
  void operator()(plat::ErrorCode e) {
    // Success doubles as "nothing failed yet": results 0, 5, 0, 2 leave 5.
    if (error == plat::err::Success) error = e;
  }
};

}  // namespace

const std::array<std::string_view, CAppSettings::kSuffixCount>& CAppSettings::BuiltinSuffixes() {
  // Static, so the returned reference stays valid. The same marks in the same order are the
  // initial value of CAppSettings::suffixes; change both together.
  static constexpr std::array<std::string_view, kSuffixCount> kSuffixes{"", ":M", ":F", ":A", ":S", ":P", ":FP"};
  return kSuffixes;
}

void LoadSettings(CAppSettings& s, const CAppProfile& profile) {
  const auto getInt = [&](const char* name, int def) { return profile.GetProfileInt(kSettingsSection, name, def); };
  const auto getText = [&](const char* name, std::string_view def) {
    return profile.GetProfileString(kSettingsSection, name, def);
  };
  s.backInfoTimeout = getInt("BackInfoTimeout", 50000);
  s.backRITimeout = getInt("BackRITimeout", 5000);
  s.syncClock = getInt("SyncClock", 1);
  s.confImport = getInt("ConfImport", 1);
  s.storeFaxNum = getInt("StoreFaxNum", 0);
  s.onNewMsg = getInt("OnNewMsg", 2);
  s.ringFile = getText("RingFile", "");
  s.dialListMaxDay = getInt("DialListMaxDay", 100);
  s.emergencyCall = getText("EmergencyCall", "112");
  s.numberFormat = getInt("NumberFormat", 0);
  s.keepLOOpened = getInt("KeepLOOpened", 0);
  for (std::size_t i = 0; i < CAppSettings::kSuffixCount; ++i) {
    // With the placeholder as default, a missing entry and a stored placeholder look alike and
    // both take the built-in mark, ":F" for index 2. An entry stored empty differs from it and is
    // kept.
    std::string suffix = profile.GetProfileString(kSettingsSection, SuffixName(i), kSuffixPlaceholder);
    s.suffixes[i] = suffix == kSuffixPlaceholder ? std::string(CAppSettings::BuiltinSuffixes()[i]) : suffix;
  }
  s.autoNumberConv = getInt("AutoNumberConv", 0);
  s.intCode = getText("IntCode", "");
  // Has to run before SetInternationalCode below, which would take an empty text as the code and
  // not ask the locale.
  if (s.intCode.empty()) s.intCode = UserLocaleCountryCode();
  s.forceDTESpeed = getInt("ForceDTESpeed", 0);
  SetInternationalCode(s.intCode);
  SetNumberDisplay(DisplayOf(s.autoNumberConv));
  // The names written to the phone carry these marks from now on, an
  // emptied one included.
  std::array<std::optional<std::string>, kNumberTypeCount> marks;
  // The suffix index is also the number type, so kNumberTypeCount must not be smaller than
  // kSuffixCount, or this writes past the array.
  for (std::size_t i = 0; i < CAppSettings::kSuffixCount; ++i) marks[i] = s.suffixes[i];
  SetNumberTypeSuffixes(marks);
}

plat::ErrorCode SaveSettings(const CAppSettings& s, CAppProfile& profile) {
  FirstError first;
  const auto putInt = [&](const char* name, int value) {
    first(profile.WriteProfileInt(kSettingsSection, name, value));
  };
  const auto putText = [&](const std::string& name, const std::string& value) {
    first(profile.WriteProfileString(kSettingsSection, name, value));
  };
  putInt("BackInfoTimeout", s.backInfoTimeout);
  putInt("BackRITimeout", s.backRITimeout);
  putInt("SyncClock", s.syncClock);
  putInt("ConfImport", s.confImport);
  putInt("StoreFaxNum", s.storeFaxNum);
  putInt("OnNewMsg", s.onNewMsg);
  putText("RingFile", s.ringFile);
  putInt("DialListMaxDay", s.dialListMaxDay);
  putText("EmergencyCall", s.emergencyCall);
  putInt("NumberFormat", s.numberFormat);
  putInt("KeepLOOpened", s.keepLOOpened);
  for (std::size_t i = 0; i < CAppSettings::kSuffixCount; ++i) putText(SuffixName(i), s.suffixes[i]);
  putInt("AutoNumberConv", s.autoNumberConv);
  // This may be the code that LoadSettings took from the locale. Once stored it wins over the
  // locale, even if the user's locale changes later.
  putText("IntCode", s.intCode);
  putInt("ForceDTESpeed", s.forceDTESpeed);
  return first.error;
}

void SetInternationalCode(std::optional<std::string_view> code) {
  // A named string, because the view passed on below points into it and needs it alive during the
  // call. An empty code that was given is passed on as it is; only a missing one asks the locale.
  const std::string locale = code ? std::string() : UserLocaleCountryCode();
  SetNumberConversionCode(code ? *code : std::string_view(locale));
}

}  // namespace dravinsel
