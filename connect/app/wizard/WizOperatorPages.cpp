// The profile wizard's pages for predefined operator profiles (8) and for
// wireless LAN profiles (9).
#include "connect/app/wizard/WizOperatorPages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/ini/IniFile.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/wizard/WizProfile.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UiTypes.h"
#include "ui_Wiz8Profile.h"
#include "ui_Wiz9Profile.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;
using plat::ui::PSWIZB_BACK;
using plat::ui::PSWIZB_DISABLEDFINISH;
using plat::ui::PSWIZB_FINISH;
using plat::ui::PSWIZB_NEXT;

constexpr std::uint32_t kSelectOne = 1523;
constexpr std::uint32_t kSelectSeveral = 1524;
constexpr std::uint32_t kOtherCountry = 63998;
constexpr std::uint32_t kAllOperators = 63999;
constexpr std::uint32_t kAllCountries = 64000;
constexpr std::uint32_t kImportsFailed = 62523;
constexpr std::uint32_t kSsidMissing = 62522;
constexpr std::uint32_t kWrongKeyLength = 62511;
constexpr std::string_view kProfileExtension = ".nuvgprs";

// False for an empty text, so callers can pass an accepted text to std::stoul; they also limit the
// length to two or three digits, which rules out overflow.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Dropping empty parts moves the later ones up: "A, ,B" yields A and B at positions 0 and 1.
  // Start may equal the size after a trailing comma, and find and substr accept that.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto first = part.find_first_not_of(" \t");
    const auto last = part.find_last_not_of(" \t");
    part = first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
    if (!part.empty()) parts.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

std::string WithoutExtension(std::string name) {
  // Removes every occurrence, not just a final one, because FillProfiles passes a whole
  // comma-separated list: "a.nuvgprs,b.nuvgprs" becomes "a,b". The comparison is case-sensitive.
  for (std::size_t at; (at = name.find(kProfileExtension)) != std::string::npos;) name.erase(at, kProfileExtension.size());
  return name;
}

// A file name the database may offer: a plain name in the profiles folder.
bool IsPlainFileName(std::string_view name) {
  // The name is later joined to the profiles folder with the path operator /, which discards the
  // folder if its right side is absolute. Hence separators, colons and the dot names are refused.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find(':') == std::string_view::npos;
}

// Country names are resources numbered from kAllCountries: code 49 is text 64049. Code 0 would
// yield the "all countries" text itself, so it gets the fallback, as do missing or empty texts and
// numbers beyond the 16-bit resource range.
std::string CountryName(std::uint32_t code) {
  const std::optional<std::string> name = plat::LoadResourceString(kAllCountries + code);
  if (code == 0 || !name || name->empty() || kAllCountries + code > 65535) return LoadAppText(kOtherCountry);
  return *name;
}

// The highest byte comes first: 0xC0A80101 gives 192.168.1.1.
std::string AddressText(std::uint32_t packed) {
  return plat::Format("%d.%d.%d.%d", static_cast<int>(packed >> 24 & 0xFF), static_cast<int>(packed >> 16 & 0xFF),
                      static_cast<int>(packed >> 8 & 0xFF), static_cast<int>(packed & 0xFF));
}

}  // namespace

struct CWiz8Profile::Database {
  CIniFile file;
};

// ---- page 8 ----

CWiz8Profile::CWiz8Profile() : CWizProfilePage(plat::ui::UiTemplate<Ui::Wiz8Profile>(kTemplateId)) {
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kCountries, [this] { FillOperators(); });
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kOperators, [this] { FillProfiles(); });
  messageMap().OnControl(plat::ui::LBN_SELCHANGE, kSingleList, [this] { UpdateButtons(); });
  messageMap().OnControl(plat::ui::LBN_SELCHANGE, kMultipleList, [this] { UpdateButtons(); });
  messageMap().OnControl(plat::ui::LBN_DBLCLK, kSingleList, [this] {
    if (CopyMode() && !SelectedRows().empty() && GetSheet() != nullptr) GetSheet()->PressNext();
  });
}

CWiz8Profile::~CWiz8Profile() = default;

