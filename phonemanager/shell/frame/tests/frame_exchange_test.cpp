// What other programs hand the running program: files dragged onto the
// main window and the clipboard pasted into it (Edit > Paste, Ctrl+V) land
// in the document by the tab shown - vCard files of the forms phones, mail
// clients and address books write as the address book's numbers, through
// the new-numbers review when each item is to be confirmed; text on the
// sent messages opens a new message with it; pictures and tunes are no
// contacts and change nothing. While the EMS composer is open its editor
// is the drop target instead of the window (dropped media tags go into the
// message), and the window takes drops again once it closes.
#include <gtest/gtest.h>

#include <map>

#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactField.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/FrameExchange.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/contacts/ContactDlg.h"
#include "platform/files/DropFileList.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DataObject.h"
#include "platform/ui/UiTypes.h"
#include "testing/TempDir.h"

namespace dravinsel::frametest {
namespace {

namespace fs = std::filesystem;

// A phone's own export: vCard 2.1, quoted-printable UTF-8 names, bare
// type parameters, CRLF.
constexpr char kPhoneExport[] =
    "BEGIN:VCARD\r\nVERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
    "TEL;CELL;PREF:+491761234567\r\nTEL;HOME:+49301234567\r\nTEL;FAX:+49301234568\r\n"
    "END:VCARD\r\n";
// An address book's export of two contacts: vCard 3.0, TYPE= lists,
// grouped properties, LF line ends, a folded note.
constexpr char kAddressBookExport[] =
    "BEGIN:VCARD\nVERSION:3.0\nFN:Sofia Rossi\nN:Rossi;Sofia;;;\n"
    "TEL;TYPE=CELL:+393331234567\nitem1.EMAIL;type=INTERNET:sofia@example.org\n"
    "NOTE:Met at the fair\n  in Milan\nEND:VCARD\n"
    "BEGIN:VCARD\nVERSION:3.0\nFN:Piet de Vries\nN:de Vries;Piet;;;\n"
    "TEL;TYPE=HOME,VOICE:+31201234567\nEND:VCARD\n";
// A mail client's export in its ANSI code page (Windows-1252), no names
// but the full one.
constexpr char kAnsiExport[] =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:H\xE9l\xE8ne Dubois\r\nTEL;WORK;VOICE:+33140000001\r\nEND:VCARD\r\n";

class FrameExchangeTest : public AppFixture {
 protected:
  CGSMSyncDoc& StartWith(bool confirmEach) {
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Settings");
    (void)settings.SetDword("ConfImport", confirmEach ? 1 : 0);
    return StartDemonstration();
  }
  fs::path WriteFile(const std::string& name, std::string_view content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::unique_ptr<QMimeData> FilesOffer(const std::vector<fs::path>& files) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const fs::path& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    mime->setUrls(urls);
    return mime;
  }
  // A drag of the offer from another program onto the middle of the window.
  nuvtest::UiDriver::DragResult DropOnWindow(const QMimeData& offer) {
    QMainWindow& window = *Frame().mainWindow();
    const QPoint middle(window.width() / 2, window.height() / 2);
    const auto result = ui.Drag(window, offer, {middle}, Qt::NoModifier, Qt::CopyAction);
    Pump();
    return result;
  }
  // The demonstration phone with a calendar (and, when asked, a vCard
  // contact memory); none when the program did not start. The phone keeps
  // no calendar: its reading fails, and the program offers to go on with
  // the computer's data.
  CGSMSyncDoc* StartWithCalendar(bool vCardMemory, bool storeFax) {
    PrepareDemonstration();
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
    if (vCardMemory) (void)profile.SetDword("VCardEnabled", 1);
    (void)profile.SetDword("VEventEnabled", 1);
    (void)profile.SetDword("VTodoEnabled", 1);
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Settings");
    (void)settings.SetDword("ConfImport", 0);
    (void)settings.SetDword("StoreFaxNum", storeFax ? 1 : 0);
    ui.AnswerNextMessageBox(plat::ui::IDOK);
    CGSMSync& app = Start();
    if (!started_) return nullptr;
    Pump();
    return app.GetDocument();
  }
  static std::vector<std::string> SentTexts(CGSMSyncDoc& document) {
    std::vector<std::string> texts;
    for (const auto& message : document.messages()) texts.push_back(message->text());
    return texts;
  }

