// File > Export: the save dialog with its element choices (templates 185 and
// 342) driven through the UI driver - which elements each type allows, the
// default extension, what comes back after OK - and the whole command on a
// real document, each kind's file read back by an independent reader.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <fstream>
#include <sstream>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/messages/ExportDlg.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::uitest {
namespace {

using namespace plat::ui;
namespace fs = std::filesystem;

// Label and pattern alternate between bars, and a double bar ends the list. Positions are counted
// from 1: the file, vCard, vCalendar, text, then delimited text at 5.
constexpr char kExportExtendedFilter[] =
    "Dravinsel (*.dvz)|*.dvz|VCard (*.vcf)|*.vcf|VCalendar (*.vcs)|*.vcs|Text (*.txt)|*.txt|Formatted text (*.csv)|*.csv||";
// Without vCalendar the later types move up, so text is 3 here and 4 in the extended list, and
// delimited text 4 instead of 5. A position therefore means something only together with its list.
constexpr char kExportSimpleFilter[] =
    "Dravinsel (*.dvz)|*.dvz|VCard (*.vcf)|*.vcf|Text (*.txt)|*.txt|Delimited text (*.csv)|*.csv||";

// Holds the driver, a folder for the files and two readers of the open dialog's state.
// FileExportTest builds on it to run the whole command.
class ExportDlgTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)EnsureQtApplication();
  }
  // The five element buttons as the dialog shows them: "B+" checked and
  // enabled, "e-" unchecked and disabled, "." absent.
  std::string ElementStates() const {
    std::string out;
    // The letters follow the order of the button ids, which run without a gap from the address
    // book through events, tasks and messages to all. The same index is the dialog's choice
    // number, so M at index 3 is m_choice 3.
    const char letters[] = {'B', 'E', 'K', 'M', 'A'};
    for (int id = CExportDlg::kAddressBook; id <= CExportDlg::kAll; ++id) {
      const char letter = letters[id - CExportDlg::kAddressBook];
      if (ui.Active().FindControl(id) == nullptr) {
        // The simple template has no event and task buttons. They still take their places in the
        // string, so the other letters stay where a case expects them.
        out += ". ";
        continue;
      }
      // Shifts an upper case letter to its lower case one, M to m, for a button that is not
      // checked.
      out += ui.IsChecked(id) ? letter : static_cast<char>(letter - 'A' + 'a');
      out += ui.IsEnabled(id) ? "+ " : "- ";
    }
    // Takes off the space after the last entry. Each of the five turns appends something, so the
    // string is not empty here.
    out.pop_back();
    return out;
  }
  // The cast is unchecked, so this holds only while the export dialog is the active window.
  std::string DefaultExtension() const { return static_cast<CExportDlg&>(ui.Active()).defaultExtension(); }

  nuvtest::TempDir dir;
  // Mutable because ElementStates and DefaultExtension are const and still have to ask the driver
  // for the active window and its controls.
  mutable nuvtest::UiDriver ui;
};

// One run of the dialog: the preset goes into its members, then come the element clicks and the
// type. The states and extension are read while it is still open, the choice and position after
// OK.
struct ExportTypeCase {
  const char* what;
  bool extended;
  int presetChoice;
  int presetPosition;
  std::vector<int> clicks;  // element buttons clicked, after the preset
  int typePosition;         // the type then chosen (0: none)
  const char* states;
  const char* extension;
  int choice;  // what comes back after OK
  int position;
};

