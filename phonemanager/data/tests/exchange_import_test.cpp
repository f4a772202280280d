// What pasted and dropped data becomes: vCards as contacts (type order,
// labels and ordinals, free places, fax numbers kept out of
// synchronisation, the reviews the settings ask for), vCalendars as events
// and tasks, dropped files read defensively, text as a new message.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/MigrationImport.h"
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exchange/ExchangeImport.h"
#include "phonemanager/data/memory/MemorySlots.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/ExchangeFakes.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

using test::ExchangeOffer;
using test::FakeDocumentSync;
using test::FakeImportHost;
using test::ScriptedPrompts;

// The seven TEL lines stand in no type order, so a test can tell sorting from mere copying. Read
// line by line they become types 1, 6, 5, 1, 0, 2 and 1: the PAGER line ends up with the same type
// as the two CELL lines, which gives three numbers of one type and puts the ordinals to work.
constexpr char kImportCard[] =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Dupont;Ann\r\nFN:Ann Dupont\r\nORG:ACME\r\nEMAIL;INTERNET:ann@example.org\r\n"
    "TEL;CELL:+33611111111\r\nTEL;FAX;HOME:+33122222222\r\nTEL;HOME:+33133333333\r\nTEL;CELL:+33644444444\r\n"
    "TEL;WORK;VOICE:+33155555555\r\nTEL;WORK;FAX:+33166666666\r\nTEL;PAGER:+33177777777\r\nEND:VCARD\r\n";

// Sets up a document with three SIM places and two phone places. These five are fewer than the
// seven numbers of kImportCard, so an import also shows what happens when places run out. The
// importer works on doc_ and talks to host_, and the tests read the outcome from what the fake
// host has recorded.
class ExchangeImportTest : public nuvtest::DataRootFixture {
 protected:
  ExchangeImportTest() {
    doc_.SetPrompts(&prompts_);
    (void)doc_.GetPhonebookMap(storage::kSim)->Init(3, false, 1);
    (void)doc_.GetPhonebookMap(storage::kPhone)->Init(2, false, 1);
    // The call flips the setting, so its state is asked first; calling it unasked could switch the
    // setting on. It has to be off at the start because it changes what becomes of contacts
    // without a number.
    if (doc_.IsManageUsers()) (void)doc_.ToggleManageUsers();
  }
  // An importer carries the state of its run, such as AcceptAll() and Stopped(), so a test builds
  // a new one for each set of settings. The document and the host stay the same, and what an
  // earlier importer did to them is still there unless the test resets it.
  CExchangeImport Import(ImportSettings settings = {}) { return CExchangeImport(doc_, host_, settings, &mapi_); }

  FakeDocumentSync sync_;
  ScriptedPrompts prompts_;
  // doc_ is given the address of sync_ here and that of prompts_ in the constructor. Members are
  // destroyed in reverse order of declaration, so both must stay declared above doc_ to outlive
  // it.
  CGSMSyncDoc doc_{&sync_};
  FakeImportHost host_;
  CMapiLoader mapi_;
};

// The parts of a contact number that the import decides, in a form that compares as a whole. A
// number without a place in a memory has position -1. The counter is 0 for the first number of a
// type and then goes on with 2 and 3, so 1 does not occur in the expected lists.
struct ImportedNumber {
  int type;
  std::string number;
  int storage;
  int position;
  int counter;
  friend bool operator==(const ImportedNumber&, const ImportedNumber&) = default;
};

// Lets a failed comparison print its values: the SIM number of type 0 in the first place reads "{0
// +33155555555 s1 p1 c0}".
std::ostream& operator<<(std::ostream& os, const ImportedNumber& n) {
  return os << "{" << n.type << " " << n.number << " s" << n.storage << " p" << n.position << " c" << n.counter << "}";
}

