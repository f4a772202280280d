// Printing the address book and the message lists of the running program
// to PDF files, read back by poppler's pdftotext and rendered by pdftoppm
// (independent programs): rows, cut and wrapped texts, page footers, the
// notepad style's page rules, the style dialog and the print set-up.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/shell/frame/PrintJob.h"
#include "phonemanager/shell/frame/PrintStyleDlg.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/shell/frame/tests/AppFixture.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/messages/MessageList.h"
#include "platform/ui/PrinterContext.h"
#include "testing/OracleProcess.h"

namespace dravinsel::frametest {
namespace {

namespace fs = std::filesystem;

// Given to contact 0 by StartWithBook. It must stay too long for the table's name column and for
// one notepad line, and must keep "Maximilian Alexander Ferdinand" at its start and "Wittelsbach"
// at its end, since the tests look for those pieces.
constexpr char kLongName[] =
    "Maximilian Alexander Ferdinand Leopold Konstantin Hohenzollern-Sigmaringen von Hohenberg-Schwarzenberg "
    "und Thurn-Taxis-Wittelsbach";

// A page of a PDF rendered in grey (pdftoppm -gray, a binary PGM).
struct PrintedPage {
  // Zero sizes and no pixels mean the file could not be read; a caller checks the height before it
  // trusts the page.
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
  // Pixels are stored row by row, one byte each: on a page 1000 wide, At(3, 2) reads byte 2003.
  // Nothing checks the range, so x and y must lie inside the page.
  [[nodiscard]] unsigned char At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads the text header (magic, width, height, greatest grey value) with stream extraction and the
// pixels as raw bytes. A missing file, another format or a file that ends early gives an empty
// page instead of a failure here.
PrintedPage ReadPrintedPgm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  PrintedPage page;
  in >> magic >> page.width >> page.height >> maxValue;
  // Exactly one whitespace byte separates the header from the pixels. Left in place it would
  // become the first pixel and shift the rest by one; skipping all whitespace instead could
  // swallow dark pixels whose values look like blanks.
  in.get();
  page.pixels.resize(static_cast<std::size_t>(page.width) * page.height);
  in.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()));
  // A short read sets the stream's fail state, so a truncated file ends here too.
  if (magic != "P5" || !in) page = {};
  return page;
}

// The rows of a rendered page where a printed rule runs: dark over at
// least 70 % of the width between the left margin and 0.86 of the page.
std::vector<int> PrintedRuleRows(const PrintedPage& page) {
  std::vector<int> rows;
  // The two pixels at either end keep rounding from putting the edge of the range beyond the rule.
  // A page 1000 wide is examined from x = 72 up to, but not including, 858.
  const int left = static_cast<int>(0.07 * page.width) + 2;
  const int right = static_cast<int>(0.86 * page.width) - 2;
  for (int y = 0; y < page.height; ++y) {
    int dark = 0;
    for (int x = left; x < right; ++x) dark += page.At(x, y) < 200 ? 1 : 0;
    // Whole-number form of the 70 % test: of 786 columns at least 551 must be dark. A rule several
    // pixels thick is counted once: after a hit at row 100, rows 101 and 102 are passed over, and
    // row 103 could count again. The check for an empty list must come before back().
    if (dark * 10 >= (right - left) * 7 && (rows.empty() || rows.back() < y - 2)) rows.push_back(y);
  }
  return rows;
}

