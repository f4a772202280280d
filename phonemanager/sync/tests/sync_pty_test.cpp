// The manager with a real phone: the phone simulator behind a pty, reached
// through termios by the real device object, on virtual time, under the
// real progress window and message boxes. A new profile read and written
// back per category with a remembered PIN that goes nowhere but the secret
// store, a connection failure answered OK or Cancel, a phone whose identity
// is refused, and the port lent to another program and taken back.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QTimer>
#include <atomic>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/tests/FakeShell.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/tests/KilledSaves.h"
#include "phonemanager/sync/tests/SyncTestSupport.h"
#include "platform/files/Locations.h"
#include "platform/serial/ComPortMap.h"
#include "platform/serial/ComPorts.h"
#include "platform/ui/UiTypes.h"
#include "testing/phonesim/CommandFamily.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/phonesim/SmsPdu.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::synctest {
namespace {

namespace fs = std::filesystem;
using plat::ui::IDCANCEL;
using plat::ui::IDNO;
using plat::ui::IDOK;
using plat::ui::IDYES;

constexpr char kPin[] = "7351";

// The main window as the device object sees it: the code dialog enters the
// code the profile remembers, as the shell's PIN dialog does.
class CodeFrame : public IMainFrame {
 public:
  explicit CodeFrame(CSyncManager*& manager) : manager_(manager) {}
  int MessageBoxRes(std::uint32_t, std::uint32_t, int) override { return kIdOk; }
  int ShowPinCodeDialog(int, CGSMInfo_Generic& model) override {
    std::string code;
    bool remember = false;
    manager_->GetProfileField(kCodeSimPin, code, remember);
    if (!remember) return 0;
    (void)model.EnterPin(code, "");
    return kIdOk;
  }

 private:
  CSyncManager*& manager_;
};

class SyncPtyTest : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    manager_ = std::make_unique<CSyncManager>(&frame, &shell, &codeFrame, log());
    raw_ = manager_.get();
    document_ = std::make_unique<CGSMSyncDoc>(manager_.get(), &prompts);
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

  // A simulated phone behind a pty, mapped to a COM number.
  std::uint16_t StartPhone(nuvtest::PhoneState state) {
    pty_.reset();
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), attest::QuietLine());
    pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
    plat::ComPortMap map;
    std::uint16_t com = 0;
    EXPECT_EQ(map.AddDevice(pty_->slavePath(), &com), plat::err::Success);
    return com;
  }
  static nuvtest::PhoneState SmallPhone() {
    nuvtest::PhoneState state;
    state.phoneBooks[0].size = 5;
    state.phoneBooks[1].size = 5;
    state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
    return state;
  }
  // Opens a new real profile on COM `com`.
  void OpenNewProfile(std::uint16_t com) {
    ProfileWizardChoice choice;
    choice.result = ProfileWizardChoice::kNewRealProfile;
    choice.texts = {"Mine", "", "", ""};
    shell.wizardAnswers.push_back(choice);
    shell.deviceAnswers.push_back(SerialLine(com));
    ASSERT_TRUE(manager().OpenProfile(document_.get(), false));
  }
  void Reopen(int index) {
    ProfileWizardChoice choice;
    choice.result = ProfileWizardChoice::kUseSelected;
    choice.selected = index;
    shell.wizardAnswers.push_back(choice);
    document_->DeleteContents();
    ASSERT_TRUE(manager().OpenProfile(document_.get(), false));
  }
  std::vector<std::string> Boxes() const { return BoxTexts(ui); }
  // A message waiting to be sent at the next synchronisation.
  void QueueMessage(const std::string& text, const std::string& to) {
    auto message = std::make_unique<CMessageRecord>();
    message->SetTextAndEncoding(&text);
    message->SetNumber(&to);
    message->pendingAction = msgaction::kSend;
    (void)document().AddMessage(std::move(message));
  }
  const CContactNumber* DocumentEntry(int storageCode, int position) const {
    return FindEntry(*document_, storageCode, position);
  }
  CSyncManager& manager() { return *manager_; }
  CGSMSyncDoc& document() { return *document_; }

  nuvtest::UiDriver ui;
  dialogtest::FakeFrame frame;
  ScriptedShell shell;
  test::ScriptedPrompts prompts;
  CSyncManager* raw_ = nullptr;
  CodeFrame codeFrame{raw_};
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
  std::unique_ptr<CSyncManager> manager_;
  std::unique_ptr<CGSMSyncDoc> document_;
};