std::vector<ImportedNumber> ImportedNumbers(const CContact& contact) {
  std::vector<ImportedNumber> numbers;
  for (int i = 0; i < contact.GetNumberCount(); ++i) {
    const CContactNumber& e = contact.GetNumber(i);
    // A contact's number list can hold placeholder entries that stand for no imported number; left
    // in, they would shift the comparison with the expected list.
    if (e.IsPlaceholder()) continue;
    numbers.push_back({e.GetNumberType(), e.GetNumber(), e.GetStorage(), e.GetPosition(), e.GetTypeCounter()});
  }
  return numbers;
}

// Numbers are sorted by type first and given places afterwards, so the type order decides who gets
// a SIM place. The work and home numbers take SIM places 1 and 3, the first two mobiles take both
// phone places, and the last three numbers get none.
TEST_F(ExchangeImportTest, VCardNumbersComeInTypeOrderWithLabelsOrdinalsAndFreePlaces) {
  // The SIM's second place is taken already: the cursor passes over it.
  doc_.GetUnassignedNumbersEntry().AddNumber("Old", "+33600000000", storage::kSim, 2, 1);
  struct FaxCase {
    bool faxEnabled;
    std::vector<ImportedNumber> expected;
  };
  // Both cases expect the same order, places and counters. Just the storage of the two fax numbers
  // differs: having no place, they carry 0 when fax is enabled and 4 when it is not.
  const std::vector<FaxCase> cases = {
      {true,
       {{0, "+33155555555", 1, 1, 0},
        {5, "+33133333333", 1, 3, 0},
        {1, "+33611111111", 2, 1, 0},
        {1, "+33644444444", 2, 2, 2},
        {1, "+33177777777", 0, -1, 3},
        {2, "+33166666666", 0, -1, 0},
        {6, "+33122222222", 0, -1, 0}}},
      // Fax numbers are kept out of synchronisation: 7 SIM, 8 phone, 4 computer.
      {false,
       {{0, "+33155555555", 1, 1, 0},
        {5, "+33133333333", 1, 3, 0},
        {1, "+33611111111", 2, 1, 0},
        {1, "+33644444444", 2, 2, 2},
        {1, "+33177777777", 0, -1, 3},
        {2, "+33166666666", 4, -1, 0},
        {6, "+33122222222", 4, -1, 0}}},
  };
  for (const FaxCase& c : cases) {
    // A new host empties the recorded reviews and calls, so the counts below belong to one round.
    // The document is kept, and with it the taken second SIM place that both rounds need.
    host_ = FakeImportHost();
    ImportSettings settings;
    settings.faxEnabled = c.faxEnabled;
    CExchangeImport import = Import(settings);
    ExchangeOffer offer;
    offer.vCard = kImportCard;
    ASSERT_TRUE(import.ImportContacts(offer));
    // Accept all (no confirmation), no contact memory: applied at once.
    ASSERT_EQ(host_.review.applied.size(), 1u);
    const CContact& contact = *host_.review.applied[0];
    EXPECT_EQ(contact.GetLastName(), "Dupont");
    EXPECT_EQ(contact.GetCompany(), "ACME");
    EXPECT_EQ(contact.GetEmail(), "ann@example.org");
    // The pager is read as a third mobile number; the places ran out.
    EXPECT_EQ(ImportedNumbers(contact), c.expected) << "fax " << c.faxEnabled;
    // Entries 2 and 3 are the first two mobile numbers, with counters 0 and 2. The label is built
    // from type and counter, and the check for inequality proves that the counter really shows in
    // the text.
    EXPECT_EQ(contact.GetNumber(2).GetName(), contact.GetPhoneEntryName(1, 0));
    EXPECT_EQ(contact.GetNumber(3).GetName(), contact.GetPhoneEntryName(1, 2));
    EXPECT_NE(contact.GetNumber(2).GetName(), contact.GetNumber(3).GetName());
    // The window is brought forward and the list refreshed once for the import, not once for each
    // number or contact.
    EXPECT_EQ(host_.Count("front"), 1);
    EXPECT_EQ(host_.Count("refresh contacts"), 1);
  }
}

