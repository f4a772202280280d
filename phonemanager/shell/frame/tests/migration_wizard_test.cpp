// The "Change of mobile" wizard run from File > Import in the running
// program: a source phone swapped in on the profile's own cable (the
// simulator behind the same COM port) read into the profile, the profile's
// phone asked back at Finish; and the file and profile sources with their
// page flows, on the demonstration profile.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/shell/frame/tests/RealPhoneFixture.h"
#include "phonemanager/sync/tests/KilledSaves.h"
#include "phonemanager/access/tests/sms_phone.h"
#include "platform/registry/RegKey.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/UiTypes.h"
#include "testing/TempDir.h"

namespace dravinsel::frametest {
namespace {

namespace fs = std::filesystem;
using plat::ui::ID_WIZBACK;
using plat::ui::ID_WIZFINISH;
using plat::ui::ID_WIZNEXT;

constexpr unsigned kFileImport = 57601;

std::string MigrationVCard(const std::string& last, const std::string& first, const std::string& number) {
  return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + last + ";" + first + "\r\nTEL;CELL:" + number + "\r\nEND:VCARD\r\n";
}
std::string MigrationEvent(const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:" + summary +
         "\r\nDTSTART:20240310T090000\r\nDTEND:20240310T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The phone the user brings: SIM entries from position 3 on, a SIM and a
// phone message, and a contact memory with a vCard (its phone memory is
// that contact memory).
nuvtest::PhoneState MigrationSourcePhone() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "MX-301";
  state.phoneBooks[0].first = 3;
  state.phoneBooks[0].size = 10;
  state.phoneBooks[0].entries[5] = {"+4917099990001", "Sim Sam"};
  state.phoneBooks[0].entries[7] = {"+4917099990002", "Sim Sue"};
  state.memories[0].messages[1] = smstest::Stored(smstest::Deliver("+4917099990001", "Moving to the new phone", 2),
                                                    nuvtest::MessageStatus::ReceivedRead);
  state.memories[1].messages[5] = smstest::Stored(smstest::Deliver("+4917099990002", "Welcome aboard", 3),
                                                    nuvtest::MessageStatus::ReceivedUnread);
  state.objectStore.version = "2.04";
  (void)state.objectStore.Add(4, MigrationVCard("Engel", "Dora", "+4915100001111"));
  state.objectStore.changes.clear();
  return state;
}

// The parts of a long message from `sender` as python3-gammu (an encoder of
// its own, run as a process) makes them, as PDUs in hexadecimal.
std::vector<std::string> GammuLongMessageParts(const std::string& text, const std::string& sender) {
  const char* script = R"PY(
import gammu, datetime, sys
parts = gammu.EncodeSMS({'Class': -1, 'Unicode': False,
                         'Entries': [{'ID': 'ConcatenatedTextLong', 'Buffer': sys.argv[1]}]})
for p in parts:
    p['SMSC'] = {'Location': 0, 'Number': '+491710760000'}
    p['Number'] = sys.argv[2]
    p['Type'] = 'Deliver'
    p['DateTime'] = datetime.datetime(2024, 3, 1, 12, 0, 0)
    print(gammu.EncodePDU(p, 'Deliver').hex().upper())
)PY";
  nuvtest::TempDir dir;
  int status = 0;
  const std::string out = test::RunPython(dir, script, "'" + text + "' '" + sender + "'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> parts;
  std::istringstream in(out);
  for (std::string hex; in >> hex;) parts.push_back(hex);
  return parts;
}

// File > Import with the wizard driven by `script`.
void RunMigration(nuvtest::UiDriver& ui, CMainFrame& frame, const std::function<void()>& script) {
  (void)ui.RunModal(
      [&] {
        frame.SendCommand(kFileImport);
        return 0;
      },
      [&] {
        ui.Pump();
        script();
      });
}

// The wizard's page as the user sees it, kept for a person to look at.
void MigrationShot(nuvtest::UiDriver& ui, const std::string& name) {
  fs::create_directories(FrameScreenshotFolder());
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().GetParent()->widget(), FrameScreenshotFolder() / (name + ".png")));
}