// Creation mode 2 loads one predefined profile into the wizard for changes; in other modes the
// selected ones are imported on Finish. The mode decides which list, buttons and exit the page
// uses.
bool CWiz8Profile::CopyMode() const { return GetSheet() != nullptr && Sheet().m_nCreationMode == 2; }
int CWiz8Profile::CurrentList() const { return CopyMode() ? kSingleList : kMultipleList; }

void CWiz8Profile::OpenDatabase() {
  database_ = std::make_unique<Database>();
  const fs::path folder(Sheet().App().GetProfilesFolder());
  // The file's name is matched without regard to case, as the system it
  // was made for did.
  fs::path path = folder / kDatabaseName;
  std::error_code ec;
  // With the error code argument, a missing folder gives an empty loop instead of an exception,
  // and path keeps its default spelling.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (plat::AnsiEqualNoCase(entry.path().filename().string(), kDatabaseName)) path = entry.path();
  }
  database_->file.SetPath(path);
  (void)database_->file.Open();
}

// Section names are compared without case and the first match answers, even if it lacks the key.
// An empty result covers a closed database, a missing section and an empty or missing value alike,
// and FillProfiles uses it to move to a fallback.
std::string CWiz8Profile::Value(const std::string& section, const std::string& key) const {
  if (!database_ || !database_->file.IsOpen()) return {};
  for (const CIniSection& s : database_->file.sections()) {
    if (plat::AnsiEqualNoCase(s.GetName(), section)) return s.GetString(key, "");
  }
  return {};
}

bool CWiz8Profile::OnInitDialog() {
  CWizProfilePage::OnInitDialog();
  OpenDatabase();
  return true;
}

void CWiz8Profile::FillCountries() {
  auto& countries = Item<plat::ui::ComboBox>(kCountries);
  countries.ResetContent();
  (void)countries.SetItemData(countries.AddString(LoadAppText(kAllCountries)), 0);
  if (database_ && database_->file.IsOpen()) {
    std::vector<std::pair<std::string, std::uint32_t>> found;
    for (const CIniSection& s : database_->file.sections()) {
      // Country sections are named by their code, one to three digits; other sections such as
      // "Operators" are passed over.
      if (!AllDigits(s.GetName()) || s.GetName().size() > 3) continue;
      const auto code = static_cast<std::uint32_t>(std::stoul(s.GetName()));
      if (code == 0) continue;
      found.emplace_back(CountryName(code), code);
    }
    // The box is sorted: "<All Countries>" first, then by name.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, code] : found) (void)countries.SetItemData(countries.AddString(name), code);
  }
  (void)countries.SetCurSel(0);
}

// Reads the country's operators from consecutive keys, up to the first gap, and inserts them by
// name below the first row. For country 49 the keys are 04901, 04902 and so on up to 04999; a
// value has the name before its first comma and the network code in its last two characters. The
// row's data packs both codes, so network 1 gives 49 * 65536 + 1 = 3211265.
void CWiz8Profile::ScanCountry(std::uint32_t country, const std::string& suffix) {
  std::vector<std::pair<std::string, std::uintptr_t>> found;
  for (int serial = 1; serial <= 99; ++serial) {
    const std::string value = Value("Operators", plat::Format("%03d%02d", static_cast<int>(country), serial));
    if (value.empty()) break;
    const std::size_t comma = value.find(',');
    const std::string name = comma == std::string::npos ? std::string() : value.substr(0, comma);
    const std::string tail = value.size() >= 2 ? value.substr(value.size() - 2) : value;
    const std::uint32_t network = AllDigits(tail) ? static_cast<std::uint32_t>(std::stoul(tail)) : 0;
    found.emplace_back(name + suffix, static_cast<std::uintptr_t>(country) * 65536 + network);
  }
  auto& operators = Item<plat::ui::ComboBox>(kOperators);
  for (const auto& [name, data] : found) {
    // Sorted after "<All operators>".
    int at = 1;
    while (at < operators.GetCount() && operators.GetLBText(at) < name) ++at;
    (void)operators.SetItemData(operators.InsertString(at, name), data);
  }
}

