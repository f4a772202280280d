// The application context's settings: the installation values of the
// machine (read only) and the user's preferences.
#include <algorithm>
#include <charconv>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

// Settings move here between the registry and the context's fields. Read_Registry fills the
// installation paths from the machine hive by walking a table of member pointers, then takes the
// preferences from the user hive; Write_Registry stores the preferences alone. A preference absent
// from the registry leaves its field unchanged, so the class defaults stand, whereas an absent
// machine path empties its field. Preferences are kept as decimal text, DWORDs or binary records,
// so the reading and writing code must agree on the name, type and layout of each value.
struct MachinePathValue {
  const char* key;
  const char* value;
  std::u16string CAppDatas::*field;
  // Set for folders, so that a file name or subfolder can be appended directly; clear for file
  // names and the version.
  bool trailingSeparator;
  const char* trace;  // null: not traced
};

// The trace text is used as a format string with the value as its one argument, so a new row needs
// exactly one %s there, or null.
const MachinePathValue kMachinePathValues[] = {
    {kMachineSuiteKey, "TolviPath", &CAppDatas::m_szTolviPath, true, "Registry (APP_PATH) = %s"},
    {kMachineCommKey, "CommPath", &CAppDatas::m_szCommPath, true, "Registry (COMMONPATH) = %s"},
    {kMachineCommKey, "DriversConfigFile", &CAppDatas::m_szDriversConfigFile, false,
     "Registry (DRIVERSCONFIGFILE) = %s"},
    {kMachineCommKey, "DriversPath", &CAppDatas::m_szDriversPath, true, "Registry (DRIVERSPATH) = %s"},
    {kMachineAppKey, "AppPath", &CAppDatas::m_szAppPath, true, "Registry (APPLICATION_FOLDER2) = %s"},
    {kMachineAppKey, "AppRes", &CAppDatas::m_szAppRes, true, "Registry (APP_RES_DEFAULT) = %s"},
    {kMachineAppKey, "AppResRoot", &CAppDatas::m_szAppResRoot, true, "Registry (APP_RES_FOLDER) = %s"},
    {kMachineAppKey, "CacheConfigFile", &CAppDatas::m_szCacheConfigFile, false, "Registry (ROOT_CACHE) = %s"},
    {kMachineAppKey, "LanguagesPath", &CAppDatas::m_szLanguagesPath, true, "Registry (LANGUAGES_PATH) = %s"},
    {kMachineAppKey, "Version", &CAppDatas::m_szVersion, false, nullptr},
};

// The records kept across sessions, with the value names: the original
// 12-byte record (widths cut to 8 bits, kept for older installations) and
// the 22-byte one with the widths whole.
struct PersistedViewRecord {
  // An index into m_ViewSettings, so it must stay below kViewCategories.
  std::uint32_t category;
  const char* value;
  const char* wideValue;
};
// List settings of the categories not named here last only as long as the context.
constexpr PersistedViewRecord kPersistedViewRecords[] = {
    {0, "myPictures", "myPictures16"}, {1, "mySounds", "mySounds16"}, {3, "myVideos", "myVideos16"}};
// Sort direction, sort column and one byte for each of ten widths. This number does not follow
// kViewColumns: the loops below reach bytes[2 + i], index 11 at present, so the two must change
// together.
constexpr std::size_t kViewRecordBytes = 12;
constexpr std::size_t kWideViewRecordBytes = 2 + 2 * kViewColumns;

