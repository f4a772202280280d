// The diagnostic wizard's search threads (also run under ThreadSanitizer):
// a search cancelled on page 21 stops and leaves the page for another try,
// and the search after it finds the phone, which the detection then opens.
// Simulated phones on fake COM ports, on virtual time.
#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "connect/device/tests/DeviceFixture.h"
#include "diagnostic/DiagDialogs.h"
#include "diagnostic/DiagLayerServices.h"
#include "diagnostic/PSheetWiz.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/ReportList.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvdiag {
namespace {

using plat::ui::ID_WIZNEXT;

// Runs an action once from the thread's message pump (the search's own
// pump included), after `ms`.
class OneShot : public plat::ui::Window {
 public:
  OneShot() : widget_(new QWidget()) { Attach(widget_.get()); }
  void After(std::uint32_t ms, std::function<void()> action) {
    action_ = std::move(action);
    (void)SetTimer(3, ms);
  }
  void OnTimer(std::uintptr_t) override {
    (void)KillTimer(3);
    if (auto action = std::exchange(action_, nullptr)) action();
  }

 private:
  std::unique_ptr<QWidget> widget_;
  std::function<void()> action_;
};

class DiagThreadsTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    services_.emplace();
    ui_.emplace();
    ui_->PassOver(CInitPhoneDlg::kTemplateId);
  }
  void TearDown() override {
    ui_.reset();
    services_.reset();
    DeviceFixture::TearDown();
  }
  [[nodiscard]] std::uint32_t Page() const { return ui_->Active().templateId(); }

  std::optional<CDiagLayerServices> services_;
  std::optional<nuvtest::UiDriver> ui_;
};

TEST_F(DiagThreadsTest, ACancelledSearchStaysOnItsPageAndTheNextOneFindsThePhoneForTheDetection) {
  // A port that never answers keeps the first search busy long enough.
  attest::PhoneOnCom silent(3);
  nuvtest::PhoneState state;
  state.identity.model = "VX-4";
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  attest::PhoneOnCom port(4);
  port.Attach(phone);
  CPSheetWiz sheet(1, nullptr, 0, false);
  OneShot timer;
  std::string status;
  bool cancelOff = false;
  std::string model;
  const int result = ui_->RunModal([&] { return sheet.DoModal(); }, [&] {
    ui_->Pump();
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage21);
    ui_->SetCheck(1026, false);
    timer.After(300, [&] {
      ui_->Click(plat::ui::IDCANCEL);
      status = ui_->Text(1009);
      cancelOff = !ui_->IsEnabled(plat::ui::IDCANCEL);
    });
    ui_->Click(ID_WIZNEXT);
    EXPECT_EQ(status, "Stop search for peripherals. Please wait...");
    EXPECT_TRUE(cancelOff);
    ASSERT_EQ(Page(), kPage21) << "a stopped search keeps the page";
    ASSERT_NE(sheet.Detector(), nullptr);
    EXPECT_TRUE(sheet.Detector()->stopped());
    EXPECT_TRUE(ui_->IsEnabled(plat::ui::IDCANCEL));
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage22);
    auto& list = ui_->Active().Item<plat::ui::ReportList>(1014);
    for (int row = 0; row < list.GetItemCount(); ++row) {
      if (list.GetItemText(row, 1) == "Serial COM4") ui_->SelectRow(1014, row);
    }
    ui_->Click(ID_WIZNEXT);
    ASSERT_EQ(Page(), kPage3);
    model = sheet.device.model;
    ui_->Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  EXPECT_EQ(model, "VX-4");
  EXPECT_TRUE(sheet.detectOk);
}

}  // namespace
}  // namespace nuvdiag