// Prints the list on show in the running program to a PDF in scratch_, then judges the result with
// outside tools: text and page count through PdfText and PdfPages, pixels through Render and
// PrintedRuleRows. A test first fills the document with StartWithBook or AddMessage, then shows
// the tab, then prints, because PrintShown takes whatever list is current.
class PrintTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    scratch_ = dataRoot() / "print";
    fs::create_directories(scratch_);
  }

  // The program on the demonstration phone, with `contacts` more computer
  // contacts (the first with a long name) and `messages` more messages.
  CGSMSyncDoc& StartWithBook(int contacts) {
    CGSMSyncDoc& doc = StartDemonstration();
    for (int i = 0; i < contacts; ++i) {
      auto contact = std::make_unique<CContact>(i == 0 ? "Hohenzollern-Sigmaringen" : "Person" + std::to_string(i),
                                                i == 0 ? "Maximilian" : "Paula", "Firm " + std::to_string(i));
      if (i == 0) contact->SetFullName(std::string_view(kLongName));
      contact->SetText(ContactField::Email, "p" + std::to_string(i) + "@ex.org");
      (void)contact->AddNumber(i == 0 ? std::string("Max H.") : "Paula " + std::to_string(i),
                               "+4930" + std::to_string(100000 + i), storage::kComputer, -1, numtype::kMain);
      // Ownership passes to the document; `contact` is empty afterwards.
      doc.AddUser(std::move(contact));
    }
    // The contacts went straight into the document, so the tab is brought up and the list is then
    // filled explicitly before anything is printed from it.
    Frame().SendCommand(tabcmd::kAddressBook);
    Pump();
    Frame().GetTabView()->GetAddressList()->Fill();
    Pump();
    return doc;
  }

  void AddMessage(CGSMSyncDoc& doc, int status, const std::string& text, std::time_t time) {
    auto message = std::make_unique<CMessageRecord>();
    // The number comes from the count of messages so far, which gives messages added in a row
    // different senders: with two present, the next is +491705550002.
    const std::string number = "+49170" + std::to_string(5550000 + static_cast<int>(doc.messages().size()));
    message->SetFields(0, -1, status, time, 0, &number, &text, false, -1, 255, 0, "");
    (void)doc.AddMessage(std::move(message));
  }

  void ShowTab(unsigned command) {
    Frame().SendCommand(command);
    Pump();
    // A tab whose current list is not a CReportList is shown but not refilled.
    if (auto* list = dynamic_cast<CReportList*>(Frame().GetTabView()->GetCurrentList())) list->Fill();
    Pump();
  }

  // Prints the current list in the table or notepad style; with `printAll` false just the selected
  // lines go out. The path comes back even when printing failed, so the failure is recorded here
  // and the caller's own checks on the file still run. EXPECT is used because gtest's fatal
  // assertions cannot stand in a function that returns a value.
  fs::path PrintShown(const std::string& name, bool notepad, bool printAll = true) {
    const fs::path pdf = scratch_ / (name + ".pdf");
    auto output = plat::ui::PrinterDocument::OpenPdf(pdf);
    EXPECT_NE(output, nullptr);
    if (!output) return pdf;
    EXPECT_TRUE(Frame().GetTabView()->PrintList(*output, notepad, printAll));
    return pdf;
  }

  // Pages count from 1; the default 0 reads the whole document. The layout option keeps table
  // columns side by side, so that a row's cells stay on one line of the text.
  std::string PdfText(const fs::path& pdf, int page = 0) {
    std::vector<std::string> argv{"/usr/bin/pdftotext", "-layout"};
    // First and last page are the same number, which limits the output to that page.
    if (page > 0) argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    argv.insert(argv.end(), {pdf.string(), "-"});
    const nuvtest::OracleRun run = nuvtest::RunOracle(argv, scratch_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }

  int PdfPages(const fs::path& pdf) {
    const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/pdfinfo", pdf.string()}, scratch_);
    const auto at = run.out.find("Pages:");
    // Skips the six characters of "Pages:"; stoi passes over the blanks that follow. Output
    // without that label gives -1, which no expected page count matches.
    return at == std::string::npos ? -1 : std::stoi(run.out.substr(at + 6));
  }

  // Renders every page at `dpi`; the PGM files in order.
  std::vector<fs::path> Render(const fs::path& pdf, int dpi, const std::string& prefix, bool png = false) {
    // `out` is the start of a file name, not a folder: pdftoppm adds a dash, the page number and
    // the extension. That is why the parent folder is created below.
    const fs::path out = (png ? FrameScreenshotFolder() : scratch_) / prefix;
    fs::create_directories(out.parent_path());
    std::vector<std::string> argv{"/usr/bin/pdftoppm", "-r", std::to_string(dpi)};
    if (png) argv.push_back("-png");
    else argv.push_back("-gray");
    argv.insert(argv.end(), {pdf.string(), out.string()});
    const nuvtest::OracleRun run = nuvtest::RunOracle(argv, scratch_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(out.parent_path())) {
      // The dash in the comparison keeps prefix "n1" from matching files of "n10". Files left in
      // the folder by an earlier call with the same prefix would be picked up as well, so a test
      // that compares two renderings needs two prefixes.
      if (e.path().filename().string().rfind(prefix + "-", 0) == 0) pages.push_back(e.path());
    }
    // Directory order is unspecified. Sorting by name gives page order because pdftoppm pads its
    // page numbers with zeros to equal length.
    std::sort(pages.begin(), pages.end());
    return pages;
  }

  // Counts occurrences that do not overlap. `what` must not be empty, or the search would stay at
  // the same place.
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
  }

  fs::path scratch_;
};