TEST_F(ExportDlgTest, TheTypeDecidesTheElementsAndTheExtension) {
  // Two rules run through the rows. A type disables the elements it cannot hold, and the choice
  // stays if the type allows it, else it falls to the first one allowed. So tasks (2) survive the
  // change to vCalendar, but with text they give way to the address book (0), and the address book
  // gives way to events (1) under vCalendar. The last row shows the rule at work on opening, with
  // nothing clicked.
  const ExportTypeCase cases[] = {
      {"extended, as preset", true, 3, 1, {}, 0, "b+ e+ k+ M+ a+", "dvz", 3, 1},
      {"extended, vCard", true, 3, 1, {}, 2, "B+ e- k- m- a-", "vcf", 0, 2},
      {"extended, vCalendar", true, 0, 1, {}, 3, "b- E+ k+ m- a-", "vcs", 1, 3},
      {"extended, vCalendar keeps tasks", true, 2, 1, {}, 3, "b- e+ K+ m- a-", "vcs", 2, 3},
      {"extended, text after tasks", true, 2, 1, {}, 4, "B+ e- k- m+ a+", "txt", 0, 4},
      {"extended, text keeps messages", true, 3, 1, {}, 4, "b+ e- k- M+ a+", "txt", 3, 4},
      {"extended, delimited text", true, 4, 1, {}, 5, "B+ e- k- m- a-", "csv", 0, 5},
      {"extended, back to the file", true, 0, 2, {}, 1, "B+ e+ k+ m+ a+", "dvz", 0, 1},
      {"simple, text", false, 0, 1, {}, 3, "B+ . . m+ a+", "txt", 0, 3},
      {"simple, delimited text", false, 4, 1, {}, 4, "B+ . . m- a-", "csv", 0, 4},
      {"simple, all, then text", false, 0, 1, {CExportDlg::kAll}, 3, "b+ . . m+ A+", "txt", 4, 3},
      {"simple, preset messages with vCard", false, 3, 2, {}, 0, "B+ . . m- a-", "vcf", 0, 2},
  };
  for (const ExportTypeCase& c : cases) {
    // Each case has its own dialog, so no choice is carried over from the row before.
    CExportDlg dialog(nullptr, c.extended ? kExportExtendedFilter : kExportSimpleFilter, c.extended);
    dialog.SetFolder(dir.path());
    dialog.m_choice = c.presetChoice;
    dialog.m_position = c.presetPosition;
    const int result = ui.RunModal([&] { return dialog.DoModal(); },
                                   [&] {
                                     EXPECT_EQ(ui.Active().templateId(), c.extended ? 342u : 185u) << c.what;
                                     // The elements are clicked before the type changes, because
                                     // the new type may disable the very button a case wants to
                                     // press.
                                     for (const int id : c.clicks) ui.Click(id);
                                     // Positions count from 1 and the rows of the box from 0; a
                                     // case with 0 leaves the preset type alone.
                                     if (c.typePosition > 0) ui.SelectRow(TemplateFileDialog::kTypeCombo, c.typePosition - 1);
                                     EXPECT_EQ(ElementStates(), c.states) << c.what;
                                     EXPECT_EQ(DefaultExtension(), c.extension) << c.what;
                                     // Typed without an extension, so the path checked after OK
                                     // shows that the type's own one was added: out.vcf for vCard,
                                     // for instance.
                                     ui.Type(TemplateFileDialog::kFileNameEdit, "out");
                                     ui.Click(IDOK);
                                   });
    ASSERT_EQ(result, IDOK) << c.what;
    EXPECT_EQ(dialog.m_choice, c.choice) << c.what;
    EXPECT_EQ(dialog.m_position, c.position) << c.what;
    EXPECT_EQ(dialog.GetPathName(), dir / ("out." + std::string(c.extension))) << c.what;
  }
}

TEST_F(ExportDlgTest, MessagesChosenWhileTheTypeHoldsOnlyContactsTakeTheTypeBackToTheFile) {
  for (const bool extended : {true, false}) {
    // Position 2 is vCard in both lists, and delimited text is 5 in the extended list but 4 in the
    // simple one. These are the types that hold nothing but the address book.
    for (const int contactsOnlyPosition : {2, extended ? 5 : 4}) {
      CExportDlg dialog(nullptr, extended ? kExportExtendedFilter : kExportSimpleFilter, extended);
      dialog.SetFolder(dir.path());
      (void)ui.RunModal([&] { return dialog.DoModal(); },
                        [&] {
                          // The type box moved without a change report (as another
                          // window's selection would): the buttons are still open.
                          dialog.SetTypeComboIndex(contactsOnlyPosition - 1);
                          // The box counts from 0 and the filter index from 1. Both are moved, so
                          // the dialog's idea of the type agrees with what the box shows.
                          dialog.SetFilterIndexValue(contactsOnlyPosition);
                          ui.Click(CExportDlg::kMessages);
                          EXPECT_EQ(static_cast<QComboBox&>(ui.Control(TemplateFileDialog::kTypeCombo)).currentIndex(), 0);
                          EXPECT_EQ(DefaultExtension(), "dvz");
                          ui.Click(IDCANCEL);
                        });
      // Read after Cancel: the dialog updates both members as the buttons are clicked and does not
      // wait for OK.
      EXPECT_EQ(dialog.m_position, 1) << extended << " " << contactsOnlyPosition;
      EXPECT_EQ(dialog.m_choice, 3);
    }
  }
}