  nuvtest::TempDir dir_{"frameexchange"};
};

TEST_F(FrameExchangeTest, DroppedVCardFilesBecomeTheAddressBooksNumbers) {
  CGSMSyncDoc& document = StartWith(false);
  Frame().SendCommand(tabcmd::kAddressBook);
  const auto offer = FilesOffer({WriteFile("Jürgen.vcf", kPhoneExport), WriteFile("contacts.vcf", kAddressBookExport),
                                 WriteFile("helene.vcf", kAnsiExport)});
  const auto result = DropOnWindow(*offer);
  EXPECT_TRUE(result.dropAccepted);
  EXPECT_EQ(result.dropAction, Qt::CopyAction);
  struct Landed {
    const char* number;
    int type;
  };
  for (const Landed& expected : {Landed{"+491761234567", numtype::kMobile}, Landed{"+49301234567", numtype::kHome},
                                 Landed{"+393331234567", numtype::kMobile}, Landed{"+31201234567", numtype::kHome},
                                 Landed{"+33140000001", numtype::kMain}}) {
    const CContactNumber* entry = document.FindNumber(expected.number);
    ASSERT_NE(entry, nullptr) << expected.number;
    EXPECT_EQ(entry->GetNumberType(), expected.type) << expected.number;
    // The demonstration SIM has room: the numbers go there, to be written
    // at the next synchronisation.
    EXPECT_EQ(entry->GetStorage(), storage::kSim) << expected.number;
    EXPECT_GT(entry->GetPosition(), 3) << expected.number << ": past the SIM's three entries";
  }
  // A fax number is not synchronised unless the settings say so.
  EXPECT_EQ(document.FindNumber("+49301234568"), nullptr);
  EXPECT_NE(document.FindNumber("+4917012341001"), nullptr) << "what was there stays";
  EXPECT_TRUE(document.AreContactsModified());
  // The import is one step back.
  ASSERT_TRUE(document.Undo(true));
  EXPECT_EQ(document.FindNumber("+491761234567"), nullptr);
  EXPECT_NE(document.FindNumber("+4917012341001"), nullptr);
}

// The program's own vCard export dropped back on it brings nothing twice:
// every number it holds is recognised, however the file names it.
TEST_F(FrameExchangeTest, OurOwnVCardExportDroppedBackAddsNoNumberTwice) {
  CGSMSyncDoc& document = StartWith(false);
  Frame().SendCommand(tabcmd::kAddressBook);
  auto martin = std::make_unique<CContact>("Martin", "Paul", "Acme");
  martin->AddNumber("Paul", "+33622334455", storage::kComputer, -1, numtype::kMobile);
  martin->AddNumber("Paul", "+33140000000", storage::kComputer, -1, numtype::kMain);
  (void)document.AddContact(std::move(martin));
  auto durand = std::make_unique<CContact>("Durand", "Anne", "");
  durand->AddNumber("Anne", "+33633445566", storage::kComputer, -1, numtype::kHome);
  (void)document.AddContact(std::move(durand));
  auto ivanova = std::make_unique<CContact>("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0", "", "");
  ivanova->AddNumber("", "+74951234567", storage::kComputer, -1, numtype::kMobile);
  (void)document.AddContact(std::move(ivanova));
  const fs::path file = dir_ / "ours.vcf";
  ASSERT_TRUE(document.ExportContactsVcf(file, false));
  const auto numbersHeld = [&] {
    std::map<std::string, int> held;
    for (const auto& contact : document.contacts()) {
      if (contact->HasOnlyPlaceholder()) continue;
      for (int i = 0; i < contact->GetNumberCount(); ++i) ++held[contact->GetNumber(i).GetNumber()];
    }
    return held;
  };
  const std::map<std::string, int> before = numbersHeld();
  ASSERT_EQ(before.size(), 7u) << "the demonstration's three and ours";
  const auto offer = FilesOffer({file});
  EXPECT_TRUE(DropOnWindow(*offer).dropAccepted);
  EXPECT_EQ(numbersHeld(), before);
}

TEST_F(FrameExchangeTest, EachDroppedContactIsReviewedWhenTheSettingsAskForIt) {
  CGSMSyncDoc& document = StartWith(true);
  Frame().SendCommand(tabcmd::kAddressBook);
  const auto offer = FilesOffer({WriteFile("contacts.vcf", kAddressBookExport)});
  // The first contact's review (dialog 170) is cancelled, the second one's
  // taken: a watch answers each review as it comes up within the one drop.
  std::vector<std::uint32_t> reviews;
  plat::ui::Dialog* answered = nullptr;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    plat::ui::Dialog* review = ui.ActiveDialog();
    if (review == nullptr || review == answered || review->templateId() != 170u) return;
    answered = review;
    reviews.push_back(review->templateId());
    ui.Click(reviews.size() == 1 ? plat::ui::IDCANCEL : plat::ui::IDOK);
  });
  watch.start(0);
  (void)DropOnWindow(*offer);
  watch.stop();
  EXPECT_EQ(reviews.size(), 2u);
  EXPECT_EQ(document.FindNumber("+393331234567"), nullptr) << "the cancelled contact";
  EXPECT_NE(document.FindNumber("+31201234567"), nullptr);
}

