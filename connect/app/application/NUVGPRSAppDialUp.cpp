// CNUVGPRSApp's dial-up wrappers: the phone-book entries of the profiles,
// the modem's user init string, the connection lookup and the hang-up.
#include <QApplication>

#include <algorithm>
#include <cstring>
#include <vector>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dynalink/RasLink.h"
#include "connect/app/dynalink/WinInetLink.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/records/ProfileFile.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/device/DeviceIdentifier.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/device/SerialChannel.h"
#include "connect/network/ProxyMngr.h"
#include "platform/clock/Clock.h"
#include "platform/core/SystemVersion.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/tapi/TapiProvider.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace nuvgprs {
namespace {

// Talks to the system's dial-up service (RAS) through function pointers held by one CRasLink.
// IsRASAvailable creates that link on first use, so a wrapper asks it before touching ras_ and
// then tests the pointer it wants to call. Phone-book entries travel as a RasEntryBuffer that is
// read, changed and written back, and two small adapter classes lend these operations to the
// profile files and the dial status window. The modem's init string is backed up in the user's
// settings by one method and replaced in the machine's registry by another, in that order. Hanging
// up takes either a given handle or currentConnection_, and the waiting form also restores the
// proxy recorded in proxyEntry_.
constexpr std::uint32_t kRasMissing = 120;
// InternetGetConnectedState: dial-up networking is installed.
constexpr std::uint32_t kInternetRasInstalled = 0x10;
constexpr std::uint32_t kClosingRas = 20015;
constexpr std::uint32_t kStatusDisconnected = 57345;  // "Disconnected"
constexpr std::uint32_t kSavingUserInit = 20025;
constexpr std::uint32_t kReplacingUserInit = 20026;
constexpr std::uint32_t kRasEntryError = 1023;
// Upper bound of the wait in HangUpAndWait: the loop gives up after 8 seconds even if the handle
// is still valid.
constexpr std::uint32_t kHangUpWaitMs = 8000;
constexpr std::size_t kWindows2000InitLimit = 40;

// SaveUserInitString and the proxy manager are both given this path, so a change here moves the
// saved state of both.
std::string SettingsKeyPath() { return std::string(CNUVGPRSApp::kAppKey) + "\\Settings"; }

template <std::size_t N>
void PutDialUpText(char (&field)[N], std::string_view text) {
  // Clearing the whole field removes the tail of a longer earlier value and supplies the
  // terminator, since at most N - 1 bytes are copied. In a 17-byte field a text of 20 characters
  // keeps its first 16.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

template <std::size_t N>
std::string DialUpText(const char (&field)[N]) {
  // The search is bounded by N, so a field filled to its last byte without a terminator gives N
  // characters instead of a read past its end.
  const void* end = std::memchr(field, '\0', N);
  return std::string(field, end != nullptr ? static_cast<const char*>(end) - field : N);
}

// Matches version 5.0 on the NT platform only; Windows XP, which is 5.1, gives false and is not
// held to the 40-character limit.
bool IsWindows2000System() {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  return v.ntPlatform && v.major == 5 && v.minor == 0;
}

// The text the Windows 2000 modem can take: at most 40 characters, cut
// after the last whole command that fits (the context definition, which
// comes first, is kept); empty when not even the first command fits.
std::string FitWindows2000InitString(std::string_view text) {
  if (text.size() <= kWindows2000InitLimit) return std::string(text);
  // Searches 41 characters, not 40, because a ';' at index 40 leaves exactly 40 characters before
  // it. With separators at 12 and 40 the first 40 characters are kept; with separators at 12 and
  // 45 only the first 12. The separator at the cut is dropped.
  const std::size_t cut = text.substr(0, kWindows2000InitLimit + 1).rfind(';');
  if (cut == std::string_view::npos || cut == 0) return {};
  return std::string(text.substr(0, cut));
}

// The dial-up phone book as the profile files see it.
class CRasPhoneBookEntries : public IDialUpEntries {
 public:
  // Only a reference is kept, so the application object must outlive this adapter; it does, as the
  // application owns it through phoneBook_.
  explicit CRasPhoneBookEntries(CNUVGPRSApp& app) : app_(app) {}

  bool GetEntry(std::string_view name, DialUpEntry& out) override {
    RasEntryBuffer buffer{};
    std::uint32_t size = 0;
    // On failure the caller's entry is left untouched, because the fields are filled only after
    // the read succeeded.
    if (!app_.GetRASConnection(name, buffer, &size)) return false;
    const RASENTRYA& e = buffer.entry;
    out.values.phoneNumber = DialUpText(e.szLocalPhoneNumber);
    out.values.options = e.dwfOptions;
    out.values.ipAddress = {e.ipaddr.a, e.ipaddr.b, e.ipaddr.c, e.ipaddr.d};
    out.values.dns = {e.ipaddrDns.a, e.ipaddrDns.b, e.ipaddrDns.c, e.ipaddrDns.d};
    out.values.dnsAlt = {e.ipaddrDnsAlt.a, e.ipaddrDnsAlt.b, e.ipaddrDnsAlt.c, e.ipaddrDnsAlt.d};
    out.values.wins = {e.ipaddrWins.a, e.ipaddrWins.b, e.ipaddrWins.c, e.ipaddrWins.d};
    out.values.winsAlt = {e.ipaddrWinsAlt.a, e.ipaddrWinsAlt.b, e.ipaddrWinsAlt.c, e.ipaddrWinsAlt.d};
    // The option bits go out twice, in the values and in the security part. SetEntry writes back
    // the security copy, so that is the one that decides what reaches the phone book.
    out.security.dwfOptions = e.dwfOptions;
    out.security.dwfOptions2 = e.dwfOptions2;
    out.security.dwEncryptionType = e.dwEncryptionType;
    return true;
  }

  // An entry that already exists counts as success and keeps its present settings; otherwise a new
  // one is made, with the profile's type choosing the number and the modem.
  bool CreateOrUpdateEntry(const CONNPROFILE& profile) override {
    const std::string name(ProfileText(profile.szName));
    std::uint32_t code = 0;
    if (app_.RASEntryExists(name, &code)) return true;
    return app_.CreateRASConnection(profile.dwType, name);
  }

  // Reads the present entry first and overlays the known fields, so that what DialUpEntry does not
  // carry, such as the device name and the protocols, survives the rewrite. For the same reason it
  // fails when the entry does not exist yet.
  bool SetEntry(std::string_view name, const DialUpEntry& in) override {
    RasEntryBuffer buffer{};
    std::uint32_t size = 0;
    if (!app_.GetRASConnection(name, buffer, &size)) return false;
    RASENTRYA& e = buffer.entry;
    PutDialUpText(e.szLocalPhoneNumber, in.values.phoneNumber);
    e.dwfOptions = in.security.dwfOptions;
    e.dwfOptions2 = in.security.dwfOptions2;
    e.dwEncryptionType = in.security.dwEncryptionType;
    const auto address = [](plat::ras::RasIpAddr& to, const std::array<std::uint8_t, 4>& from) {
      to = plat::ras::RasIpAddr{from[0], from[1], from[2], from[3]};
    };
    address(e.ipaddr, in.values.ipAddress);
    address(e.ipaddrDns, in.values.dns);
    address(e.ipaddrDnsAlt, in.values.dnsAlt);
    address(e.ipaddrWins, in.values.wins);
    // Without a stored alternate WINS address the entry keeps the one just read, instead of having
    // it overwritten by a value that was never given.
    if (in.values.winsAltPresent) address(e.ipaddrWinsAlt, in.values.winsAlt);
    return app_.SetASConnection(name, buffer, size);
  }

 private:
  CNUVGPRSApp& app_;
};

// The dial status window's view of the application.
class CAppDialStatusHost : public IDialStatusHost {
 public:
  explicit CAppDialStatusHost(CNUVGPRSApp& app) : app_(app) {}
  std::uint32_t SpeedConnexion() override { return app_.Settings().speedConnexion; }
  std::optional<std::string> DialErrorText(std::uint32_t error) override { return app_.RasErrorText(error); }
  // A null handle stands for the current connection, which ConnectionToClose looks up and forgets.
  void CloseConnection() override { app_.CloseRASConnection(nullptr); }
  void HangUpAndWait() override { app_.HangUpAndWait(nullptr); }
  void SetStatusText(std::uint32_t stringId) override { app_.SetMainStatusText(stringId); }
  CLogClient* TraceLog() override { return app_.GetLog(); }
  void ShowErrorBox(const std::string& text) override {
    (void)MessageBoxStr(app_.GetMainWindow(), text, plat::ui::MB_ICONEXCLAMATION);
  }
  plat::ui::Window* DialogParent() override { return app_.GetDialogParent(app_.GetMainWindow()); }
  // Without skin options the dialogs are reported as unskinned.
  bool SkinnedDialogs() override { return app_.GetSkinOptions() != nullptr && app_.GetSkinOptions()->IsSkinnedPopup(); }

 private:
  CNUVGPRSApp& app_;
};

}  // namespace

// Created on the first request and then reused, so callers may hold the reference as long as the
// application keeps the object.
IDialStatusHost& CNUVGPRSApp::DialStatusHost() {
  if (!dialStatusHost_) dialStatusHost_ = std::make_unique<CAppDialStatusHost>(*this);
  return *dialStatusHost_;
}

bool CNUVGPRSApp::IsRASAvailable() {
  // Once the provider could not be loaded, no wrapper tries again.
  if (rasLoadFailed_) return false;
  // The link object stays in ras_ even when loading fails, because ShowDialUpMissing reads the
  // reason of the failure from it.
  if (!ras_) ras_ = std::make_unique<CRasLink>(log_);
  if (ras_->IsLoaded()) return true;
  rasLoadFailed_ = true;
  return false;
}

// RAS recognises the layout of an entry by its dwSize, so the value must suit the running system.
// Version 5.1 gets the XP size, 5.0 the Windows 2000 size, and NT 4 and 9x the oldest one.
std::uint32_t CNUVGPRSApp::RasEntrySize() const {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  if (v.ntPlatform && v.major >= 5) return v.minor != 0 ? plat::ras::kEntrySizeXp : plat::ras::kEntrySize2000;
  return plat::ras::kEntrySize9x;
}

std::optional<std::string> CNUVGPRSApp::RasErrorText(std::uint32_t error) {
  if (!IsRASAvailable() || ras_->pRasGetErrorString == nullptr) return std::nullopt;
  // The usual room first; a longer text (one that says what to do) is
  // asked again with room for it rather than lost.
  for (std::uint32_t size : {256u, 4096u}) {
    std::vector<char> text(size, '\0');
    const std::uint32_t rc = ras_->pRasGetErrorString(error, text.data(), size);
    if (rc == 0) return std::string(text.data());
    // Only a too small buffer leads to the second round. A text of 300 characters fails with 256
    // bytes and is fetched with 4096, while any other error ends the search at once.
    if (rc != plat::ras::raserr::BufferTooSmall) return std::nullopt;
  }
  return std::nullopt;
}

// Clears the caller's buffer before reading, so nothing placed in it beforehand survives, even on
// failure. The size is written only when the provider is available, and then also when the read
// itself fails.
bool CNUVGPRSApp::GetRASConnection(std::string_view name, RasEntryBuffer& buffer, std::uint32_t* size) {
  if (host_) host_->BeginWaitCursor();
  std::memset(&buffer, 0, sizeof buffer);
  // Must be set after the clearing and before the call, as RAS checks dwSize to learn which
  // structure version it is given.
  buffer.entry.dwSize = RasEntrySize();
  bool ok = false;
  if (IsRASAvailable()) {
    // Goes in as the room in the whole buffer and comes back as the number of bytes the entry
    // takes.
    std::uint32_t reported = sizeof buffer;
    const std::string entry(name);
    const std::uint32_t rc = ras_->pRasGetEntryProperties == nullptr
                                 ? kRasMissing
                                 : ras_->pRasGetEntryProperties(nullptr, entry.c_str(), &buffer.entry, &reported,
                                                                nullptr, nullptr);
    if (size != nullptr) *size = reported;
    ok = rc == 0;
    if (!ok) {
      LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::GetRASConnection",
                       "RasGetEntryProperties");
    }
  }
  if (host_) host_->EndWaitCursor();
  return ok;
}