class MigrationPhoneTest : public RealPhoneFixture {
 protected:
  [[nodiscard]] std::uint32_t Page() const { return ui.Active().templateId(); }
  // The wizard through its pages with what they offer: `source` swapped in
  // on the cable after the first page, the profile's phone back before
  // Finish. `beforeReading` runs on the data page before Next reads the
  // source, `atDestination` on the last page.
  void MigrateEverything(nuvtest::PhoneSim& source, const std::function<void()>& beforeReading = {},
                         const std::function<void()>& atDestination = {}) {
    RunMigration(ui, Frame(), [&] {
      ui.Click(ID_WIZNEXT);
      PlugIn(source);
      ui.Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), 358u);
      ui.Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), 359u);
      if (beforeReading) beforeReading();
      ui.Click(ID_WIZNEXT);
      ASSERT_EQ(Page(), 360u);
      if (atDestination) atDestination();
      PlugIn(*phone_);
      ui.AnswerNextMessageBox(plat::ui::IDOK);
      ui.Click(ID_WIZFINISH);
    });
  }
};

TEST_F(MigrationPhoneTest, APhoneOnTheProfilesCableIsReadIntoTheProfileAndTheProfilesPhoneIsAskedBack) {
  PreparePhone();
  Start();
  CGSMSyncDoc& doc = *app_->GetDocument();
  ASSERT_NE(doc.FindNumber("+4917012345"), nullptr) << "the profile's own SIM entry";
  nuvtest::PhoneSim source(MigrationSourcePhone(), attest::QuietLine());
  std::vector<std::string> boxes;
  RunMigration(ui, Frame(), [&] {
        ui.Pump();
        ASSERT_EQ(Page(), 369u);
        EXPECT_FALSE(ui.IsEnabled(1205)) << "no other profile";
        EXPECT_TRUE(ui.IsChecked(1204));
        EXPECT_FALSE(ui.IsEnabled(1306));
        MigrationShot(ui, "migrate_369_source");
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 356u);
        MigrationShot(ui, "migrate_356_detection");
        EXPECT_EQ(ui.Text(1304),
                  "This assistant makes it possible to transfer the data stored in a source mobile to the KALDRUN RB3 "
                  "mobile (\"Mine\").");
        // The user takes the profile's phone off the cable and plugs the
        // other one in.
        PlugIn(source);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 358u);
        MigrationShot(ui, "migrate_358_devices");
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u);
        MigrationShot(ui, "migrate_359_data");
        EXPECT_TRUE(ui.IsVisible(1115));
        EXPECT_TRUE(ui.IsChecked(3010));
        EXPECT_TRUE(ui.IsChecked(1116));
        EXPECT_FALSE(ui.IsEnabled(3012)) << "the profile's phone keeps no events";
        // Unticking both message memories unticks the category.
        ui.SetCheck(1117, false);
        ui.SetCheck(1118, false);
        EXPECT_FALSE(ui.IsChecked(3011));
        ui.Click(3011);
        EXPECT_TRUE(ui.IsChecked(1117) && ui.IsChecked(1118)) << "the category ticks both memories again";
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 360u);
        EXPECT_TRUE(ui.IsVisible(1282));
        EXPECT_EQ(ui.Text(1282), "Please now reconnect your KALDRUN RB3 (\"Mine\") mobile to your computer.");
        ui.ChooseRadio(1205);
        ui.ChooseRadio(1294);  // replace the messages
        // The question holds the longest texts the page can be given (a
        // phone cut to 20 characters, a long profile name) whole.
        auto& question = static_cast<QLabel&>(ui.Control(1258));
        const QString shown = question.text();
        question.setText(QString::fromUtf8("On your ABCDEFGHIJKLMNOPQRST. (\"My profile of the old phone\") mobile, do you want to:"));
        EXPECT_LE(question.heightForWidth(question.width()), question.height());
        question.setText(shown);
        EXPECT_LE(question.heightForWidth(question.width()), question.height());
        MigrationShot(ui, "migrate_360_destination");
        // The other phone is still on the cable: the wizard stays.
        ui.AnswerNextMessageBox(plat::ui::IDOK);
        ui.Click(ID_WIZFINISH);
        ASSERT_EQ(Page(), 360u);
        ASSERT_FALSE(ui.MessageBoxes().empty());
        EXPECT_EQ(ui.MessageBoxes().back().text,
                  "It has not been possible to find the KALDRUN RB3 mobile and/or the associated SIM card.   Please "
                  "reconnect the peripheral precisely as it was before launching the migration wizard.");
        PlugIn(*phone_);
        ui.AnswerNextMessageBox(plat::ui::IDOK);
        ui.Click(ID_WIZFINISH);
      });
  ASSERT_FALSE(ui.MessageBoxes().empty());
  EXPECT_EQ(ui.MessageBoxes().back().text.rfind("To record the modifications on your KALDRUN RB3 mobile", 0), 0u)
      << ui.MessageBoxes().back().text;

  // SIM entries moved from the source's first position 3 to the profile's 1.
  const CContactNumber* sam = doc.FindNumber("+4917099990001");
  ASSERT_NE(sam, nullptr);
  EXPECT_EQ(sam->GetStorage(), storage::kSim);
  EXPECT_EQ(sam->GetPosition(), 3);
  EXPECT_EQ(sam->GetNumberType(), numtype::kMobile);
  // Position 7 of the source lies beyond the profile's SIM (1..5) but moves
  // to 5, which it holds: it is a SIM entry there, not a computer one.
  const CContactNumber* sue = doc.FindNumber("+4917099990002");
  ASSERT_NE(sue, nullptr);
  EXPECT_EQ(sue->GetStorage(), storage::kSim);
  EXPECT_EQ(sue->GetPosition(), 5);
  EXPECT_NE(doc.FindNumber("+4917012345"), nullptr) << "added, not replaced";
  EXPECT_NE(doc.FindNumber("+4915100001111"), nullptr) << "the contact memory's vCard";
  // The messages replaced, into the computer.
  std::vector<std::string> texts;
  for (const auto& message : doc.messages()) {
    texts.push_back(message->text());
    EXPECT_EQ(message->memory, 0);
    EXPECT_EQ(message->pendingAction, 0);
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Moving to the new phone", "Welcome aboard"}));
  // The profile's phone is the one connected again.
  std::string model;
  ASSERT_NE(Device(), nullptr);
  EXPECT_EQ(Device()->GetModel(model), 1);
  EXPECT_EQ(model, "RB3");
  EXPECT_TRUE(doc.HasUndoSnapshot());
}

