/*
 * Puts a modem INF into the system's INF store and then makes a modem device on a given COM port
 * run with it. InstallDriver does the first step and DeclareDriver the second, which takes the
 * hardware identifier out of the INF, creates or reuses a device, and polls TAPI until the model
 * shows up as a line. The system version picks the path: device installer calls on NT 5 and later,
 * an external program on the 4.x systems without NT. Methods answer 1 or 0 and leave the reason in
 * the thread's last error, so the code saves that value before any call that could change it.
 * reboot_ collects restart requests over the object's whole life.
 */
#include "connect/device/InstModem.h"

#include <cstring>
#include <vector>

#include "connect/app/dynalink/NewDevLink.h"
#include "connect/device/DeviceLayerServices.h"
#include "connect/device/DeviceStrings.h"
#include "connect/device/TAPIApp.h"
#include "connect/network/MessagePump.h"
#include "platform/clock/Clock.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/registry/RegKey.h"
#include "platform/setup/InfFile.h"
#include "platform/tapi/TapiRecords.h"
#include "platform/text/StringUtil.h"

namespace nuvgprs {
namespace {

// Kept apart from the installer's own codes so that a caller can tell a missing library from a
// refused installation.
constexpr std::uint32_t kNoDeviceInstaller = 4301;   // the device installer library is missing
constexpr std::uint32_t kPortNotPresent = 1796;      // ERROR_UNKNOWN_PORT
// The same number as ERROR_INVALID_FUNCTION. DeclareDriver uses it for a wait that ran out and
// also for a second driver update that failed on an existing device.
constexpr std::uint32_t kModemNeverSeen = 1;
// The same number as ERROR_CALL_NOT_IMPLEMENTED. NT 4 ends here, being neither NT 5 nor one of the
// 4.x systems without NT.
constexpr std::uint32_t kUnknownSystem = 120;
// INSTALLFLAG_FORCE: the given INF is installed even when the device already has a driver that
// ranks as a better match.
constexpr std::uint32_t kInstallFlagForce = 0x00000001;
constexpr const char* kInstallKey = "Software\\NUV\\Dravinsel\\Install";
constexpr const char* kLocationsKey = "SOFTWARE\\MICROSOFT\\WINDOWS\\CurrentVersion\\TELEPHONY\\LOCATIONS";

bool SameModemText(std::string_view a, std::string_view b) { return plat::AsciiCompareNoCase(a, b) == 0; }

// Windows 95 (4.0), 98 (4.10) and ME (4.90) pass. NT 4 has the same major number, so the platform
// test must stay.
bool IsOldSystem(const plat::SystemVersion& v) { return !v.ntPlatform && v.major == 4; }
// Minor 10 and 90 pass, 0 does not: on Windows 95 DeclareDriver neither looks for the port nor
// adds a telephony location.
bool HasPortCheck(const plat::SystemVersion& v) { return IsOldSystem(v) && (v.minor == 10 || v.minor == 90); }

// The capabilities come as raw bytes, so the fixed head is copied out rather than read through a
// cast pointer. A record shorter than the head gives an empty name, which matches no model that
// has a name.
std::string InstalledModemName(const TapiRecord& caps) {
  if (caps.size() < sizeof(plat::tapi::LineDevCaps)) return {};
  plat::tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  return plat::tapi::RecordText(caps, head.lineNameOffset, head.lineNameSize);
}

void LogSkipped(CLogClient* log, const char* method) {
  // No prompt is ever answered for the user: the count is always 0.
  LogTrace(log, 'T', 2, "%s::CSkipDrvSignNotif::Skiped = %u", method, 0u);
}

}  // namespace

CInstModem::CInstModem(CLogClient* log, bool parentWindow) : log_(log), parentWindow_(parentWindow) {}

// Traces first and sets the last error afterwards, so that tracing cannot overwrite the code the
// caller will read. The constant 0 lets a method end with "return Fail(...)".
int CInstModem::Fail(std::uint32_t error, const char* method, const char* function, char level) {
  LogTraceResError(log_, level, 2, device_strings::kErrorMethod, error, method, function);
  plat::SetLastError(error);
  return 0;
}

// The folder is written only on success. The slash is added only if absent, so "C:/INF" and
// "C:/INF/" both give "C:/INF/", and callers can append a file name directly.
int CInstModem::GetInfDirectory(std::string* folder) {
  std::string path = plat::InfStoreFolder().string();
  if (path.empty()) return Fail(plat::err::PathNotFound, "CInstModem::GetInfDirectory", "GetWindowsDirectory");
  if (path.back() != '/') path.push_back('/');
  *folder = path;
  return 1;
}

// Deletes the two driver index files from the INF folder. A failure is only traced and the loop
// goes on to the next name.
void CInstModem::ForceInfUpdate() {
  std::string folder;
  if (!GetInfDirectory(&folder)) return;
  for (const char* name : {"Drvdata.bin", "Drvidx.bin"}) {
    std::error_code ec;
    // remove answers false without an error code when the file does not exist, so an absent file
    // is traced just like one that could not be deleted.
    if (!std::filesystem::remove(folder + name, ec) || ec) {
      LogTraceResError(log_, 'W', 2, device_strings::kErrorMethod, plat::err::FileNotFound,
                       "CInstModem::ForceInfUpdate", "DeleteFile");
    }
  }
}

// With replace false, an INF already in the store is left as it is and still counts as installed.
int CInstModem::InstallDriver(const std::filesystem::path& inf, bool replace) {
  const plat::SystemVersion version = plat::SystemVersion::Current();
  std::uint32_t kept = plat::err::Success;
  if (version.IsWindowsMe()) {
    // No setup library there: the INF is copied by hand when asked to.
    if (!replace) return 1;
    const std::string text = inf.string();
    // A bare file name is refused here: "NUV000.inf" fails with PathNotFound, while
    // "C:/Setup/NUV000.inf" goes on to the copy.
    if (text.find('/') == std::string::npos) {
      plat::SetLastError(plat::err::PathNotFound);
      return 0;
    }
    std::string folder;
    if (!GetInfDirectory(&folder)) return 0;
    std::error_code ec;
    std::filesystem::copy_file(inf, std::filesystem::path(folder) / inf.filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return Fail(plat::err::FileNotFound, "CInstModem::InstallDriver", "CopyFile");
  } else {
    // The first attempt never overwrites. Its FileExists answer is what shows that a copy is
    // already there, and only then does replace matter.
    kept = plat::CopyOemInf(inf, plat::InfCopyStyle::NoOverwrite);
    if (version.IsNt5OrLater()) LogSkipped(log_, "CInstModem::InstallDriver");
    if (kept == plat::err::FileExists) {
      if (replace) {
        kept = plat::CopyOemInf(inf, plat::InfCopyStyle::ReplaceOnly);
        if (version.IsNt5OrLater()) LogSkipped(log_, "CInstModem::InstallDriver");
        if (kept != plat::err::Success) {
          LogTraceResError(log_, 'E', 2, device_strings::kErrorMethod, kept, "CInstModem::InstallDriver",
                           "SetupCopyOEMInf");
        }
      } else {
        LogTraceResError(log_, 'E', 2, device_strings::kErrorMethod, kept, "CInstModem::InstallDriver",
                         "SetupCopyOEMInf");
      }
    } else if (kept != plat::err::Success) {
      LogTraceResError(log_, 'E', 2, device_strings::kErrorMethod, kept, "CInstModem::InstallDriver",
                       "SetupCopyOEMInf");
    }
  }
  if (IsOldSystem(version) && replace) ForceInfUpdate();
  // Set after ForceInfUpdate, so the outcome of the copy is what remains. It may be FileExists
  // although the method answers 1, so callers must look at the result before the error.
  plat::SetLastError(kept);
  return kept == plat::err::Success || kept == plat::err::FileExists ? 1 : 0;
}

// Follows the INF's own indirection from the model's text to its string key, then to the models
// section of each maker, then to the line of that key. With Model1 = "Mobile 115200" under the
// strings, the line sought is the one keyed "%Model1%". Every miss answers nullopt without setting
// an error; DeclareDriver turns that into InvalidData.
std::optional<std::string> CInstModem::GetInfModelId(std::string_view model, const std::filesystem::path& inf) {
  const std::optional<plat::InfFile> file = plat::InfFile::Load(inf);
  if (!file) return std::nullopt;
  const std::string* key = file->StringKeyOf(model);
  if (key == nullptr) return std::nullopt;
  const std::string token = "%" + *key + "%";
  const plat::InfSection* manufacturers = file->Section("Manufacturer");
  if (manufacturers == nullptr) return std::nullopt;
  for (const plat::InfLine& maker : manufacturers->lines) {
    if (maker.values.empty()) continue;
    // The first value of a maker's line names the section that lists its models. A maker without
    // this model is passed over, but the first one that has it decides, even if its line turns out
    // to hold no identifier.
    const plat::InfLine* line = file->Find(maker.values.front(), token);
    if (line == nullptr) continue;
    // The text after the first comma, blanks skipped, up to a blank, a
    // semicolon or the end.
    const std::size_t comma = line->rawValue.find(',');
    if (comma == std::string::npos) return std::nullopt;
    // For "Inst1, MODEM\ABC ; x" the comma is at 5, begin moves to 7 and end stops at 16, which
    // gives "MODEM\ABC". A second comma also ends the identifier, so only the first one of a list
    // is taken.
    std::size_t begin = comma + 1;
    while (begin < line->rawValue.size() && (line->rawValue[begin] == ' ' || line->rawValue[begin] == '\t')) ++begin;
    std::size_t end = begin;
    while (end < line->rawValue.size() && line->rawValue[end] != ' ' && line->rawValue[end] != '\t' &&
           line->rawValue[end] != ';' && line->rawValue[end] != ',') {
      ++end;
    }
    if (end == begin) return std::nullopt;
    return line->rawValue.substr(begin, end - begin);
  }
  return std::nullopt;
}

// The first present device with the identifier anywhere in its list wins, ignoring case. With a
// null device this is a plain presence test; without a match the caller's record stays untouched.
int CInstModem::FindExistingDevice(std::string_view hardwareId, plat::SetupDevice* device) {
  for (plat::SetupDevice& present : plat::PresentDevices()) {
    for (const std::string& id : present.hardwareIds) {
      if (!SameModemText(id, hardwareId)) continue;
      if (device != nullptr) *device = std::move(present);
      return 1;
    }
  }
  return 0;
}

// The class is compared as well as the name, because a modem attached to COM3 can carry that port
// name too and must not pass for the port itself.
int CInstModem::FindExistingPort(std::string_view portName) {
  for (const plat::SetupDevice& present : plat::PresentDevices()) {
    if (SameModemText(present.classGuid, plat::kPortsClassGuid) && SameModemText(present.portName, portName)) return 1;
  }
  return 0;
}

int CInstModem::AttachDevice(plat::SetupDevice& device, std::string_view portName) {
  const plat::ErrorCode rc = plat::AttachDevice(device, portName);
  if (rc != plat::err::Success) return Fail(rc, "CInstModem::AttachDevice", "RegSetValueEx");
  return 1;
}

// The method parameter is the caller's name, so a trace shows which path the update belonged to.
int CInstModem::UpdateDriver(CNewDevLink& link, std::string_view hardwareId, const std::filesystem::path& inf,
                             const char* method) {
  // A provider without the entry installs nothing and is not a failure.
  if (link.pUpdateDriverForPlugAndPlayDevicesA == nullptr) return 1;
  int reboot = 0;
  const std::string id(hardwareId);
  const std::string path = inf.string();
  // Cleared so that an older error of this thread is not taken for the reason of a failed update.
  plat::SetLastError(plat::err::Success);
  const int ok = link.pUpdateDriverForPlugAndPlayDevicesA(nullptr, id.c_str(), path.c_str(), kInstallFlagForce, &reboot);
  LogSkipped(log_, method);
  // Set but not cleared again: one update asking for a restart is enough, whatever later updates
  // report.
  if (reboot != 0) reboot_ = 1;
  if (ok) return 1;
  // A failed update always reports why (never "no error").
  std::uint32_t error = plat::LastError();
  if (error == plat::err::Success) error = plat::err::GenFailure;
  return Fail(error, method, "UpdateDriverForPlugAndPlayDevices");
}

// Creates the device, then runs attach, update, attach, update, each step only if the one before
// succeeded. Any failure removes the new device again, so a later attempt does not find a partly
// set up one and take the path for existing devices.
int CInstModem::InstallRootEnumeratedDriver(CNewDevLink& link, std::string_view hardwareId,
                                            std::string_view portName, const std::filesystem::path& inf) {
  constexpr const char* kMethod = "CInstModem::InstallRootEnumeratedDriver";
  const std::optional<plat::InfFile> file = plat::InfFile::Load(inf);
  if (!file || file->ClassGuid().empty() || file->ClassName().empty() || file->ClassName().size() > 32) {
    return Fail(plat::err::InvalidData, kMethod, "SetupDiGetINFClass");
  }
  plat::SetupDevice device;
  if (const plat::ErrorCode rc = plat::CreateRootDevice(file->ClassGuid(), file->ClassName(), kDeviceDescription,
                                                       {std::string(hardwareId)}, &device);
      rc != plat::err::Success) {
    return Fail(rc, kMethod, "SetupDiCreateDeviceInfo");
  }
  // Holds the code of the first failing step. It is put back at the end because removing the
  // device and tracing may change the thread's last error.
  std::uint32_t error = plat::err::Success;
  bool remove = false;
  if (!AttachDevice(device, portName)) {
    error = plat::LastError();
    remove = true;
  } else if (!UpdateDriver(link, hardwareId, inf, kMethod)) {
    error = plat::LastError();
    remove = true;
  } else if (!AttachDevice(device, portName)) {
    error = plat::LastError();
    remove = true;
  } else if (!UpdateDriver(link, hardwareId, inf, kMethod)) {
    // The second update failing leaves no half-declared modem behind.
    error = plat::LastError();
    remove = true;
  }
  if (remove && plat::RemoveDevice(device) != plat::err::Success) {
    LogTraceResError(log_, 'W', 2, device_strings::kErrorMethod, plat::LastError(), kMethod,
                     "SetupDiCallClassInstaller");
  }
  plat::SetLastError(error);
  return error == plat::err::Success ? 1 : 0;
}

// Everything that can be checked without changing the system comes first: identifier, installer
// library, port. Only then is a device created or updated.
int CInstModem::DeclareDriver(std::string_view model, std::string_view portName, const std::filesystem::path& inf) {
  constexpr const char* kMethod = "CInstModem::DeclareDriver";
  const std::optional<std::string> hardwareId = GetInfModelId(model, inf);
  if (!hardwareId) return Fail(plat::err::InvalidData, kMethod, "UpdateDriverForPlugAndPlayDevices");
  const plat::SystemVersion version = plat::SystemVersion::Current();
  std::uint32_t error = plat::err::Success;
  if (version.IsNt5OrLater()) {
    CNewDevLink link(log_);
    if (!link.IsLoaded()) return Fail(kNoDeviceInstaller, kMethod, "LoadLibrary");
    if (!FindExistingPort(portName)) return Fail(kPortNotPresent, kMethod, "FindExistingPort");
    plat::SetupDevice device;
    // No present device has the identifier, so one is created. Otherwise the existing device is
    // updated and moved to the requested port.
    if (!FindExistingDevice(*hardwareId, &device)) {
      if (!InstallRootEnumeratedDriver(link, *hardwareId, portName, inf)) {
        error = plat::LastError();
        LogTrace(log_, 'L', 2, "BootRequired = %u", static_cast<std::uint32_t>(reboot_));
        plat::SetLastError(error);
        return 0;
      }
    } else {
      if (!UpdateDriver(link, *hardwareId, inf, kMethod)) {
        error = plat::LastError();
        LogTrace(log_, 'L', 2, "BootRequired = %u", static_cast<std::uint32_t>(reboot_));
        plat::SetLastError(error);
        return 0;
      }
      // The record was read before the update, so the device is looked up afresh before the port
      // is written to it.
      if (!FindExistingDevice(*hardwareId, &device)) {
        error = plat::kNoSuchDevInst;
      } else if (!AttachDevice(device, portName)) {
        error = plat::LastError();
      } else if (!UpdateDriver(link, *hardwareId, inf, kMethod)) {
        error = kModemNeverSeen;
      }
    }
    // The wait also runs when an error is already noted. If the modem appears, that error stays;
    // if it does not, 1 replaces it.
    if (!WaitForModem(model)) error = kModemNeverSeen;
  } else if (IsOldSystem(version)) {
    if (HasPortCheck(version) && !FindExistingPort(portName)) return Fail(kPortNotPresent, kMethod, "FindExistingPort");
    const int started = DeclareOnOldSystem(*hardwareId, portName, model);
    // Below 0 the last error has already been set by the failing call. With 0 nothing was started,
    // so there is no modem to wait for and the declaration counts as a success.
    if (started < 0) return 0;
    if (started > 0) {
      if (!WaitForModem(model)) error = kModemNeverSeen;
      if (HasPortCheck(version)) (void)EnsureTelephonyLocation();
    }
  } else {
    return Fail(kUnknownSystem, kMethod, "DeclareDriver");
  }
  LogTrace(log_, 'L', 2, "BootRequired = %u", static_cast<std::uint32_t>(reboot_));
  plat::SetLastError(error);
  return error == plat::err::Success ? 1 : 0;
}

// 1 started, 0 nothing to start (no install path), -1 failed.
int CInstModem::DeclareOnOldSystem(std::string_view hardwareId, std::string_view portName, std::string_view model) {
  (void)model;
  const plat::RegKey install = plat::RegKey::Open(plat::HKeyLocalMachine, kInstallKey);
  std::string common;
  // No install key or no CommonPath value means there is no program to run, which the caller
  // treats differently from a program that is missing or will not start.
  if (!install.valid() || install.QueryString("CommonPath", &common) != plat::err::Success) return 0;
  if (common.empty() || common.back() != '/') common.push_back('/');
  const std::string program = common + "Vornex.exe";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program, ec)) {
    Fail(plat::err::FileNotFound, "CInstModem::DeclareDriver", "CreateProcess");
    return -1;
  }
  // The identifier and the port are separate arguments: no shell reads them.
  if (!plat::LaunchProgram(program, {std::string(hardwareId), std::string(portName)})) {
    // A failed launch that left no error is reported as FileNotFound, so the caller never sees a
    // failure with code 0.
    Fail(plat::LastError() == plat::err::Success ? plat::err::FileNotFound : plat::LastError(),
         "CInstModem::DeclareDriver", "CreateProcess");
    return -1;
  }
  return 1;
}