bool CNUVGPRSApp::SetASConnection(std::string_view name, const RasEntryBuffer& buffer, std::uint32_t size) {
  if (!IsRASAvailable()) return false;
  if (host_) host_->BeginWaitCursor();
  // The size and the option bits are adjusted below, so the work is done on a copy and the
  // caller's buffer stays as it was.
  RasEntryBuffer copy = buffer;
  const plat::SystemVersion v = plat::SystemVersion::Current();
  if (v.ntPlatform && v.major >= 5) {
    // On NT 5 and later the size passed in is replaced by the system's own; the caller's value
    // counts only on older systems.
    size = RasEntrySize();
    copy.entry.dwSize = size;
    if (size == plat::ras::kEntrySizeXp) {
      // Two of the bits CreateRASConnection sets for this size are added here as well, so an entry
      // keeps them even when the security options came from a profile that lacks them.
      copy.entry.dwfOptions2 |= plat::ras::RASEO2_Internet | plat::ras::RASEO2_UseGlobalDeviceSettings;
    }
  }
  const std::string entry(name);
  const std::uint32_t rc = ras_->pRasSetEntryProperties == nullptr
                               ? kRasMissing
                               : ras_->pRasSetEntryProperties(nullptr, entry.c_str(), &copy.entry, size, nullptr, 0);
  if (rc != 0) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::SetASConnection", "RasSetEntryProperties");
  }
  if (host_) host_->EndWaitCursor();
  return rc == 0;
}