// Needs one fax number in each memory. With the SIM cut down to a single place, the work fax takes
// SIM place 1 and gets code 7, and the home fax moves on to phone place 1 and gets code 8.
TEST_F(ExchangeImportTest, FaxNumbersInTheSimAndPhoneGetTheirOwnKeptCodes) {
  const std::string card =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Fax;Only\r\nTEL;WORK;FAX:+331\r\nTEL;HOME;FAX:+332\r\nEND:VCARD\r\n";
  (void)doc_.GetPhonebookMap(storage::kSim)->Init(1, false, 1);
  ImportSettings settings;
  settings.faxEnabled = false;
  CExchangeImport import = Import(settings);
  ASSERT_TRUE(import.ImportVCardText(card));
  // On failure the message tells whether the card was taken as one without numbers and how many
  // host calls were made.
  ASSERT_EQ(host_.review.applied.size(), 1u) << import.ContactsWithoutNumber() << " " << host_.calls.size();
  EXPECT_EQ(ImportedNumbers(*host_.review.applied[0]),
            (std::vector<ImportedNumber>{{2, "+331", 7, 1, 0}, {6, "+332", 8, 1, 0}}));
}

// Runs the same three cards through three set-ups, each in its own block with its own importer.
// The host is replaced between blocks, while the document and sync_ carry over.
TEST_F(ExchangeImportTest, TheReviewsFollowTheSettingsAndTheAnswers) {
  const std::string three = std::string(kImportCard) + kImportCard + kImportCard;
  // Confirm each: the review is shown for every contact.
  {
    ImportSettings settings;
    settings.confirmEach = true;
    CExchangeImport import = Import(settings);
    ASSERT_TRUE(import.ImportVCardText(three));
    // The host keeps shown and applied contacts in separate lists; with confirmation on, no
    // contact may end up in the applied one.
    EXPECT_EQ(host_.review.shown.size(), 3u);
    EXPECT_TRUE(host_.review.applied.empty());
  }
  // With a contact memory every contact goes to the contact editor: the
  // first shown, "accept all" takes the rest unshown.
  host_ = FakeImportHost();
  // This capability sends contacts to host_.editor instead of host_.review. It is not reset
  // afterwards, so the "cancel all" block further down runs with it as well.
  sync_.caps.vCardEnabled = true;
  {
    ImportSettings settings;
    settings.confirmEach = true;
    CExchangeImport import = Import(settings);
    // One scripted answer serves three contacts. The editor still receives the second and third,
    // but with the forced flag false, because the first answer has set AcceptAll() for the rest of
    // the run.
    host_.editor.answers = {importanswer::kAcceptAll};
    ASSERT_TRUE(import.ImportVCardText(three));
    EXPECT_EQ(host_.editor.forced, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(import.AcceptAll());
    // Storage codes other than 0, 1, 2 and 9 are back to 0, every number selected.
    for (int i = 0; i < host_.editor.contacts[0]->GetNumberCount(); ++i) {
      const CContactNumber& e = host_.editor.contacts[0]->GetNumber(i);
      if (e.IsPlaceholder()) continue;
      EXPECT_TRUE(e.GetStorage() == 0 || e.GetStorage() == 1 || e.GetStorage() == 2 || e.GetStorage() == 9);
      EXPECT_TRUE(e.IsSelected());
    }
  }
  // "Cancel all" skips the rest.
  host_ = FakeImportHost();
  {
    ImportSettings settings;
    settings.confirmEach = true;
    CExchangeImport import = Import(settings);
    // The two answers differ in reach: kCancelled drops the first contact and lets the run go on,
    // kCancelAll ends it at the second. The third card therefore never reaches the editor, which
    // leaves two contacts recorded.
    host_.editor.answers = {importanswer::kCancelled, importanswer::kCancelAll};
    ASSERT_TRUE(import.ImportVCardText(three));
    EXPECT_EQ(host_.editor.contacts.size(), 2u);
    EXPECT_TRUE(import.Stopped());
  }
}

// The same two cards without a TEL line are treated in three ways. By default they are counted and
// reported together, with confirmation on they are reported one by one, and with user management
// on they go to the editor without a report.
TEST_F(ExchangeImportTest, ContactsWithoutNumbersAreCountedOrToldOrEdited) {
  const std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Nonum;Ann\r\nEND:VCARD\r\n";
  ExchangeOffer offer;
  // The cards are offered as plain text and not as a vCard, so this also shows that ImportContacts
  // recognises vCard content in ordinary text.
  offer.text = card + card;
  {
    CExchangeImport import = Import();
    ASSERT_TRUE(import.ImportContacts(offer));
    EXPECT_EQ(import.ContactsWithoutNumber(), 2);
    EXPECT_EQ(host_.Count("154"), 1);  // once, at the end
  }
  host_ = FakeImportHost();
  {
    ImportSettings settings;
    settings.confirmEach = true;
    CExchangeImport import = Import(settings);
    ASSERT_TRUE(import.ImportContacts(offer));
    EXPECT_EQ(host_.Count("154"), 2);  // each time
  }
  host_ = FakeImportHost();
  (void)doc_.ToggleManageUsers();
  {
    CExchangeImport import = Import();
    ASSERT_TRUE(import.ImportContacts(offer));
    EXPECT_EQ(host_.editor.contacts.size(), 2u);
    EXPECT_EQ(host_.Count("154"), 0);
  }
}

// Seven calls cover the five places and two more beyond the end, which shows that an exhausted
// cursor keeps returning memory 0 with position -1. Handing out a place does not reserve it:
// nothing was stored in the document, so after the second StartCursor the first place is in the
// SIM again.
TEST_F(ExchangeImportTest, TheCursorRunsFromTheSimToThePhoneToNone) {
  CExchangeImport import = Import();
  import.StartCursor();
  std::vector<std::pair<int, int>> places;
  for (int i = 0; i < 7; ++i) {
    const auto place = import.NextPlace();
    places.emplace_back(place.memory, place.position);
  }
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {0, -1}, {0, -1}}));
  // A full SIM starts the next run in the phone memory.
  import.StartCursor();
  EXPECT_EQ(import.NextPlace().memory, storage::kSim);  // the document holds nothing: the maps are rebuilt empty
}

