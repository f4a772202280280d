/*
 * Takes the wireless interface from static TCP/IP settings to DHCP and puts the settings back
 * later. WiFiDetect gets a board from detect_, finds the interface through config_, fills saved_,
 * writes it to the registry with Persist and then switches. RestoreNetworkConfiguration goes the
 * other way and works from saved_, which RestoreSavedConfiguration first refills from the registry
 * when an earlier run left a record there. The flag inside that record decides whether there is
 * something to restore, while detected_ limits the hand-over to once per object.
 */
#include "connect/network/wifi/WiFiHandOver.h"

#include <utility>

#include "connect/app/tracelog/LogClient.h"
#include "connect/network/wifi/WiFiTexts.h"
#include "platform/core/SystemVersion.h"
#include "platform/net/NetshScript.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"

namespace nuvgprs {
namespace {

constexpr std::string_view kHandOverSettings = "Software\\NUV\\NUVGPRS\\Settings";
constexpr std::uint32_t kRestoreFailedText = 62135;

std::string HandOverAddress(std::uint32_t address) { return address == 0 ? std::string() : plat::net::NetshAddressText(address); }

}  // namespace

// The pointers are borrowed and must outlive this object. detect and config may be null: the
// methods test them before use, except FindInterface, which relies on the test in WiFiDetect.
CWiFiHandOver::CWiFiHandOver(CLogClient* log, CWIFIDetect* detect, CSetTCP_IPConfig* config, InterfaceChooser chooser)
    : log_(log), detect_(detect), config_(config), chooser_(std::move(chooser)) {}

SavedNetworkConfiguration CWiFiHandOver::LoadSaved() {
  SavedNetworkConfiguration s;
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kHandOverSettings);
  // Without the key the defaults stand, with saved false. Below, a flag counts as set only when
  // its value is exactly 1, so a missing value reads as false.
  if (!key) return s;
  s.saved = key.GetDword("WiFi_SavedConfig", 0) == 1;
  s.dhcp = key.GetDword("WiFi_SavedDHCP", 0) == 1;
  s.interfaceName = key.GetString("WiFi_SavedInterface");
  s.address = key.GetString("WiFi_SavedIP");
  s.mask = key.GetString("WiFi_SavedMask");
  s.dns = key.GetString("WiFi_SavedDNS");
  s.gateway = key.GetString("WiFi_SavedGW");
  return s;
}

// Writes the whole record, also when saved_.saved is false: WiFi_SavedConfig then becomes 0, and
// RestoreSavedConfiguration ignores the texts still stored beside it.
void CWiFiHandOver::Persist() const {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kHandOverSettings);
  if (!key) return;
  (void)key.SetDword("WiFi_SavedConfig", saved_.saved ? 1 : 0);
  (void)key.SetDword("WiFi_SavedDHCP", saved_.dhcp ? 1 : 0);
  (void)key.SetString("WiFi_SavedInterface", saved_.interfaceName);
  (void)key.SetString("WiFi_SavedIP", saved_.address);
  (void)key.SetString("WiFi_SavedMask", saved_.mask);
  (void)key.SetString("WiFi_SavedDNS", saved_.dns);
  (void)key.SetString("WiFi_SavedGW", saved_.gateway);
}

// Gives the name and leaves config_ set to it, because WiFiDetect later calls SetInterfaceConfig
// without a name. Of the failures only -3 leads on to the user's choice; other codes end the
// search.
std::optional<std::string> CWiFiHandOver::FindInterface() {
  LogTrace(log_, 'T', 2, "WiFi : Win XP/2K/NT mode.");
  const int found = config_->RetrieveNetworkInterface(nullptr);
  if (found == 0) return config_->interfaceName();
  if (found != -3) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, static_cast<std::uint32_t>(found),
                     "CNUVGPRSApp::WiFiDetect", "RetrieveNetworkInterface");
    return std::nullopt;
  }
  LogTrace(log_, 'T', 2, "WiFi : We'll going to retrieve all interfaces and the user will select one.");
  LogTrace(log_, 'T', 2, "WiFi : RetrieveAllNetworkInterfaces.");
  std::string all;
  std::vector<std::string> names;
  if (const int r = config_->RetrieveAllNetworkInterfaces(all); r == 0) {
    // A semicolon ends a name: from "LAN 1;LAN 2;" the loop takes "LAN 1" and "LAN 2". Text after
    // the last semicolon would be left out.
    for (std::size_t at = 0, end; (end = all.find(';', at)) != std::string::npos; at = end + 1)
      names.push_back(all.substr(at, end - at));
  } else {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, static_cast<std::uint32_t>(r),
                     "CNUVGPRSApp::WiFiDetect", "RetrieveAllNetworkInterfaces");
    // No name says "wireless": the user picks among every interface listed.
    for (const plat::net::InterfaceSettings& settings : config_->ReadAllInterfaceSettings())
      if (IsSafeInterfaceName(settings.name)) names.push_back(settings.name);
  }
  // With an empty list the chooser isn't opened. A missing chooser, a cancelled choice and an
  // empty name give the same empty result.
  if (names.empty()) return std::nullopt;
  if (!chooser_) return std::nullopt;
  std::optional<std::string> chosen = chooser_(names);
  if (!chosen || chosen->empty()) return std::nullopt;
  config_->SetInterfaceName(*chosen);
  LogTrace(log_, 'T', 2, "WiFi : In XP, we use interface %s", *chosen);
  return chosen;
}