// The null first argument selects the default phone book, as in the other phone-book calls here.
bool CNUVGPRSApp::DeleteRASConnection(std::string_view name) {
  if (!IsRASAvailable()) return false;
  const std::string entry(name);
  const std::uint32_t rc =
      ras_->pRasDeleteEntry == nullptr ? kRasMissing : ras_->pRasDeleteEntry(nullptr, entry.c_str());
  if (rc != 0) LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::DeleteRASConnection", "RasDeleteEntry");
  return rc == 0;
}

// Opens the system's own dialog for the entry. A user who cancels it also produces a nonzero code,
// so false does not have to mean that something failed.
bool CNUVGPRSApp::EditRASConnection(plat::ui::Window* parent, std::string_view name) {
  if (!IsRASAvailable()) return false;
  const std::string entry(name);
  void* window = parent != nullptr ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent->GetSafeHwnd().value))
                                   : nullptr;
  const std::uint32_t rc = ras_->pRasEditPhonebookEntry == nullptr
                               ? kRasMissing
                               : ras_->pRasEditPhonebookEntry(window, nullptr, entry.c_str());
  if (rc != 0) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::EditRASConnection", "RasEditPhonebookEntry");
  }
  return rc == 0;
}

bool CNUVGPRSApp::RenameRASConnection(std::string_view oldName, std::string_view newName) {
  if (!IsRASAvailable()) return false;
  const std::string from(oldName), to(newName);
  const std::uint32_t rc =
      ras_->pRasRenameEntry == nullptr ? kRasMissing : ras_->pRasRenameEntry(nullptr, from.c_str(), to.c_str());
  if (rc != 0) LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::RenameRASConnection", "RasRenameEntry");
  return rc == 0;
}

