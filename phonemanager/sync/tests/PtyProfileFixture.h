#pragma once
// A real profile on a simulated phone behind a pty, reached through termios
// by the real device object, with the real progress window and message
// boxes: what the synchronisation road tests share. The phone's received
// commands are logged (commands_), so a test can say what a pass sent.
#include <gtest/gtest.h>

#include <memory>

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
    ProfileWizardChoice choice;
    choice.result = ProfileWizardChoice::kUseSelected;
    choice.selected = 0;
    shell_.wizardAnswers.push_back(choice);
    document_->DeleteContents();
    ASSERT_TRUE(manager_->OpenProfile(document_.get(), false));
    ASSERT_TRUE(manager_->IsPhoneDataAvailable());
  }

  // Opens the profile again when the phone's reading is going to fail: the
  // user takes the saved data.
  void ReopenOnSavedData() {
    ui_.AnswerNextMessageBox(plat::ui::IDOK);
    ProfileWizardChoice choice;
    choice.result = ProfileWizardChoice::kUseSelected;
    choice.selected = 0;
    shell_.wizardAnswers.push_back(choice);
    document_->DeleteContents();
    ASSERT_TRUE(manager_->OpenProfile(document_.get(), false));
  }
  // The object-store writes and deletions the phone received.
  [[nodiscard]] std::vector<std::string> ObjectStoreWrites() const {
    std::vector<std::string> writes;
    for (const char* command : {"AT+KPSW", "AT+KPSD"}) {
      for (std::string& line : commands_.Starting(command)) writes.push_back(std::move(line));
    }
    return writes;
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
