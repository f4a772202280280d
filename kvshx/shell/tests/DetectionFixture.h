#pragma once
// What the detection tests start the extension with: a communication
// library whose phones and reports the test scripts (each report delivered
// on a thread of its own, as kvcomml's threads deliver them), the cache
// client over the real cache library, an open view window that records
// what the context broadcasts, and waits for the detection thread that pump
// the user-interface thread meanwhile.
#include <array>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "platform/clock/Clock.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/ShellMessages.h"
#include "kvshx/shell/tests/ShellTestHost.h"
#include "platform/messages/Messages.h"
#include "platform/ui/MessagePump.h"

namespace kvshxtest {

struct ScriptedPhone {
  std::uint32_t devRef = 0;
  std::string manufacturer, model, serial;
  std::uint32_t driverRef = 0;
  bool connected = true;
};

// kvcomml as far as detection asks it: the phones it knows, their model
// drivers (pictures, sounds and videos), and the session callback.
class ScriptedDetectionLibrary : public kvshx::ICommLibrary {
 public:
  bool KvsInit(KvsErrorRecord*) override { return true; }
  std::uint32_t KvsInitSession(KvsErrorRecord*) override { return 5; }
  bool KvsStartDetection(std::uint32_t, KvsCallbackProc callback, const void* user, KvsErrorRecord*) override {
    std::unique_lock<std::shared_mutex> guard(deliveryLock_);
    callback_ = callback;
    user_ = user;
    return true;
  }
  // As kvcomml's: no report is delivered after it returns.
  bool KvsStopDetection(std::uint32_t, KvsErrorRecord*) override {
    std::unique_lock<std::shared_mutex> guard(deliveryLock_);
    callback_ = nullptr;
    return true;
  }
  bool KvsTerminateSession(std::uint32_t, KvsErrorRecord*) override { return true; }
  bool KvsDispose() override { return true; }
  std::uint32_t KvsDevicesCount(std::uint32_t, KvsErrorRecord*) override {
    std::lock_guard<std::mutex> guard(phonesLock_);
    return std::uint32_t(phones_.size());
  }
  std::uint32_t KvsGetDevices(std::uint32_t, std::uint32_t* refs, std::uint32_t max, KvsErrorRecord*) override {
    std::lock_guard<std::mutex> guard(phonesLock_);
    std::uint32_t n = 0;
    for (const ScriptedPhone& phone : phones_) {
      if (n < max) refs[n++] = phone.devRef;
    }
    return n;
  }
  bool KvsGetDeviceInfo(std::uint32_t, std::uint32_t device, KvsDevInfoRecord* info, KvsErrorRecord*) override {
    std::lock_guard<std::mutex> guard(phonesLock_);
    for (const ScriptedPhone& phone : phones_) {
      if (phone.devRef != device || !phone.connected) continue;
      CopyText(info->Manufacturer, sizeof info->Manufacturer, phone.manufacturer);
      CopyText(info->Model, sizeof info->Model, phone.model);
      CopyText(info->SerialNumber, sizeof info->SerialNumber, phone.serial);
      info->DriverRef = phone.driverRef;
      return true;
    }
    return false;
  }
  std::uint32_t KvsFindDriver(std::uint32_t, const char*, const char* model, KvsErrorRecord*) override {
    std::lock_guard<std::mutex> guard(phonesLock_);
    for (const ScriptedPhone& phone : phones_) {
      if (phone.model == model) return phone.driverRef;
    }
    return 0;
  }
  bool KvsGetDriverInfo(std::uint32_t, std::uint32_t driver, KvsDrvInfoRecord* info, KvsErrorRecord*) override {
    if (driver == 0) return false;
    info->Categories = 0x0B;
    info->ModelValue = driver;
    const std::size_t n = std::min(pictureFile.size(), sizeof info->PictureFile - 1);
    std::copy_n(pictureFile.begin(), n, info->PictureFile);
    info->PictureFile[n] = '\0';
    info->ScreenLeft = screenArea[0];
    info->ScreenTop = screenArea[1];
    info->ScreenRight = screenArea[2];
    info->ScreenBottom = screenArea[3];
    info->FormatCount = std::uint32_t(std::min<std::size_t>(formats.size(), 50));
    std::copy_n(formats.begin(), info->FormatCount, info->Formats);
    return true;
  }
  // The picture file the model drivers name (in the resource folder); none when empty.
  std::string pictureFile;
  // The screen in that picture: left, top, right, bottom (none by default).
  std::array<std::int32_t, 4> screenArea{};
  // The model's format records (none by default).
  std::vector<KvsFormatRecord> formats;

  // Phone channels: channel 77, busy (2022) until that tick of the platform
  // clock; reservations and releases noted in `channelLog` when set.
  std::atomic<std::uint64_t> channelBusyUntil{0};
  StackCallLog* channelLog = nullptr;
  std::uint32_t KvsGetFreeChannel(std::uint32_t, std::uint32_t, KvsErrorRecord* error) override {
    if (plat::TickCount64() < channelBusyUntil.load()) {
      error->Error = 2022;
      return 0;
    }
    error->Error = 0;
    if (channelLog != nullptr) channelLog->Add("channel 77");
    return 77;
  }
  bool KvsIsChannelBusy(std::uint32_t channel) override { return channel != 77; }
  bool KvsReleaseChannel(std::uint32_t channel, KvsErrorRecord*) override {
    if (channelLog != nullptr) channelLog->Add("release " + std::to_string(channel));
    return channel == 77;
  }

