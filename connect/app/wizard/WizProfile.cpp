/*
 * Moves a connection profile between its flat CONNPROFILE record and the wizard's pages, and looks
 * after the temporary phone-book entry used during a run. SetProfile or LoadNewRecord fills the
 * pages, DoModal runs the sheet, and GetProfile builds a record again from the pages that belong
 * to the chosen type. The type held by page 1 steers both directions, so it has to be right before
 * a new record is loaded or a result is read. The scratch entry's name is fixed in the
 * constructor; PrepareWorkingEntry creates the entry, PlaceEntry turns it into the profile's own,
 * and DoModal removes what is left.
 */
#include "connect/app/wizard/WizProfile.h"

#include <cstring>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/wizard/ProfileWizardRules.h"
#include "connect/network/qos/QosMapping.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

// The eleven 32-bit values of the record's security block, in order.
std::array<std::uint32_t, 11> SecurityOf(const CONNPROFILE& p) {
  // One copy of 44 bytes starting at bCustomAuth reads all eleven values, so it relies on the
  // fields lying next to each other in the record.
  std::array<std::uint32_t, 11> values{};
  std::memcpy(values.data(), &p.bCustomAuth, sizeof values);
  return values;
}

// Writes the values back in the order SecurityOf read them; the pages carry the block as a plain
// array between the two calls.
void PutSecurity(CONNPROFILE& p, const std::array<std::uint32_t, 11>& values) {
  std::memcpy(&p.bCustomAuth, values.data(), sizeof values);
}

// The eleventh value must start 40 bytes after the first. A field added, removed or resized in
// between stops the build here instead of shifting the copied values; swapping two fields of equal
// size is not noticed.
static_assert(offsetof(CONNPROFILE, bNegotiateMultilink) - offsetof(CONNPROFILE, bCustomAuth) == 10 * 4);

// "%d.%d.%d.%d" into the dialog's packed address, the first number in the
// most significant byte; 0 for a text that is no address.
std::uint32_t PackedAddress(std::string_view text) { return AddressFieldValue(text).value_or(0); }

// The scratch entry's name: the product's, unless a profile (or the name
// about to be placed) already has it, since the run deletes whatever is
// left under that name; then the product's name with the first free number.
std::string FreeWorkingName(const std::vector<std::string>& taken) {
  // The plain name is tried first, then numbers from 2 up. With "X" and "X 2" taken, the loop
  // builds "X 2", finds it taken, builds "X 3" and stops there.
  const std::string product = ProductName();
  std::string name = product;
  for (int n = 2; profilewizard::IsNameTaken(taken, name); ++n) name = plat::Format("%s %d", product, n);
  return name;
}

}  // namespace

// ProfileNames reads app_, which works in this initializer because app_ is declared before
// workingName_. The list includes the profile being edited, since m_nExcludeIndex is not consulted
// here, so the scratch entry never shares that profile's name either.
CWizProfile::CWizProfile(CNUVGPRSApp& app, std::string_view caption, plat::ui::Window* parent, int startPage)
    : PropertySheet(caption, parent), app_(app), workingName_(FreeWorkingName(ProfileNames())) {
  // The order of these calls sets the page indexes that startPage refers to. The members' numbers
  // do not follow it: m_Page8 is index 2 and m_Page3 is index 3.
  AddPage(&m_Page1);
  AddPage(&m_Page2);
  AddPage(&m_Page8);
  AddPage(&m_Page3);
  AddPage(&m_Page4);
  AddPage(&m_Page6);
  AddPage(&m_Page7);
  AddPage(&m_Page9);
  SetWizardMode();
  SetActivePage(startPage);
}

CWizProfile::~CWizProfile() = default;

bool CWizProfile::GetExport() const {
  switch (Type()) {
    case kProfileGprs: return m_Page7.m_bExport;
    case kProfileWlan: return m_Page9.m_bExport;
    default: return m_Page6.m_bExport;
  }
}

// Names stay in the application's order, one for each profile, so a position in the list is also
// the profile index that NameTaken excludes.
std::vector<std::string> CWizProfile::ProfileNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < app_.GetProfileCount(); ++i) names.emplace_back(ProfileText(app_.GetProfile(i).szName));
  return names;
}

bool CWizProfile::NameTaken(std::string_view name) const {
  return profilewizard::IsNameTaken(ProfileNames(), name, m_nExcludeIndex);
}