// Holds a complete event, a task with a due date, and an event with neither summary nor
// description, in that order. The last one is there for the rule that a nameless item is shown to
// the user even when no confirmation is asked for.
constexpr char kImportCalendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:Meeting\r\nDTSTART:20240301T100000Z\r\nDTEND:20240301T110000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VTODO\r\nSUMMARY:Call back\r\nDUE:20240302T100000Z\r\nEND:VTODO\r\n"
    "BEGIN:VEVENT\r\nDTSTART:20240303T100000Z\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Here the kind comes from the object itself: the VTODO becomes a task although the event tab is
// passed in.
TEST_F(ExchangeImportTest, VCalendarObjectsBecomeEventsAndTasks) {
  CExchangeImport import = Import();
  ExchangeOffer offer;
  offer.vCalendar = kImportCalendar;
  ASSERT_TRUE(import.ImportCalendar(offer, exchangetab::kEvents));
  // The item with neither summary nor description is shown even with accept-all.
  EXPECT_EQ(host_.calendar.shown, (std::vector<std::string>{""}));
  // The nameless item was shown and is stored too, so the count is three and not two.
  ASSERT_EQ(doc_.calendar().size(), 3u);
  EXPECT_EQ(doc_.calendar()[0]->summary, "Meeting");
  EXPECT_EQ(doc_.calendar()[0]->kind, CCalendarItem::kEvent);
  EXPECT_EQ(doc_.calendar()[1]->kind, CCalendarItem::kTask);
  EXPECT_TRUE(doc_.IsCalendarModified());
  EXPECT_GE(host_.Count("refresh 3"), 1);

  // vCard text on the event tab: allowed to paste, imports nothing.
  ExchangeOffer cards;
  cards.text = kImportCard;
  EXPECT_FALSE(import.ImportCalendar(cards, exchangetab::kEvents));
  EXPECT_EQ(doc_.calendar().size(), 3u);
  EXPECT_TRUE(host_.review.applied.empty());
}