TEST_F(SyncPtyTest, ANewProfileIsReadAndEachCategoryWrittenBackWithARememberedPin) {
  nuvtest::PhoneState state = SmallPhone();
  state.sim.pin = kPin;
  state.sim.pinLock = true;
  const std::uint16_t com = StartPhone(state);
  // The profile will be index 0: its code is remembered before it connects.
  {
    plat::RegKey settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
    (void)settings.SetDword("NumberProfile", 0);
  }
  shell.deviceAnswers.push_back(SerialLine(com));
  manager().SetProfileTexts({"Mine", "", "", ""});
  (void)manager().LoadProfileList();
  ASSERT_TRUE(manager().CreateProfile());
  manager().SetProfileField(kCodeSimPin, true, kPin);

  Reopen(0);
  ASSERT_TRUE(manager().IsPhoneDataAvailable()) << "the remembered PIN opened the SIM";
  EXPECT_EQ(manager().GetProfileString("ProfileManufacturer"), "Velmoran") << "the identity is stored";
  const CContactNumber* anna = DocumentEntry(storage::kSim, 1);
  ASSERT_NE(anna, nullptr);
  EXPECT_EQ(anna->GetName(), "Anna");
  EXPECT_TRUE(fs::exists(manager().GetProfileFilePath(0)));

  document().GetUnassignedNumbersEntry().AddNumber("Taxi", "0145454545", storage::kSim, 3, numtype::kMain);
  document().SetContactsModified(true);
  EXPECT_EQ(manager().Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  const nuvtest::PhoneBookEntry written =
      phone_->WithState([](nuvtest::PhoneState& s) { return s.phoneBooks[0].entries[3]; });
  EXPECT_EQ(written.text, "Taxi");
  EXPECT_EQ(written.number, "0145454545");

  QueueMessage("Sent over the pty", "+4917099887");
  document().SetMessagesModified(true);
  EXPECT_EQ(manager().Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sent.size(); }), 1u);
  EXPECT_FALSE(document().IsModified());
  EXPECT_TRUE(Boxes().empty());

  // The PIN is in the secret store and nowhere else.
  ASSERT_TRUE(manager().SaveProfileFile());
  std::string hive = ReadText(plat::LocationPath(plat::Location::UserConfig) / "user.hive.db");
  EXPECT_EQ(hive.find(kPin), std::string::npos);
  EXPECT_EQ(ReadText(manager().GetProfileFilePath(0)).find(kPin), std::string::npos);
  EXPECT_EQ(trace().All().find(kPin), std::string::npos) << trace().All();
  EXPECT_TRUE(trace().Has("+CPIN")) << "the code did go to the phone";
}