TEST_F(ExportDlgTest, TheRangeAndAnExistingFileAreTheUsersChoice) {
  // With this file in place, OK on the name "old" finds old.dvz and has to ask before it goes on.
  std::ofstream(dir / "old.dvz") << "kept";
  CExportDlg dialog(nullptr, kExportSimpleFilter, false);
  dialog.SetFolder(dir.path());
  // Range 1 opens with the selected elements checked; the click on all elements below brings 0
  // back.
  dialog.m_range = 1;
  const int result = ui.RunModal([&] { return dialog.DoModal(); },
                                 [&] {
                                   EXPECT_TRUE(ui.IsChecked(CExportDlg::kSelectedElements));
                                   ui.Click(CExportDlg::kAllElements);
                                   ui.Type(TemplateFileDialog::kFileNameEdit, "old");
                                   // The answer must be waiting before the click, because the box
                                   // opens inside the handling of OK and nothing after the click
                                   // runs until it is closed.
                                   ui.AnswerNextMessageBox(IDNO);
                                   ui.Click(IDOK);
                                   ASSERT_EQ(ui.MessageBoxes().size(), 1u) << "the dialog stays";
                                   EXPECT_NE(ui.MessageBoxes()[0].text.find("already exists"), std::string::npos);
                                   // The name is still in its field after the refusal, so a second
                                   // OK asks the same question again.
                                   ui.AnswerNextMessageBox(IDYES);
                                   ui.Click(IDOK);
                                 });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_range, 0);
  EXPECT_EQ(dialog.GetPathName(), dir / "old.dvz");
}

TEST_F(ExportDlgTest, ScreenshotsOfBothTemplates) {
  // The empty files and the folder are only there to give the dialog something to list in the
  // pictures.
  std::ofstream(dir / "contacts.vcf") << "";
  std::ofstream(dir / "backup.dvz") << "";
  fs::create_directories(dir / "Exports");
  for (const bool extended : {false, true}) {
    CExportDlg dialog(nullptr, extended ? kExportExtendedFilter : kExportSimpleFilter, extended);
    dialog.SetFolder(dir.path());
    dialog.m_choice = 3;
    (void)ui.RunModal([&] { return dialog.DoModal(); },
                      [&] {
                        ui.Type(TemplateFileDialog::kFileNameEdit, "messages");
                        // Lets the dialog finish painting the typed name before the picture is
                        // taken.
                        PumpWaitingMessages();
                        EXPECT_TRUE(nuvtest::UiDriver::Screenshot(
                            *ui.Active().widget(),
                            ScreenshotFolder() / (extended ? "export_dialog_342.png" : "export_dialog_185.png")));
                        ui.Click(IDCANCEL);
                      });
  }
}

// --- the command on a document ------------------------------------------------

