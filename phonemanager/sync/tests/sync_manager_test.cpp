// The manager's main road on the demonstration phone, headless under the
// real progress window and message boxes: the first start without a
// profile, reading the phone into the document, a synchronisation per
// category, a failed synchronisation that is never reported as done, a
// second operation refused while one runs, and Cancel during a read.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QTimer>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/VirtualPhoneDevice.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/InsertionFieldValues.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/shell/dialogs/tests/FakeShell.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/tests/SyncTestSupport.h"
#include "platform/ui/Dialog.h"
#include "testing/DataRootFixture.h"
#include "testing/VirtualTime.h"
#include "platform/registry/RegKey.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::synctest {
namespace {

namespace fs = std::filesystem;
using plat::ui::IDCANCEL;
using plat::ui::IDNO;
using plat::ui::IDOK;

constexpr char kUseComputerData[] =
    "The phone is not connected or synchronization has been interrupted.\nIf you continue, you will use the "
    "information saved on the computer, and the modifications made from the phone will be ignored. ";

class SyncManagerTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    clock_.emplace();
    manager.SetDocument(&document);
    document.SetDialListMaxDay(100000);
  }
  void TearDown() override {
    manager.ResetPhoneData();
    clock_.reset();
    DataRootFixture::TearDown();
  }

  std::vector<std::string> Boxes() const { return BoxTexts(ui); }
  // A demonstration profile of small memories, opened once.
  void OpenDemonstration(VirtualCapacities capacities = {2, 2, 3, 3}) {
    ProfileWizardChoice choice;
    choice.result = ProfileWizardChoice::kNewVirtualProfile;
    choice.texts = {"Demo", "", "", ""};
    choice.capacities = capacities;
    shell.wizardAnswers.push_back(choice);
    ui.AnswerNextMessageBox(IDNO);  // no backup of the new profile's data
    ASSERT_TRUE(manager.OpenProfile(&document, false));
    ui.ClearRecords();
  }
  CVirtualPhoneDevice& Phone() { return *dynamic_cast<CVirtualPhoneDevice*>(manager.GetDevice()); }
  // Opens the current profile again (the wizard picks it).
  void Reopen() {
    ProfileWizardChoice choice;
    choice.result = ProfileWizardChoice::kUseSelected;
    choice.selected = manager.GetDefaultProfile();
    shell.wizardAnswers.push_back(choice);
    document.DeleteContents();
    ASSERT_TRUE(manager.OpenProfile(&document, false));
  }
  const CContactNumber* DocumentEntry(int storageCode, int position) const {
    return FindEntry(document, storageCode, position);
  }
  // Runs `action` at the first pump of the progress window after `steps` pumps.
  static void DuringPump(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

  std::optional<nuvtest::VirtualTimeScope> clock_;
  nuvtest::UiDriver ui;
  dialogtest::FakeFrame frame;
  ScriptedShell shell;
  test::ScriptedPrompts prompts;
  CSyncManager manager{&frame, &shell};
  CGSMSyncDoc document{&manager, &prompts};
};

TEST_F(SyncManagerTest, TheFirstStartWithoutProfileOpensTheDemonstrationPhone) {
  ASSERT_TRUE(manager.OpenProfile(&document, false));
  EXPECT_EQ(shell.wizardRuns, std::vector<bool>{true}) << "no profile: the wizard runs, and is cancelled";
  EXPECT_EQ(manager.GetNumberProfile(), 1);
  EXPECT_EQ(manager.GetProfileName(0), "Demonstration");
  EXPECT_EQ(manager.GetPhoneText(0), "Virtual phone");
  EXPECT_TRUE(manager.IsVirtualProfile(0));
  EXPECT_EQ(shell.openedVirtual, std::vector<bool>{true});
  ASSERT_NE(dynamic_cast<CVirtualPhoneDevice*>(manager.GetDevice()), nullptr);
  EXPECT_TRUE(manager.IsPhoneDataAvailable());
  EXPECT_TRUE(fs::exists(manager.GetProfileFilePath(0))) << "saved after the opening";
  EXPECT_TRUE(fs::exists(manager.GetVirtualPhonePath(0)));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(manager.IsBusy());

  // The next start with automatic selection goes straight to the profile.
  CSyncManager next(&frame, &shell);
  CGSMSyncDoc other(&next, &prompts);
  next.SetDocument(&other);
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings").SetDword("ManualSelectProfile", 0);
  ASSERT_TRUE(next.OpenProfile(&other, false));
  EXPECT_EQ(shell.wizardRuns.size(), 1u);
  EXPECT_EQ(next.GetNumberProfile(), 1) << "the demonstration profile is not made twice";
  next.SetDocument(nullptr);
}