// Asks TAPI up to 45 times with a pause of 1000 ms after each attempt, so a modem that never
// appears costs at least 45 s. The whole line name must equal the model, ignoring case.
int CInstModem::WaitForModem(std::string_view model) {
  for (std::uint32_t attempt = 0; attempt < kWaitAttempts; ++attempt) {
    if (parentWindow_) (void)PumpAllWaitingMessages();
    bool found = false;
    {
      // A new TAPI session for each attempt, shut down and destroyed before the pause, so none is
      // held open while waiting.
      CTAPIApp tapi(log_);
      if (tapi.Initialize()) {
        std::vector<std::int32_t> devices;
        (void)tapi.ListDevices(&devices);
        if (DeviceLayerServices().CurrentLineType() == 4) {
          for (const std::int32_t device : devices) {
            // A negative entry ends the list; the cast to an unsigned device number below relies
            // on this check.
            if (device < 0) break;
            TapiRecord caps;
            if (tapi.GetDevCaps(static_cast<std::uint32_t>(device), &caps) && SameModemText(InstalledModemName(caps), model)) {
              found = true;
              break;
            }
          }
        }
        tapi.ShutDown();
      }
    }
    // The pause comes before the result is looked at, so even a modem found at the first attempt
    // is reported one slice later.
    plat::Sleep(kWaitSliceMs);
    if (found) return 1;
  }
  return 0;
}