// The first answer drops just "Meeting", the second ends the run at "Call back", so the nameless
// third event is not even shown. The import still returns true: the result says that calendar text
// was found, not that something was stored.
TEST_F(ExchangeImportTest, CalendarAnswersHoldForTheRun) {
  ImportSettings settings;
  settings.confirmEach = true;
  CExchangeImport import = Import(settings);
  host_.calendar.answers = {importanswer::kCancelled, importanswer::kCancelAll};
  ASSERT_TRUE(import.ImportVCalendarText(kImportCalendar, exchangetab::kEvents));
  EXPECT_EQ(host_.calendar.shown, (std::vector<std::string>{"Meeting", "Call back"}));
  EXPECT_TRUE(doc_.calendar().empty());
}

// Each refused file has the .vcf ending, so the name alone cannot get it in, and each must return
// false without touching contacts or calendar. The second half mixes good files with a refused one
// to show that the refusal does not spoil the others.
TEST_F(ExchangeImportTest, DroppedFilesAreReadDefensively) {
  nuvtest::TempDir dir;
  // The stream is a temporary that closes at the end of its statement, so the content is written
  // out before the importer opens the file.
  const std::filesystem::path card = dir.path() / "ann.vcf";
  { std::ofstream(card, std::ios::binary) << kImportCard; }
  const std::filesystem::path vcs = dir.path() / "meeting.vcs";
  { std::ofstream(vcs, std::ios::binary) << kImportCalendar; }
  const std::filesystem::path empty = dir.path() / "empty.vcf";
  { std::ofstream(empty, std::ios::binary); }
  const std::filesystem::path binary = dir.path() / "noise.vcf";
  {
    std::ofstream out(binary, std::ios::binary);
    // As 131 is odd, i * 131 runs through all 256 byte values in each stretch of 256 bytes, zero
    // bytes included; 4096 bytes make sixteen such rounds.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 131) & 0xFF));
  }
  const std::filesystem::path huge = dir.path() / "huge.vcf";
  {
    // The file starts with a valid card and is then stretched to one byte over the limit, so its
    // size is the reason for refusing it and not its first bytes.
    std::ofstream out(huge, std::ios::binary);
    out << kImportCard;
  }
  std::filesystem::resize_file(huge, CExchangeImport::kMaxDroppedFile + 1);
  const std::filesystem::path fifo = dir.path() / "pipe.vcf";
  // Nobody writes to this pipe. An ordinary blocking open for reading would wait for a writer and
  // hang the test, so the importer has to find out what the path is before it reads.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path folder = dir.path() / "folder.vcf";
  std::filesystem::create_directory(folder);
  ::chmod(card.c_str(), 0400);  // read-only files are enough

  CExchangeImport import = Import();
  struct RefusedFileCase {
    const char* what;
    std::filesystem::path path;
  };
  for (const RefusedFileCase& c : std::vector<RefusedFileCase>{{"empty", empty},
                                                                {"binary", binary},
                                                                {"huge", huge},
                                                                {"pipe", fifo},
                                                                {"folder", folder},
                                                                {"missing", dir.path() / "none.vcf"}}) {
    EXPECT_FALSE(import.ImportDroppedFile(c.path, exchangetab::kAddressBook)) << c.what;
  }
  EXPECT_TRUE(host_.review.applied.empty());
  EXPECT_TRUE(doc_.calendar().empty());

  // A .vcs dropped on the address book: no vCard in it, so its events come in.
  ExchangeOffer offer;
  offer.files = {card, vcs, huge};
  ASSERT_TRUE(import.ImportContacts(offer));
  EXPECT_EQ(host_.review.applied.size(), 1u);
  EXPECT_EQ(doc_.calendar().size(), 3u);
}