// Loads just the parameters page of the record's type; the other parameters pages keep what they
// held. A record of an unknown type sets only the fields common to all types.
void CWizProfile::SetProfile(const CONNPROFILE& profile) {
  m_Page1.m_nType = static_cast<std::int32_t>(profile.dwType);
  m_Page2.m_strName = std::string(ProfileText(profile.szName));
  m_Page2.m_strComment = std::string(ProfileText(profile.szComment));
  m_dwReserved1 = profile.dwReserved1;
  m_Page1.m_bReadOnly = profile.bReadOnly;
  switch (profile.dwType) {
    case kProfileGprs:
      m_Page2.m_strFallback = std::string(ProfileText(profile.szFallback));
      LoadPacketPage(profile);
      break;
    case kProfileGsmData:
    case kProfileCdma:
      m_Page2.m_strFallback.clear();
      LoadCircuitPage(profile);
      break;
    case kProfileWlan:
      m_Page2.m_strFallback = std::string(ProfileText(profile.szFallback));
      LoadWlanPage(profile);
      break;
    default: break;
  }
}

// Takes the type from page 1, so that must be chosen first. All three loaders run because
// SetProfile alone would leave the other types' pages with values from an earlier load. The
// closing SetProfile adds the name, comment and remaining common fields.
void CWizProfile::LoadNewRecord() {
  CONNPROFILE fresh{};
  InitProfile(fresh);
  fresh.dwType = Type();
  // Every page to the new record's values, whatever the type.
  LoadPacketPage(fresh);
  LoadCircuitPage(fresh);
  LoadWlanPage(fresh);
  SetProfile(fresh);
}

void CWizProfile::LoadPacketPage(const CONNPROFILE& p) {
  CWiz7Profile& page = m_Page7;
  page.m_strUser = std::string(ProfileText(p.szUserName));
  page.m_strPassword = std::string(ProfileText(p.szPassword));
  page.m_strDomain = std::string(ProfileText(p.szDomain));
  page.m_strInitCommands = std::string(ProfileText(p.szInitCommands));
  page.m_strProxyAddress = std::string(ProfileText(p.szProxyAddress));
  page.m_nProxyPort = static_cast<std::int32_t>(p.dwProxyPort);
  page.m_strAPN = p.dwType == kProfileGprs ? std::string(ProfileText(p.szAPN)) : std::string();
  page.m_bRequestInfo = p.bAskCredentials == 1;
  page.m_adwSecurity = SecurityOf(p);
  QosFromProfile(p, page.m_QOSSheet.m_R97Page, page.m_QOSSheet.m_R99Page);
  // SetProfile calls this loader for packet data records only, so this branch is reached through
  // LoadNewRecord when the run has another type.
  if (p.dwType != kProfileGprs) {
    // A new record's QoS: the release 97 lists on their first entries.
    CR97QOSDlg& r97 = page.m_QOSSheet.m_R97Page;
    r97.m_nReqPrecedence = r97.m_nReqDelay = r97.m_nReqReliability = r97.m_nReqPeak = r97.m_nReqMean = 0;
    r97.m_nMinPrecedence = r97.m_nMinDelay = r97.m_nMinReliability = r97.m_nMinPeak = r97.m_nMinMean = 0;
  }
}

void CWizProfile::LoadCircuitPage(const CONNPROFILE& p) {
  CWiz6Profile& page = m_Page6;
  page.m_strUser = std::string(ProfileText(p.szUserName));
  page.m_strPassword = std::string(ProfileText(p.szPassword));
  page.m_strDomain = std::string(ProfileText(p.szDomain));
  page.m_strInitCommands = std::string(ProfileText(p.szInitCommands));
  page.m_strProxyAddress = std::string(ProfileText(p.szProxyAddress));
  page.m_nProxyPort = static_cast<std::int32_t>(p.dwProxyPort);
  // Only a GSM data record with call type 1 gives 1; a CDMA record gives 0 whatever its field
  // holds.
  page.m_nCallType = p.dwType == kProfileGsmData && p.dwDataCallType == 1 ? 1 : 0;
  page.m_bRequestInfo = p.bAskCredentials == 1;
  page.m_adwSecurity = SecurityOf(p);
}