class FileExportTest : public ExportDlgTest {
 protected:
  void SetUp() override {
    ExportDlgTest::SetUp();
    document = std::make_unique<CGSMSyncDoc>(&sync);
    // One number stands outside any contact and the other belongs to Paul, so an export of the
    // address book has to gather from both places.
    document->GetUnassignedNumbersEntry().AddNumber("Odile", "+33611223344", 1, 4, 1);
    auto paul = std::make_unique<CContact>("Martin", "Paul", "Acme");
    paul->AddNumber("Paul", "+33622334455", 0, -1, 1);
    (void)document->AddContact(std::move(paul));
    // The semicolon is a separator in the delimited text, and here it sits inside the message. The
    // text has to come back whole from the synchronisation file and from the plain text.
    document->AddMessage(test::SampleMessage(1, 2, 1, "See you; at eight", "+33611223344", 1700000000));
    (void)document->AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kEvent, "Dentist"));
    (void)document->AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kTask, "Taxes"));
  }
  // Runs the command, choosing the type at `position`, the element button
  // and the file name.
  bool Export(bool calendar, int position, int element, const std::string& name) {
    bool written = false;
    (void)ui.RunModal(
        [&] {
          written = OnFileExport(*document, calendar, nullptr);
          return 0;
        },
        [&] {
          // The type goes first, since choosing it may move the element choice and enable or
          // disable the buttons; a click made earlier could be overridden.
          ui.SelectRow(TemplateFileDialog::kTypeCombo, position - 1);
          if (element != 0) ui.Click(element);
          auto& folder = static_cast<QComboBox&>(ui.Control(TemplateFileDialog::kFolderCombo));
          (void)folder;
          // A full path is given, so the file lands in the test's folder whatever folder the
          // dialog opened on. The extension is left for the dialog to add.
          ui.Retype(TemplateFileDialog::kFileNameEdit, (dir / name).string());
          ui.Click(IDOK);
        });
    return written;
  }
  // Opened in binary mode so that the line ends stay as written. A file that cannot be opened
  // gives an empty string, which the searches in the tests then report.
  static std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Must stay above the document, which is given its address: it is then built first and destroyed
  // last.
  test::FakeDocumentSync sync;
  std::unique_ptr<CGSMSyncDoc> document;
};

TEST_F(FileExportTest, TheSynchronisationFileReadsBackInOurReaderAndInConfigparser) {
  ASSERT_TRUE(Export(true, 1, CExportDlg::kAll, "all"));
  const fs::path file = dir / "all.dvz";
  ASSERT_TRUE(fs::exists(file));
  // A second, empty document with no synchronisation behind it, so whatever it holds afterwards
  // came from the file.
  CGSMSyncDoc reread(nullptr);
  ASSERT_TRUE(reread.LoadExportFile(file, 4, false));
  // ASSERT and not EXPECT, because the next line takes the first message without a further check.
  ASSERT_EQ(reread.messages().size(), 1u);
  EXPECT_EQ(reread.messages()[0]->text(), "See you; at eight");
  EXPECT_NE(reread.FindNumber("+33622334455"), nullptr);
  EXPECT_NE(reread.FindNumber("+33611223344"), nullptr);
  // A second reader of the same file that shares no code with the document. The answer has to be
  // 1, not the -1 in the query.
  const std::vector<std::string> read = test::ReadWithConfigParser(dir, file.string(), {"INFOS|EXPORTVERSION|-1"});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], "1");
  const std::string text = ReadText(file);
  EXPECT_NE(text.find("[SMS]"), std::string::npos);
}

TEST_F(FileExportTest, VCardAndVCalendarReadBackInGammu) {
  // No element is clicked: vCard holds only the address book, so the dialog has already settled on
  // it.
  ASSERT_TRUE(Export(true, 2, 0, "book"));
  const std::string vcf = ReadText(dir / "book.vcf");
  const std::vector<test::GammuEntry> card = test::RunGammuDecode(dir, "vcard", vcf, "ansi");
  // Fails only when both lists are empty, so it is enough that a number was read as either kind.
  EXPECT_FALSE(test::GammuValues(card, "Number_General").empty() && test::GammuValues(card, "Number_Mobile").empty())
      << vcf;
  ASSERT_TRUE(Export(true, 3, CExportDlg::kTasks, "todo"));
  const std::string vcs = ReadText(dir / "todo.vcs");
  const std::vector<test::GammuEntry> todo = test::RunGammuDecode(dir, "vcs", vcs, "ansi");
  // The whole list is compared, so this also shows that the event stayed out of the tasks' file.
  // The events' file is checked the same way for the task.
  EXPECT_EQ(test::GammuValues(todo, "TEXT"), std::vector<std::string>{"Taxes"}) << vcs;
  ASSERT_TRUE(Export(true, 3, CExportDlg::kEvents, "events"));
  const std::vector<test::GammuEntry> event = test::RunGammuDecode(dir, "vcs", ReadText(dir / "events.vcs"), "ansi");
  EXPECT_EQ(test::GammuValues(event, "TEXT"), std::vector<std::string>{"Dentist"});
}