bool CWiFiHandOver::WiFiDetect(std::string_view adapterName, bool wifiOption) {
  if (detect_ == nullptr || !detect_->IsLinked()) {
    LogTrace(log_, 'W', 2, "WiFi : The dynamic library isn't found (%s:%d).", "WiFiHandOver.cpp", __LINE__);
    return false;
  }
  if (!wifiOption) {
    LogTrace(log_, 'W', 2, "WiFi : The WiFi option isn't set.");
    return false;
  }
  // Taken over once per run; a board removed since (another adapter
  // chosen) is made again for the adapter asked for, without a new hand-over.
  if (detected_ && detect_->board() != nullptr) return true;
  if (detect_->Instanciate(adapterName, true) == nullptr) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 0, "CNUVGPRSApp::WiFiDetect",
                     "CNDIS_Generic::Instanciate");
    return false;
  }
  if (detected_) return true;
  // Set before the interface is looked up, so an unusable tool, an unknown interface or a failed
  // switch isn't tried again by this object.
  detected_ = true;
  if (config_ == nullptr || !config_->usable()) return true;
  // The interface the network tool knows for the wireless adapter, then its settings.
  const std::optional<std::string> name = FindInterface();
  if (!name) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 0, "CNUVGPRSApp::WiFiDetect", "Invalid interface");
    return true;
  }
  const std::optional<plat::net::InterfaceSettings> settings = config_->ReadInterfaceSettings(*name);
  if (!settings) return true;
  if (settings->dhcp) {
    LogTrace(log_, 'T', 2, "WiFi : Wireless configuration is already in DHCP mode.");
    return true;
  }
  saved_ = SavedNetworkConfiguration{true,
                                     false,
                                     *name,
                                     HandOverAddress(settings->address),
                                     HandOverAddress(settings->mask),
                                     settings->dnsDhcp ? std::string() : HandOverAddress(settings->dns),
                                     settings->gateway ? HandOverAddress(*settings->gateway) : std::string("0.0.0.0")};
  LogTrace(log_, 'T', 2, "WiFi : Current static IP settings %s, %s, %s, %s.", saved_.address, saved_.mask, saved_.dns,
           saved_.gateway);
  LogTrace(log_, 'T', 2, "WiFi : DNS list %s.", saved_.dns);
  LogTrace(log_, 'T', 2, "WiFi : GW list %s.", saved_.gateway);
  LogTrace(log_, 'T', 2, "WiFi : Retrieve interface for static IP address %s.", saved_.address);
  // Kept in the settings before anything changes, so that a run that never
  // reaches its exit leaves it for the next start.
  Persist();
  LogTrace(log_, 'T', 2, "WiFi : In WinXP, we use interface %s", *name);
  // A switch that failed keeps what was remembered: the tool may have
  // stopped halfway, and only a restore tells that the settings are back.
  if (const int r = config_->SetInterfaceConfig(true, "0.0.0.0", "", "", "", ""); r != 0) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, static_cast<std::uint32_t>(r),
                     "CNUVGPRSApp::WiFiDetect", "SetInterfaceConfig");
  }
  return true;
}

void CWiFiHandOver::RestoreNetworkConfiguration() {
  if (!saved_.saved) {
    LogTrace(log_, 'T', 2, "WiFi : No network configuration to restore.");
    return;
  }
  // The copy keeps the texts for the calls below. With the flag in saved_ down, the Persist at the
  // end marks the stored record as done.
  const SavedNetworkConfiguration restore = saved_;
  saved_.saved = false;  // put back at most once
  const std::string failed = plat::LoadResourceString(kRestoreFailedText).value_or("");
  if (config_ == nullptr || !config_->usable()) {
    // Kept in the settings for a start that has the tool again.
    LogTrace(log_, 'T', 2, "WiFi : %s.", failed);
    return;
  }
  config_->SetInterfaceName(restore.interfaceName);
  int r = 0;
  // WiFiDetect stores static settings only, so this branch serves a record read from the registry
  // with WiFi_SavedDHCP set to 1.
  if (restore.dhcp) {
    LogTrace(log_, 'T', 2, "WiFi : Restore the DHCP(%s) network configuration.", restore.gateway);
    r = config_->RestoreInterfaceTCPIPConfig(true, restore.gateway.c_str(), "", "", "", "");
  } else {
    LogTrace(log_, 'T', 2, "WiFi : Restore the static IP network configuration.");
    r = config_->RestoreInterfaceTCPIPConfig(false, nullptr, restore.address, restore.mask,
                                             restore.dns.empty() ? std::string_view("none") : restore.dns,
                                             restore.gateway.empty() ? std::string_view("0.0.0.0") : restore.gateway);
  }
  if (r != 0) LogTrace(log_, 'T', 2, "WiFi : %s.", failed);
  // Forgotten only once it is back (or can't come back through the tool).
  if (r == 0 || r == -5) Persist();
}

bool CWiFiHandOver::RestartWirelessService() {
  if (detect_ == nullptr || !CNDIS_Generic::WZCStoppedByUs()) return false;
  (void)detect_->StartWZC();
  return true;
}

bool CWiFiHandOver::RestoreSavedConfiguration() {
  const SavedNetworkConfiguration left = LoadSaved();
  if (!left.saved) return false;
  LogTrace(log_, 'T', 2, "WiFi : A network configuration of the last run is restored.");
  // RestoreNetworkConfiguration works from saved_, so the record goes there first. This has to run
  // before WiFiDetect, which writes a record of its own that would be found here and the switch
  // undone at once.
  saved_ = left;
  RestoreNetworkConfiguration();
  return true;
}

}  // namespace nuvgprs