TEST_F(SyncPtyTest, AnEntryThePhoneRefusesIsToldAndKeptWhileTheOthersAreWritten) {
  const std::uint16_t com = StartPhone(SmallPhone());
  ui.AnswerNextMessageBox(IDNO);  // no backup
  OpenNewProfile(com);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  // The SIM takes numbers of at most 10 digits from now on: the second of
  // three new entries is refused with +CME ERROR 26.
  phone_->WithState([](nuvtest::PhoneState& s) { s.phoneBooks[0].numberLength = 10; });
  CContact& unassigned = document().GetUnassignedNumbersEntry();
  unassigned.AddNumber("Taxi", "0145454545", storage::kSim, 2, numtype::kMain);
  unassigned.AddNumber("Office", "00493012345678", storage::kSim, 3, numtype::kMain);
  unassigned.AddNumber("Bank", "0144556677", storage::kSim, 4, numtype::kMain);
  QueueMessage("Still sent", "+4917099887");
  document().SetContactsModified(true);
  document().SetMessagesModified(true);

  ui.AnswerNextMessageBox(IDOK);  // the refused entry
  ui.AnswerNextMessageBox(IDOK);  // the synchronisation not whole
  EXPECT_EQ(manager().Synchronize(false, synccat::kAll), SyncOutcome::Failed);
  const auto sim = phone_->WithState([](nuvtest::PhoneState& s) { return s.phoneBooks[0].entries; });
  ASSERT_TRUE(sim.contains(2));
  EXPECT_EQ(sim.at(2).text, "Taxi");
  EXPECT_FALSE(sim.contains(3));
  ASSERT_TRUE(sim.contains(4)) << "the entry after the refused one is written";
  EXPECT_EQ(sim.at(4).text, "Bank");
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sent.size(); }), 1u) << "and the message sent";
  const CContactNumber* office = DocumentEntry(storage::kSim, 3);
  ASSERT_NE(office, nullptr) << "the refused entry stays where the user put it";
  EXPECT_EQ(office->GetNumber(), "00493012345678");
  EXPECT_TRUE(document().AreContactsModified());
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[1].find("Office 00493012345678"), std::string::npos) << boxes[1];
  EXPECT_EQ(boxes[1].find("Taxi"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[2].find("Cannot synchronize"), std::string::npos) << boxes[2];

  // The phone takes it again: the next synchronisation writes it.
  phone_->WithState([](nuvtest::PhoneState& s) { s.phoneBooks[0].numberLength = 20; });
  EXPECT_EQ(manager().Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.phoneBooks[0].entries[3].text; }), "Office");
}

TEST_F(SyncPtyTest, AConnectionFailureAnsweredOkKeepsTheProfileAndCancelSwitchesToTheDemonstration) {
  // COM 9 names no device: the connection fails at once.
  ui.AnswerNextMessageBox(IDOK);
  OpenNewProfile(9);
  EXPECT_FALSE(manager().IsPhoneDataAvailable());
  EXPECT_FALSE(manager().WasSwitchedToVirtual());
  EXPECT_FALSE(manager().IsVirtualProfile(-1));
  ASSERT_EQ(Boxes().size(), 1u) << "no backup question without phone data";
  EXPECT_EQ(Boxes()[0].rfind("The phone is not connected", 0), 0u);

  ui.ClearRecords();
  ui.AnswerNextMessageBox(IDCANCEL);
  Reopen(0);
  EXPECT_TRUE(manager().WasSwitchedToVirtual());
  EXPECT_TRUE(manager().IsVirtualProfile(-1));
  EXPECT_EQ(manager().GetProfileName(-1), "Demonstration");
  EXPECT_TRUE(manager().IsPhoneDataAvailable()) << "the demonstration phone is read";
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(SyncPtyTest, APhoneOfAnotherIdentityIsRefusedAndTheDemonstrationOpens) {
  const std::uint16_t com = StartPhone(SmallPhone());
  ui.AnswerNextMessageBox(IDYES);  // keep a backup of the new profile's data
  OpenNewProfile(com);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Save the data of the mobile?", 0), 0u);
  EXPECT_TRUE(manager().BackupExists(0));
  ui.ClearRecords();

  nuvtest::PhoneState other = SmallPhone();
  other.identity.serialNumber = "359999999999999";
  // The same COM number, another phone on it.
  pty_.reset();
  phone_ = std::make_unique<nuvtest::PhoneSim>(other, attest::QuietLine());
  pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
  plat::ComPortMap map;
  std::uint16_t again = 0;
  ASSERT_EQ(map.AddDevice(pty_->slavePath(), &again), plat::err::Success);
  plat::RegKey section = plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(0));
  (void)section.SetDword("DevPort", again);

  ui.AnswerNextMessageBox(IDOK);
  Reopen(0);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << "refused at once, without asking 160";
  EXPECT_EQ(boxes[0].rfind("The connected SIM card or phone are different", 0), 0u);
  EXPECT_TRUE(manager().WasSwitchedToVirtual());
  EXPECT_TRUE(manager().IsVirtualProfile(-1));
}