// Nothing on the cable: each detection page says so and stays (the device
// page and the reading have nothing to open); a source that goes silent
// before it was read keeps the data page, and nothing is told as recorded.
TEST_F(MigrationPhoneTest, NoSourcePhoneKeepsTheWizardOnItsPagesAndRecordsNothing) {
  PreparePhone();
  Start();
  CGSMSyncDoc& doc = *app_->GetDocument();
  const std::size_t contacts = doc.contacts().size();
  nuvtest::PhoneSim source(MigrationSourcePhone(), attest::QuietLine());
  const std::string noDevice = "No device detected.";
  RunMigration(ui, Frame(), [&] {
        ui.Pump();
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 356u);
        line_->Detach();  // the profile's phone off the cable, nothing in its place
        ui.AnswerNextMessageBox(plat::ui::IDOK);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 356u) << "automatic detection found nothing";
        ASSERT_EQ(ui.MessageBoxes().size(), 1u);
        EXPECT_EQ(ui.MessageBoxes()[0].text.rfind(noDevice, 0), 0u) << ui.MessageBoxes()[0].text;
        EXPECT_TRUE(ui.MessageBoxes()[0].style & plat::ui::MB_ICONINFORMATION);
        EXPECT_FALSE(ui.IsVisible(1100)) << "the progress elements are hidden";
        EXPECT_TRUE(ui.IsEnabled(ID_WIZNEXT));
        MigrationShot(ui, "migrate_356_nothing_found");

        ui.ChooseRadio(3016);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 357u);
        ui.AnswerNextMessageBox(plat::ui::IDOK);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 357u) << "the expert detection found nothing";
        ASSERT_EQ(ui.MessageBoxes().size(), 2u);
        EXPECT_EQ(ui.MessageBoxes()[1].text.rfind(noDevice, 0), 0u);
        EXPECT_FALSE(ui.IsVisible(1100));

        // The phone is found, then taken off before its data are read.
        PlugIn(source);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 358u);
        line_->Detach();
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u);
        ui.AnswerNextMessageBox(plat::ui::IDOK);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u) << "nothing was read: the page stays";
        ASSERT_EQ(ui.MessageBoxes().size(), 3u);
        EXPECT_EQ(ui.MessageBoxes()[2].text.rfind("The source mobile does not answer", 0), 0u)
            << ui.MessageBoxes()[2].text;
        EXPECT_FALSE(ui.IsVisible(3014));
        EXPECT_TRUE(ui.IsEnabled(ID_WIZNEXT) && ui.IsEnabled(ID_WIZBACK));

        // Back on the cable: Next now reads it.
        PlugIn(source);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 360u);
        PlugIn(*phone_);
        ui.Click(plat::ui::IDCANCEL);
      });
  EXPECT_EQ(ui.MessageBoxes().size(), 3u) << "nothing told as recorded";
  EXPECT_EQ(doc.contacts().size(), contacts);
  EXPECT_EQ(doc.FindNumber("+4917099990001"), nullptr);
}