TEST_F(FrameExchangeTest, PasteTakesTheClipboardAsADropByTheTabShown) {
  CGSMSyncDoc& document = StartWith(false);
  const fs::path card = WriteFile("Jürgen.vcf", kPhoneExport);
  plat::ui::DataObject files;
  files.SetData(plat::ui::CF_HDROP, plat::BuildDropFileBlock(std::vector<std::string>{card.string()}));
  ASSERT_TRUE(plat::ui::SetClipboardData(files));
  struct PasteStateCase {
    unsigned tab;
    bool enabled;
  };
  // Files: the address book takes them (and the calendar tabs would); the
  // message tabs do not.
  for (const PasteStateCase c : {PasteStateCase{tabcmd::kAddressBook, true}, PasteStateCase{tabcmd::kReceived, false},
                                 PasteStateCase{tabcmd::kSent, false}}) {
    Frame().SendCommand(c.tab);
    EXPECT_EQ(Frame().CommandState(framecmd::kPaste).enabled, c.enabled) << "tab " << c.tab;
  }
  // Ctrl+V on the received messages takes nothing in.
  QWidget* list = Frame().GetTabView()->GetCurrentList()->widget();
  Frame().SendCommand(tabcmd::kReceived);
  list = Frame().GetTabView()->GetCurrentList()->widget();
  QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(document.FindNumber("+491761234567"), nullptr);
  Frame().SendCommand(tabcmd::kAddressBook);
  list = Frame().GetTabView()->GetCurrentList()->widget();
  QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
  Pump();
  ASSERT_NE(document.FindNumber("+491761234567"), nullptr);

  // vCard text copied from a text editor: allowed on the message tabs too
  // (text holding a versit object) but taken by the address book only.
  plat::ui::DataObject text;
  text.SetText(kAddressBookExport);
  ASSERT_TRUE(plat::ui::SetClipboardData(text));
  Frame().SendCommand(tabcmd::kSent);
  EXPECT_TRUE(Frame().CommandState(framecmd::kPaste).enabled);
  Frame().SendCommand(tabcmd::kReceived);
  EXPECT_FALSE(Frame().CommandState(framecmd::kPaste).enabled) << "the received messages take nothing";
  Frame().SendCommand(tabcmd::kAddressBook);
  Frame().SendCommand(framecmd::kPaste);
  EXPECT_NE(document.FindNumber("+393331234567"), nullptr);
  EXPECT_NE(document.FindNumber("+31201234567"), nullptr);

  // Plain text on the address book: nothing to take.
  plat::ui::DataObject plain;
  plain.SetText("Call Anna back");
  ASSERT_TRUE(plat::ui::SetClipboardData(plain));
  EXPECT_FALSE(Frame().CommandState(framecmd::kPaste).enabled);
}

