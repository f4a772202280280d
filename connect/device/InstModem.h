#pragma once
// CInstModem: declares the suite's generic modem ("NUV Generic Mobile") on
// the COM port of a phone, so that dial-up has a modem there: the suite's
// INF (NUV000.inf, its models named after the phones' modems, "Mobile
// 115200" ...) goes into the INF store, a root-enumerated modem device
// gets the model's hardware identifier, is attached to the port and gets
// its driver (platform/setup, through the "NewDev.dll" provider), and the
// installer waits until the modem is among the TAPI lines. On Windows 95,
// 98 and ME the maker's installer program "Vornex.exe" does the work
// instead (the system's version, plat::SystemVersion).
//
//   CInstModem installer(log);
//   installer.InstallDriver(inf, true);
//   if (!installer.DeclareDriver("Mobile 115200", "COM3", inf)) ... plat::LastError()
//
// Results: 1 success, 0 failure with the Windows error as the thread's
// last error: 13 the model is not in the INF (or its line has no hardware
// identifier, or the INF is damaged), 1796 no such port, 4301 no device
// installer, 1 the modem never appeared among the TAPI lines (45 attempts,
// 1000 ms apart on the platform clock), 120 an unknown system, else the
// device installer's. Every failing call is traced with string 10000.
//
// Nothing answers a security prompt for the user: there is no watcher of
// driver-signing warnings, and the trace of its count always reads 0.
//
// Threads: the user-interface thread; while it waits it dispatches the
// thread's messages when it has a parent window.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "connect/app/tracelog/LogClient.h"
#include "platform/setup/SetupDevices.h"

namespace nuvgprs {

class CNewDevLink;

class CInstModem {
 public:
  static constexpr std::string_view kDeviceDescription = "NUV Generic Mobile";
  static constexpr std::uint32_t kWaitAttempts = 45;
  static constexpr std::uint32_t kWaitSliceMs = 1000;

  // parentWindow: whether a window waits with the installer (its messages
  // are dispatched while TAPI is asked).
  explicit CInstModem(CLogClient* log, bool parentWindow = false);

  // The INF store folder with a trailing '/'; 0 on failure.
  int GetInfDirectory(std::string* folder);
  void ForceInfUpdate();
  int InstallDriver(const std::filesystem::path& inf, bool replace);
  [[nodiscard]] static std::optional<std::string> GetInfModelId(std::string_view model,
                                                               const std::filesystem::path& inf);
  int FindExistingDevice(std::string_view hardwareId, plat::SetupDevice* device = nullptr);
  int FindExistingPort(std::string_view portName);
  int AttachDevice(plat::SetupDevice& device, std::string_view portName);
  int InstallRootEnumeratedDriver(CNewDevLink& link, std::string_view hardwareId, std::string_view portName,
                                  const std::filesystem::path& inf);
  int DeclareDriver(std::string_view model, std::string_view portName, const std::filesystem::path& inf);
  int WaitForModem(std::string_view model);
  int EnsureTelephonyLocation();

  [[nodiscard]] bool rebootNeeded() const { return reboot_ != 0; }

 private:
  int Fail(std::uint32_t error, const char* method, const char* function, char level = 'E');
  int UpdateDriver(CNewDevLink& link, std::string_view hardwareId, const std::filesystem::path& inf,
                   const char* method);
  int DeclareOnOldSystem(std::string_view hardwareId, std::string_view portName, std::string_view model);

  CLogClient* log_;
  bool parentWindow_;
  int reboot_ = 0;
};

}  // namespace nuvgprs