TEST_F(SyncManagerTest, ThePhoneIsReadIntoTheDocumentAndEachCategoryWrittenBack) {
  OpenDemonstration();
  const std::string anna = "Anna";
  const std::string number = "+4917012345";
  ASSERT_EQ(Phone().WritePhoneBookEntry(1, 2, &anna, &number), 1);
  Reopen();
  ASSERT_TRUE(manager.IsPhoneDataAvailable());
  const CContactNumber* read = DocumentEntry(storage::kSim, 2);
  ASSERT_NE(read, nullptr) << "the phone's SIM entry is in the document";
  EXPECT_EQ(read->GetName(), "Anna");
  EXPECT_FALSE(document.IsModified()) << "reading the phone is no change of the user's";
  ASSERT_EQ(manager.PhonebookRead().size(), 1u);
  EXPECT_EQ(manager.PhonebookRead()[0].GetNumber(), read->GetNumber());

  // Phone book: a new SIM entry goes to its position, a removed one is
  // deleted from the phone.
  document.GetUnassignedNumbersEntry().AddNumber("Taxi", "0145454545", storage::kSim, 1, numtype::kMain);
  CContactNumber* gone = const_cast<CContactNumber*>(DocumentEntry(storage::kSim, 2));
  gone->SetStorage(storage::kComputer);
  document.SetContactsModified(true);
  EXPECT_EQ(manager.Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  std::string text, digits;
  ASSERT_EQ(Phone().ReadPhoneBookEntry(1, 1, text, digits), 1);
  EXPECT_EQ(text, "Taxi");
  EXPECT_EQ(digits, "0145454545");
  text.clear();
  digits.clear();
  (void)Phone().ReadPhoneBookEntry(1, 2, text, digits);
  EXPECT_TRUE(text.empty() && digits.empty()) << "deleted on the phone";
  EXPECT_FALSE(document.AreContactsModified());

  // Messages: one to store on the phone.
  auto message = std::make_unique<CMessageRecord>();
  const std::string text1 = "Stored from the computer";
  const std::string to1 = "0611";
  message->SetTextAndEncoding(&text1);
  message->SetNumber(&to1);
  message->pendingAction = msgaction::kStore;
  message->storageChoice = 0;
  CMessageRecord& queued = document.AddMessage(std::move(message));
  document.SetMessagesModified(true);
  EXPECT_EQ(manager.Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);
  EXPECT_EQ(queued.pendingAction, msgaction::kNone);
  EXPECT_EQ(queued.memory, msgmemory::kSim);
  RawMessageRecord onPhone;
  ASSERT_EQ(Phone().ReadMessage(1, queued.position, onPhone), 1);
  EXPECT_EQ(onPhone.text, "Stored from the computer");
  EXPECT_FALSE(document.AreMessagesModified());

  // Events on a phone without events: nothing to write, done.
  document.SetCalendarModified(true);
  EXPECT_EQ(manager.Synchronize(false, synccat::kEvents), SyncOutcome::Synchronized);
  EXPECT_FALSE(document.IsCalendarModified());
  EXPECT_TRUE(Boxes().empty());
}

// The insertion fields of a message take the document's values for its
// recipient, and their widths follow the phone of the last connection.
TEST_F(SyncManagerTest, InsertionFieldsTakeTheDocumentsValuesAndTheConnectedPhonesWidths) {
  ASSERT_NE(manager.GetInsertionFieldTable(), nullptr);
  const CInsertionFieldTable& table = *manager.GetInsertionFieldTable();
  EXPECT_EQ(table.GetInsertionFieldWidth("Date (long format)"), CInsertionFieldTable::kDefaultLongDateWidth);
  OpenDemonstration();
  const std::string anna = "Anna";
  const std::string number = "+4917012345";
  ASSERT_EQ(Phone().WritePhoneBookEntry(1, 2, &anna, &number), 1);
  Reopen();
  // Loaded at the connection: the locale's longest long date, the phone's
  // name limits (which the demonstration phone does not give).
  EXPECT_EQ(table.GetInsertionFieldWidth("Date (long format)"), CInsertionFieldValues::LongestLongDate());
  const PhonebookLimits limits = GetPhonebookLimits();
  EXPECT_EQ(table.GetInsertionFieldWidth("Recipient"), std::max(limits.simMaxName, limits.phoneMaxName));

  CMessageRecord message;
  const std::string text = "Hello [Recipient] at [Number]";
  message.SetNumber(&number);
  message.SetTextAndEncoding(&text);
  const ISyncManager::FieldValues values = manager.InsertionFieldValues(message);
  ASSERT_TRUE(values);
  EXPECT_EQ(message.ExpandFields(values), "Hello Anna at +4917012345");

  // A message the document keeps is measured with the manager's table.
  const std::string dated = "[Date (long format)]";
  auto composed = std::make_unique<CMessageRecord>();
  composed->SetTextAndEncoding(&dated);
  EXPECT_EQ(composed->GetMeasuredLength(), 22);  // as written: each bracket two septets
  EXPECT_EQ(document.AddMessage(std::move(composed)).GetMeasuredLength(), CInsertionFieldValues::LongestLongDate());
}

// A message that cannot be stored (both memories full) keeps its pending
// action: the synchronisation failed, whatever the user answers, and the
// document still counts the change.
TEST_F(SyncManagerTest, AFailedSynchronisationIsNeverReportedAsDone) {
  OpenDemonstration({0, 0, 3, 3});
  auto message = std::make_unique<CMessageRecord>();
  const std::string text2 = "No room for me";
  const std::string to2 = "0611";
  message->SetTextAndEncoding(&text2);
  message->SetNumber(&to2);
  message->pendingAction = msgaction::kStore;
  CMessageRecord& queued = document.AddMessage(std::move(message));
  document.SetMessagesModified(true);

  ui.AnswerNextMessageBox(IDCANCEL);
  EXPECT_EQ(manager.Synchronize(true, synccat::kAll), SyncOutcome::Failed);
  ui.AnswerNextMessageBox(IDOK);
  EXPECT_EQ(manager.Synchronize(true, synccat::kAll), SyncOutcome::ContinuedWithoutSync);
  EXPECT_EQ(queued.pendingAction, msgaction::kStore);
  EXPECT_TRUE(document.AreMessagesModified());

  ui.AnswerNextMessageBox(IDOK);
  EXPECT_FALSE(document.OnSynchronizeNow()) << "the synchronise-now command fails";
  EXPECT_TRUE(document.AreMessagesModified());
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].rfind("Phone synchronization was interrupted or an error occurred.", 0), 0u);
  EXPECT_EQ(boxes[2].rfind("Cannot synchronize the phone.", 0), 0u);

  prompts.answers = {PromptAnswer::Cancel};
  EXPECT_FALSE(document.SaveModified());
  EXPECT_EQ(prompts.asked, std::vector<int>{prompt::kSynchronizeChanges}) << "the next close still asks";
}