// Existence is derived from the name check: RAS answers AlreadyExists for a name in the phone book
// and 0 for a valid name that is free. The code lets a caller tell a free name from an invalid
// one, or from a provider that could not be used (120).
bool CNUVGPRSApp::RASEntryExists(std::string_view name, std::uint32_t* code) {
  std::uint32_t rc = kRasMissing;
  if (IsRASAvailable() && ras_->pRasValidateEntryName != nullptr) {
    const std::string entry(name);
    rc = ras_->pRasValidateEntryName(nullptr, entry.c_str());
  }
  if (code != nullptr) *code = rc;
  return rc == plat::ras::raserr::AlreadyExists;
}

// A null handle, an absent function and a failing call all give an empty note.
std::string CNUVGPRSApp::RASNameServerNote(plat::ras::HRASCONN connection) {
  if (connection == nullptr || !IsRASAvailable() || ras_->pNameServerNote == nullptr) return {};
  char text[512] = {};
  if (ras_->pNameServerNote(connection, text, sizeof text) != 0) return {};
  return text;
}

// One number carries two kinds of result: the error code when the query fails, otherwise the
// connection's state. HangUpAndWait compares it with InvalidHandle to learn that RAS has released
// the connection.
std::uint32_t CNUVGPRSApp::GetRASConnectStatus(plat::ras::HRASCONN connection) {
  if (connection == nullptr || !IsRASAvailable() || ras_->pRasGetConnectStatus == nullptr) return kRasMissing;
  RASCONNSTATUSA status{};
  status.dwSize = sizeof(plat::ras::RASCONNSTATUSA);
  const std::uint32_t rc = ras_->pRasGetConnectStatus(connection, &status);
  return rc != 0 ? rc : status.rasconnstate;
}