// The recorded calls are compared as a whole list, so the order counts: the window comes to the
// front before the message opens. An offer without content returns false.
TEST_F(ExchangeImportTest, TextOnTheSentTabOpensAMessage) {
  CExchangeImport import = Import();
  ExchangeOffer offer;
  offer.text = "See you at 8";
  EXPECT_TRUE(import.ImportText(offer));
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"front", "message See you at 8"}));
  EXPECT_FALSE(import.ImportText(ExchangeOffer()));
}

// The migration wizard's file of another format than the program's own is
// taken the way a dropped file is; asked to replace the address book with a
// file that holds no contact, it replaces nothing and says so.
TEST_F(ExchangeImportTest, AWizardFileThatGivesNothingReplacesNothing) {
  const nuvtest::TempDir dir;
  const std::filesystem::path notes = dir.path() / "notes.txt";
  const std::filesystem::path card = dir.path() / "card.vcf";
  {
    std::ofstream(notes, std::ios::binary) << "Bread, milk\r\nCall the plumber\r\n";
    std::ofstream(card, std::ios::binary) << kImportCard;
  }
  // The single flag taken drives the checks of a round: the return value, whether the old contact
  // is gone, how many contacts were applied and whether the error text stays empty.
  struct WizardFileCase {
    const char* what;
    std::filesystem::path path;
    bool taken;
  };
  for (const WizardFileCase& c : std::vector<WizardFileCase>{{"no contact in it", notes, false}, {"a vCard", card, true}}) {
    // Both rounds share one document. The contact that survives the first round loses its numbers
    // before a new one of the same name is added, and after the second round neither may be left.
    for (const auto& contact : doc_.contacts()) contact->DeleteAllNumbers();
    auto martin = std::make_unique<CContact>("Martin", "Paul", "");
    martin->AddNumber("Paul", "+33622334455", storage::kComputer, -1, numtype::kMobile);
    (void)doc_.AddContact(std::move(martin));
    host_.review.applied.clear();
    // The callback below holds this importer by reference, so it has to live until
    // ImportFromWizard returns; both are local to the same round.
    CExchangeImport exchange = Import();
    MigrationImport import;
    import.sourceMode = migratesource::kFile;
    import.path = c.path;
    import.readFlags = migrateflag::kAddressBook;
    import.replaceFlags = {1, 0, 0, 0};
    import.importOtherFile = [&exchange](const std::filesystem::path& file, int tab) {
      return exchange.ImportDroppedFile(file, tab);
    };
    std::string error;
    EXPECT_EQ(ImportFromWizard(doc_, import, &error), c.taken) << c.what;
    const bool martinHeld = std::any_of(doc_.contacts().begin(), doc_.contacts().end(),
                                        [](const auto& contact) { return contact->GetLastName() == "Martin"; });
    EXPECT_EQ(martinHeld, !c.taken) << c.what;
    EXPECT_EQ(host_.review.applied.size(), c.taken ? 1U : 0U) << c.what;
    EXPECT_EQ(error.empty(), c.taken) << c.what << ": " << error;
    // A refused file has to leave two traces: the error names the file, and the old contact still
    // has its number. Checking the name alone would miss a contact that was emptied and then put
    // back.
    if (!c.taken) {
      EXPECT_NE(error.find("notes.txt"), std::string::npos) << error;
      const auto& held = doc_.contacts();
      const auto it = std::find_if(held.begin(), held.end(), [](const auto& contact) { return contact->GetLastName() == "Martin"; });
      ASSERT_NE(it, held.end());
      EXPECT_EQ((*it)->GetNumber(0).GetNumber(), "+33622334455") << "the contact comes back whole";
    }
  }
}

}  // namespace
}  // namespace dravinsel
