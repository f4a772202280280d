#pragma once
// The program on a real phone: the phone simulator on COM4, reached by the
// real device object, its poll and ring threads posting to the frame, on
// virtual time.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <functional>
#include <memory>

#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/frame/GSMSync.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/MessagePump.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::frametest {

inline constexpr std::uint32_t kRealPhonePort = 4;

// The one profile "Mine", opened at start without asking, whose device
// record is the real phone on COM `port`.
inline void WriteRealPhoneProfile(std::uint16_t port) {
  const std::string app = "Software\\NUV\\Dravinsel";
  auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, app + "\\Settings");
  (void)settings.SetDword("NumberProfile", 1);
  (void)settings.SetDword("DefaultProfile", 0);
  (void)settings.SetDword("ManualSelectProfile", 0);
  (void)settings.SetDword("ProfileNumber", 1);
  (void)settings.SetDword("SyncClock", 0);
  auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, app + "\\Profile_0");
  (void)profile.SetString("Name", "Mine");
  (void)profile.SetDword("Virtual", 0);
  (void)profile.SetDword("ProfileNumber", 0);
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "Phone on COM" + std::to_string(port));
  line.SetParameters(port, 115200);
  ASSERT_EQ(line.Save(profile.handle()), 0u);
}

class RealPhoneFixture : public transporttest::TransportFixture {
 protected:
  enum class Time { Virtual, Real };
  explicit RealPhoneFixture(Time time = Time::Virtual) : TransportFixture(time == Time::Real), time_(time) {}
  void SetUp() override {
    TransportFixture::SetUp();
    if (time_ == Time::Real) BeginOnRealTime();
    (void)plat::ui::EnsureQtApplication();
  }
  void TearDown() override {
    if (app_) app_->ExitInstance();
    app_.reset();
    pty_.reset();
    line_.reset();
    phone_.reset();
    TransportFixture::TearDown();
  }

  // Where the phone hangs: a fake COM port, or a pty reached through
  // termios.
  enum class Cable { FakePort, Pty };

  // A phone that rings (its model reports incoming calls) with a SIM
  // message, and the profile whose device record names its port.
  void PreparePhone(Cable cable = Cable::FakePort) {
    nuvtest::PhoneState state;
    state.identity.manufacturer = "KALDRUN";
    state.identity.model = "RB3";
    state.network.charge = 80;
    state.phoneBooks[0].size = 5;
    state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), attest::QuietLine());
    std::uint16_t port = kRealPhonePort;
    if (cable == Cable::Pty) {
      pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
      plat::ComPortMap map;
      ASSERT_EQ(map.AddDevice(pty_->slavePath(), &port), plat::err::Success);
    } else {
      line_ = std::make_unique<attest::PhoneOnCom>(kRealPhonePort);
      line_->Attach(*phone_);
    }
    ASSERT_NO_FATAL_FAILURE(WriteRealPhoneProfile(port));
  }
  void Start() {
    // As a program's process, without an edition table of earlier windows.
    if (!app_) nuvedition::FreeEditionTexts();
    app_ = std::make_unique<CGSMSync>();
    ASSERT_TRUE(app_->InitInstance());
  }
  // Another phone on the profile's cable (or its own phone back).
  void PlugIn(nuvtest::PhoneSim& phone) {
    if (pty_) {
      pty_->Attach(phone);
    } else {
      line_->Attach(phone);
    }
  }
  CMainFrame& Frame() { return *app_->GetMainFrame(); }
  CPhoneDevice* Device() { return app_->GetSyncManager()->GetDevice(); }
  // Pumps the frame's messages (on virtual time) until `done` or the bound.
  bool PumpUntil(const std::function<bool()>& done, std::uint32_t boundMs = 120000) {
    const std::uint64_t end = plat::TickCount64() + boundMs;
    while (!done()) {
      ui.Pump();
      if (plat::TickCount64() >= end) return false;
      (void)plat::MsgWaitForMultipleObjects({}, 100);
    }
    return true;
  }

  nuvtest::UiDriver ui;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<attest::PhoneOnCom> line_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
  std::unique_ptr<CGSMSync> app_;

 private:
  Time time_;
};

}  // namespace dravinsel::frametest