TEST_F(PrintTest, AddressBookTablePagesCutTheLongNameAndNumberTheFooters) {
  StartWithBook(90);
  const fs::path pdf = PrintShown("contacts_table", false);
  // Fatal, since the loop below asks for pages 1 to 3 one by one.
  ASSERT_EQ(PdfPages(pdf), 3);
  const std::string all = PdfText(pdf);
  EXPECT_NE(all.find("Anna Berger"), std::string::npos);
  EXPECT_NE(all.find("p7@ex.org"), std::string::npos);
  // Contacts are numbered from 0, so with 90 of them this is the last one added.
  EXPECT_NE(all.find("Firm 89"), std::string::npos);
  EXPECT_EQ(all.find(kLongName), std::string::npos) << "the long name is cut in its column";
  EXPECT_NE(all.find("Maximilian"), std::string::npos);
  EXPECT_NE(all.find("..."), std::string::npos);
  for (int page = 1; page <= 3; ++page) {
    const std::string text = PdfText(pdf, page);
    EXPECT_NE(text.find("List of contacts - page " + std::to_string(page)), std::string::npos) << text;
    EXPECT_NE(text.find("Full name"), std::string::npos) << "headers again on page " << page;
    // The narrowest columns hold their headers whole.
    for (const char* header : {"Pos.", "Company"}) EXPECT_NE(text.find(header), std::string::npos) << header << "\n" << text;
  }
  (void)Render(pdf, 60, "print_contacts_table", true);
}

TEST_F(PrintTest, AddressBookNotepadWrapsTheLongNameAndKeepsEveryItemOnOnePage) {
  StartWithBook(30);
  const fs::path pdf = PrintShown("contacts_notepad", true);
  const int pages = PdfPages(pdf);
  ASSERT_GE(pages, 3);
  const std::string first = PdfText(pdf, 1);
  EXPECT_NE(first.find("Demonstration - List of contacts"), std::string::npos) << first;
  const std::string all = PdfText(pdf);
  // The heading prints the entry's name whole; the full name's line wraps.
  EXPECT_EQ(all.find(kLongName), std::string::npos) << "the full name's line wraps";
  // Dots mark a cut text in the table style; the notepad style wraps instead, so none may appear.
  EXPECT_EQ(all.find("..."), std::string::npos);
  // How many blanks pdftotext puts between label and value follows the
  // widths of the font the machine gives for the face; the order does not.
  EXPECT_TRUE(std::regex_search(all, std::regex("Full name : +Maximilian Alexander Ferdinand"))) << all;
  EXPECT_NE(all.find("Wittelsbach"), std::string::npos);
  for (int page = 1; page <= pages; ++page) {
    const std::string text = PdfText(pdf, page);
    // Both labels belong to one item, so a page break between them would leave this page with more
    // of one than of the other.
    EXPECT_EQ(Count(text, "Location :"), Count(text, "Type :")) << "an item split on page " << page << "\n" << text;
    EXPECT_NE(text.find("List of contacts - page " + std::to_string(page)), std::string::npos);
  }
  EXPECT_NE(all.find("Computer only"), std::string::npos);
  EXPECT_NE(all.find("SIM card (Pos.1)"), std::string::npos);
  (void)Render(pdf, 60, "print_contacts_notepad", true);
}