TEST_F(FrameExchangeTest, PicturesAndTunesDroppedOnTheAddressBookChangeNothing) {
  CGSMSyncDoc& document = StartWith(false);
  Frame().SendCommand(tabcmd::kAddressBook);
  // A PNG signature with its header chunk, and an iMelody tune.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 33);
  const auto offer = FilesOffer({WriteFile("logo.png", png),
                                 WriteFile("tune.imy", "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n"
                                                       "MELODY:c2d2e2f2\r\nEND:IMELODY\r\n")});
  const std::size_t contacts = document.contacts().size();
  const auto result = DropOnWindow(*offer);
  EXPECT_FALSE(result.dropAccepted);
  EXPECT_EQ(document.contacts().size(), contacts);
  EXPECT_FALSE(document.AreContactsModified());
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(FrameExchangeTest, TextDroppedOnTheSentMessagesOpensANewMessageWithIt) {
  CGSMSyncDoc& document = StartWith(false);
  Frame().SendCommand(tabcmd::kSent);
  QMimeData text;
  text.setText("Meeting moved to 3 pm");
  std::uint32_t shown = 0;
  std::string written;
  (void)ui.RunModal([&] { (void)DropOnWindow(text); return 0; }, [&] {
    shown = ui.Active().templateId();
    written = static_cast<QPlainTextEdit&>(ui.Control(1012)).toPlainText().toStdString();
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(shown, 191u);
  EXPECT_EQ(written, "Meeting moved to 3 pm");
  // A file dragged from a file manager is no text: no message opens (a
  // watch would close one).
  const auto file = FilesOffer({WriteFile("notes.txt", "Meeting moved")});
  int composers = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (ui.ActiveDialog() == nullptr || ui.ActiveDialog()->templateId() != 191u) return;
    ++composers;
    ui.Click(plat::ui::IDCANCEL);
  });
  watch.start(0);
  EXPECT_FALSE(DropOnWindow(*file).dropAccepted);
  watch.stop();
  EXPECT_EQ(composers, 0);
  const std::vector<std::string> texts = SentTexts(document);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Meeting moved to 3 pm"), 0) << "cancelled";
}

TEST_F(FrameExchangeTest, TheEmsEditorIsTheDropTargetWhileTheComposerIsOpen) {
  CGSMSyncDoc& document = StartWith(false);
  Frame().SendCommand(tabcmd::kAddressBook);
  ASSERT_TRUE(Frame().Exchange().IsRegistered());
  const auto card = FilesOffer({WriteFile("Jürgen.vcf", kPhoneExport)});
  bool windowTook = true;
  bool registeredMeanwhile = true;
  std::string written;
  (void)ui.RunModal([&] { Frame().SendCommand(32897); return 0; }, [&] {
    EXPECT_EQ(ui.Active().templateId(), 259u);
    registeredMeanwhile = Frame().Exchange().IsRegistered();
    windowTook = DropOnWindow(*card).dropAccepted;
    // A tune's tag dragged from another composer goes in at the mouse.
    auto& editor = static_cast<QPlainTextEdit&>(ui.Control(1012));
    QMimeData tag;
    tag.setText("<S>Ring1<!S>");
    const auto dropped = ui.Drag(editor, tag, {QPoint(5, 5)});
    EXPECT_TRUE(dropped.dropAccepted);
    written = editor.toPlainText().toStdString();
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_FALSE(registeredMeanwhile);
  EXPECT_FALSE(windowTook) << "the window takes nothing while the editor holds the target";
  EXPECT_EQ(written, "<S>Ring1<!S>");
  EXPECT_EQ(document.FindNumber("+491761234567"), nullptr);
  // Closed: the window takes drops again (the new message showed the sent
  // messages; the card goes to the address book).
  EXPECT_TRUE(Frame().Exchange().IsRegistered());
  Frame().SendCommand(tabcmd::kAddressBook);
  EXPECT_TRUE(DropOnWindow(*card).dropAccepted);
  EXPECT_NE(document.FindNumber("+491761234567"), nullptr);
}

// A phone with a contact memory: each contact arriving goes through the
// contact editor (dialog 164); "Accept the following" takes the rest
// without asking, and they join the document as contacts with their names
// (in the records' ANSI code page, whatever charset the card named).
TEST_F(FrameExchangeTest, APhoneWithAContactMemoryTakesContactsThroughTheEditor) {
  auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Profile_0");
  (void)profile.SetDword("VCardEnabled", 1);
  CGSMSyncDoc& document = StartWith(true);
  Frame().SendCommand(tabcmd::kAddressBook);
  const auto offer = FilesOffer({WriteFile("contacts.vcf", kAddressBookExport), WriteFile("Jürgen.vcf", kPhoneExport)});
  int editors = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    plat::ui::Dialog* editor = ui.ActiveDialog();
    if (editor == nullptr || editor->templateId() != 164u) return;
    ++editors;
    ui.Click(CContactDlg::kAcceptFollowing);
  });
  watch.start(0);
  (void)DropOnWindow(*offer);
  watch.stop();
  EXPECT_EQ(editors, 1) << "the following ones are taken without asking";
  struct Arrived {
    const char* number;
    const char* lastName;
    const char* firstName;
  };
  for (const Arrived& a : {Arrived{"+393331234567", "Rossi", "Sofia"}, Arrived{"+31201234567", "de Vries", "Piet"},
                           Arrived{"+491761234567", "M\xFCller", "J\xFCrgen"}}) {
    const CContactNumber* entry = document.FindNumber(a.number);
    ASSERT_NE(entry, nullptr) << a.number;
    ASSERT_FALSE(entry->IsUnassigned()) << a.number;
    EXPECT_EQ(entry->GetOwner()->GetLastName(), a.lastName);
    EXPECT_EQ(entry->GetOwner()->GetFirstName(), a.firstName);
  }
  EXPECT_EQ(document.FindNumber("+393331234567")->GetOwner()->GetEmail(), "sofia@example.org");
}

// The messages-only edition's address book is read-only: dropped cards and
// pasted ones are refused there; the sent messages still take text.
TEST_F(FrameExchangeTest, TheMessagesOnlyEditionTakesNothingIntoTheAddressBook) {
  PrepareDemonstration();
  auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppKey) + "\\Settings");
  (void)settings.SetDword("ConfImport", 0);
  CGSMSync& app = Start({"/SMSEMSOnly", "1"});
  ASSERT_TRUE(started_);
  Pump();
  CGSMSyncDoc& document = *app.GetDocument();
  Frame().SendCommand(tabcmd::kAddressBook);
  const auto card = FilesOffer({WriteFile("J\xC3\xBCrgen.vcf", kPhoneExport)});
  EXPECT_FALSE(DropOnWindow(*card).dropAccepted);
  EXPECT_EQ(document.FindNumber("+491761234567"), nullptr);
  plat::ui::DataObject text;
  text.SetText(kPhoneExport);
  ASSERT_TRUE(plat::ui::SetClipboardData(text));
  EXPECT_FALSE(Frame().CommandState(framecmd::kPaste).enabled);
  Frame().SendCommand(framecmd::kPaste);
  EXPECT_EQ(document.FindNumber("+491761234567"), nullptr);
  EXPECT_FALSE(document.AreContactsModified());
  Frame().SendCommand(tabcmd::kSent);
  EXPECT_TRUE(Frame().CommandState(framecmd::kPaste).enabled) << "text for a new message";
}

