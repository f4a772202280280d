#pragma once
// The extension's picture of the phones: kvcomml's detection reports, queued
// by the callback on kvcomml's threads and handled one at a time on the
// detection thread "UI_DEVUPDT"; the list of phones detected in this process
// with their states; one CDevice record per phone of the cache; the phones
// whose naming the user cancelled.
//
// Threads. The callback only queues. The detection thread reads the phone's
// device information, marks cache phones connected, lost or in use, and asks
// about new supported phones. Windows and the cache belong to the
// user-interface thread: the detection thread hands the new-phone question
// (the dialog, then the addition to the cache) to a hidden window of that
// thread and waits for the answer or for the end of detection; the
// detection dialog is redrawn there too. The three lists and the fields of
// their events are guarded by the monitor, which is never held while a
// window is open or while the user-interface thread is waited for; the
// queue has a lock of its own and an event that wakes the thread.
//
// A report whose serial number is not 1 to 63 of [0-9A-Za-z-] is traced
// and dropped: nothing is named after it.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/IRunnable.h"
#include "commserver/frameworklib/Monitor.h"
#include "kvshx/shell/Device.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"
#include "platform/sync/Event.h"

namespace kvshx {

// Callback codes of kvcomml's detection.
inline constexpr std::uint32_t kDeviceDetected = 101, kDeviceLost = 102, kDeviceBusyInUse = 103, kDeviceBusy = 104,
                               kChannelLost = 106;
// a3 of a device report for a supported phone.
inline constexpr std::uintptr_t kDeviceSupportedFlag = 256;
inline constexpr std::int32_t kDetectionDeviceKind = 4;

class KvcDetectionObject {
 public:
  KvcDetectionObject() = default;
  KvcDetectionObject(const KvcDetectionObject&) = default;
  KvcDetectionObject& operator=(const KvcDetectionObject&) = default;
  virtual ~KvcDetectionObject();

  std::uint32_t DevRef = 0;
  std::array<char16_t, 260> IMEI{};
  std::int32_t Kind = kDetectionDeviceKind;
};

class KvcDeviceEvent : public KvcDetectionObject {
 public:
  std::array<char16_t, 260> Manufacturer{};
  std::array<char16_t, 260> Model{};
  bool IsAdded = false;
  bool IsSupported = false;
  bool Forced = false;
  std::uint32_t Code = 0;
};
using DeviceEventPtr = std::shared_ptr<KvcDeviceEvent>;

// A listed phone as the detection dialog shows it (copied under the monitor).
struct DetectedPhoneRow {
  std::u16string imei, manufacturer, model;
  bool isAdded = false;
  bool isSupported = false;
};

// Whether a serial number reported by a phone may name anything of the cache.
[[nodiscard]] bool IsAcceptedPhoneImei(std::u16string_view imei);

// Takes away the window class of the updaters' helper windows, whose window
// procedure is this library's: the module's detach calls it once the last
// updater is gone, so that a later load of the library (a host that unloads
// and loads the extension again) registers its own procedure instead of
// finding the unloaded one's.
void UnRegisterUpdaterHelperClass();

class CDetectionDlg;

class CDeviceUpdater : public System::Threading::IRunnable, public System::Threading::CMonitor {
 public:
  // On the user-interface thread (its hidden window belongs to it).
  CDeviceUpdater();
  ~CDeviceUpdater() override;
  CDeviceUpdater(const CDeviceUpdater&) = delete;
  CDeviceUpdater& operator=(const CDeviceUpdater&) = delete;

  void Run() override;
  bool Abort() override;
  bool StartThread();
  [[nodiscard]] bool IsRunning() const { return m_bRunning.load(); }

  // Queues a report (only while the thread runs; otherwise it is dropped).
  void NewDevice(DeviceEventPtr event, bool forced);
  // "Installer" of the detection dialog: the listed phone of that serial
  // number queued again as forced; false when none is listed.
  bool ForceInstall(std::u16string_view imei);

  // The records of the cache phones. The user-interface thread alone adds
  // and removes them, so a record it got stays valid on that thread.
  CDevice* GetDeviceByScreenName(std::u16string_view name);
  CDevice* GetDeviceByIMEI(std::u16string_view imei);
  // Takes the record unless one of that screen name exists (then `device` keeps it).
  bool AddDevice(std::unique_ptr<CDevice>& device);
  bool RemoveDevice(std::u16string_view screenName);
  [[nodiscard]] std::size_t DeviceCount();

  void ShowDetectDlg();
  void CreateDetectionDlg();
  void UpdateDetectionDlg();
  [[nodiscard]] CDetectionDlg* GetDetectionDlg() const { return m_pDetectDlg.get(); }
  void PopNotInstalledOrCancelledDevices();

  [[nodiscard]] std::vector<DetectedPhoneRow> DetectedPhones();
  [[nodiscard]] bool HasUserCancelledInstallation(std::u16string_view imei);
  // Reports handled by the detection thread so far (for callers that wait for one).
  [[nodiscard]] std::uint64_t HandledEvents() const { return m_nHandled.load(); }

 private:
  struct Question;

  void ProcessDeviceEvent(const DeviceEventPtr& event);
  // The question on the user-interface thread (directly when called there).
  void AskNewDevice(const DeviceEventPtr& event);
  // Gives a known phone without maker or model those the phone reported
  // (queued, and stored on the user-interface thread).
  void CompleteKnownIdentity(std::u16string_view imei, std::u16string_view manufacturer, std::u16string_view model);
  void StoreQueuedIdentities();
  bool AnswerQuestion(Question& question);
  void UpdateDetectedDeviceList(const DeviceEventPtr& event);
  void RequestDialogRedraw();
  DeviceEventPtr FindDetected(std::u16string_view imei);
  bool IsCancelled(std::u16string_view imei);
  bool OnUiThread() const;
  static plat::LResult HelperProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                  plat::LParam lParam);

  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bFinished{true};
  std::unique_ptr<System::Threading::CComThread> m_pThread;
  std::mutex m_QueueLock;
  // Set when a report is queued or detection ends (a platform event, so
  // that a thread waiting on it counts as waiting on virtual time too).
  plat::Event m_Wake{plat::EventReset::Auto};
  std::deque<DeviceEventPtr> m_Queue;              // under m_QueueLock
  std::vector<DeviceEventPtr> m_Detected;          // under the monitor
  std::vector<std::unique_ptr<CDevice>> m_Devices;  // under the monitor
  std::unique_ptr<CDetectionDlg> m_pDetectDlg;     // user-interface thread
  std::vector<std::u16string> m_Cancelled;         // under the monitor
  std::shared_ptr<Question> m_pQuestion;           // under m_QueueLock
  struct PhoneIdentity {
    std::u16string imei, manufacturer, model;
  };
  std::deque<PhoneIdentity> m_Identities;           // under m_QueueLock
  plat::WindowHandle m_hHelper;
  std::atomic<std::uint64_t> m_nHandled{0};
};

}  // namespace kvshx