// A phone that stops answering while its identity is checked has not been
// reached: the user is told the phone cannot be reached, never that it is
// another phone or SIM.
TEST_F(SyncPtyTest, APhoneSilentDuringTheIdentityCheckIsNotCalledAnotherPhone) {
  const std::uint16_t com = StartPhone(SmallPhone());
  ui.AnswerNextMessageBox(IDNO);  // no backup
  OpenNewProfile(com);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  ui.ClearRecords();

  nuvtest::PhoneSettings late = attest::QuietLine();
  late.timing.latencyMs = 3600 * 1000;  // answers that never come within any read
  auto silent = std::make_unique<nuvtest::PhoneSim>(SmallPhone(), late);
  pty_->Attach(*silent);
  std::swap(phone_, silent);  // the fixture keeps the phone on the line
  ui.AnswerNextMessageBox(IDOK);
  EXPECT_EQ(manager().Synchronize(false, synccat::kPhonebook), SyncOutcome::Failed);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Cannot synchronize the phone.", 0), 0u) << boxes[0];
}

// A synchronisation asked for while the phone book is being read over the
// port is refused; the read is not disturbed and every entry arrives.
TEST_F(SyncPtyTest, ASecondOperationDuringAReadIsRefusedAndTheReadGoesOn) {
  nuvtest::PhoneState state = SmallPhone();
  state.phoneBooks[0].entries[2] = {"0301234", "Bernd"};
  state.phoneBooks[1].entries[1] = {"0611", "Clara"};
  const std::uint16_t com = StartPhone(state);
  ui.AnswerNextMessageBox(IDNO);
  OpenNewProfile(com);
  ui.ClearRecords();
  std::optional<SyncOutcome> second;
  QTimer::singleShot(0, qApp, [&] {
    ui.AnswerNextMessageBox(IDOK);
    second = manager().Synchronize(false, synccat::kAll);
  });
  Reopen(0);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, SyncOutcome::Busy);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("Another operation with the phone is running.", 0), 0u);
  EXPECT_TRUE(manager().IsPhoneDataAvailable());
  EXPECT_EQ(manager().PhonebookRead().size(), 3u);
}

// A category the profile says never to read comes from the profile file,
// calls included, and the file keeps it.
TEST_F(SyncPtyTest, ACategoryNotReadComesFromTheFile) {
  const std::uint16_t com = StartPhone(SmallPhone());
  ui.AnswerNextMessageBox(IDNO);
  OpenNewProfile(com);
  document().GetUnassignedNumbersEntry().AddNumber("Desk", "0102030405", storage::kComputer, -1, numtype::kMain);
  (void)document().AddCallRecord(std::make_unique<CCallJournalRecord>(0, 1, 1, 1700000300, "0611", "Jean"));
  ASSERT_TRUE(manager().SaveProfileFile());
  ASSERT_TRUE(manager().WriteProfileInt("LoadPBKey", 1, 0));
  CommandLog commands;
  commands.Attach(*phone_);
  Reopen(0);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  EXPECT_TRUE(commands.Starting("AT+CPBR").empty()) << "the phone book was not read";
  ASSERT_EQ(manager().PhonebookRead().size(), 1u) << "the file's SIM entry stands for the phone's";
  EXPECT_EQ(manager().PhonebookRead()[0].GetName(), "Anna");
  bool desk = false;
  for (int i = 0; i < document().GetUnassignedNumbersEntry().GetNumberCount(); ++i) {
    desk = desk || document().GetUnassignedNumbersEntry().GetNumber(i).GetName() == "Desk";
  }
  EXPECT_TRUE(desk);
  EXPECT_EQ(document().calls().size(), 1u);
  EXPECT_NE(DocumentEntry(storage::kSim, 1), nullptr) << "the SIM entry kept in the file";
  const std::string saved = ReadText(manager().GetProfileFilePath(0));
  EXPECT_NE(saved.find("0102030405"), std::string::npos);
  EXPECT_NE(saved.find("[DIAL]"), std::string::npos);
}