// Once the provider is bound, the first two probes can only answer yes, and a miss falls through
// to the next. The one later way to get false is NT 4 without the RemoteAccess service key.
bool CNUVGPRSApp::IsRASInstalled() {
  if (!IsRASAvailable()) return false;
  {
    // The Internet options library knows, while a connection is up.
    CWinInetLink wininet(log_);
    std::uint32_t flags = 0;
    if (wininet.pInternetGetConnectedState != nullptr && wininet.pInternetGetConnectedState(&flags, 0) != 0 &&
        (flags & kInternetRasInstalled) != 0) {
      return true;
    }
  }
  if (plat::RegKey::Open(plat::HKeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RemoteAccess\\Authentication")) {
    return true;
  }
  const plat::SystemVersion v = plat::SystemVersion::Current();
  if (v.ntPlatform && v.major == 4) {
    return plat::RegKey::Open(plat::HKeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RemoteAccess").valid();
  }
  // The provider is this system's dial-up networking: bound means installed.
  return true;
}

void CNUVGPRSApp::ShowDialUpMissing(plat::ui::Window* parent) {
  constexpr std::uint32_t kRasNotInstalled = 1027;
  // The order matters: IsRASAvailable creates ras_ on its first call, so it has to run before ras_
  // is tested. With no recorded reason the general message is shown instead.
  const std::string failure = !IsRASAvailable() && ras_ ? ras_->LoadFailure() : std::string();
  if (failure.empty()) {
    (void)MessageBoxRes(parent, kRasNotInstalled, plat::ui::MB_ICONERROR);
    return;
  }
  (void)MessageBoxStr(parent, plat::Format(LoadAppText(apptext::kDialUpProviderFailed), failure),
                      plat::ui::MB_ICONERROR);
}

// Shared first step of both hang-up methods. A null argument takes currentConnection_ and clears
// it, so a second call with null finds nothing and does not hang up twice. A handle given
// explicitly leaves currentConnection_ alone.
plat::ras::HRASCONN CNUVGPRSApp::ConnectionToClose(plat::ras::HRASCONN connection) {
  if (connection == nullptr) {
    // The current connection, which is then forgotten.
    connection = currentConnection_;
    currentConnection_ = nullptr;
  }
  if (connection == nullptr || !IsRASAvailable()) return nullptr;
  LogTraceRes(log_, 'T', 1, kClosingRas);
  return connection;
}

// Returns as soon as RasHangUp does. Unlike HangUpAndWait it neither waits for the handle to
// become invalid nor puts the proxy back.
void CNUVGPRSApp::CloseRASConnection(plat::ras::HRASCONN connection) {
  connection = ConnectionToClose(connection);
  if (connection == nullptr) return;
  const std::uint32_t rc = ras_->pRasHangUp == nullptr ? kRasMissing : ras_->pRasHangUp(connection);
  SetMainStatusText(kStatusDisconnected);
  if (rc != 0) LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::CloseRASConnection", "RasHangUp");
}

void CNUVGPRSApp::SetMainStatusText(std::uint32_t stringId) const {
  plat::ui::Window* main = GetMainWindow();
  if (main == nullptr) return;
  const plat::WindowHandle window = main->GetSafeHwnd();
  // SendMessage returns only after the window has handled the text; without a main window or a
  // handle the call does nothing.
  if (window) (void)plat::SendMessage(window, kSetMessageString, stringId, 0);
}

bool CNUVGPRSApp::SaveUserInitString(std::string_view modemKey) {
  // The backup lives under the current user's key, while the modem's string itself is under the
  // local machine's.
  plat::RegKey settings = plat::RegKey::Create(plat::HKeyCurrentUser, SettingsKeyPath());
  // A replacement not yet undone holds the user's own string: saving now
  // would put the replacement in its place and lose the original.
  if (UserInitPending(settings)) {
    LogTrace(log_, 'W', 2, "Saving key \"%s:UserInit\" skipped: the string saved before is not restored yet", modemKey);
    return false;
  }
  bool ok = false;
  std::string text;
  const plat::RegKey modem = plat::RegKey::Open(plat::HKeyLocalMachine, modemKey, plat::regaccess::Read);
  if (!modem) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, modem.error(), "CNUVGPRSApp::SaveUserInitString", "RegOpenKeyEx");
  } else {
    const plat::ErrorCode rc = modem.QueryString("UserInit", &text);
    // A modem key without a UserInit value is no error: an empty string is saved as its original.
    if (rc != plat::err::Success && rc != plat::err::FileNotFound) {
      LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::SaveUserInitString", "RegQueryValueEx");
    } else {
      if (text.size() > 1535) text.resize(1535);
      // The marker is written last and each step runs only if the one before succeeded, so
      // UserInitSaved is not set by a save whose text or key could not be stored.
      ok = settings.SetString("UserInitString", text) == plat::err::Success &&
           settings.SetString("UserInitKey", modemKey) == plat::err::Success &&
           settings.SetDword("UserInitSaved", 1) == plat::err::Success;
    }
  }
  LogTraceRes(log_, ok ? 'T' : 'W', 2, kSavingUserInit, modemKey, text);
  return ok;
}