  void AddPhone(ScriptedPhone phone) {
    std::lock_guard<std::mutex> guard(phonesLock_);
    phones_.push_back(std::move(phone));
  }
  void SetConnected(std::uint32_t devRef, bool connected) {
    std::lock_guard<std::mutex> guard(phonesLock_);
    for (ScriptedPhone& phone : phones_) {
      if (phone.devRef == devRef) phone.connected = connected;
    }
  }
  // One report, delivered on a thread of its own; returns once delivered.
  void Report(std::uint32_t code, std::uint32_t devRef, const std::string& serial, bool supported) {
    std::thread([&] { Deliver(code, devRef, serial, supported); }).join();
  }
  // One report on the calling thread; several threads may deliver at once.
  void Deliver(std::uint32_t code, std::uint32_t devRef, const std::string& serial, bool supported) {
    std::shared_lock<std::shared_mutex> guard(deliveryLock_);
    if (callback_ == nullptr) return;
    callback_(user_, code, devRef, reinterpret_cast<std::uintptr_t>(serial.c_str()),
              supported ? kvshx::kDeviceSupportedFlag : kvshx::kDeviceSupportedFlag + 1);
  }

 private:
  static void CopyText(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
  }
  std::mutex phonesLock_;
  std::vector<ScriptedPhone> phones_;
  std::shared_mutex deliveryLock_;
  KvsCallbackProc callback_ = nullptr;
  const void* user_ = nullptr;
};

// The extension started with the scripted library, one view open.
class DetectionFixture : public ShellHostFixture {
 protected:
  void SetUp() override {
    ShellHostFixture::SetUp();
    plat::ui::EnsureQtApplication();
    Install();
    cache_.comm = &phones_;
    kvshx::ModuleHost host;
    host.comm = &phones_;
    host.cache = &cache_;
    ASSERT_TRUE(kvshx::ModuleAttach(host));
    context_ = kvshx::CAppDatas::PeekInstance();
    ASSERT_TRUE(context_->InitCache());
    ASSERT_TRUE(context_->StartDetection());
    // As the view that is open did: the interface pictures are loaded.
    ASSERT_TRUE(context_->InitGDIPlus());
    updater_ = context_->GetDeviceUpdater();
    ASSERT_NE(updater_, nullptr);
    RegisterViewClass();
    view_ = plat::CreateWindow("DetectionTestView");
    ASSERT_TRUE(bool(view_));
    (void)plat::SetWindowUserData(view_, reinterpret_cast<plat::LParam>(&broadcasts_));
    context_->RegisterViewWindow(1, view_, u"", 0);
    context_->ViewOpened();
  }
  void TearDown() override {
    kvshx::ModuleDetach();
    if (view_) (void)plat::DestroyWindow(view_);
    ShellHostFixture::TearDown();
  }

  static kvcache::ICacheRoot* CacheRoot() { return kvcache::CCacheManager::Instance()->GetActiveRoot(); }

  // A phone already in the cache, its record loaded as at a start.
  void PutInCache(const ScriptedPhone& phone, const std::string& screenName) {
    kvcache::ICacheDevice* device = nullptr;
    ASSERT_TRUE(CacheRoot()->AddDevice(phone.serial, phone.manufacturer, phone.model, screenName, 0x0B, device));
    context_->LoadCacheDevices();
  }

  // Reports one event and waits until the detection thread handled it.
  void ReportAndWait(std::uint32_t code, std::uint32_t devRef, const std::string& serial, bool supported = true) {
    const std::uint64_t before = updater_->HandledEvents();
    phones_.Report(code, devRef, serial, supported);
    WaitHandled(before + 1);
  }
  // Pumps the user-interface thread until the detection thread has handled
  // `count` reports (a dialog it asks for opens meanwhile); the loop waits
  // for the event, its bound only keeps a broken test from hanging.
  void WaitHandled(std::uint64_t count) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (updater_->HandledEvents() < count) {
      plat::ui::PumpWaitingMessages();
      if (std::chrono::steady_clock::now() > giveUp) {
        ADD_FAILURE() << "the detection thread handled " << updater_->HandledEvents() << " of " << count;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // What the thread posted (views, the detection dialog) arrives now.
    plat::ui::PumpWaitingMessages();
    QCoreApplication::processEvents();
    plat::ui::PumpWaitingMessages();
  }

  // The lParams of WM_SV_UPDATE_MOBILES the view got since the last call.
  std::vector<std::intptr_t> TakeBroadcasts() {
    plat::ui::PumpWaitingMessages();
    return std::exchange(broadcasts_, {});
  }

  // The listed phones as "model:state" (1 not installed, 2 installed, 3 not supported).
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (const kvshx::DetectedPhoneRow& row : updater_->DetectedPhones()) {
      const int state = !row.isSupported ? 3 : (row.isAdded ? 2 : 1);
      out.push_back(plat::WideToUtf8(row.model) + ":" + std::to_string(state));
    }
    return out;
  }

  ScriptedDetectionLibrary phones_;
  kvshx::CAppDatas* context_ = nullptr;
  kvshx::CDeviceUpdater* updater_ = nullptr;
  plat::WindowHandle view_;
  std::vector<std::intptr_t> broadcasts_;

 private:
  static void RegisterViewClass() {
    static std::once_flag once;
    std::call_once(once, [] {
      (void)plat::RegisterClass(plat::WindowClass{
          "DetectionTestView",
          [](plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) -> plat::LResult {
            auto* got = reinterpret_cast<std::vector<std::intptr_t>*>(plat::GetWindowUserData(hWnd));
            if (got != nullptr && message == kvshx::WM_SV_UPDATE_MOBILES) got->push_back(std::intptr_t(lParam));
            return plat::DefWindowProc(hWnd, message, wParam, lParam);
          },
          false});
    });
  }
};

}  // namespace kvshxtest