// An opening checks the phone's memory sizes and then publishes how many
// entries each memory holds: the counts are the phone's as it is now (it
// changed while the profile was closed), and no memory is selected again
// only to be counted after the check counted it.
TEST_F(SyncPtyTest, TheMemoryCountsOfAnOpeningAreThePhonesWithoutSelectingTwice) {
  const std::uint16_t com = StartPhone(SmallPhone());
  ui.AnswerNextMessageBox(IDNO);
  OpenNewProfile(com);
  phone_->WithState([](nuvtest::PhoneState& s) {
    s.phoneBooks[0].entries[2] = {"+4917011111", "Bert"};
    s.phoneBooks[1].entries[1] = {"+4917122222", "Cara"};
    s.phoneBooks[1].entries[4] = {"+4917133333", "Dirk"};
    nuvtest::SmsMessage message;
    message.smsc = "+491710760000";
    message.address = "+4917044444";
    message.text = "on the SIM";
    message.timestamp = {2024, 3, 1, 12, 0, 0, 0};
    s.memories[0].messages[1] = {nuvtest::MessageStatus::ReceivedRead, nuvtest::EncodePdu(message)->hex};
  });
  CommandLog commands;
  commands.Attach(*phone_);
  Reopen(0);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  struct Count {
    int code;
    int used;
  };
  for (const Count& c : {Count{1, 2}, Count{3, 2}, Count{5, 1}, Count{7, 0}}) {
    EXPECT_EQ(manager().GetMemoryInfo(c.code), c.used) << "memory code " << c.code;
  }
  // Once for the identity check, once for the read.
  for (const char* line : {"AT+CPBS=\"SM\"", "AT+CPBS=\"ME\""}) {
    EXPECT_EQ(commands.Starting(line).size(), 2u) << line;
  }
  EXPECT_EQ(commands.Starting("AT+CPBS?").size(), 2u) << "the sizes are asked by the check only";
  EXPECT_EQ(manager().PhonebookRead().size(), 4u);
  EXPECT_EQ(document().messages().size(), 1u);
}

// After the port was lent to the multimedia-message program the phone is
// offered again and polling comes back.
TEST_F(SyncPtyTest, ThePortLentToAnotherProgramIsTakenBack) {
  const std::uint16_t com = StartPhone(SmallPhone());
  ui.AnswerNextMessageBox(IDNO);
  OpenNewProfile(com);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  EXPECT_EQ(manager().ReleasePortForMMSApp(), com);
  EXPECT_TRUE(manager().IsPortHandedOver());
  EXPECT_EQ(manager().Device(), nullptr) << "no phone for the dialogs meanwhile";
  {
    auto port = plat::OpenComPort(com);
    EXPECT_TRUE(port != nullptr) << "the other program can open the port";
  }
  ui.ClearRecords();
  ui.AnswerNextMessageBox(IDYES);
  EXPECT_TRUE(manager().ReconnectAfterMMSApp(true));
  EXPECT_FALSE(manager().IsPortHandedOver());
  EXPECT_NE(manager().Device(), nullptr);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "The phone was used by another program.\nConnect to it again now?");
  EXPECT_EQ(manager().Synchronize(false, synccat::kAll), SyncOutcome::Synchronized);
}