// Overwrites the modem's string without keeping the old one, so SaveUserInitString has to run
// first if the original is to be restored later.
bool CNUVGPRSApp::SetUserInitString(std::string_view modemKey, std::string_view text) {
  std::string value(text);
  if (IsWindows2000System() && value.size() > kWindows2000InitLimit) {
    // This can come back empty when the first command alone is longer than the limit; the empty
    // string is then what gets written.
    value = FitWindows2000InitString(text);
    LogTrace(log_, 'W', 2, "The modem takes at most %u characters: \"%s\" written instead of \"%s\"",
             static_cast<unsigned>(kWindows2000InitLimit), value, std::string(text));
  }
  // The key's access list is left as it is: widening it would let every
  // local user change the string every user's dial sends.
  bool ok = false;
  // Asks only for the right to set values. The key belongs to the local machine, so opening it can
  // fail for a user with limited rights, which ends in the error log and false.
  plat::RegKey modem = plat::RegKey::Open(plat::HKeyLocalMachine, modemKey, plat::regaccess::SetValue);
  if (!modem) {
    LogTraceResError(log_, 'E', 2, apptext::kErrorMethod, modem.error(), "CNUVGPRSApp::SetUserInitString", "RegOpenKeyEx");
  } else if (const plat::ErrorCode rc = modem.SetString("UserInit", value); rc != plat::err::Success) {
    LogTraceResError(log_, 'E', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::SetUserInitString", "RegSetValueEx");
  } else {
    ok = true;
  }
  LogTraceRes(log_, ok ? 'T' : 'W', 2, kReplacingUserInit, modemKey, value);
  return ok;
}

// Tries three sources in turn, each only while the name is still empty: the recorded TAPI line,
// the name stored in the settings, and for device type 4 a name built from the speed. The result
// can still be empty when none applies.
std::string CNUVGPRSApp::GetModemName(std::uint32_t kind) {
  std::string name;
  const CNUVGPRSSettings& s = settings_;
  if (line_.devType() == 1) {
    // The TAPI line of the recorded permanent identifier (parameter 1).
    for (const plat::tapi::TapiLineConfig& line : plat::tapi::MachineModemLines()) {
      if (line.permanentLineId == line_.parameter1()) name = line.name;
    }
  }
  // Kind 0 reads the GPRS settings, every other kind the GSM ones; the speed below is chosen the
  // same way.
  if (name.empty()) name = kind == 0 ? s.gprsModemName : s.gsmModemName;
  if (name.empty() && line_.devType() == 4) {
    std::uint32_t speed = kind == 0 ? s.gprsSpeed : s.gsmSpeed;
    // The line's DTE speed is its parameter 2.
    if (speed == 0) speed = line_.parameter2() != 0 ? line_.parameter2() : 57600;
    name = plat::Format(LoadAppText(apptext::kModemName), static_cast<unsigned long>(speed));
  }
  return name;
}

bool CNUVGPRSApp::CreateRASConnection(std::uint32_t kind, std::string_view name) {
  if (host_) host_->BeginWaitCursor();
  if (!IsRASAvailable()) {
    if (host_) host_->EndWaitCursor();
    return false;
  }
  // Starting values by kind: *99***1# for GPRS, #777 for CDMA and 0 for the rest. They stay in
  // force when no identity is recorded or the identifier returns no model.
  std::string number = "0";
  if (kind == kProfileGprs) number = "*99***1#";
  if (kind == kProfileCdma) number = "#777";
  // Without a recorded identity the generic model's strings stand (asking
  // the model object would make it ask a device that is not there).
  if ((kind == kProfileGprs || kind == kProfileCdma) && !(settings_.manufacturer.empty() && settings_.model.empty())) {
    // A model object made for the recorded identity tells its dial string;
    // its channel has no port, so nothing is sent.
    CSerialChannel channel(log_, std::shared_ptr<plat::SerialPort>());
    // Holds a pointer to the channel, so it is declared after it and thereby destroyed before it.
    CDeviceIdentifier identifier(&channel);
    if (GPRS_Generic* driver = identifier.Identify(settings_.manufacturer, settings_.model)) {
      if (kind == kProfileGprs) {
        (void)driver->Gprs().FormatGprsDialString(number, driver->Gprs().GetDefaultContextId());
      } else {
        (void)driver->Gprs().FormatCdmaDialString(number);
      }
    }
  }
  RasEntryBuffer buffer{};
  RASENTRYA& e = buffer.entry;
  const plat::SystemVersion v = plat::SystemVersion::Current();
  const bool nt5 = v.ntPlatform && v.major >= 5;
  e.dwSize = RasEntrySize();
  e.dwfOptions = plat::ras::RASEO_RemoteDefaultGateway;
  // Header and software compression are requested for every kind except GPRS.
  if (kind != kProfileGprs) e.dwfOptions |= plat::ras::RASEO_IpHeaderCompression | plat::ras::RASEO_SwCompression;
  if (nt5) e.dwfOptions |= plat::ras::RASEO_ModemLights;
  // The second option field is part of the XP layout only; with the shorter sizes RAS would not
  // look at it.
  if (e.dwSize == plat::ras::kEntrySizeXp) {
    e.dwfOptions2 = plat::ras::RASEO2_DontNegotiateMultilink | plat::ras::RASEO2_Internet |
                    plat::ras::RASEO2_UseGlobalDeviceSettings;
  }
  e.dwfNetProtocols = plat::ras::RASNP_Ip;
  e.dwFramingProtocol = plat::ras::RASFP_Ppp;
  PutDialUpText(e.szLocalPhoneNumber, number);
  PutDialUpText(e.szDeviceType, "modem");
  PutDialUpText(e.szDeviceName, GetModemName(kind));
  const std::string entry(name);
  // RasSetEntryProperties creates the entry when the name is new and overwrites it when it exists,
  // so callers that want to keep an existing entry must check first, as CreateOrUpdateEntry does.
  const std::uint32_t rc = ras_->pRasSetEntryProperties == nullptr
                               ? kRasMissing
                               : ras_->pRasSetEntryProperties(nullptr, entry.c_str(), &e, e.dwSize, nullptr, 0);
  // Ended before the error box is opened, so that the user does not meet the box under a wait
  // cursor.
  if (host_) host_->EndWaitCursor();
  if (rc != 0) {
    LogTraceResError(log_, 'E', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::CreateRASConnection", "RasSetEntryProperties");
    if (host_) host_->ShowErrorRes(kRasEntryError, rc);
    return false;
  }
  return true;
}

// Looks first for the given handle, or currentConnection_ when none is given, and then for a modem
// connection with one of the known device names. Both output pointers may be null, and they are
// written only when a connection is found.
bool CNUVGPRSApp::IsRASConnected(std::string* name, plat::ras::HRASCONN* handle, plat::ras::HRASCONN given) {
  if (!IsRASAvailable() || ras_->pRasEnumConnections == nullptr) return false;
  std::vector<RASCONNA> list(4);
  // RAS reads the structure size from the first element only.
  list[0].dwSize = sizeof(plat::ras::RASCONNA);
  auto bytes = static_cast<std::uint32_t>(list.size() * sizeof(RASCONNA));
  std::uint32_t count = 0;
  std::uint32_t rc = ras_->pRasEnumConnections(list.data(), &bytes, &count);
  if (rc == plat::ras::raserr::BufferTooSmall) {
    // Takes the larger of the two hints and adds one place for a connection that comes up between
    // the calls: six reported connections give seven places. Assigning clears the list, so dwSize
    // has to be set again.
    list.assign(std::max<std::size_t>(count, bytes / sizeof(RASCONNA)) + 1, RASCONNA{});
    list[0].dwSize = sizeof(plat::ras::RASCONNA);
    bytes = static_cast<std::uint32_t>(list.size() * sizeof(RASCONNA));
    rc = ras_->pRasEnumConnections(list.data(), &bytes, &count);
  }
  if (rc != 0) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::IsRASConnected", "RasEnumConnections");
    return false;
  }
  // Keeps the loops below inside the list whatever count was reported.
  count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(list.size()));
  const auto found = [&](const RASCONNA& c) {
    if (name != nullptr) *name = DialUpText(c.szEntryName);
    if (handle != nullptr) *handle = c.hrasconn;
    return true;
  };
  const plat::ras::HRASCONN wanted = given != nullptr ? given : currentConnection_;
  if (wanted != nullptr) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (list[i].hrasconn == wanted) return found(list[i]);
    }
  }
  // Also reached when the wanted handle is not in the list, so the connection found here may be
  // another than the one asked for; a caller that needs a certain one should compare the handle.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (plat::AnsiCompareNoCase(DialUpText(list[i].szDeviceType), "modem") != 0) continue;
    for (const unsigned long speed : {115200ul, 57600ul, 19200ul}) {
      // The names come from the same text resource GetModemName uses, so a connection over a modem
      // named by speed is recognised at these three speeds.
      if (DialUpText(list[i].szDeviceName) == plat::Format(LoadAppText(apptext::kModemName), speed)) return found(list[i]);
    }
  }
  return false;
}