TEST_F(PrintTest, MessageListsPrintInBothStyles) {
  CGSMSyncDoc& doc = StartWithBook(0);
  const std::time_t base = 1709280000;  // 2024-03-01
  // The statuses 0 and 1 alternate and both land in the received list; status 3 below goes to the
  // sent list. Times rise by one minute from message to message.
  for (int i = 0; i < 95; ++i) AddMessage(doc, i % 2, "Received note " + std::to_string(i) + " with a line", base + i * 60);
  for (int i = 0; i < 6; ++i) AddMessage(doc, 3, "Sent note " + std::to_string(i), base + i * 60);
  struct Case {
    unsigned tab;
    const char* title;
    const char* correspondent;
    const char* sample;
  };
  const Case cases[] = {{tabcmd::kReceived, "List of incoming messages", "Sender", "Received note 42"},
                        {tabcmd::kSent, "List of messages sent", "Recipient", "Sent note 5"}};
  for (const Case& c : cases) {
    ShowTab(c.tab);
    for (bool notepad : {false, true}) {
      SCOPED_TRACE(std::string(c.title) + (notepad ? " notepad" : " table"));
      const fs::path pdf = PrintShown(std::string(c.correspondent) + (notepad ? "_notepad" : "_table"), notepad);
      const std::string all = PdfText(pdf);
      EXPECT_NE(all.find(c.sample), std::string::npos);
      EXPECT_NE(all.find(c.correspondent), std::string::npos);
      EXPECT_NE(all.find(std::string(c.title) + " - page 1"), std::string::npos) << all;
      // One comparison checks both directions: sent notes must appear in the sent list and must be
      // absent from the received one.
      EXPECT_EQ(all.find("Sent note") != std::string::npos, c.tab == tabcmd::kSent);
    }
  }
  ShowTab(tabcmd::kReceived);
  const fs::path table = PrintShown("received_table", false);
  EXPECT_EQ(PdfPages(table), 3);
  EXPECT_NE(PdfText(table, 3).find("List of incoming messages - page 3"), std::string::npos);
  (void)Render(table, 60, "print_received_table", true);
}

TEST_F(PrintTest, NotepadMessageItemsMoveWholeWithoutARuleOrRunOn) {
  CGSMSyncDoc& doc = StartWithBook(0);
  const std::time_t base = 1709280000;
  // The two lengths are chosen against the page height: about 4,000 characters fit on one page but
  // not below the short items, while about 7,500 do not fit in what is left after them. The marker
  // words at both ends show on which page a text starts and ends.
  std::string fitting = "MOVEDWHOLE";
  for (int i = 0; i < 800; ++i) fitting += " fits";
  fitting += " MOVEDEND";
  std::string taller = "RUNSON";
  for (int i = 0; i < 1500; ++i) taller += " long";
  taller += " RUNSEND";
  // The list shows the newest first: the phone's two short ones and two
  // more (four items on page 1), then the fitting one, then the taller one.
  AddMessage(doc, 1, taller, base);
  // The times set the printing order, not the order of these calls: the short ones at +600 and
  // +660 come first, then this one at +60, then the taller one at `base`.
  AddMessage(doc, 1, fitting, base + 60);
  for (int i = 0; i < 2; ++i) AddMessage(doc, 1, "Short " + std::to_string(i), base + 600 + i * 60);
  ShowTab(tabcmd::kReceived);
  const fs::path pdf = PrintShown("received_notepad_rules", true);
  (void)Render(pdf, 60, "print_received_notepad", true);
  const int pages = PdfPages(pdf);
  ASSERT_GE(pages, 3);
  // Pages start at 1, so 0 means that a marker was not found.
  int movedStart = 0, movedEnd = 0, runStart = 0, runEnd = 0;
  for (int page = 1; page <= pages; ++page) {
    const std::string text = PdfText(pdf, page);
    if (text.find("MOVEDWHOLE") != std::string::npos) movedStart = page;
    if (text.find("MOVEDEND") != std::string::npos) movedEnd = page;
    if (text.find("RUNSON") != std::string::npos) runStart = page;
    if (text.find("RUNSEND") != std::string::npos) runEnd = page;
  }
  EXPECT_EQ(movedStart, 2) << "the fitting item leaves page 1 whole";
  EXPECT_EQ(movedEnd, 2);
  EXPECT_EQ(runStart, 2) << "the taller item starts where the last one ended";
  EXPECT_GT(runEnd, runStart);

  const std::vector<fs::path> rendered = Render(pdf, 100, "rules");
  ASSERT_GE(rendered.size(), 2u);
  const PrintedPage first = ReadPrintedPgm(rendered[0]);
  const PrintedPage second = ReadPrintedPgm(rendered[1]);
  ASSERT_GT(first.height, 0);
  // Page 1: the title's rule, then one rule between each two short items.
  EXPECT_EQ(PrintedRuleRows(first).size(), 4u);
  // Page 2: the moved item has no rule above it; the taller one has.
  const std::vector<int> rules = PrintedRuleRows(second);
  ASSERT_EQ(rules.size(), 1u);
  // The position tells whose rule it is: one in the upper 30 % of the page would stand above the
  // moved item, not between it and the taller one.
  EXPECT_GT(rules[0], second.height * 0.3);
}