TEST_F(MigrationPhoneTest, CancelAfterTheSourceWasDetectedChangesNothingAndGivesThePortBack) {
  PreparePhone();
  Start();
  CGSMSyncDoc& doc = *app_->GetDocument();
  const std::size_t contacts = doc.contacts().size();
  nuvtest::PhoneSim source(MigrationSourcePhone(), attest::QuietLine());
  RunMigration(ui, Frame(), [&] {
        ui.Pump();
        ui.Click(ID_WIZNEXT);
        PlugIn(source);
        // The expert parameters this time.
        ui.ChooseRadio(3016);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 357u);
        EXPECT_FALSE(ui.IsVisible(1003)) << "no infrared for a source phone";
        // The range group's access key reaches its lists only when they are in it.
        const auto* group = ui.Active().widget()->findChild<QGroupBox*>();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title().toStdString(), "Searc&h range");
        EXPECT_TRUE(group->isAncestorOf(ui.Active().FindControl(1011)));
        MigrationShot(ui, "migrate_357_parameters");
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 358u);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u);
        PlugIn(*phone_);
        ui.Click(plat::ui::IDCANCEL);
      });
  EXPECT_EQ(doc.contacts().size(), contacts);
  EXPECT_EQ(doc.FindNumber("+4917099990001"), nullptr);
  std::string model;
  ASSERT_NE(Device(), nullptr);
  EXPECT_EQ(Device()->GetModel(model), 1) << "the profile's phone is connected again";
  EXPECT_EQ(model, "RB3");
}

TEST_F(MigrationPhoneTest, AnEmptySimIsPassedOverAndThePhonesContactMemoryIsStillRead) {
  PreparePhone();
  Start();
  CGSMSyncDoc& doc = *app_->GetDocument();
  nuvtest::PhoneState state = MigrationSourcePhone();
  state.phoneBooks[0].entries.clear();
  state.memories[0].messages.clear();
  nuvtest::PhoneSim source(std::move(state), attest::QuietLine());
  MigrateEverything(source);
  EXPECT_NE(doc.FindNumber("+4915100001111"), nullptr) << "the contact memory after the empty SIM";
  EXPECT_NE(doc.FindNumber("+4917012345"), nullptr);
  bool welcome = false;
  for (const auto& message : doc.messages()) welcome = welcome || message->text() == "Welcome aboard";
  EXPECT_TRUE(welcome) << "the phone's messages after the empty SIM memory";
}

// A source phone whose SIM phone book cannot be read: with "Replace
// existing data" the profile's address book stays as it was and the user is
// told which data were not read; the messages, read whole, replace the
// profile's.
TEST_F(MigrationPhoneTest, ASourceReadThatFailsKeepsThatCategoryOnReplace) {
  PreparePhone();
  Start();
  CGSMSyncDoc& doc = *app_->GetDocument();
  ASSERT_NE(doc.FindNumber("+4917012345"), nullptr) << "the profile's own SIM entry";
  const std::size_t contacts = doc.contacts().size();
  nuvtest::PhoneState state = MigrationSourcePhone();
  state.refusedCommands["+CPBR"] = 3;
  nuvtest::PhoneSim source(std::move(state), attest::QuietLine());
  MigrateEverything(
      source, [&] { ui.AnswerNextMessageBox(plat::ui::IDOK); },
      [&] {
        ASSERT_FALSE(ui.MessageBoxes().empty());
        EXPECT_EQ(ui.MessageBoxes().back().text,
                  "These data could not be read from the source mobile:\nAddress book\n\nThey are left as they are "
                  "in the profile.");
        ui.ChooseRadio(1204);  // replace everything
      });
  EXPECT_NE(doc.FindNumber("+4917012345"), nullptr) << "the address book was not replaced by nothing";
  EXPECT_EQ(doc.contacts().size(), contacts);
  // The profile file keeps the entry, whole, through saves killed at any
  // point.
  CSyncManager* manager = app_->GetSyncManager();
  ASSERT_NE(manager, nullptr);
  const std::filesystem::path file = manager->GetProfileFilePath(-1);
  synctest::KillSavesAtAnyPoint([&] { return manager->SaveProfileFile(); }, [&] {
    const auto numbers = synctest::NumbersInFile(file);
    ASSERT_TRUE(numbers.has_value()) << "the file reads whole";
    EXPECT_NE(std::find(numbers->begin(), numbers->end(), std::pair<int, std::string>(storage::kSim, "+4917012345")),
              numbers->end());
  });
  EXPECT_EQ(doc.FindNumber("+4917099990001"), nullptr);
  std::vector<std::string> texts;
  for (const auto& message : doc.messages()) texts.push_back(message->text());
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Moving to the new phone", "Welcome aboard"}));
}