void CWiz8Profile::FillOperators() {
  auto& operators = Item<plat::ui::ComboBox>(kOperators);
  operators.ResetContent();
  (void)operators.SetItemData(operators.AddString(LoadAppText(kAllOperators)), 0);
  auto& countries = Item<plat::ui::ComboBox>(kCountries);
  const int chosen = countries.GetCurSel();
  const auto code = chosen >= 0 ? static_cast<std::uint32_t>(countries.GetItemData(chosen)) : 0U;
  if (code == 0) {
    // Starts at 1 because row 0 is the "all countries" row. The country name is appended, since
    // operators of different countries may share a name.
    for (int i = 1; i < countries.GetCount(); ++i) {
      ScanCountry(static_cast<std::uint32_t>(countries.GetItemData(i)), " (" + countries.GetLBText(i) + ")");
    }
  } else {
    ScanCountry(code, {});
  }
  (void)operators.SetCurSel(0);
  FillProfiles();
}

// Rebuilds the visible list and m_astrProfileFiles together. Each operator row that passes the
// filter supplies a country section and a network key, from which files and display names are
// looked up. The rows are the source of the data, so the operator box must be filled before.
void CWiz8Profile::FillProfiles() {
  auto* list = qobject_cast<QListWidget*>(FindControl(CurrentList()));
  if (list == nullptr) return;
  list->clear();
  m_astrProfileFiles.clear();
  auto& operators = Item<plat::ui::ComboBox>(kOperators);
  const int chosen = operators.GetCurSel();
  const std::uintptr_t filter = chosen >= 0 ? operators.GetItemData(chosen) : 0;
  // Undoes ScanCountry's packing: 3211265 splits into country 49 and network 1. A zero half
  // filters nothing, and the "all operators" row has 0 in both.
  const std::uint32_t countryFilter = static_cast<std::uint32_t>(filter >> 16);
  const std::uint32_t networkFilter = static_cast<std::uint32_t>(filter & 0xFFFF);
  for (int i = 1; i < operators.GetCount(); ++i) {
    const std::uintptr_t data = operators.GetItemData(i);
    const auto country = static_cast<std::uint32_t>(data >> 16);
    const auto network = static_cast<std::uint32_t>(data & 0xFFFF);
    if ((countryFilter != 0 && country != countryFilter) || (networkFilter != 0 && network != networkFilter)) continue;
    const std::string section = std::to_string(country);
    const std::string networkKey = plat::Format("%02ld", static_cast<long>(network));
    // Lookup goes from the specific to the general: for network 1, key 01 and then Default give
    // the files, Name01 and then NameDefault the names. Without names, the file names without
    // extension are shown.
    std::string files = Value(section, networkKey);
    if (files.empty()) files = Value(section, "Default");
    std::string names = Value(section, "Name" + networkKey);
    if (names.empty()) names = Value(section, "NameDefault");
    if (names.empty() && !files.empty()) names = WithoutExtension(files);
    const std::vector<std::string> fileList = SplitCommas(files);
    const std::vector<std::string> nameList = SplitCommas(names);
    if (fileList.empty() || nameList.empty()) continue;
    for (std::size_t n = 0; n < nameList.size(); ++n) {
      // Names drive the loop. With three names and two files, the third name reuses the second
      // file; files beyond the number of names get no row.
      const std::string& file = fileList[std::min(n, fileList.size() - 1)];
      if (!IsPlainFileName(file)) continue;
      auto* item = new QListWidgetItem(QString::fromStdString(nameList[n]));
      // The index must be taken before push_back below. OnWizardFinish and OnWizardNext find the
      // file through this value, not through the row number.
      item->setData(Qt::UserRole, static_cast<qulonglong>(m_astrProfileFiles.size()));
      list->addItem(item);
      m_astrProfileFiles.push_back(file);
    }
  }
  UpdateButtons();
}