void CWizProfile::LoadWlanPage(const CONNPROFILE& p) {
  CWiz9Profile& page = m_Page9;
  const CONNPROFILE::Wlan& w = p.wlan;
  const bool wlan = p.dwType == kProfileWlan;
  page.m_strSSID = wlan ? std::string(ProfileText(p.szSSID)) : std::string();
  page.m_dwNetAttr1 = wlan ? w.dwNetAttr1 : 0;
  page.m_dwNetAttr2 = wlan ? w.dwNetAttr2 : 0;
  page.m_dwStoredSpeed = wlan ? w.dwLinkSpeed : 0;
  page.m_strLinkSpeed = CWiz9Profile::SpeedText(page.m_dwStoredSpeed);
  page.m_strShownSpeed = page.m_strLinkSpeed;
  // The range is checked on the full 32-bit value before narrowing: a stored 267 becomes 1 here,
  // while a bare cast would turn it into channel 11.
  page.m_byChannel = wlan && w.dwChannel >= 1 && w.dwChannel <= 14 ? static_cast<std::uint8_t>(w.dwChannel) : 1;
  page.m_bWEP = wlan && w.bWepEnabled != 0;
  page.m_nDefaultKey = page.m_bWEP && w.dwWepKeyIndex <= 3 ? static_cast<std::int32_t>(w.dwWepKeyIndex) : 0;
  if (page.m_bWEP) {
    // Turns the stored key length in characters into a list row: 5 gives row 0 and 13 gives row 1.
    // Another value passes through as the row itself and the next line resets it to 0 unless it is
    // 0 or 1, so 7 ends as row 0. Without WEP the row is -1, no selection.
    page.m_nKeyLength = w.dwWepKeyLength == 5 ? 0 : (w.dwWepKeyLength == 13 ? 1 : static_cast<std::int32_t>(w.dwWepKeyLength));
    if (page.m_nKeyLength < 0 || page.m_nKeyLength > 1) page.m_nKeyLength = 0;
  } else {
    page.m_nKeyLength = -1;
  }
  page.m_astrKey = {std::string(ProfileText(w.szWepKey1)), std::string(ProfileText(w.szWepKey2)),
                    std::string(ProfileText(w.szWepKey3)), std::string(ProfileText(w.szWepKey4))};
  if (!wlan) page.m_astrKey = {};
  CWiFiSettingsDlg& net = page.m_WiFiSettings;
  // DHCP with empty addresses is the starting state, and it stays for other types and for records
  // whose bIpSettings is not 1. Resetting first keeps addresses of an earlier load from surviving.
  net.m_bDHCP = 1;
  net.m_dwDHCPGateway = net.m_dwIPAddress = net.m_dwSubnetMask = net.m_dwDNS = net.m_dwDefaultGateway = 0;
  page.m_astrAddress = {};
  if (wlan && w.bIpSettings == 1) {
    net.m_bDHCP = w.bDhcp != 0 ? 1 : 0;
    if (net.m_bDHCP != 0) {
      // With DHCP on, the record's subnet mask field holds the DHCP gateway; GetProfile writes it
      // back to the same field.
      page.m_astrAddress[0] = std::string(ProfileText(w.szSubnetMask));
      net.m_dwDHCPGateway = PackedAddress(page.m_astrAddress[0]);
    } else {
      // Slots 1 to 4 hold address, mask, DNS and gateway; slot 0 is the DHCP gateway. GetProfile
      // stores these texts and not the packed values, so a change to an address has to reach both.
      page.m_astrAddress[1] = std::string(ProfileText(w.szIpAddress));
      page.m_astrAddress[2] = std::string(ProfileText(w.szSubnetMask));
      page.m_astrAddress[3] = std::string(ProfileText(w.szDns));
      page.m_astrAddress[4] = std::string(ProfileText(w.szGateway));
      net.m_dwIPAddress = PackedAddress(page.m_astrAddress[1]);
      net.m_dwSubnetMask = PackedAddress(page.m_astrAddress[2]);
      net.m_dwDNS = PackedAddress(page.m_astrAddress[3]);
      net.m_dwDefaultGateway = PackedAddress(page.m_astrAddress[4]);
    }
  }
}

