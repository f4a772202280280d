#pragma once
// A real profile on a simulated phone behind a pty, reached through termios
// by the real device object, with the real progress window and message
// boxes: what the synchronisation road tests share. The phone's received
// commands are logged (commands_), so a test can say what a pass sent.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/shell/dialogs/tests/FakeShell.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/tests/SyncTestSupport.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/UiTypes.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::synctest {

// The main window as the device object sees it (no code to enter).
class PtyProfileFrame : public IMainFrame {
 public:
  int MessageBoxRes(std::uint32_t, std::uint32_t, int) override { return kIdOk; }
};

// The progress window's status line and details as last shown, watched
// while the window answers (every step lets the watch look).
class ProgressWatch {
 public:
  static constexpr int kStatusLine = 1101;
  static constexpr int kDetails = 1279;

  explicit ProgressWatch(nuvtest::UiDriver& ui) : ui_(ui) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      try {
        details_ = ui_.Text(kDetails);
        const std::string status = ui_.Text(kStatusLine);
        if (onStatus_) onStatus_(status);
      } catch (const std::logic_error&) {
        // No progress window up now.
      }
    });
    timer_.start(0);
  }
  ~ProgressWatch() { timer_.stop(); }
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

  // Called with the status line each time the watch looks.
  void OnStatus(std::function<void(const std::string&)> call) { onStatus_ = std::move(call); }
  [[nodiscard]] const std::string& details() const { return details_; }

 private:
  nuvtest::UiDriver& ui_;
  QTimer timer_;
  std::string details_;
  std::function<void(const std::string&)> onStatus_;
};

class PtyProfileTest : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    manager_ = std::make_unique<CSyncManager>(&frame_, &shell_, &deviceFrame_, log());
    document_ = std::make_unique<CGSMSyncDoc>(manager_.get(), &prompts_);
    document_->SetDialListMaxDay(100000);
    manager_->SetDocument(document_.get());
  }
  void TearDown() override {
    manager_->ResetPhoneData();
    pty_.reset();
    phone_.reset();
    manager_->SetDocument(nullptr);
    document_.reset();
    manager_.reset();
    TransportFixture::TearDown();
  }

  // Starts the phone and opens a new profile on it (read, merged, no backup).
  void StartAndOpen(nuvtest::PhoneState state) {
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), attest::QuietLine());
    pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
    plat::ComPortMap map;
    ASSERT_EQ(map.AddDevice(pty_->slavePath(), &com_), plat::err::Success);
    commands_.Attach(*phone_);
    ProfileWizardChoice choice;
    choice.result = ProfileWizardChoice::kNewRealProfile;
    choice.texts = {"Road", "", "", ""};
    shell_.wizardAnswers.push_back(choice);
    shell_.deviceAnswers.push_back(SerialLine(com_));
    ui_.AnswerNextMessageBox(plat::ui::IDNO);  // no backup
    ASSERT_TRUE(manager_->OpenProfile(document_.get(), false));
    ASSERT_TRUE(manager_->IsPhoneDataAvailable());
    ui_.ClearRecords();
  }
  // Opens the profile again: the document is emptied, the file and the
  // phone are read and merged.
  void Reopen() {
    ASSERT_NO_FATAL_FAILURE(OpenSelectedProfile());
    ASSERT_TRUE(manager_->IsPhoneDataAvailable());
  }

  // How a reading of the object store is kept from finishing.
  enum class UnfinishedRead { ObjectUnreadable, Cancel };
  // Opens the profile again while the phone's reading cannot finish: an
  // object of the store cannot be read, or Cancel is pressed once the status
  // line begins with `cancelAt`. The opening fails and offers the saved
  // data, which the user takes.
  void ReopenWithUnfinishedRead(UnfinishedRead how, std::string_view cancelAt) {
    if (how == UnfinishedRead::ObjectUnreadable) {
      phone_->WithState([](nuvtest::PhoneState& s) { s.objectStore.answers["+KPSR"] = {-1}; });
    }
    ProgressWatch watch(ui_);
    if (how == UnfinishedRead::Cancel) {
      watch.OnStatus([this, cancelAt](const std::string& status) {
        if (status.rfind(cancelAt, 0) == 0) ui_.Click(plat::ui::IDCANCEL);
      });
    }
    ui_.AnswerNextMessageBox(plat::ui::IDOK);  // use the saved data
    ASSERT_NO_FATAL_FAILURE(OpenSelectedProfile());
    EXPECT_FALSE(manager_->IsPhoneDataAvailable());
    ASSERT_EQ(BoxTexts(ui_).size(), 1u);
    EXPECT_EQ(BoxTexts(ui_)[0].rfind("The phone is not connected", 0), 0u);
  }
  // The messages the phone sent to the network, as hexadecimal TPDUs (without
  // the service-centre part), in order.
  [[nodiscard]] std::vector<std::string> SentTpdus() const {
    return phone_->WithState([](nuvtest::PhoneState& s) {
      std::vector<std::string> out;
      for (const auto& m : s.sent) out.push_back(m.tpdu);
      return out;
    });
  }
  // The object-store writes and deletions the phone received.
  [[nodiscard]] std::vector<std::string> ObjectStoreWrites() const {
    std::vector<std::string> writes;
    for (const char* command : {"AT+KPSW", "AT+KPSD"}) {
      for (std::string& line : commands_.Starting(command)) writes.push_back(std::move(line));
    }
    return writes;
  }

  // Opens the profile the wizard offers on an emptied document.
  void OpenSelectedProfile() {
    ProfileWizardChoice choice;
    choice.result = ProfileWizardChoice::kUseSelected;
    choice.selected = 0;
    shell_.wizardAnswers.push_back(choice);
    document_->DeleteContents();
    ASSERT_TRUE(manager_->OpenProfile(document_.get(), false));
  }

  nuvtest::UiDriver ui_;
  dialogtest::FakeFrame frame_;
  ScriptedShell shell_;
  test::ScriptedPrompts prompts_;
  PtyProfileFrame deviceFrame_;
  CommandLog commands_;
  std::uint16_t com_ = 0;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
  std::unique_ptr<CSyncManager> manager_;
  std::unique_ptr<CGSMSyncDoc> document_;
};

}  // namespace dravinsel::synctest