// A command that would start a second phone operation while a read runs
// (its window pumps the messages) is refused with its message; the read
// goes on to its end.
TEST_F(SyncManagerTest, ASecondOperationWhileOneRunsIsRefused) {
  OpenDemonstration();
  const std::string name = "Anna";
  const std::string number = "0601";
  ASSERT_EQ(Phone().WritePhoneBookEntry(1, 1, &name, &number), 1);
  std::optional<SyncOutcome> second;
  bool reconnect = true;
  DuringPump([&] {
    ui.AnswerNextMessageBox(IDOK);
    second = manager.Synchronize(false, synccat::kAll);
    ui.AnswerNextMessageBox(IDOK);
    reconnect = manager.ConnectDevice(-1, true);
  });
  Reopen();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, SyncOutcome::Busy);
  EXPECT_FALSE(reconnect);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Another operation with the phone is running.\nWait until it has ended, then try again.");
  EXPECT_TRUE(manager.IsPhoneDataAvailable()) << "the running read was not disturbed";
  EXPECT_NE(DocumentEntry(storage::kSim, 1), nullptr);
  EXPECT_FALSE(manager.IsBusy());
}

// Cancel while the phone book is read: the reading stops, the phone data
// are not available, and the user is asked whether to go on with the data
// saved on the computer.
TEST_F(SyncManagerTest, CancelDuringAReadStopsItAndOffersTheSavedData) {
  OpenDemonstration();
  document.AddUser(std::make_unique<CContact>());
  document.GetUnassignedNumbersEntry().AddNumber("Kept", "0102", storage::kComputer, -1, numtype::kMain);
  ASSERT_TRUE(manager.SaveProfileFile());
  const std::string name = "Anna";
  const std::string number = "0601";
  ASSERT_EQ(Phone().WritePhoneBookEntry(1, 1, &name, &number), 1);
  // Cancel is pressed as soon as the window offers it.
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    try {
      ui.Click(IDCANCEL);
    } catch (const std::logic_error&) {
    }
  });
  cancel.start(0);
  ui.AnswerNextMessageBox(IDOK);
  Reopen();
  cancel.stop();
  EXPECT_FALSE(manager.IsPhoneDataAvailable());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], kUseComputerData);
  bool kept = false;
  for (int i = 0; i < document.GetUnassignedNumbersEntry().GetNumberCount(); ++i) {
    kept = kept || document.GetUnassignedNumbersEntry().GetNumber(i).GetName() == "Kept";
  }
  EXPECT_TRUE(kept) << "the saved data are used";
}

// A profile file that cannot be read is never replaced by the little the
// opening could gather: the user's data in it stay for the user to rescue.
TEST_F(SyncManagerTest, AProfileFileThatCannotBeReadIsNotOverwritten) {
  OpenDemonstration();
  const fs::path file = manager.GetProfileFilePath(-1);
  const std::string foreign = "not a profile file\r\n[SOMETHING]\r\nA=1\r\n";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << foreign;
  }
  const std::string name = "Anna";
  const std::string number = "0601";
  ASSERT_EQ(Phone().WritePhoneBookEntry(1, 1, &name, &number), 1);
  Reopen();
  EXPECT_NE(DocumentEntry(storage::kSim, 1), nullptr) << "the phone was read";
  EXPECT_EQ(ReadText(file), foreign);
}

}  // namespace
}  // namespace dravinsel::synctest