// An existing key is left alone, so the user's own dialling settings are not overwritten.
// DeclareDriver ignores the result: a missing location does not make the modem's declaration fail.
int CInstModem::EnsureTelephonyLocation() {
  if (plat::RegKey::Open(plat::HKeyLocalMachine, kLocationsKey).valid()) return 1;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, kLocationsKey);
  if (!key.valid()) return 0;
  // The numbers belong together: one entry, the current location is ID 1, the ID written to
  // LOCATION0 below, and the next free ID is 2.
  if (key.SetDword("CurrentID", 1) != 0 || key.SetDword("NextID", 2) != 0 || key.SetDword("NumEntries", 1) != 0) {
    return 0;
  }
  plat::RegKey location = plat::RegKey::Create(key.handle(), "LOCATION0");
  if (!location.valid()) return 0;
  if (location.SetString("AreaCode", "0") != 0 || location.SetString("DisableCallWaiting", "") != 0 ||
      location.SetDword("Flags", 1) != 0 || location.SetDword("ID", 1) != 0 ||
      location.SetString("LongDistanceAccess", "") != 0 || location.SetBinary("NoPrefAC", {}) != 0 ||
      location.SetString("OutsideAccess", "") != 0) {
    return 0;
  }
  return 1;
}

}  // namespace nuvgprs