// Working with the saved data of a phone not reached: the memory places and
// limits are that profile's (kept from its last connection), not those of
// the profile opened before it.
TEST_F(SyncPtyTest, AfterAFailedConnectionTheMemoriesAreThoseOfTheProfileOpened) {
  // Profile 0: a phone of 250 SIM places.
  const std::uint16_t first = StartPhone(nuvtest::PhoneState{});
  ui.AnswerNextMessageBox(IDNO);
  OpenNewProfile(first);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  ASSERT_EQ(manager().GetMemoryInfo(0), 250);
  // Profile 1: a phone of 5; the first phone goes away meanwhile (its
  // profile names a port with no device behind it).
  const std::uint16_t second = StartPhone(SmallPhone());
  {
    plat::RegKey section = plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(0));
    ASSERT_EQ(section.SetDword("DevPort", 9), plat::err::Success);
  }
  ui.ClearRecords();
  ui.AnswerNextMessageBox(IDNO);
  OpenNewProfile(second);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  ASSERT_EQ(manager().GetMemoryInfo(0), 5);

  ui.ClearRecords();
  ui.AnswerNextMessageBox(IDOK);  // work with the saved data
  Reopen(0);
  ASSERT_FALSE(manager().IsPhoneDataAvailable());
  ASSERT_EQ(Boxes().size(), 1u);
  struct Case {
    int code;
    int expected;
  };
  // SIM size, first and last position, name and number lengths; the phone
  // memory's size; the live counts are not known.
  const Case cases[] = {{0, 250}, {8, 1}, {9, 250}, {10, 14}, {11, 20}, {2, 500}, {1, -1}, {3, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(manager().GetMemoryInfo(c.code), c.expected);
  }
  const PhonebookLimits limits = GetPhonebookLimits();
  EXPECT_EQ(limits.simLast, 250);
  EXPECT_EQ(limits.simMaxName, 14);
}

// A phone that answers its identity and then will not select a memory.
// `which` names the memory; `everyForm` refuses the memory's command
// altogether (its list and its query too), as some firmwares do.
class RefusedSelection : public nuvtest::CommandFamily {
 public:
  RefusedSelection(std::string command, std::string memory, bool everyForm)
      : command_(std::move(command)), memory_(std::move(memory)), everyForm_(everyForm) {}
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
    if (!armed_ || command.name != command_) return false;
    const bool selects = command.form == nuvtest::AtForm::Set && command.args.find(memory_) != std::string::npos;
    if (!everyForm_ && !selects) return false;
    reply.Cme(3);
    return true;
  }
  std::atomic<bool> armed_{false};

 private:
  std::string command_, memory_;
  bool everyForm_;
};

