#pragma once
// What the controller's tests share: the phone simulator behind a pty
// entered as a COM port (or on the in-process fake port), an application
// object whose current line and recorded mobile the test sets, the
// controller with the connection manager's own answers to its device layer,
// a window for the poller's readings, a recording add-device wizard, and the
// UI driver for the dialogs and message boxes it shows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/device/tests/DeviceFixture.h"
#include "connect/network/controller/ConnectionManagerServices.h"
#include "connect/network/controller/GPRSUI.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "platform/messages/Messages.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/TrayIcon.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs::controllertest {

class ControllerFixture : public devicetest::DeviceFixture {
 protected:
  explicit ControllerFixture(nuvtest::RegistryKind registry = nuvtest::RegistryKind::Memory) : DeviceFixture(registry) {}
  void SetUp() override {
    DeviceFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
    ui_->PassOver(155);  // the "Mobile initialisation..." window comes and goes by itself
    ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{
        "ControllerTestWindow", [this](plat::WindowHandle, plat::MessageId message, plat::WParam, plat::LParam l) {
          if (message == CGPRSUI::kPollerMessage) pollerCookies_.push_back(l);
          return plat::LResult{0};
        }}));
    window_ = plat::CreateWindow("ControllerTestWindow");
    app_ = std::make_unique<CNUVGPRSApp>(log(), nullptr);
    services_ = std::make_unique<CConnectionManagerServices>(*app_);
  }
  void TearDown() override {
    controller_.reset();
    services_.reset();
    app_.reset();
    if (fakeCom_) fakeCom_->Detach();
    fakeCom_.reset();
    pty_.reset();
    phone_.reset();
    ui_.reset();
    plat::DestroyWindow(window_);
    plat::UnregisterClass("ControllerTestWindow");
    DeviceFixture::TearDown();
  }

  // The phone behind a pty, entered as a COM port; its line record.
  CNUVLine StartPtyPhone(nuvtest::PhoneState state, nuvtest::PhoneSettings settings = attest::QuietLine()) {
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), std::move(settings));
    TraceHostBytes();
    pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
    plat::ComPortMap map;
    std::uint16_t com = 0;
    EXPECT_EQ(map.AddDevice(pty_->slavePath(), &com), plat::err::Success);
    return ComLine(com);
  }
  // The phone on the in-process fake port COM6; without a state nothing answers.
  CNUVLine StartFakePhone(std::optional<nuvtest::PhoneState> state,
                          nuvtest::PhoneSettings settings = attest::QuietLine()) {
    fakeCom_ = std::make_unique<attest::PhoneOnCom>(6);
    if (state) {
      phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(*state), std::move(settings));
      TraceHostBytes();
      fakeCom_->Attach(*phone_);
    }
    return ComLine(6);
  }
  static CNUVLine ComLine(std::uint32_t com) {
    CNUVLine line;
    line.SetTypeAndName(nuvline::kTypeCom, "Phone");
    line.SetComDevice(com, 115200);
    return line;
  }
  // The application's current line and recorded mobile.
  void Record(const CNUVLine& line, std::string manufacturer, std::string model) {
    (void)app_->GetLine().CopyFrom(line);
    app_->Settings().manufacturer = std::move(manufacturer);
    app_->Settings().model = std::move(model);
  }
  // The connection manager's answers to the device layer (the poller's).
  CConnectionManagerServices& Services() { return *services_; }
  CGPRSUI& Controller() {
    if (!controller_) {
      controller_ = std::make_unique<CGPRSUI>(*app_, std::unique_ptr<plat::ui::TrayIcon>(), nullptr, "NUV");
      controller_->SetPollerTarget(window_);
      services_->SetController(controller_.get());
      controller_->SetAddWizardRunner([this](std::uint32_t caption, plat::ui::Window*) {
        wizardCaptions_.push_back(caption);
        return wizardOutcome_;
      });
    }
    return *controller_;
  }
  // The wizard ends with Finish on `line`.
  void WizardFinds(const CNUVLine& line) {
    wizardOutcome_.code = AddWizardOutcome::kFinish;
    wizardOutcome_.line = line;
  }
  // Runs `open`, giving each modal window it shows the next script, in order.
  int RunDialogs(const std::function<int()>& open, const std::vector<std::function<void()>>& scripts,
                 std::size_t next = 0) {
    if (next == scripts.size()) return open();
    return ui().RunModal([&] { return RunDialogs(open, scripts, next + 1); }, scripts[scripts.size() - 1 - next]);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const nuvtest::MessageBoxRecord& box : ui_->MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  template <class F>
  auto Phone(F&& f) {
    return phone_->WithState(std::forward<F>(f));
  }
  std::string HostBytes() {
    std::lock_guard guard(sentLock_);
    return sent_;
  }

  nuvtest::UiDriver& ui() { return *ui_; }
  CNUVGPRSApp& app() { return *app_; }

  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
  std::unique_ptr<attest::PhoneOnCom> fakeCom_;
  std::vector<std::uint32_t> wizardCaptions_;
  AddWizardOutcome wizardOutcome_;
  std::vector<plat::LParam> pollerCookies_;

  // Starts the record of what the host sends to the phone afresh.
  void TraceHostBytes() {
    {
      std::lock_guard guard(sentLock_);
      sent_.clear();
    }
    phone_->SetTrace([this](char direction, std::string_view bytes) {
      if (direction != 'H') return;
      std::lock_guard guard(sentLock_);
      sent_ += bytes;
    });
  }

 private:
  std::unique_ptr<nuvtest::UiDriver> ui_;
  plat::WindowHandle window_{};
  std::unique_ptr<CNUVGPRSApp> app_;
  std::unique_ptr<CConnectionManagerServices> services_;
  std::unique_ptr<CGPRSUI> controller_;
  std::mutex sentLock_;
  std::string sent_;
};

}  // namespace nuvgprs::controllertest