// A phone without an object store: its own phone book memory beside the
// SIM, numbered from 21, and long messages stored as their parts; both
// phones behind a pty, read through termios.
TEST_F(MigrationPhoneTest, APhoneMemoryAndLongMessagesOfTheSourceArriveWhole) {
  PreparePhone(Cable::Pty);
  // The profile's phone memory holds 10 entries from 1.
  phone_->WithState([](nuvtest::PhoneState& s) {
    s.phoneBooks[1].size = 10;
    return 0;
  });
  Start();
  CGSMSyncDoc& doc = *app_->GetDocument();
  const std::string whole = "The parts of this message were stored apart by the old phone, and the new one must "
                            "show them as the one message the sender wrote: " + std::string(200, 'z') + " end.";
  const std::vector<std::string> parts = GammuLongMessageParts(whole, "+4930123456");
  ASSERT_EQ(parts.size(), 3u);
  const std::vector<std::string> lonely = GammuLongMessageParts(std::string(150, 'q') + " second half lost", "+4940999888");
  ASSERT_EQ(lonely.size(), 2u);

  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "MX-100";
  state.phoneBooks[0].size = 10;
  state.phoneBooks[0].entries[2] = {"+4917099990003", "Sim Sid"};
  state.phoneBooks[1].first = 21;
  state.phoneBooks[1].size = 40;
  state.phoneBooks[1].entries[25] = {"+4930555000111", "Office"};
  state.phoneBooks[1].entries[60] = {"+4930555000222", "Last one"};
  state.memories[0].size = 10;
  // Stored out of order, as the parts arrived.
  state.memories[0].messages[4] = {nuvtest::MessageStatus::ReceivedRead, parts[0]};
  state.memories[0].messages[2] = {nuvtest::MessageStatus::ReceivedRead, parts[2]};
  state.memories[0].messages[3] = {nuvtest::MessageStatus::ReceivedRead, parts[1]};
  state.memories[0].messages[6] = smstest::Stored(smstest::Deliver("+4917099990003", "A short one", 2),
                                                  nuvtest::MessageStatus::ReceivedRead);
  // Only the first part of another long message reached the old phone.
  state.memories[1].size = 10;
  state.memories[1].messages[1] = {nuvtest::MessageStatus::ReceivedUnread, lonely[0]};
  nuvtest::PhoneSim source(std::move(state), attest::QuietLine());
  MigrateEverything(source);

  const CContactNumber* sid = doc.FindNumber("+4917099990003");
  ASSERT_NE(sid, nullptr);
  EXPECT_EQ(sid->GetStorage(), storage::kSim);
  EXPECT_EQ(sid->GetPosition(), 2);
  // Position 25 of the source's memory (21..60) is 5 of the profile's.
  const CContactNumber* office = doc.FindNumber("+4930555000111");
  ASSERT_NE(office, nullptr);
  EXPECT_EQ(office->GetStorage(), storage::kPhone);
  EXPECT_EQ(office->GetPosition(), 5);
  // 60 would be 40: the profile's memory has no such place.
  const CContactNumber* last = doc.FindNumber("+4930555000222");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetStorage(), storage::kComputer);

  std::vector<std::string> texts;
  for (const auto& message : doc.messages()) {
    texts.push_back(message->text());
    EXPECT_EQ(message->memory, 0);
    EXPECT_NE(message->status, 4) << "no hidden part is brought into the computer";
  }
  ASSERT_EQ(texts.size(), 3u) << "three parts, a short message and a lone part";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), whole), 1) << "the three parts as one message";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "A short one"), 1);
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.rfind(std::string(150, 'q'), 0) == 0; }),
            1)
      << "the lone part keeps its own text";
}