// A signed decimal: an optional sign and the digits after it, 0 when none.
std::int64_t ParseDecimalSetting(std::u16string_view text) {
  std::string narrow = plat::WideToUtf8(text);
  std::size_t start = 0;
  while (start < narrow.size() && (narrow[start] == ' ' || narrow[start] == '\t')) ++start;
  bool negative = false;
  if (start < narrow.size() && (narrow[start] == '+' || narrow[start] == '-')) {
    negative = narrow[start] == '-';
    ++start;
  }
  std::int64_t value = 0;
  // Parsing stops at the first character that is not a digit: "12px" gives 12 and "abc" gives 0.
  for (std::size_t i = start; i < narrow.size() && narrow[i] >= '0' && narrow[i] <= '9'; ++i) {
    value = value * 10 + (narrow[i] - '0');
    // Capping after each digit keeps the next multiplication far inside 64 bits; a longer number
    // stays at 2147483647.
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return negative ? -value : value;
}

// A decimal string setting when present and not empty.
bool ReadDecimalSetting(const char* value, std::int64_t& number) {
  std::u16string text;
  // Empty text counts as not set, and the caller's number is left untouched.
  if (!RegReadString(plat::HKeyCurrentUser, kUserAppKey, value, text) || text.empty()) return false;
  number = ParseDecimalSetting(text);
  return true;
}

void ReadClampedSetting(const char* value, std::int32_t& field, std::int32_t low, std::int32_t high) {
  std::int64_t number = 0;
  // The clamp runs on the 64-bit number before it is narrowed. With limits 0 and 1, "5" becomes 1
  // and "-3" becomes 0.
  if (ReadDecimalSetting(value, number)) field = std::int32_t(std::clamp<std::int64_t>(number, low, high));
}

// Written as text because ReadDecimalSetting fetches it with RegReadString.
void WriteDecimalSetting(const char* value, std::int64_t number) {
  (void)RegWriteString(plat::HKeyCurrentUser, kUserAppKey, value, plat::Utf8ToWide(std::to_string(number)));
}

}  // namespace

int CAppDatas::Read_Registry() {
  LogVerbose("Begin CAppDatas::Read_Registry");
  for (const MachinePathValue& row : kMachinePathValues) {
    std::u16string text;
    if (!RegReadString(plat::HKeyLocalMachine, row.key, row.value, text)) text.clear();
    // C:\Media becomes C:\Media\, and a path that already ends in either separator is kept. Empty
    // text stays empty, since a lone backslash would name the root of the current drive. A path
    // longer than 258 characters is left as it was read.
    if (row.trailingSeparator && !text.empty() && text.size() <= 258 && text.back() != u'\\' &&
        text.back() != u'/') text.push_back(u'\\');
    this->*row.field = text;
    if (row.trace != nullptr) LogVerbose(row.trace, plat::WideToUtf8(text));
  }
  std::uint32_t installLang = 0;
  if (RegReadDword(plat::HKeyLocalMachine, kMachineAppKey, "InstallLang", installLang)) {
    m_wInstallLang = std::uint16_t(installLang);
  }
  // Joined after the loop because both parts come from it; the separator added to the suite path
  // lets the application path follow directly.
  m_szAppFolder = m_szTolviPath + m_szAppPath;

  ReadClampedSetting("Confirmation", m_bNoSaveConfirmation, 0, 1);
  ReadClampedSetting("ErrDirectX", m_bNoDirectXWarning, 0, 1);
  ReadClampedSetting("AskToDelete", m_bNoDeleteConfirmation, 0, 1);
  std::int64_t lang = 0;
  // 1033 is the Windows language identifier of US English. Text without digits parses as 0 and
  // ends up there too, while a missing value leaves m_wLangId alone.
  if (ReadDecimalSetting("LangID", lang)) m_wLangId = std::uint16_t(lang == 0 ? 1033 : lang);
  std::uint32_t number = 0;
  if (RegReadDword(plat::HKeyCurrentUser, kUserAppKey, "AudioEncoderID", number)) m_nAudioEncoderId = number;
  if (RegReadDword(plat::HKeyCurrentUser, kUserAppKey, "AudioSamplePerSec", number)) m_nAudioSamplesPerSec = number;
  if (RegReadDword(plat::HKeyCurrentUser, kUserAppKey, "AudioBitsPerSample", number)) {
    m_wAudioBitsPerSample = std::uint16_t(number);
  }
  if (RegReadDword(plat::HKeyCurrentUser, kUserAppKey, "AudioChannels", number)) {
    m_wAudioChannels = std::uint16_t(number);
  }
  for (const PersistedViewRecord& persisted : kPersistedViewRecords) {
    CViewSettings& record = m_ViewSettings[persisted.category];
    std::array<std::uint8_t, kViewRecordBytes> bytes{};
    if (RegReadBinary(plat::HKeyCurrentUser, kUserAppKey, persisted.value, bytes)) {
      record.m_nSortDirection = bytes[0];
      record.m_nSortColumn = bytes[1];
      for (int i = 0; i < kViewColumns; ++i) record.m_nColumnWidths[i] = bytes[2 + i];
    }
    std::array<std::uint8_t, kWideViewRecordBytes> wide{};
    // Read after the 12-byte record so that its whole widths replace the cut ones; where only the
    // older value exists, the widths from that one remain.
    if (RegReadBinary(plat::HKeyCurrentUser, kUserAppKey, persisted.wideValue, wide)) {
      record.m_nSortDirection = wide[0];
      record.m_nSortColumn = wide[1];
      for (int i = 0; i < kViewColumns; ++i) {
        // Low byte first: 0x2C and 0x01 give 44 + 256 = 300. The 12-byte record holds just the 44.
        record.m_nColumnWidths[i] = std::int32_t(wide[2 + 2 * i]) | std::int32_t(wide[3 + 2 * i]) << 8;
      }
    }
  }
  ReadClampedSetting("Arbitrage", m_nArbitration, 0, 2);
  // This value name must stay identical to the one in Write_Registry, or the stored setting is no
  // longer found.
  ReadClampedSetting("Achivage", m_bArchive, 0, 1);
  LogVerbose("End CAppDatas::Read_Registry");
  return 1;
}