std::vector<int> CWiz8Profile::SelectedRows() const {
  std::vector<int> rows;
  auto* list = qobject_cast<QListWidget*>(FindControl(CurrentList()));
  if (list == nullptr) return rows;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

void CWiz8Profile::UpdateButtons() {
  const bool any = !SelectedRows().empty();
  if (CopyMode()) {
    SetButtons(PSWIZB_BACK | (any ? PSWIZB_NEXT : 0U));
  } else {
    SetButtons(PSWIZB_BACK | (any ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
  }
}

bool CWiz8Profile::OnSetActive() {
  const bool copy = CopyMode();
  if (QWidget* single = FindControl(kSingleList)) single->setVisible(copy);
  if (QWidget* several = FindControl(kMultipleList)) several->setVisible(!copy);
  SetDlgItemText(kListLabel, LoadAppText(copy ? kSelectOne : kSelectSeveral));
  if (!database_) OpenDatabase();
  FillCountries();
  // Order matters: FillOperators reads the country selection that FillCountries sets, and the
  // profiles go to the list CurrentList picks for the present mode.
  FillOperators();
  UpdateButtons();
  FocusFirst(kCountries);
  return true;
}

int CWiz8Profile::OnWizardBack() {
  SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CWiz1Profile::kTemplateId;
}

bool CWiz8Profile::OnWizardFinish() {
  const std::vector<int> rows = SelectedRows();
  m_nFailedImports = 0;
  CNUVGPRSApp& app = Sheet().App();
  const fs::path folder(app.GetProfilesFolder());
  auto* list = qobject_cast<QListWidget*>(FindControl(CurrentList()));
  for (const int row : rows) {
    const auto index = static_cast<std::size_t>(list->item(row)->data(Qt::UserRole).toULongLong());
    // A failed import is only counted, so the remaining profiles are still tried. The page then
    // reports the count and lets the wizard close all the same.
    if (index >= m_astrProfileFiles.size() || !app.ImportProfileFile(folder / m_astrProfileFiles[index], true, false, nullptr)) {
      ++m_nFailedImports;
    }
  }
  if (m_nFailedImports > 0) {
    (void)MessageBoxStr(this, plat::Format(LoadAppText(kImportsFailed), m_nFailedImports), plat::ui::MB_ICONEXCLAMATION);
  }
  return true;
}

int CWiz8Profile::OnWizardNext() {
  // Here and below, -1 keeps the wizard on this page; after a failed LoadCopy the user has already
  // been told.
  if (!CopyMode()) return -1;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return -1;
  auto* list = qobject_cast<QListWidget*>(FindControl(kSingleList));
  const auto index = static_cast<std::size_t>(list->item(rows.front())->data(Qt::UserRole).toULongLong());
  if (index >= m_astrProfileFiles.size() || !LoadCopy(m_astrProfileFiles[index])) return -1;
  return CWiz2Profile::kTemplateId;
}

// Fills the sheet from a predefined profile file and, unless it is a wireless LAN profile,
// rebuilds the working phone-book entry from the entry image read with it. Later pages then
// continue from these values. A failing step calls ShowEntryFailed and returns false, with earlier
// changes to the sheet left in place.
bool CWiz8Profile::LoadCopy(const std::string& file) {
  CWizProfile& sheet = Sheet();
  CNUVGPRSApp& app = sheet.App();
  sheet.m_strBaseName = WithoutExtension(file);
  CONNPROFILE record{};
  InitProfile(record);
  DialUpEntry image;
  if (!app.ReadProfileFile(fs::path(app.GetProfilesFolder()) / file, record, &image)) {
    sheet.ShowEntryFailed();
    return false;
  }
  sheet.SetProfile(record);
  std::string name = sheet.m_strBaseName;
  // Numbering starts at 2: if "Home" is taken, "Home 2" is tried, then "Home 3".
  for (int n = 2; sheet.NameTaken(name); ++n) name = plat::Format("%s %d", sheet.m_strBaseName, n);
  sheet.m_Page2.m_strName = std::string(plat::CutAnsiBytes(name, 63));
  sheet.m_Page2.m_strStartName = sheet.m_Page2.m_strName;
  sheet.m_Page2.m_bStartNameTaken = true;
  if (record.dwType == kProfileWlan) return true;
  // The working entry again, made from the file's entry image.
  const std::string& working = sheet.WorkingEntryName();
  std::uint32_t code = 0;
  // An old working entry is deleted first, so settings from an earlier attempt do not mix with the
  // file's.
  if (app.RASEntryExists(working, &code) && !app.DeleteRASConnection(working)) return sheet.ShowEntryFailed(), false;
  RasEntryBuffer buffer{};
  std::uint32_t size = 0;
  // The new entry is read back at once to get its defaults and its size; only the fields set below
  // are replaced before it is written again.
  if (!app.CreateRASConnection(record.dwType, working) || !app.GetRASConnection(working, buffer, &size)) {
    sheet.ShowEntryFailed();
    return false;
  }
  const PhoneBookTrailer& values = image.values;
  buffer.entry.dwfOptions = values.options;
  buffer.entry.ipaddr = {values.ipAddress[0], values.ipAddress[1], values.ipAddress[2], values.ipAddress[3]};
  buffer.entry.ipaddrDns = {values.dns[0], values.dns[1], values.dns[2], values.dns[3]};
  buffer.entry.ipaddrDnsAlt = {values.dnsAlt[0], values.dnsAlt[1], values.dnsAlt[2], values.dnsAlt[3]};
  buffer.entry.ipaddrWins = {values.wins[0], values.wins[1], values.wins[2], values.wins[3]};
  buffer.entry.ipaddrWinsAlt = {values.winsAlt[0], values.winsAlt[1], values.winsAlt[2], values.winsAlt[3]};
  // Other types keep the number the new entry was created with. The zeroed field and the limit of
  // size minus one keep the text terminated.
  if (record.dwType == kProfileGsmData) {
    std::memset(buffer.entry.szLocalPhoneNumber, 0, sizeof buffer.entry.szLocalPhoneNumber);
    std::memcpy(buffer.entry.szLocalPhoneNumber, values.phoneNumber.data(),
                std::min(values.phoneNumber.size(), sizeof buffer.entry.szLocalPhoneNumber - 1));
  }
  if (!app.SetASConnection(working, buffer, size)) {
    sheet.ShowEntryFailed();
    return false;
  }
  return true;
}

// ---- page 9 ----

CWiz9Profile::CWiz9Profile() : CWizProfilePage(plat::ui::UiTemplate<Ui::Wiz9Profile>(kTemplateId)) {
  messageMap().OnCommand(kExport, [this] { m_bExport = !m_bExport; });
  messageMap().OnCommand(kWep, [this] { OnWepClicked(); });
  messageMap().OnCommand(kShowKeys, [this] { OnShowKeys(); });
  messageMap().OnCommand(kNetwork, [this] { OnNetwork(); });
  for (std::size_t i = 0; i < kKeyEdits.size(); ++i) {
    messageMap().OnControl(plat::ui::EN_CHANGE, kKeyEdits[i], [this, i] { OnKeyEdited(i); });
  }
  m_strLinkSpeed = SpeedText(0);
  m_strShownSpeed = m_strLinkSpeed;
}

// Speeds are kept in units of 100 bit/s: 110000 shows as "11 MBPS", 9999 as "999900 BPS". From one
// million bits up the fraction is cut, so 55000, which is 5.5 Mbit/s, shows as "5 MBPS".
std::string CWiz9Profile::SpeedText(std::uint32_t speed) {
  const std::uint64_t bits = static_cast<std::uint64_t>(speed) * 100;
  if (bits >= 1000000) return plat::Format("%lu MBPS", static_cast<unsigned long>(speed / 10000));
  return plat::Format("%lu BPS", static_cast<unsigned long>(bits));
}

// Inverse of SpeedText, with KBPS accepted as well: "11 MBPS" gives 11000000 / 100 = 110000. Blank
// text means 0, while other text without leading digits or with an unknown unit gives nullopt.
std::optional<std::uint32_t> CWiz9Profile::ParseSpeed(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  std::uint64_t number = 0;
  std::size_t digits = 0;
  // Twelve digits times one million stay within 64 bits. A thirteenth digit is left over, is taken
  // as part of the unit and so makes the text invalid.
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0 && digits < 12) {
    number = number * 10 + static_cast<std::uint64_t>(text[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0) return text.find_first_not_of(' ') == std::string::npos ? std::optional<std::uint32_t>(0) : std::nullopt;
  while (at < text.size() && text[at] == ' ') ++at;
  std::string unit = text.substr(at);
  while (!unit.empty() && unit.back() == ' ') unit.pop_back();
  std::uint64_t bits = 0;
  if (unit.empty() || plat::AnsiEqualNoCase(unit, "BPS")) {
    bits = number;
  } else if (plat::AnsiEqualNoCase(unit, "KBPS")) {
    bits = number * 1000;
  } else if (plat::AnsiEqualNoCase(unit, "MBPS")) {
    bits = number * 1000000;
  } else {
    return std::nullopt;
  }
  const std::uint64_t units = bits / 100;
  if (units > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(units);
}

std::uint32_t CWiz9Profile::SpeedToStore() const {
  // An untouched text keeps the stored speed; an edited one is read with its unit.
  if (m_strLinkSpeed == m_strShownSpeed) return m_dwStoredSpeed;
  // Reading back an untouched "5 MBPS" would turn 55000 into 50000, hence the comparison above.
  // Text that cannot be parsed also leaves the stored speed.
  return ParseSpeed(m_strLinkSpeed).value_or(m_dwStoredSpeed);
}

bool CWiz9Profile::OnInitDialog() {
  CWizProfilePage::OnInitDialog();
  auto& channels = Item<plat::ui::ComboBox>(kChannel);
  for (int c = 1; c <= 14; ++c) channels.AddString(plat::Format("%d", c));
  (void)channels.SetCurSel(m_byChannel >= 1 && m_byChannel <= 14 ? m_byChannel - 1 : 0);
  auto& lengths = Item<plat::ui::ComboBox>(kKeyLength);
  lengths.AddString("64 Bits Wep");
  lengths.AddString("128 Bits Wep");
  // -1 means no length was set yet; the dialog then starts with the first, 64 bits.
  if (m_nKeyLength == -1) m_nKeyLength = 0;
  (void)lengths.SetCurSel(m_nKeyLength);
  CheckRadioButton(kFirstKeyRadio, kFirstKeyRadio + 3, kFirstKeyRadio + m_nDefaultKey);
  CheckDlgButton(kWep, m_bWEP ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
  EnableWep();
  return true;
}

void CWiz9Profile::EnableWep() {
  std::vector<int> ids = {kKeyLength, kShowKeys};
  ids.insert(ids.end(), kKeyEdits.begin(), kKeyEdits.end());
  for (int i = 0; i < 4; ++i) ids.push_back(kFirstKeyRadio + i);
  for (const int id : ids) {
    if (QWidget* control = FindControl(id)) control->setEnabled(m_bWEP);
  }
}

void CWiz9Profile::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, kSsid, m_strSSID);
  plat::ui::DDX_Text(dx, kLinkSpeed, m_strLinkSpeed);
  for (std::size_t i = 0; i < kKeyEdits.size(); ++i) plat::ui::DDX_Text(dx, kKeyEdits[i], m_astrKey[i]);
  // Channel, key length and default key are only written to the controls here; OnWizardFinish
  // reads them back.
  if (dx.m_bSaveAndValidate) {
    m_bWEP = IsDlgButtonChecked(kWep) == plat::ui::BST_CHECKED;
    m_bExport = IsDlgButtonChecked(kExport) == plat::ui::BST_CHECKED;
    // The SSID field is 32 bytes, whatever the characters.
    m_strSSID = std::string(plat::CutAnsiBytes(m_strSSID, kMaxSsid));
  } else {
    CheckDlgButton(kWep, m_bWEP ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
    CheckDlgButton(kExport, m_bExport ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
    (void)Item<plat::ui::ComboBox>(kChannel).SetCurSel(m_byChannel >= 1 && m_byChannel <= 14 ? m_byChannel - 1 : 0);
    if (m_nKeyLength >= 0) (void)Item<plat::ui::ComboBox>(kKeyLength).SetCurSel(m_nKeyLength);
    CheckRadioButton(kFirstKeyRadio, kFirstKeyRadio + 3, kFirstKeyRadio + std::clamp(m_nDefaultKey, 0, 3));
    EnableWep();
  }
}

bool CWiz9Profile::OnSetActive() {
  // Keeps OnKeyEdited quiet while the code itself fills the key edits.
  filtering_ = true;
  (void)UpdateData(false);
  filtering_ = false;
  SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
  FocusFirst(kSsid);
  return true;
}

int CWiz9Profile::OnWizardBack() {
  (void)UpdateData(true);
  SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CWiz2Profile::kTemplateId;
}

void CWiz9Profile::OnWepClicked() {
  m_bWEP = IsDlgButtonChecked(kWep) == plat::ui::BST_CHECKED;
  EnableWep();
  if (m_bWEP && m_nKeyLength != -1) (void)Item<plat::ui::ComboBox>(kKeyLength).SetCurSel(m_nKeyLength);
}

// Removes everything but letters and digits from a key as it is typed. In the first edit the caret
// then goes to the end; in the others it moves back by the number removed, so in "ab-c" with the
// caret at 3 it lands at 2.
void CWiz9Profile::OnKeyEdited(std::size_t key) {
  if (filtering_) return;
  auto* edit = qobject_cast<QLineEdit*>(FindControl(kKeyEdits[key]));
  if (edit == nullptr) return;
  const std::string typed = edit->text().toStdString();
  std::string cleaned;
  for (const char c : typed) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) cleaned.push_back(c);
  }
  if (cleaned == typed) return;
  const int caret = edit->cursorPosition();
  filtering_ = true;
  edit->setText(QString::fromStdString(cleaned));
  edit->setCursorPosition(key == 0 ? static_cast<int>(cleaned.size())
                                   : std::max(0, caret - static_cast<int>(typed.size() - cleaned.size())));
  filtering_ = false;
  plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
}

void CWiz9Profile::OnShowKeys() {
  const bool show = IsDlgButtonChecked(kShowKeys) == plat::ui::BST_CHECKED;
  for (const int id : kKeyEdits) {
    if (auto* edit = qobject_cast<QLineEdit*>(FindControl(id))) edit->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
  }
}

void CWiz9Profile::OnNetwork() {
  CWiFiSettingsDlg& dialog = m_WiFiSettings;
  if (dialog.DoModal() != plat::ui::IDOK) return;  // Cancel keeps the addresses the profile had
  // The order here fixes the meaning of each m_astrAddress slot: DHCP gateway, IP address, subnet
  // mask, DNS, default gateway.
  const std::uint32_t addresses[] = {dialog.m_dwDHCPGateway, dialog.m_dwIPAddress, dialog.m_dwSubnetMask, dialog.m_dwDNS,
                                     dialog.m_dwDefaultGateway};
  for (std::size_t i = 0; i < 5; ++i) m_astrAddress[i] = AddressText(addresses[i]);
}

// Checks the page in a fixed order and stops at the first problem with the focus on its field:
// SSID, then, with WEP on, the length of each filled key, then that at least one key exists. The
// channel, default key and key length members are taken from the controls along the way.
bool CWiz9Profile::OnWizardFinish() {
  if (!UpdateData(true)) return false;
  plat::ui::Window* owner = Sheet().App().GetMainWindow();
  if (owner == nullptr) owner = this;
  if (m_strSSID.empty()) {
    (void)MessageBoxStr(owner, LoadAppText(kSsidMissing), plat::ui::MB_ICONERROR);
    FocusFirst(kSsid);
    return false;
  }
  const int channel = Item<plat::ui::ComboBox>(kChannel).GetCurSel();
  m_byChannel = static_cast<std::uint8_t>(channel >= 0 ? channel + 1 : 1);
  if (m_bWEP) {
    const int checked = GetCheckedRadioButton(kFirstKeyRadio, kFirstKeyRadio + 3);
    m_nDefaultKey = checked != 0 ? checked - kFirstKeyRadio : 0;
    m_nKeyLength = Item<plat::ui::ComboBox>(kKeyLength).GetCurSel();
    // WEP adds a 24-bit initialisation vector to the key, so 64 bits leave 40, or 5 characters,
    // and 128 bits leave 104, or 13. Without a selected length the requirement is 0, which no
    // filled key can meet.
    const int required = m_nKeyLength == 0 ? 5 : (m_nKeyLength == 1 ? 13 : 0);
    bool any = false;
    for (std::size_t i = 0; i < m_astrKey.size(); ++i) {
      if (m_astrKey[i].empty()) continue;
      any = true;
      if (static_cast<int>(m_astrKey[i].size()) != required) {
        (void)MessageBoxStr(owner, plat::Format(LoadAppText(kWrongKeyLength), static_cast<int>(i + 1), required),
                            plat::ui::MB_ICONERROR);
        FocusFirst(kKeyEdits[i]);
        return false;
      }
    }
    if (!any) {
      (void)MessageBoxStr(owner, plat::Format(LoadAppText(kWrongKeyLength), 1, required), plat::ui::MB_ICONERROR);
      FocusFirst(kKeyEdits[0]);
      return false;
    }
  }
  return true;
}

}  // namespace nuvgprs