TEST_F(MigrationPhoneTest, ASourceSimsCodeIsEnteredOnceAndRememberedNowhere) {
  PreparePhone();
  Start();
  CGSMSyncDoc& doc = *app_->GetDocument();
  nuvtest::PhoneState state = MigrationSourcePhone();
  state.sim.state = nuvtest::SimState::PinNeeded;
  state.sim.pinLock = true;
  state.sim.pin = "4321";
  nuvtest::PhoneSim source(std::move(state), attest::QuietLine());
  int codeDialogs = 0;
  RunMigration(ui, Frame(), [&] {
        ui.Pump();
        ui.Click(ID_WIZNEXT);
        PlugIn(source);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 358u);
        // Opening the source phone asks its code; "Keep the code" ticked
        // keeps nothing for a source phone.
        (void)ui.RunModal(
            [&] {
              ui.Click(ID_WIZNEXT);
              return 0;
            },
            [&] {
              ++codeDialogs;
              ASSERT_EQ(ui.Active().templateId(), 215u);
              ui.Type(1177, "4321");
              ui.SetCheck(1016, true);
              ui.Click(plat::ui::IDOK);
            });
        ASSERT_EQ(Page(), 359u);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 360u);
        PlugIn(*phone_);
        ui.AnswerNextMessageBox(plat::ui::IDOK);
        ui.Click(ID_WIZFINISH);
      });
  EXPECT_EQ(codeDialogs, 1);
  const auto sim = source.WithState([](nuvtest::PhoneState& s) { return s.sim; });
  EXPECT_EQ(sim.state, nuvtest::SimState::Ready);
  EXPECT_EQ(sim.pinAttempts, nuvtest::SimCard::kPinAttempts) << "the code went once, right";
  EXPECT_NE(doc.FindNumber("+4917099990001"), nullptr) << "the SIM was read after the code";
  // Neither the secret store nor the registry holds the source's code.
  const plat::SecretStore secrets("Dravinsel");
  EXPECT_FALSE(fs::exists(secrets.FilePath()) && secrets.Get("Software\\NUV\\Dravinsel\\Profile_0/SIM PIN").has_value());
  const plat::RegKey profile = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Profile_0");
  EXPECT_EQ(profile.GetDword("CK_SIM PIN", 0), 0u);
  EXPECT_FALSE(profile.HasValue("SIM PIN"));
}

// The demonstration profile with a second profile beside it, a phone that
// keeps events and tasks, and import files of each kind.
class MigrationFileTest : public AppFixture {
 protected:
  CGSMSyncDoc& StartWithTwoProfiles() {
    PrepareDemonstration();
    const std::string app = kAppKey;
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, app + "\\Settings");
    (void)settings.SetDword("NumberProfile", 2);
    (void)settings.SetDword("ProfileNumber", 2);
    // Files of other formats come in as dropped ones: taken without asking.
    (void)settings.SetDword("ConfImport", 0);
    auto current = plat::RegKey::Create(plat::HKeyCurrentUser, app + "\\Profile_0");
    (void)current.SetDword("VEventEnabled", 1);
    (void)current.SetDword("VTodoEnabled", 1);
    auto other = plat::RegKey::Create(plat::HKeyCurrentUser, app + "\\Profile_1");
    (void)other.SetString("Name", "Old phone");
    (void)other.SetDword("Virtual", 1);
    (void)other.SetDword("ProfileNumber", 1);
    (void)other.SetString("ProfileModel", "VX-9");
    // The demonstration phone keeps no calendar: its reading fails and the
    // program offers the computer's data.
    ui.AnswerNextMessageBox(plat::ui::IDOK);
    CGSMSync& app2 = Start();
    EXPECT_TRUE(started_);
    Pump();
    ui.ClearRecords();
    return *app2.GetDocument();
  }
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = files_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  [[nodiscard]] std::uint32_t Page() const { return ui.Active().templateId(); }

  nuvtest::TempDir files_{"migration"};
};