// Starts from InitProfile's values, and each branch then overwrites the fields its type uses.
// Input left on the pages of other types does not reach the record.
void CWizProfile::GetProfile(CONNPROFILE& out) const {
  InitProfile(out);
  const std::uint32_t type = Type();
  out.dwType = type;
  SetProfileText(out.szName, m_Page2.m_strName);
  SetProfileText(out.szComment, m_Page2.m_strComment);
  out.dwReserved1 = m_dwReserved1;
  out.bReadOnly = m_Page1.m_bReadOnly;
  if (type == kProfileGprs) {
    const CWiz7Profile& page = m_Page7;
    SetProfileText(out.szFallback, m_Page2.m_strFallback);
    SetProfileText(out.szUserName, page.m_strUser);
    SetProfileText(out.szPassword, page.m_strPassword);
    SetProfileText(out.szDomain, page.m_strDomain);
    SetProfileText(out.szInitCommands, page.m_strInitCommands);
    SetProfileText(out.szProxyAddress, page.m_strProxyAddress);
    out.dwProxyPort = static_cast<std::uint32_t>(page.m_nProxyPort);
    SetProfileText(out.szAPN, page.m_strAPN);
    out.bAskCredentials = page.m_bRequestInfo ? 1 : 0;
    PutSecurity(out, page.m_adwSecurity);
    QosToProfile(page.m_QOSSheet.m_R97Page, page.m_QOSSheet.m_R99Page, out);
  } else if (type == kProfileGsmData || type == kProfileCdma) {
    const CWiz6Profile& page = m_Page6;
    SetProfileText(out.szUserName, page.m_strUser);
    SetProfileText(out.szPassword, page.m_strPassword);
    SetProfileText(out.szDomain, page.m_strDomain);
    SetProfileText(out.szInitCommands, page.m_strInitCommands);
    SetProfileText(out.szProxyAddress, page.m_strProxyAddress);
    out.dwProxyPort = static_cast<std::uint32_t>(page.m_nProxyPort);
    if (type == kProfileGsmData) out.dwDataCallType = page.m_nCallType == 1 ? 1 : 0;
    out.bAskCredentials = page.m_bRequestInfo ? 1 : 0;
    PutSecurity(out, page.m_adwSecurity);
  } else if (type == kProfileWlan) {
    const CWiz9Profile& page = m_Page9;
    SetProfileText(out.szFallback, m_Page2.m_strFallback);
    // At most 32 bytes, without a terminator when it fills the field.
    std::memset(out.szSSID, 0, sizeof out.szSSID);
    std::memcpy(out.szSSID, page.m_strSSID.data(), std::min(page.m_strSSID.size(), sizeof out.szSSID));
    CONNPROFILE::Wlan& w = out.wlan;
    // Clears the whole block first, so with WEP off the keys, key index and key length are stored
    // as zero, and with DHCP on the fixed address, DNS and gateway are too.
    std::memset(&w, 0, sizeof w);
    w.dwNetAttr1 = page.m_dwNetAttr1;
    w.dwNetAttr2 = page.m_dwNetAttr2;
    w.dwLinkSpeed = page.SpeedToStore();
    w.dwChannel = page.m_byChannel;
    w.bWepEnabled = page.m_bWEP ? 1 : 0;
    if (page.m_bWEP) {
      w.dwWepKeyIndex = static_cast<std::uint32_t>(page.m_nDefaultKey);
      // The reverse of the mapping in LoadWlanPage: row 0 stores 5, row 1 stores 13, and no
      // selection (-1) stores 0.
      w.dwWepKeyLength = page.m_nKeyLength == 0 ? 5 : (page.m_nKeyLength == 1 ? 13 : 0);
      SetProfileText(w.szWepKey1, page.m_astrKey[0]);
      SetProfileText(w.szWepKey2, page.m_astrKey[1]);
      SetProfileText(w.szWepKey3, page.m_astrKey[2]);
      SetProfileText(w.szWepKey4, page.m_astrKey[3]);
    }
    // LoadWlanPage reads the addresses back only when this is 1.
    w.bIpSettings = 1;
    w.bDhcp = page.m_WiFiSettings.m_bDHCP != 0 ? 1 : 0;
    if (w.bDhcp != 0) {
      SetProfileText(w.szSubnetMask, page.m_astrAddress[0]);
    } else {
      SetProfileText(w.szIpAddress, page.m_astrAddress[1]);
      SetProfileText(w.szSubnetMask, page.m_astrAddress[2]);
      SetProfileText(w.szDns, page.m_astrAddress[3]);
      SetProfileText(w.szGateway, page.m_astrAddress[4]);
    }
    w.bUserDefined = 1;
  }
}

int CWizProfile::DoModal() {
  if (!app_.IsRASInstalled()) {
    app_.ShowDialUpMissing(app_.GetMainWindow());
    return -1;
  }
  int result = PropertySheet::DoModal();
  // The result is not looked at, so the APN list is saved after Cancel as well, provided the page
  // was shown.
  if (m_Page7.m_bShown) m_Page7.SaveApnList();
  // Mode 0 imported the picked profiles itself: the caller adds none.
  if (!m_bEditing && !m_bDriverOnly && m_nCreationMode == 0) result = plat::ui::IDCANCEL;
  std::uint32_t code = 0;
  // A profile imported during the run may have taken the name since.
  if (!profilewizard::IsNameTaken(ProfileNames(), workingName_) && app_.RASEntryExists(workingName_, &code)) {
    (void)app_.DeleteRASConnection(workingName_);
  }
  return result;
}