TEST_F(PrintTest, PrintingTwiceGivesTheSamePages) {
  StartWithBook(40);
  for (bool notepad : {false, true}) {
    // The names differ between the two runs so that the second rendering does not collect the
    // first one's files. Rendered pixels are compared, not the PDF bytes, which can carry a
    // creation time.
    const std::vector<fs::path> a = Render(PrintShown(notepad ? "n1" : "t1", notepad), 40, notepad ? "n1" : "t1");
    const std::vector<fs::path> b = Render(PrintShown(notepad ? "n2" : "t2", notepad), 40, notepad ? "n2" : "t2");
    ASSERT_EQ(a.size(), b.size());
    // Without this, two empty renderings would pass the comparison unseen.
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(nuvtest::ReadWholeFile(a[i]), nuvtest::ReadWholeFile(b[i])) << "page " << i + 1;
    }
  }
}

TEST_F(PrintTest, SelectedLinesPrintOnlyTheSelection) {
  StartWithBook(10);
  CAddressList& list = *Frame().GetTabView()->GetAddressList();
  // Any selection the list already has would be printed along with the chosen row.
  list.ClearStateOfSelected(plat::ui::LVIS_SELECTED);
  int selected = -1;
  for (int row = 0; row < list.GetItemCount(); ++row) {
    // "Paula 3" is the label of the number, not the contact's name. With ten contacts the indexes
    // end at 9, so no "Paula 30" can be confused with it.
    if (list.GetEntry(row) != nullptr && list.GetEntry(row)->GetName() == "Paula 3") selected = row;
  }
  ASSERT_GE(selected, 0);
  (void)list.SetItemState(selected, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
  const std::string text = PdfText(PrintShown("selection", false, false));
  EXPECT_NE(text.find("Person3 Paula"), std::string::npos) << text;
  EXPECT_NE(text.find("p3@ex.org"), std::string::npos);
  EXPECT_EQ(text.find("Person4 Paula"), std::string::npos);
  EXPECT_EQ(text.find("Anna Berger"), std::string::npos);
}

TEST_F(PrintTest, StyleDialogOffersTheSelectionOnlyWhenThereIsOne) {
  (void)plat::ui::EnsureQtApplication();
  struct Case {
    bool selection;
    // Clicked in order, and the last one of a group decides: in the last case notepad and then
    // table ends as table.
    std::vector<int> clicks;
    bool printAll;
    bool notepad;
  };
  const Case cases[] = {
      {false, {}, true, false},
      {true, {}, false, false},
      {true, {CPrintStyleDlg::kNotepadMode}, false, true},
      {true, {CPrintStyleDlg::kAllLines, CPrintStyleDlg::kNotepadMode, CPrintStyleDlg::kTableMode}, true, false},
  };
  for (const Case& c : cases) {
    CPrintStyleDlg dlg(nullptr, c.selection);
    // The second function acts on the dialog while DoModal is running; the dialog's two result
    // members are read after it has returned.
    const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui.IsEnabled(CPrintStyleDlg::kSelectedLines), c.selection);
      EXPECT_EQ(ui.IsEnabled(CPrintStyleDlg::kAllLines), c.selection);
      EXPECT_EQ(ui.IsChecked(CPrintStyleDlg::kAllLines), !c.selection);
      EXPECT_TRUE(ui.IsChecked(CPrintStyleDlg::kTableMode));
      for (int id : c.clicks) ui.Click(id);
      // The expected printAll of true further down proves that this click had no effect.
      if (!c.selection) ui.Click(CPrintStyleDlg::kSelectedLines);  // disabled: nothing happens
      if (!c.selection && c.clicks.empty()) {
        EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget()->window(),
                                                  FrameScreenshotFolder() / "print_style_dialog.png"));
      }
      ui.Click(plat::ui::IDOK);
    });
    EXPECT_EQ(result, plat::ui::IDOK);
    EXPECT_EQ(dlg.m_printAll, c.printAll) << c.selection << " " << c.clicks.size();
    EXPECT_EQ(dlg.m_notepad, c.notepad);
  }
}