TEST_F(MigrationFileTest, FileSourcesOfferWhatTheFileHoldsAndAMissingFileBeeps) {
  CGSMSyncDoc& doc = StartWithTwoProfiles();
  const fs::path events = Write("events.vcs", MigrationEvent("Dentist"));
  const fs::path book = Write("book.vcf", MigrationVCard("Engel", "Dora", "+4915100001111") +
                                              MigrationVCard("Fink", "Emil", "+4915100002222"));
  const std::size_t eventsBefore = doc.calendar().size();
  RunMigration(ui, Frame(), [&] {
        ui.Pump();
        ASSERT_EQ(Page(), 369u);
        EXPECT_TRUE(ui.IsEnabled(1205)) << "another profile is there";
        auto& list = ui.Active().Item<plat::ui::ListBox>(1305);
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetText(0), "Old phone [VX-9]") << "no data file yet: no date";
        EXPECT_FALSE(ui.IsEnabled(1306));
        ui.ChooseRadio(1206);
        EXPECT_TRUE(ui.IsEnabled(1306) && ui.IsEnabled(1017));
        EXPECT_FALSE(ui.IsEnabled(1305));
        ui.Type(1306, (files_.path() / "missing.vcs").string());
        ui.Click(ID_WIZNEXT);
        EXPECT_EQ(Page(), 369u) << "a file that is not there";
        ASSERT_EQ(ui.Beeps().size(), 1u);
        EXPECT_EQ(ui.Beeps().front(), plat::ui::MB_ICONEXCLAMATION) << "a warning, not a plain beep";
        EXPECT_TRUE(ui.HasFocus(1306));

        ui.Retype(1306, events.string());
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u);
        EXPECT_FALSE(ui.IsVisible(1115)) << "no memories for a file";
        EXPECT_FALSE(ui.IsEnabled(3010));
        EXPECT_FALSE(ui.IsEnabled(3011));
        EXPECT_TRUE(ui.IsEnabled(3012) && ui.IsChecked(3012));
        EXPECT_FALSE(ui.IsEnabled(3013)) << "no tasks in the file";
        MigrationShot(ui, "migrate_359_file");
        ui.Click(ID_WIZBACK);
        ASSERT_EQ(Page(), 369u) << "Back from the data of a file goes to the source";

        ui.Retype(1306, book.string());
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u);
        EXPECT_TRUE(ui.IsEnabled(3010) && ui.IsChecked(3010));
        EXPECT_FALSE(ui.IsEnabled(3012));
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 360u);
        EXPECT_FALSE(ui.IsVisible(1282)) << "nothing to reconnect for a file";
        EXPECT_FALSE(ui.IsEnabled(1292)) << "per category only with its choice";
        ui.ChooseRadio(1205);
        EXPECT_TRUE(ui.IsEnabled(1292));
        ui.ChooseRadio(1292);  // replace the address book
        ui.AnswerNextMessageBox(plat::ui::IDOK);
        ui.Click(ID_WIZFINISH);
      });
  EXPECT_NE(doc.FindNumber("+4915100001111"), nullptr);
  EXPECT_NE(doc.FindNumber("+4915100002222"), nullptr);
  EXPECT_EQ(doc.FindNumber("+4917012341001"), nullptr) << "the demonstration's own book was replaced";
  EXPECT_EQ(doc.messages().size(), 3u) << "the messages were not touched";
  EXPECT_EQ(doc.calendar().size(), eventsBefore);
  // Undo brings the book back.
  ASSERT_TRUE(doc.Undo(true));
  EXPECT_NE(doc.FindNumber("+4917012341001"), nullptr);

  // A ".vcf" file that holds no vCard (a saved web page): asked to replace
  // the book with it, the wizard replaces nothing and says so.
  const fs::path page = Write("moved.vcf", "<html><body>The address book has moved.</body></html>\r\n");
  const std::size_t boxes = ui.MessageBoxes().size();
  RunMigration(ui, Frame(), [&] {
        ui.Pump();
        ASSERT_EQ(Page(), 369u);
        ui.ChooseRadio(1206);
        ui.Retype(1306, page.string());
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 360u);
        ui.ChooseRadio(1205);
        ui.ChooseRadio(1292);  // replace the address book
        ui.AnswerNextMessageBox(plat::ui::IDOK);
        ui.Click(ID_WIZFINISH);
      });
  EXPECT_NE(doc.FindNumber("+4917012341001"), nullptr) << "the book was not replaced by nothing";
  ASSERT_GT(ui.MessageBoxes().size(), boxes);
  EXPECT_NE(ui.MessageBoxes().back().text.find("moved.vcf"), std::string::npos) << ui.MessageBoxes().back().text;
  EXPECT_EQ(ui.MessageBoxes().back().text.find("To record the modifications"), std::string::npos);
}