void CNUVGPRSApp::HangUpAndWait(plat::ras::HRASCONN connection) {
  connection = ConnectionToClose(connection);
  if (connection == nullptr) return;
  if (GetRASConnectStatus(connection) == plat::ras::raserr::InvalidHandle) {
    // The line dropped by itself: the user's own proxy comes back all the same.
    PutProxyBack();
    return;
  }
  // The name has to be read before the hang-up, because afterwards the connection drops out of the
  // list RAS enumerates.
  std::string name;
  (void)IsRASConnected(&name, nullptr, connection);
  LogTrace(log_, 'T', 1, "RAS profile connected: %s", name);
  const std::uint32_t rc = ras_->pRasHangUp == nullptr ? kRasMissing : ras_->pRasHangUp(connection);
  if (rc != 0) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::CloseRASConnection", "RasHangUp");
    // When the hang-up is refused the connection may still be up, so the proxy stays in place and
    // there is nothing to wait for.
    return;
  }
  PutProxyBack();
  // The dial status window that showed the steps is gone by now: the end
  // of the connection is said here.
  SetMainStatusText(kStatusDisconnected);
  // The window the user acts in is held still: the program's active one
  // (the skinned window, a dialog), else the one its dialogs go over.
  plat::ui::Window* window = plat::ui::WindowFromWidget(QApplication::activeWindow());
  if (window == nullptr) window = GetDialogParent(GetMainWindow());
  // Only a window that was enabled is disabled, so one that something else had already disabled is
  // not enabled by mistake at the end.
  const bool disable = window != nullptr && window->IsWindowEnabled();
  if (disable) (void)window->EnableWindow(false);
  LogTrace(log_, 'T', 2, ">>> Enter for loop");
  // Waits on the message queue, handling what arrives, instead of spinning.
  const std::uint64_t end = plat::TickCount64() + kHangUpWaitMs;
  // RasHangUp can return before the line is down; the handle turning invalid is the sign that RAS
  // has finished with the connection and its port.
  while (GetRASConnectStatus(connection) != plat::ras::raserr::InvalidHandle) {
    // Each wait lasts at most 100 ms and never beyond the deadline: with 40 ms left it waits 40.
    // The state is therefore checked again regularly even when no message arrives.
    const std::uint64_t now = plat::TickCount64();
    if (now >= end) break;
    (void)plat::MsgWaitForMultipleObjects({}, static_cast<std::uint32_t>(std::min<std::uint64_t>(100, end - now)));
    // Emptying the queue keeps the program's windows painted during the wait. Dispatching can run
    // other code of the program, which is why the window was disabled first.
    plat::Message message;
    while (plat::PeekMessage(message, {}, 0, 0, plat::PM_REMOVE)) (void)plat::DispatchMessage(message);
  }
  LogTrace(log_, 'T', 2, "<<< Leave for loop");
  if (disable) (void)window->EnableWindow(true);
}

