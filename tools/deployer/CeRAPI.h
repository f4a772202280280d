#pragma once
// CCeRAPI: the deployer's client of the handheld's Remote API ("rapi.dll",
// bound at run time through CDynaLink with error line 10000). It opens a
// connection on a worker thread while the caller keeps its window alive and
// shows progress, finds the folder of the handheld's connection manager,
// copies files to the device, and tells the device's connection manager of
// new files by copying the device library build of the handheld's processor
// family to "\windows\NUVRapi.dll", invoking its Warn_Dravinsel and
// deleting it again.
//
// The builds are looked up by processor family (DeviceBuilds), never by
// their position in a list: a MIPS device (type 4000) receives
// "MIPS_NUVRapi.dll" whatever order a caller keeps them in.
//
// Failure modes: without the library every operation fails without touching
// the device (IsAvailable() false); a failed device call is traced as
// W2 10000 with the device's last error, the method and the entry. A
// connection that does not answer within the time-out fails; Cancel ends
// the attempt at once.
//
// Threads: the object belongs to the caller's (user interface) thread; the
// worker shares only the connected flag (under the lock) and the remaining
// time (an atomic).
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "connect/app/dynalink/DynaLink.h"
#include "platform/rapi/RapiTypes.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

namespace deployer {

// The device library's builds by processor family (0 ARM, 1 MIPS, 2 SH3).
struct DeviceBuilds {
  std::array<std::filesystem::path, 3> byFamily;
  // "ARM_NUVRapi.dll", "MIPS_NUVRapi.dll", "SH3_NUVRapi.dll" in a folder.
  [[nodiscard]] static DeviceBuilds InFolder(const std::filesystem::path& folder);
  [[nodiscard]] static std::string_view FileName(int family);
};

// What Connect shows while it waits: the progress dialog's text, bar and
// Cancel, and the messages of the caller's thread.
class IConnectProgress {
 public:
  virtual ~IConnectProgress() = default;
  virtual void SetStatusText(std::string_view text) = 0;
  virtual void SetRange(int low, int high) = 0;
  virtual void SetPos(int position) = 0;
  [[nodiscard]] virtual bool Cancelled() = 0;
  // Handles what waits for the caller's windows.
  virtual void Pump() {}
};

class CCeRAPI {
 public:
  static constexpr std::int32_t kConnectTimeoutMs = 10000;

  explicit CCeRAPI(nuvgprs::CLogClient* log);
  virtual ~CCeRAPI();
  CCeRAPI(const CCeRAPI&) = delete;
  CCeRAPI& operator=(const CCeRAPI&) = delete;

  [[nodiscard]] bool IsAvailable();
  [[nodiscard]] bool Connect(IConnectProgress* progress, std::int32_t timeoutMs);
  [[nodiscard]] std::u16string GetNUVGPRSFolder();
  [[nodiscard]] bool CopyFile(const std::filesystem::path& pcFile, std::u16string_view deviceFile);
  [[nodiscard]] std::uint8_t WarnDravinsel(const DeviceBuilds& builds);
  bool LogOff();
  [[nodiscard]] int GetProcessorType();

  [[nodiscard]] bool IsConnected() const;

 private:
  bool Initialize();
  void DoInitThreadMember();
  void DeviceFailed(const char* method, const char* member);
  [[nodiscard]] bool Ready() const { return link_ && link_->IsLoaded() && resolved_; }

  using CreateFileProc = void* (*)(const char16_t*, std::uint32_t, std::uint32_t, void*, std::uint32_t, std::uint32_t,
                                   void*);
  using CloseHandleProc = int (*)(void*);
  using WriteFileProc = int (*)(void*, const void*, std::uint32_t, std::uint32_t*, void*);
  using RapiInitExProc = plat::HRESULT (*)(plat::rapi::RAPIINIT*);
  using GetLastErrorProc = std::uint32_t (*)();
  using RapiUninitProc = plat::HRESULT (*)();
  using GetFileAttributesProc = std::uint32_t (*)(const char16_t*);
  using GetSystemInfoProc = void (*)(plat::rapi::CE_SYSTEM_INFO*);
  using RapiInvokeProc = plat::HRESULT (*)(const char16_t*, const char16_t*, std::uint32_t, std::uint8_t*,
                                           std::uint32_t*, std::uint8_t**, void*, std::uint32_t);
  using DeleteFileProc = int (*)(const char16_t*);

  nuvgprs::CLogClient* log_;
  std::unique_ptr<nuvgprs::CDynaLink> link_;
  bool resolved_ = false;
  mutable std::mutex lock_;
  bool connected_ = false;  // guarded by lock_
  std::atomic<std::int32_t> remaining_{0};
  plat::Event cancel_{plat::EventReset::Manual, false};
  std::unique_ptr<plat::Thread> worker_;

  CreateFileProc m_fxCeCreateFile = nullptr;
  CloseHandleProc m_fxCeCloseHandle = nullptr;
  WriteFileProc m_fxCeWriteFile = nullptr;
  RapiInitExProc m_fxCeRapiInitEx = nullptr;
  GetLastErrorProc m_fxCeGetLastError = nullptr;
  RapiUninitProc m_fxCeRapiUnitinit = nullptr;
  GetFileAttributesProc m_fxCeGetFileAttributes = nullptr;
  GetSystemInfoProc m_fxCeGetSystemInfo = nullptr;
  RapiInvokeProc m_fxCeRapiInvoke = nullptr;
  DeleteFileProc m_fxCeDeleteFile = nullptr;
};

}  // namespace deployer