// Browse offers the kinds of file the profile takes (vCalendar with a phone
// that keeps events and tasks), in the import folder, on the kind chosen
// the last time.
TEST_F(MigrationFileTest, BrowseOffersTheImportKindsInTheImportFolderAndKeepsTheKindChosen) {
  CGSMSyncDoc& doc = StartWithTwoProfiles();
  const fs::path book = Write("book.vcf", MigrationVCard("Engel", "Dora", "+4915100001111"));
  auto paths = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Path");
  (void)paths.SetString("Import", files_.path().string());
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Settings").SetDword("ModeImport", 2);
  RunMigration(ui, Frame(), [&] {
        ui.Pump();
        EXPECT_FALSE(ui.IsEnabled(1017)) << "Browse belongs to the file source, not chosen yet";
        ui.ChooseRadio(1206);
        ui.AnswerNextFileDialog(book);
        ui.Click(1017);
        ASSERT_EQ(ui.FileDialogs().size(), 1u);
        const plat::ui::FileDialogRequest& asked = ui.FileDialogs()[0];
        EXPECT_TRUE(asked.open);
        EXPECT_EQ(plat::ui::FileDialogNameFilters(asked.filter),
                  (std::vector<std::string>{"NUV Phone Manager (*.dvz)", "VCard (*.vcf)", "VCalendar (*.vcs)"}));
        EXPECT_EQ(asked.folder, files_.path());
        EXPECT_EQ(asked.filterIndex, 2);
        EXPECT_EQ(ui.Text(1306), book.string());
        EXPECT_TRUE(ui.IsChecked(1206));
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u);
        EXPECT_TRUE(ui.IsEnabled(3010) && ui.IsChecked(3010));
        ui.Click(plat::ui::IDCANCEL);
      });
  EXPECT_EQ(doc.FindNumber("+4915100001111"), nullptr);
}

TEST_F(MigrationFileTest, AnotherProfilesFileBringsItsDataAndCancelChangesNothing) {
  CGSMSyncDoc& doc = StartWithTwoProfiles();
  // The other profile's data file: the demonstration's own data, written by
  // the program's writer, plus an event.
  const fs::path otherFile = DataFolder() / "Profile_1.dvz";
  ASSERT_TRUE(doc.WriteExportFile(otherFile, 4, false));
  const std::size_t messages = doc.messages().size();

  // Cancel on the data page: nothing changes.
  RunMigration(ui, Frame(), [&] {
        ui.Pump();
        ui.ChooseRadio(1205);
        auto& list = ui.Active().Item<plat::ui::ListBox>(1305);
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetText(0).rfind("Old phone [VX-9] (", 0), 0u) << list.GetText(0);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u);
        ui.Click(plat::ui::IDCANCEL);
      });
  EXPECT_EQ(doc.messages().size(), messages);

  // Replace everything from the other profile: the same data again, once.
  RunMigration(ui, Frame(), [&] {
        ui.Pump();
        ui.ChooseRadio(1205);
        ui.Click(ID_WIZNEXT);
        ASSERT_EQ(Page(), 359u);
        EXPECT_TRUE(ui.IsEnabled(3010));
        EXPECT_TRUE(ui.IsEnabled(3011));
        ui.Click(ID_WIZNEXT);
        ui.ChooseRadio(1204);  // replace all
        ui.AnswerNextMessageBox(plat::ui::IDOK);
        ui.Click(ID_WIZFINISH);
      });
  EXPECT_EQ(doc.messages().size(), messages) << "replaced by the same messages";
  for (const auto& message : doc.messages()) EXPECT_EQ(message->memory, 0) << "into the computer";
  EXPECT_NE(doc.FindNumber("+4917012341001"), nullptr);
}

}  // namespace
}  // namespace dravinsel::frametest