// Gives the manager a callback that tells whether a dial-up entry can be read; the buffer it fills
// is thrown away. The callback holds the application's pointer, so the manager must not outlive
// it. Anything saved earlier is restored right after creation.
void CNUVGPRSApp::CreateProxyManager() {
  proxy_ = std::make_unique<CProxyMngr>(
      log_, GetComCtlVersion(true),
      [this](std::string_view entry) {
        RasEntryBuffer buffer{};
        std::uint32_t size = sizeof buffer;
        return GetRASConnection(entry, buffer, &size);
      },
      SettingsKeyPath());
  (void)proxy_->RestoreSaved();
}

void CNUVGPRSApp::PutProxyBack() {
  if (!proxy_ || proxyEntry_.empty()) return;
  // The entry is forgotten only when the proxy was really reset, so after a failure the next
  // hang-up tries again. An empty name means there is nothing to undo.
  if (proxy_->UnsetIEProxy(proxyEntry_)) proxyEntry_.clear();
}

// The block is reset at the start and again after a failed query, so false never leaves old or
// half-filled figures behind. The source field is set to 1 only on success.
bool CNUVGPRSApp::RASGetConnectionStatistics(plat::ras::HRASCONN connection, RasStatisticsBlock& block) {
  block = RasStatisticsBlock{};
  if (!IsRASAvailable()) return false;
  if (ras_->pRasGetConnectionStatistics != nullptr) {
    if (connection == nullptr) return false;
    block.stats.dwSize = sizeof(plat::ras::RAS_STATS);
    const std::uint32_t rc = ras_->pRasGetConnectionStatistics(connection, &block.stats);
    if (rc != 0) {
      LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::RASGetConnectionStatistics",
                       "RasGetConnectionStatistics");
      block = RasStatisticsBlock{};
      return false;
    }
    block.source = 1;
    return true;
  }
  // The NT 4.0 performance counters and the 9x dial-up adapter statistics
  // have no source on this system.
  return false;
}

// Built on first use and kept by the application, so repeated calls return the same object.
IDialUpEntries& CNUVGPRSApp::DialUpPhoneBook() {
  if (!phoneBook_) phoneBook_ = std::make_unique<CRasPhoneBookEntries>(*this);
  return *phoneBook_;
}

}  // namespace nuvgprs