bool CWizProfile::PrepareWorkingEntry() {
  std::uint32_t code = 0;
  // An entry that already exists is kept as it is, so a second call does not overwrite settings
  // edited since the first.
  if (app_.RASEntryExists(workingName_, &code)) return true;
  if (!app_.CreateRASConnection(Type(), workingName_)) return false;
  const std::string& start = m_Page2.m_strStartName;
  if (!start.empty() && app_.RASEntryExists(start, &code)) {
    RasEntryBuffer buffer{};
    std::uint32_t size = 0;
    if (!app_.GetRASConnection(start, buffer, &size)) return false;
    if (!app_.SetASConnection(workingName_, buffer, size)) return false;
  }
  return true;
}

// Brings the entry to its final name in stages: free the name if the scratch entry sits on it,
// move the scratch or old entry there, create one if there is still none, then write the number.
// Each failed operation ends the method with false, and the steps done before it stay done.
bool CWizProfile::PlaceEntry(const std::string* phoneNumber) {
  const std::string& name = m_Page2.m_strName;
  const std::string& start = m_Page2.m_strStartName;
  std::uint32_t code = 0;
  // A change of case alone, "Office" to "office", does not count as a rename, because both
  // spellings mean the same entry.
  const bool renamed = !plat::AnsiEqualNoCase(name, start);
  if (plat::AnsiEqualNoCase(name, workingName_)) {
    // The profile takes the scratch entry's name: the scratch entry moves
    // aside first, or the clean-up at the end would delete the profile's.
    std::vector<std::string> taken = ProfileNames();
    // The new name may not belong to a stored profile yet, so it is added by hand. If the scratch
    // entry is "X" and the profile is to be called "X", the scratch entry moves to "X 2".
    taken.push_back(name);
    taken.push_back(start);
    std::string aside = FreeWorkingName(taken);
    if (app_.RASEntryExists(workingName_, &code) && !app_.RenameRASConnection(workingName_, aside)) return false;
    // Must follow the rename: the code below and the clean-up in DoModal both look the scratch
    // entry up by this name.
    workingName_ = std::move(aside);
  }
  if (app_.RASEntryExists(workingName_, &code)) {
    // The old entry is deleted before the rename, since with an unchanged name it would still
    // occupy the target.
    if (!start.empty() && app_.RASEntryExists(start, &code) && !app_.DeleteRASConnection(start)) return false;
    // An entry of the new name that no profile owns (names are unique) is
    // a leftover: the working entry replaces it.
    if (renamed && app_.RASEntryExists(name, &code) && !app_.DeleteRASConnection(name)) return false;
    if (!app_.RenameRASConnection(workingName_, name)) return false;
  } else if (renamed && !start.empty() && app_.RASEntryExists(start, &code)) {
    if (app_.RASEntryExists(name, &code) && !app_.DeleteRASConnection(name)) return false;
    if (!app_.RenameRASConnection(start, name)) return false;
  }
  // Covers a profile that had neither a scratch entry nor an old one.
  if (!app_.RASEntryExists(name, &code) && !app_.CreateRASConnection(Type(), name)) return false;
  // A null pointer leaves the entry's number alone, while an empty text is stored as "0".
  if (phoneNumber != nullptr) {
    RasEntryBuffer buffer{};
    std::uint32_t size = 0;
    if (!app_.GetRASConnection(name, buffer, &size)) return false;
    const std::string number = phoneNumber->empty() ? std::string("0") : *phoneNumber;
    // Zeroing the field removes the tail of a longer old number; copying at most one byte less
    // than its size keeps a terminator, and a longer number is cut.
    std::memset(buffer.entry.szLocalPhoneNumber, 0, sizeof buffer.entry.szLocalPhoneNumber);
    std::memcpy(buffer.entry.szLocalPhoneNumber, number.data(),
                std::min(number.size(), sizeof buffer.entry.szLocalPhoneNumber - 1));
    if (!app_.SetASConnection(name, buffer, size)) return false;
  }
  return true;
}

void CWizProfile::ShowEntryFailed() { (void)MessageBoxRes(this, kMessageEntryFailed, 0); }

}  // namespace nuvgprs