// A phone that keeps events and tasks: vCalendar text pasted on the events
// tab becomes events, a ".vcs" file dropped on the tasks tab tasks (as a
// calendar program writes them: vCalendar 1.0, CRLF, a quoted-printable
// description).
TEST_F(FrameExchangeTest, PastedAndDroppedCalendarsBecomeEventsAndTasks) {
  CGSMSyncDoc* started = StartWithCalendar(true, false);
  ASSERT_NE(started, nullptr);
  CGSMSyncDoc& document = *started;
  const auto summaries = [&](int kind) {
    std::vector<std::string> found;
    for (const auto& item : document.calendar()) {
      if (item->kind == kind) found.push_back(item->GetSummary());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  Frame().SendCommand(tabcmd::kEvents);
  plat::ui::DataObject text;
  text.SetText(
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
      "BEGIN:VEVENT\r\nDTSTART:20240312T090000Z\r\nDTEND:20240312T100000Z\r\nSUMMARY:Dentist\r\n"
      "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Bring the=0D=0Acard\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nDTSTART:20240315T180000Z\r\nDTEND:20240315T200000Z\r\nSUMMARY:Choir\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n");
  ASSERT_TRUE(plat::ui::SetClipboardData(text));
  ASSERT_TRUE(Frame().CommandState(framecmd::kPaste).enabled);
  Frame().SendCommand(framecmd::kPaste);
  EXPECT_EQ(summaries(CCalendarItem::kEvent), (std::vector<std::string>{"Choir", "Dentist"}));
  EXPECT_TRUE(document.IsCalendarModified());

  Frame().SendCommand(tabcmd::kTasks);
  const auto tasks = FilesOffer({WriteFile("todo.vcs",
                                           "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nDUE:20240320T170000Z\r\n"
                                           "SUMMARY:Tax return\r\nPRIORITY:1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")});
  EXPECT_TRUE(DropOnWindow(*tasks).dropAccepted);
  EXPECT_EQ(summaries(CCalendarItem::kTask), std::vector<std::string>{"Tax return"});
  EXPECT_EQ(summaries(CCalendarItem::kEvent).size(), 2u) << "the tasks tab takes no events";
}

// The desktop mail clients' own stores dropped on the window: a
// Thunderbird profiles folder (profiles.ini naming the default profile,
// whose abook.sqlite holds the cards as Thunderbird writes them, made here
// with sqlite3) on the address book, and Evolution's calendar file (the
// iCalendar 2.0 it keeps under its data folder, with a time zone and an
// alarm) on the events tab. What arrives is what the files hold.
TEST_F(FrameExchangeTest, MailClientStoresDroppedOnTheWindowBecomeContactsAndEvents) {
  if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 program to write the address book";
  CGSMSyncDoc* started = StartWithCalendar(false, true);
  ASSERT_NE(started, nullptr);
  CGSMSyncDoc& document = *started;

  const fs::path thunderbird = dir_ / ".thunderbird";
  const fs::path chosen = thunderbird / "x7k2p9qa.default-release";
  fs::create_directories(chosen);
  fs::create_directories(thunderbird / "old00000.default");
  WriteFile(".thunderbird/profiles.ini",
            "[Profile1]\nName=default\nIsRelative=1\nPath=old00000.default\nDefault=1\n\n"
            "[Profile0]\nName=default-release\nIsRelative=1\nPath=x7k2p9qa.default-release\n\n"
            "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
            "[Install4F96D1932A9F858E]\nDefault=x7k2p9qa.default-release\nLocked=1\n");
  const std::string sql =
      "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
      "CREATE TABLE lists (uid TEXT PRIMARY KEY, name TEXT, nickName TEXT, description TEXT);"
      "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));"
      "CREATE INDEX properties_card ON properties(card);CREATE INDEX properties_name ON properties(name);"
      "INSERT INTO properties VALUES ('1d0e-44','_vCard','BEGIN:VCARD' || char(13,10) || 'VERSION:4.0' || "
      "char(13,10) || 'FN:Ana Lima' || char(13,10) || 'N:Lima;Ana;;;' || char(13,10) || "
      "'EMAIL;PREF=1:ana@example.org' || char(13,10) || 'EMAIL:ana.lima@work.example' || char(13,10) || "
      "'ORG:Lima & Filhos' || char(13,10) || 'TEL;TYPE=cell;VALUE=TEXT:+351912345678' || char(13,10) || "
      "'TEL;TYPE=home;VALUE=TEXT:+351213456789' || char(13,10) || 'TEL;TYPE=fax;VALUE=TEXT:+351213456780' || "
      "char(13,10) || 'ADR;TYPE=work:;;Rua Augusta 12;Lisboa;;1100-053;Portugal' || char(13,10) || "
      "'NOTE:Prefers calls after 6' || char(13,10) || 'END:VCARD' || char(13,10));"
      "INSERT INTO properties VALUES ('1d0e-44','PopularityIndex','3');"
      "INSERT INTO properties VALUES ('1d0e-44','LastModifiedDate','1718000000');"
      "INSERT INTO properties VALUES ('77aa-01','FirstName','Bruno');"
      "INSERT INTO properties VALUES ('77aa-01','LastName','Costa');"
      "INSERT INTO properties VALUES ('77aa-01','DisplayName','Bruno Costa');"
      "INSERT INTO properties VALUES ('77aa-01','PrimaryEmail','bruno@example.net');"
      "INSERT INTO properties VALUES ('77aa-01','CellularNumber','+351934567890');"
      "INSERT INTO properties VALUES ('77aa-01','WorkPhone','+351226000111');";
  const auto makeBook = [&](const fs::path& db, const std::string& script) {
    const fs::path file = dir_ / "book.sql";
    std::ofstream(file) << script;
    return std::system(("/usr/bin/sqlite3 '" + db.string() + "' < '" + file.string() + "'").c_str());
  };
  ASSERT_EQ(makeBook(chosen / "abook.sqlite", sql), 0);
  // The other profile's book must not be read.
  ASSERT_EQ(makeBook(thunderbird / "old00000.default" / "abook.sqlite",
                     "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
                     "INSERT INTO properties VALUES ('o','CellularNumber','+10000000000');"),
            0);

  Frame().SendCommand(tabcmd::kAddressBook);
  // User management on: the cards arrive as contacts, not as bare numbers.
  Frame().SendCommand(32811);
  ASSERT_TRUE(document.IsManageUsers());
  EXPECT_TRUE(DropOnWindow(*FilesOffer({thunderbird})).dropAccepted);
  EXPECT_EQ(document.FindNumber("+10000000000"), nullptr) << "only the default profile's book";
  struct ContactCase {
    const char* number;
    int type;
    const char* first;
    const char* last;
    const char* email;
    const char* email2;
    const char* company;
    const char* city;
    const char* comment;
  };
  for (const ContactCase& c : {
           ContactCase{"+351912345678", numtype::kMobile, "Ana", "Lima", "ana@example.org", "ana.lima@work.example",
                       "Lima & Filhos", "Lisboa", "Prefers calls after 6"},
           ContactCase{"+351213456789", numtype::kHome, "Ana", "Lima", "ana@example.org", "ana.lima@work.example",
                       "Lima & Filhos", "Lisboa", "Prefers calls after 6"},
           ContactCase{"+351213456780", numtype::kMainFax, "Ana", "Lima", "ana@example.org", "ana.lima@work.example",
                       "Lima & Filhos", "Lisboa", "Prefers calls after 6"},
           ContactCase{"+351934567890", numtype::kMobile, "Bruno", "Costa", "bruno@example.net", "", "", "", ""},
           ContactCase{"+351226000111", numtype::kMain, "Bruno", "Costa", "bruno@example.net", "", "", "", ""},
       }) {
    const CContactNumber* entry = document.FindNumber(c.number);
    ASSERT_NE(entry, nullptr) << c.number;
    EXPECT_EQ(entry->GetNumberType(), c.type) << c.number;
    const CContact* contact = entry->GetOwner();
    ASSERT_NE(contact, nullptr) << c.number;
    EXPECT_EQ(contact->GetFirstName(), c.first) << c.number;
    EXPECT_EQ(contact->GetLastName(), c.last) << c.number;
    EXPECT_EQ(contact->GetEmail(), c.email) << c.number;
    EXPECT_EQ(contact->GetEmail2(), c.email2) << c.number;
    EXPECT_EQ(contact->GetCompany(), c.company) << c.number;
    EXPECT_EQ(contact->GetText(ContactField::City), c.city) << c.number;
    EXPECT_EQ(contact->GetComment(), c.comment) << c.number;
  }
  EXPECT_EQ(document.FindNumber("+351912345678")->GetOwner(), document.FindNumber("+351213456789")->GetOwner())
      << "one contact with its numbers";

  // Evolution's calendar, as it keeps it: the zone's definition, a TZID
  // start and end, an alarm 15 minutes before, a folded description.
  const fs::path evolution = dir_ / ".local/share/evolution/calendar/system";
  fs::create_directories(evolution);
  WriteFile(".local/share/evolution/calendar/system/calendar.ics",
            "BEGIN:VCALENDAR\r\nCALSCALE:GREGORIAN\r\nPRODID:-//Ximian//NONSGML Evolution Calendar//EN\r\n"
            "VERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:/freeassociation.sourceforge.net/Europe/Lisbon\r\n"
            "X-LIC-LOCATION:Europe/Lisbon\r\nBEGIN:STANDARD\r\nTZNAME:WET\r\nDTSTART:19701025T020000\r\n"
            "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nEND:STANDARD\r\n"
            "END:VTIMEZONE\r\n"
            "BEGIN:VEVENT\r\nUID:0c1d2e3f4a5b6c7d8e9f@host\r\nDTSTAMP:20241101T100000Z\r\n"
            "DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Lisbon:20241205T143000\r\n"
            "DTEND;TZID=/freeassociation.sourceforge.net/Europe/Lisbon:20241205T153000\r\n"
            "SEQUENCE:2\r\nSUMMARY:Dentist\\, Dr. Sousa\r\nLOCATION:Rua do Ouro 5\r\n"
            "DESCRIPTION:Bring the insurance\r\n  card\r\nCLASS:PUBLIC\r\nTRANSP:OPAQUE\r\n"
            "CREATED:20241101T100000Z\r\nLAST-MODIFIED:20241101T100000Z\r\n"
            "BEGIN:VALARM\r\nX-EVOLUTION-ALARM-UID:20241101T100000Z-1@host\r\nACTION:DISPLAY\r\n"
            "TRIGGER;VALUE=DURATION;RELATED=START:-PT15M\r\nDESCRIPTION:Dentist\r\nEND:VALARM\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:11@host\r\nDTSTAMP:20241101T100000Z\r\nDTSTART;VALUE=DATE:20241224\r\n"
            "DTEND;VALUE=DATE:20241225\r\nSUMMARY:Christmas Eve\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  Frame().SendCommand(tabcmd::kEvents);
  EXPECT_TRUE(DropOnWindow(*FilesOffer({evolution / "calendar.ics"})).dropAccepted);

  // Thunderbird's own calendar in the same profile (calendar-data/local.sqlite
  // as Thunderbird lays it out: times in microseconds since 1970 UTC, the
  // location and description as properties, the alarm as its iCalendar
  // text), the profiles folder dropped on the events tab.
  fs::create_directories(chosen / "calendar-data");
  ASSERT_EQ(makeBook(chosen / "calendar-data" / "local.sqlite",
                     "CREATE TABLE cal_calendar_schema_version (version INTEGER);"
                     "INSERT INTO cal_calendar_schema_version VALUES (23);"
                     "CREATE TABLE cal_events (cal_id TEXT, id TEXT, time_created INTEGER, last_modified INTEGER, "
                     "title TEXT, priority INTEGER, privacy TEXT, ical_status TEXT, flags INTEGER, "
                     "event_start INTEGER, event_end INTEGER, event_stamp INTEGER, event_start_tz TEXT, "
                     "event_end_tz TEXT, recurrence_id INTEGER, recurrence_id_tz TEXT, alarm_last_ack INTEGER, "
                     "offline_journal INTEGER);"
                     "CREATE TABLE cal_todos (cal_id TEXT, id TEXT, time_created INTEGER, last_modified INTEGER, "
                     "title TEXT, priority INTEGER, privacy TEXT, ical_status TEXT, flags INTEGER, todo_entry INTEGER, "
                     "todo_due INTEGER, todo_completed INTEGER, todo_complete INTEGER, todo_entry_tz TEXT, "
                     "todo_due_tz TEXT, todo_completed_tz TEXT, recurrence_id INTEGER, recurrence_id_tz TEXT, "
                     "alarm_last_ack INTEGER, todo_stamp INTEGER, offline_journal INTEGER);"
                     "CREATE TABLE cal_properties (item_id TEXT, key TEXT, value BLOB, recurrence_id INTEGER, "
                     "recurrence_id_tz TEXT, cal_id TEXT);"
                     "CREATE TABLE cal_alarms (cal_id TEXT, item_id TEXT, recurrence_id INTEGER, "
                     "recurrence_id_tz TEXT, icalString TEXT);"
                     // 2024-12-09 18:00 to 19:30 in floating time (the wall clock wherever the user is).
                     "INSERT INTO cal_events VALUES ('c1','ev1',1730455200000000,1730455200000000,'Choir, then dinner',"
                     "0,NULL,NULL,20,1733767200000000,1733772600000000,1730455200000000,'floating','floating',"
                     "NULL,NULL,NULL,NULL);"
                     "INSERT INTO cal_properties VALUES ('ev1','LOCATION','Igreja de S. Roque',NULL,NULL,'c1');"
                     "INSERT INTO cal_properties VALUES ('ev1','DESCRIPTION','Bring the scores' || char(10) || "
                     "'and a torch',NULL,NULL,'c1');"
                     "INSERT INTO cal_alarms VALUES ('c1','ev1',NULL,NULL,'BEGIN:VALARM' || char(13,10) || "
                     "'ACTION:DISPLAY' || char(13,10) || 'TRIGGER;VALUE=DURATION:-PT1H' || char(13,10) || "
                     "'DESCRIPTION:Default Mozilla Description' || char(13,10) || 'END:VALARM');"
                     // A moved occurrence of a repeated event is not an event of its own.
                     "INSERT INTO cal_events VALUES ('c1','ev1',1730455200000000,1730455200000000,'Moved choir',"
                     "0,NULL,NULL,20,1734372000000000,1734377400000000,1730455200000000,'floating','floating',"
                     "1734372000000000,'floating',NULL,NULL);"),
            0);
  EXPECT_TRUE(DropOnWindow(*FilesOffer({thunderbird})).dropAccepted);
  const CCalendarItem* choir = nullptr;
  for (const auto& item : document.calendar()) {
    if (item->GetSummary() == "Choir, then dinner") choir = item.get();
    EXPECT_NE(item->GetSummary(), "Moved choir");
  }
  ASSERT_NE(choir, nullptr);
  EXPECT_EQ(choir->kind, CCalendarItem::kEvent);
  EXPECT_EQ(choir->GetLocation(), "Igreja de S. Roque");
  EXPECT_EQ(choir->GetDescription(), "Bring the scores\r\nand a torch");
  const CCalendarItem* dentist = nullptr;
  const CCalendarItem* eve = nullptr;
  for (const auto& item : document.calendar()) {
    if (item->GetSummary() == "Dentist, Dr. Sousa") dentist = item.get();
    if (item->GetSummary() == "Christmas Eve") eve = item.get();
  }
  ASSERT_NE(dentist, nullptr);
  ASSERT_NE(eve, nullptr);
  EXPECT_EQ(dentist->kind, CCalendarItem::kEvent);
  EXPECT_EQ(dentist->GetLocation(), "Rua do Ouro 5");
  EXPECT_EQ(dentist->GetDescription(), "Bring the insurance card");
  const auto wall = [](const plat::SystemTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.year, t.month, t.day, t.hour, t.minute);
    return std::string(text);
  };
  EXPECT_EQ(wall(dentist->start), "2024-12-05 14:30");
  EXPECT_EQ(wall(dentist->end), "2024-12-05 15:30");
  EXPECT_TRUE(dentist->alarmOn);
  EXPECT_EQ(wall(dentist->alarmTime), "2024-12-05 14:15");
  EXPECT_EQ(wall(eve->start), "2024-12-24 00:00");
  EXPECT_FALSE(eve->alarmOn);
  EXPECT_EQ(wall(choir->start), "2024-12-09 18:00");
  EXPECT_EQ(wall(choir->end), "2024-12-09 19:30");
  EXPECT_TRUE(choir->alarmOn);
  EXPECT_EQ(wall(choir->alarmTime), "2024-12-09 17:00");
  EXPECT_TRUE(document.IsCalendarModified());

  // Evolution's drag of a task hands over its iCalendar as text/calendar:
  // dropped on the tasks tab it is a task with its due time and its alarm
  // half an hour before its start.
  Frame().SendCommand(tabcmd::kTasks);
  auto drag = std::make_unique<QMimeData>();
  drag->setData("text/calendar",
                "BEGIN:VCALENDAR\r\nPRODID:-//Ximian//NONSGML Evolution Calendar//EN\r\nVERSION:2.0\r\n"
                "METHOD:PUBLISH\r\nBEGIN:VTODO\r\nUID:20241102T080000Z-7@host\r\nDTSTAMP:20241102T080000Z\r\n"
                "SUMMARY:Renew passport\r\nDTSTART;TZID=/freeassociation.sourceforge.net/Europe/Lisbon:20250110T090000\r\n"
                "DUE;TZID=/freeassociation.sourceforge.net/Europe/Lisbon:20250110T170000\r\nSTATUS:NEEDS-ACTION\r\n"
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DURATION;RELATED=START:-PT30M\r\nEND:VALARM\r\n"
                "END:VTODO\r\nEND:VCALENDAR\r\n");
  EXPECT_TRUE(DropOnWindow(*drag).dropAccepted);
  const CCalendarItem* task = nullptr;
  for (const auto& item : document.calendar()) {
    if (item->GetSummary() == "Renew passport") task = item.get();
  }
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->kind, CCalendarItem::kTask);
  EXPECT_TRUE(task->hasDue);
  EXPECT_EQ(wall(task->due), "2025-01-10 17:00");
  EXPECT_TRUE(task->alarmOn);
  EXPECT_EQ(wall(task->alarmTime), "2025-01-10 08:30");
}

}  // namespace
}  // namespace dravinsel::frametest