TEST_F(FileExportTest, DelimitedTextReadsBackInPythonsCsvModule) {
  ASSERT_TRUE(Export(false, 4, 0, "book"));
  const fs::path file = dir / "book.csv";
  ASSERT_TRUE(fs::exists(file));
  // An empty newline argument leaves line ends to the csv module, as Python's documentation asks,
  // and latin-1 can decode any byte. The fields come back joined by bars, so a wrongly split row
  // would show in the header compared below.
  const char* script = R"PY(
import csv, sys
with open(sys.argv[1], encoding='latin-1', newline='') as f:
    for row in csv.reader(f, delimiter=';'):
        print('|'.join(row))
)PY";
  int status = 0;
  const std::string out = test::RunPython(dir, script, "'" + file.string() + "'", &status);
  ASSERT_EQ(status, 0) << out;
  std::istringstream lines(out);
  std::string header;
  // Only the header is taken from the stream. The stream has its own copy of the output, so the
  // searches below still see the full text.
  std::getline(lines, header);
  EXPECT_EQ(header, "Last name|Number|Memory|Position|Type");
  EXPECT_NE(out.find("+33622334455"), std::string::npos) << out;
  EXPECT_NE(out.find("+33611223344"), std::string::npos) << out;
}

TEST_F(FileExportTest, TextInTheSimpleListIsRememberedAsTextAndComesBackAsIt) {
  ASSERT_TRUE(Export(false, 3, CExportDlg::kMessages, "messages"));
  const std::string text = ReadText(dir / "messages.txt");
  EXPECT_NE(text.find("See you; at eight"), std::string::npos) << text;
  const plat::RegKey settings = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
  // Text is position 3 in the simple list but is stored as 4, its place in the extended one. The
  // next opening has to turn the 4 back into 3, or the simple list would open on delimited text.
  EXPECT_EQ(settings.GetDword("ModeExportType", 0), 4u) << "the five-kind number of text";
  EXPECT_EQ(settings.GetDword("ModeExport", 0), 3u);
  // The next export opens on text again, in the folder of this one.
  (void)ui.RunModal([&] { return OnFileExport(*document, false, nullptr) ? 1 : 0; },
                    [&] {
                      EXPECT_EQ(static_cast<QComboBox&>(ui.Control(TemplateFileDialog::kTypeCombo)).currentText().toStdString(),
                                "Text (*.txt)");
                      EXPECT_TRUE(ui.IsChecked(CExportDlg::kMessages));
                      // Both sides must be in canonical form, as the temporary folder may be
                      // reached through a link and the same place would then have two spellings.
                      EXPECT_EQ(static_cast<TemplateFileDialog&>(ui.Active()).folder(), fs::weakly_canonical(dir.path()));
                      ui.Click(IDCANCEL);
                    });
}

TEST_F(FileExportTest, ACombinationThatWritesNothingMakesNoFile) {
  // The vCalendar type with "All" cannot be chosen in the dialog; vCard
  // with messages falls back to the address book.
  ASSERT_TRUE(Export(true, 2, 0, "x"));
  EXPECT_TRUE(fs::exists(dir / "x.vcf"));
  const plat::RegKey settings = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
  // The default of 9 is no element, so the 0 read here was really stored by the export and stands
  // for the address book.
  EXPECT_EQ(settings.GetDword("ModeExport", 9), 0u);
  // Goes to the document directly, since the dialog does not offer this pair. Position 3 is
  // vCalendar in the list that offers the calendar, and its files hold either events or tasks, not
  // everything. The export must answer false and also leave no empty file behind.
  ExportRequest request;
  request.path = dir / "nothing.vcs";
  request.filterIndex = 3;
  request.calendarOffered = true;
  request.content = exportmode::kAll;
  EXPECT_FALSE(document->ExportByKind(request));
  EXPECT_FALSE(fs::exists(request.path));
}

}  // namespace
}  // namespace dravinsel::uitest