TEST_F(PrintTest, PrintCommandAsksStyleAndFileAndCancelPrintsNothing) {
  StartWithBook(3);
  const fs::path pdf = scratch_ / "chosen.pdf";
  // Cancel in the style dialog: no set-up asked, nothing written.
  ui.RunModal([&] { return Frame().GetTabView()->OnFilePrint() ? 1 : 0; }, [&] { ui.Click(plat::ui::IDCANCEL); });
  // The count of file dialogs is still zero here, so the single one expected after the second run
  // belongs to that run.
  EXPECT_TRUE(ui.FileDialogs().empty());
  // The file of the set-up gets the table.
  ui.AnswerNextFileDialog(pdf);
  // The answer for the file dialog has to be queued beforehand, because the dialog opens inside
  // this modal run, after OK in the style dialog.
  const int printed = ui.RunModal([&] { return Frame().GetTabView()->OnFilePrint() ? 1 : 0; },
                                  [&] { ui.Click(plat::ui::IDOK); });
  EXPECT_EQ(printed, 1);
  ASSERT_EQ(ui.FileDialogs().size(), 1u);
  EXPECT_FALSE(ui.FileDialogs()[0].open);
  // Without a printer the PDF file is offered in the user's documents (or
  // home folder), not in the folder the program started from.
  const fs::path home = std::getenv("HOME") != nullptr ? fs::path(std::getenv("HOME")) : fs::path();
  const fs::path folder = ui.FileDialogs()[0].folder;
  EXPECT_TRUE(folder == home || folder == home / "Documents") << folder;
  EXPECT_NE(PdfText(pdf).find("List of contacts - page 1"), std::string::npos);
}

TEST(PrintTextRules, CellTextsAreCutAndNotepadTextsWrapped) {
  // Ten units for each character replace real font widths, so the widths below read as character
  // counts: 100 holds ten characters.
  const auto measure = [](std::string_view t) { return static_cast<int>(t.size()) * 10; };
  struct CutCase {
    const char* text;
    int width;
    const char* shown;
  };
  // A text exactly as wide as its cell stays whole (11 characters in 110). The dots come on top of
  // the kept part: "a longer ..." measures 120 in a cell of 100. Carriage return and line feed
  // become one blank each, and a cell of width 0 still shows the dots.
  const CutCase cuts[] = {
      {"short", 100, "short"}, {"exactly ten", 110, "exactly ten"}, {"a longer name here", 100, "a longer ..."},
      {"two\r\nlines", 200, "two  lines"}, {"x", 0, "..."},
  };
  for (const CutCase& c : cuts) EXPECT_EQ(CPrintJob::FitCellText(c.text, c.width, measure), c.shown) << c.text;
  struct WrapCase {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  // Breaks fall at a blank, which is dropped, or after a hyphen or full stop, which stays on the
  // upper line. A word without such a place is split by width: ten letters at width 40 give 4, 4
  // and 2. An empty text yields one empty line, not an empty list.
  const WrapCase wraps[] = {
      {"one two three", 80, {"one two", "three"}},
      {"Main street 1\r\n12345 Town", 200, {"Main street 1", "12345 Town"}},
      {"Sigmaringen-Hohenzollern", 150, {"Sigmaringen-", "Hohenzollern"}},
      {"end.Next", 60, {"end.", "Next"}},
      {"abcdefghij", 40, {"abcd", "efgh", "ij"}},
      {"", 40, {""}},
  };
  for (const WrapCase& w : wraps) EXPECT_EQ(CPrintJob::WrapText(w.text, w.width, measure), w.lines) << w.text;
  EXPECT_EQ(CPrintJob::FooterText(0, 3), "List of contacts - page 3");
}

}  // namespace
}  // namespace dravinsel::frametest
