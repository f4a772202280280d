/*
 * Moves the recorded mobile between the application's line, settings and counters and a separate
 * copy, and resets such copies. LoadMobileDescription takes a snapshot; changes to its fields
 * reach the settings only through StoreMobileDescription, which cuts texts to their limits and
 * then flags the settings as changed.
 */
#include "connect/network/controller/MobileDescription.h"

#include "connect/app/application/NUVGPRSApp.h"

namespace nuvgprs {
namespace {

// Shorter text comes back whole, since substr clamps the count; 130 characters with a limit of 127
// lose the last three.
std::string CutMobileText(std::string_view text, std::size_t chars) {
  return std::string(text.substr(0, chars));
}

}  // namespace

// The hand-written copy constructor and assignment rely on this list for everything beyond the
// CNUVLine base, so a field added to the class but not here would not be copied.
void CMobileDescription::CopyFields(const CMobileDescription& other) {
  packetData = other.packetData;
  umts = other.umts;
  multiplex = other.multiplex;
  autoBauds = other.autoBauds;
  gsmSpeed = other.gsmSpeed;
  gprsSpeed = other.gprsSpeed;
  manufacturer = other.manufacturer;
  model = other.model;
  identity = other.identity;
  imsi = other.imsi;
  counters = other.counters;
  pcCard = other.pcCard;
  gprsModemName = other.gprsModemName;
  gsmModemName = other.gsmModemName;
}

CMobileDescription LoadMobileDescription(CNUVGPRSApp& app) {
  CMobileDescription mobile;
  (void)mobile.CopyFrom(app.GetLine());
  const CNUVGPRSSettings& s = app.Settings();
  mobile.packetData = s.gprs;
  mobile.umts = s.threeG;
  mobile.multiplex = s.isMultiplex;
  mobile.autoBauds = s.autoBauds;
  mobile.gsmSpeed = s.gsmSpeed;
  mobile.gprsSpeed = s.gprsSpeed;
  mobile.manufacturer = s.manufacturer;
  mobile.model = s.model;
  mobile.identity = app.MobileIdentity();
  mobile.imsi = s.imsi;
  mobile.counters = app.MobileCounters();
  mobile.pcCard = s.isPcmciaCard;
  mobile.gprsModemName = s.gprsModemName;
  mobile.gsmModemName = s.gsmModemName;
  return mobile;
}

// An empty manufacturer, model or modem name overwrites the recorded one; only the IMSI is guarded
// against that.
void StoreMobileDescription(CNUVGPRSApp& app, const CMobileDescription& mobile) {
  (void)app.GetLine().CopyFrom(mobile);
  CNUVGPRSSettings& s = app.Settings();
  s.gprs = mobile.packetData;
  s.threeG = mobile.umts;
  s.autoBauds = mobile.autoBauds;
  s.gsmSpeed = mobile.gsmSpeed;
  s.gprsSpeed = mobile.gprsSpeed;
  s.manufacturer = CutMobileText(mobile.manufacturer, CMobileDescription::kTextChars);
  s.model = CutMobileText(mobile.model, CMobileDescription::kTextChars);
  app.MobileIdentity() = CutMobileText(mobile.identity, CMobileDescription::kTextChars);
  // An IMSI read that gave nothing is no IMSI: the recorded one stays.
  if (!mobile.imsi.empty()) s.imsi = CutMobileText(mobile.imsi, CMobileDescription::kImsiChars);
  app.MobileCounters() = mobile.counters;
  s.isPcmciaCard = mobile.pcCard;
  s.gprsModemName = CutMobileText(mobile.gprsModemName, CMobileDescription::kTextChars);
  s.gsmModemName = CutMobileText(mobile.gsmModemName, CMobileDescription::kTextChars);
  app.SetSettingsChanged();
}

// The constructor runs this too, so new and reset objects match; flag returns to 1 and
// profileIndex to -1, not to zero.
void CMobileInfo::Reset() {
  adapterName.clear();
  deviceName.clear();
  counters[0] = counters[1] = 0;
  flag = 1;
  profileIndex = -1;
  text.clear();
  identity.fill(0);
  (void)line.Reset();
}

// Changes only the object passed in, and leaves its modem names as they are.
void ResetMobileIdentity(CMobileDescription& mobile) {
  mobile.packetData = 0;
  mobile.umts = 0;
  mobile.autoBauds = 0;
  mobile.gsmSpeed = 0;
  mobile.gprsSpeed = 0;
  mobile.manufacturer.clear();
  mobile.model.clear();
  mobile.identity.clear();
  mobile.imsi.clear();
  mobile.counters = {0, 0, 4, 1};
  mobile.pcCard = 0;
}

}  // namespace nuvgprs