int CAppDatas::Write_Registry() {
  WriteDecimalSetting("Confirmation", m_bNoSaveConfirmation);
  WriteDecimalSetting("ErrDirectX", m_bNoDirectXWarning);
  WriteDecimalSetting("AskToDelete", m_bNoDeleteConfirmation);
  WriteDecimalSetting("LangID", m_wLangId);
  (void)RegWriteDword(plat::HKeyCurrentUser, kUserAppKey, "AudioEncoderID", m_nAudioEncoderId);
  (void)RegWriteDword(plat::HKeyCurrentUser, kUserAppKey, "AudioSamplePerSec", m_nAudioSamplesPerSec);
  (void)RegWriteDword(plat::HKeyCurrentUser, kUserAppKey, "AudioBitsPerSample", m_wAudioBitsPerSample);
  (void)RegWriteDword(plat::HKeyCurrentUser, kUserAppKey, "AudioChannels", m_wAudioChannels);
  for (const PersistedViewRecord& persisted : kPersistedViewRecords) {
    const CViewSettings& record = m_ViewSettings[persisted.category];
    std::array<std::uint8_t, kViewRecordBytes> bytes{};
    std::array<std::uint8_t, kWideViewRecordBytes> wide{};
    // Both records get the same byte. Read_Registry takes it back as unsigned, so direction and
    // column have to lie between 0 and 255 to survive.
    bytes[0] = wide[0] = std::uint8_t(record.m_nSortDirection);
    bytes[1] = wide[1] = std::uint8_t(record.m_nSortColumn);
    for (int i = 0; i < kViewColumns; ++i) {
      const std::int32_t width = record.m_nColumnWidths[i];
      bytes[2 + i] = std::uint8_t(width);
      // Clamped before the cut to 16 bits: 70000 is stored as 65535 instead of wrapping to 4464,
      // and a negative width is stored as 0.
      const std::uint16_t whole = std::uint16_t(std::clamp(width, 0, 0xFFFF));
      wide[2 + 2 * i] = std::uint8_t(whole);
      wide[3 + 2 * i] = std::uint8_t(whole >> 8);
    }
    (void)RegWriteBinary(plat::HKeyCurrentUser, kUserAppKey, persisted.value, bytes);
    (void)RegWriteBinary(plat::HKeyCurrentUser, kUserAppKey, persisted.wideValue, wide);
  }
  WriteDecimalSetting("Arbitrage", m_nArbitration);
  WriteDecimalSetting("Achivage", m_bArchive);
  // The results of the writes are discarded, so 1 does not tell the caller that the settings were
  // stored.
  return 1;
}

}  // namespace kvshx