// The phone refuses to select its SIM phone book once the profile exists:
// the opening tells the user (160) and, on OK, every SIM entry stays in the
// document and in the profile file; nothing was taken for an empty SIM.
TEST_F(SyncPtyTest, APhoneBookMemoryRefusedAtOpeningIsAFailedReadThatKeepsEveryEntry) {
  for (const bool everyForm : {false, true}) {
    SCOPED_TRACE(everyForm ? "+CPBS refused altogether" : "AT+CPBS=\"SM\" refused");
    nuvtest::PhoneState state = SmallPhone();
    state.phoneBooks[0].entries[2] = {"0301234", "Bernd"};
    const std::uint16_t com = StartPhone(state);
    auto refusal = std::make_unique<RefusedSelection>("+CPBS", "SM", everyForm);
    RefusedSelection* refused = refusal.get();
    phone_->AddFamily(std::move(refusal));
    ui.ClearRecords();
    ui.AnswerNextMessageBox(IDNO);
    OpenNewProfile(com);
    ASSERT_TRUE(manager().IsPhoneDataAvailable());
    ASSERT_NE(DocumentEntry(storage::kSim, 2), nullptr);

    refused->armed_ = true;
    ui.ClearRecords();
    ui.AnswerNextMessageBox(IDOK);  // go on with the saved data
    Reopen(0);
    ASSERT_EQ(Boxes().size(), 1u) << "told once, and not of another phone";
    EXPECT_EQ(Boxes()[0].rfind("The phone is not connected", 0), 0u) << Boxes()[0];
    EXPECT_FALSE(manager().IsPhoneDataAvailable());
    EXPECT_FALSE(manager().WasSwitchedToVirtual());
    for (const int position : {1, 2}) {
      SCOPED_TRACE(position);
      EXPECT_NE(DocumentEntry(storage::kSim, position), nullptr) << "the SIM entry stays a SIM entry";
    }
    // The file keeps them, whole, through saves killed at any point.
    const fs::path file = manager().GetProfileFilePath(0);
    KillSavesAtAnyPoint([&] { return manager().SaveProfileFile(); }, [&] {
      const auto numbers = NumbersInFile(file);
      ASSERT_TRUE(numbers.has_value()) << "the file reads whole";
      for (const char* number : {"+4917012345", "0301234"}) {
        EXPECT_NE(std::find(numbers->begin(), numbers->end(), std::pair<int, std::string>(storage::kSim, number)),
                  numbers->end())
            << number;
      }
    });

    // The phone answers again: its entries are where they were.
    refused->armed_ = false;
    ui.ClearRecords();
    Reopen(0);
    EXPECT_TRUE(manager().IsPhoneDataAvailable());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_NE(DocumentEntry(storage::kSim, 1), nullptr);
    EXPECT_NE(DocumentEntry(storage::kSim, 2), nullptr);
    manager().ResetPhoneData();
  }
}

// A message deletion waiting for the phone is not taken for done when the
// phone refuses to select its message memory; it is carried out once the
// phone answers again.
TEST_F(SyncPtyTest, AMessageMemoryRefusedAtOpeningKeepsThePendingDeletion) {
  const std::uint16_t com = StartPhone(SmallPhone());
  nuvtest::SmsMessage sms;
  sms.smsc = "+491710760000";
  sms.address = "+4917099887";
  sms.text = "Delete me";
  ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
  auto refusal = std::make_unique<RefusedSelection>("+CPMS", "SM", false);
  RefusedSelection* refused = refusal.get();
  phone_->AddFamily(std::move(refusal));
  ui.AnswerNextMessageBox(IDNO);
  OpenNewProfile(com);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  const auto find = [this]() -> CMessageRecord* {
    for (const auto& m : document().messages()) {
      if (m->text() == "Delete me") return m.get();
    }
    return nullptr;
  };
  ASSERT_NE(find(), nullptr);
  find()->pendingAction = msgaction::kDelete;
  document().SetMessagesModified(true);
  ASSERT_TRUE(manager().SaveProfileFile());

  refused->armed_ = true;
  ui.ClearRecords();
  ui.AnswerNextMessageBox(IDOK);
  Reopen(0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("The phone is not connected", 0), 0u) << Boxes()[0];
  ASSERT_NE(find(), nullptr);
  EXPECT_EQ(find()->pendingAction, msgaction::kDelete) << "the deletion still waits for the phone";
  EXPECT_EQ(find()->memory, msgmemory::kSim);

  refused->armed_ = false;
  ui.ClearRecords();
  Reopen(0);
  ASSERT_TRUE(manager().IsPhoneDataAvailable());
  ASSERT_NE(find(), nullptr);
  EXPECT_EQ(find()->pendingAction, msgaction::kDelete) << "found on the phone, the deletion still waits";
  EXPECT_EQ(manager().Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);
  EXPECT_TRUE(phone_->WithState([](nuvtest::PhoneState& s) { return s.memories[0].messages.empty(); }))
      << "the phone no longer holds it";
  EXPECT_EQ(find(), nullptr);
}

}  // namespace
}  // namespace dravinsel::synctest
