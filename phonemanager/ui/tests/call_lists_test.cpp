// The call lists on a real document and a fixed clock (2024-03-01 12:00
// UTC, the C locale): each call in the list of its direction, the drawn
// texts (the caller's name, "Today", summaries), the sort table and header
// clicks, deleting and editing with the profile file saved, the numbers
// dialled and sent (each number once), the EMS composer's failure, the
// detail panel, and the settings kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/calls/CallEditDlg.h"
#include "phonemanager/ui/calls/CallInfoPanel.h"
#include "phonemanager/ui/calls/CallListHost.h"
#include "phonemanager/ui/calls/DialList.h"
#include "phonemanager/ui/lists/ContactInfoPanel.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/clock/SystemTime.h"
#include "platform/clock/VirtualClock.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::uitest {
namespace {

using plat::ui::IDNO;
using plat::ui::IDOK;
using plat::ui::IDYES;

// Unix seconds of a UTC time on the fixed clock's day (2024-03-01).
std::time_t CallListUtc(int day, int hour, int minute = 0) {
  // The weekday, third in the structure, stays 0 whatever the date; the day of the month is the
  // fourth value. CallListUtc(1, 9, 5) is 09:05 on the clock's own day, so the lists draw it as
  // "Today 09:05".
  const plat::SystemTime t{2024, 3, 0, static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(hour),
                           static_cast<std::uint16_t>(minute), 0, 0};
  return static_cast<std::time_t>(plat::FileTimeToUnix(plat::ToFileTime(t).value()));
}
// Gives times before the fixed clock's day, which the lists draw with a full date: FebruaryUtc(29,
// 18) comes out as "02/29/24 18:00". Day 29 is valid because 2024 is a leap year.
std::time_t FebruaryUtc(int day, int hour) {
  const plat::SystemTime t{2024, 2, 0, static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(hour), 0, 0, 0};
  return static_cast<std::time_t>(plat::FileTimeToUnix(plat::ToFileTime(t).value()));
}

// What the program around the lists was asked.
class RecordingCallHost : public ICallListHost {
 public:
  // The prefixes "entry" and "number" let a test tell which of the two dialling routes a list
  // took, even for the same caller.
  void DialEntry(const CContactNumber& entry) override { calls.push_back("entry " + entry.GetName()); }
  void DialNumber(const std::string& number) override { calls.push_back("number " + number); }
  // The order of the steps matters to the tests: a throwing composer leaves the recorded fields as
  // they were, while a cancelled one has already recorded what it was asked before it returns
  // nothing.
  std::optional<ComposedMessage> ComposeMessage(int kind, const std::vector<CContactNumber>& to,
                                                const std::string& text) override {
    if (composerThrows) throw std::runtime_error("composer failed");
    composerKind = kind;
    recipients = to;
    composedText = text;
    if (!composerOk) return std::nullopt;
    ComposedMessage message;
    const std::string body = "on my way";
    message.message.SetTextAndEncoding(&body);
    message.message.pendingAction = 1;  // to be sent
    for (const CContactNumber& r : to) message.recipients.push_back(r.GetNumber());
    // Without recipients the composer still supplies one number, so the message has somewhere to
    // go: after OnSendNumbersInMessage the document grows from 2 messages to 3.
    if (to.empty()) message.recipients.push_back("0699");
    return message;
  }
  void SynchronizeMessages() override { ++synchronized; }
  // Counts the request and reports success without writing anything, so a test can tell one save
  // from none or from one per record.
  bool SaveProfileFile() override {
    ++saved;
    return true;
  }

  std::vector<std::string> calls;
  int composerKind = -1;
  std::vector<CContactNumber> recipients;
  std::string composedText;
  // False stands for a cancelled composer. composerThrows is looked at first, so it wins when a
  // test has set both.
  bool composerOk = true;
  bool composerThrows = false;
  int synchronized = 0;
  int saved = 0;
};

// Keeps the last pair only. It starts at 0, 0, which differs from the -1, -1 of an empty panel, so
// a test expecting -1, -1 fails if the panel never reports.
class PanelHostSpy : public IInfoPanelHost {
 public:
  void SetInfoViewLinks(int first, int last) override { links = {first, last}; }
  std::pair<int, int> links{0, 0};
};

class CallListsTest : public nuvtest::DataRootFixture {
 protected:
  // The environment is saved and set before the clock, document and windows exist, so date texts
  // and time zone are the same on every machine. TearDown undoes this in reverse.
  void SetUp() override {
    DataRootFixture::SetUp();
    for (const char* name : {"TZ", "LC_ALL"}) {
      const char* old = std::getenv(name);
      // An unset variable is kept as nullopt, not as an empty string, so that TearDown can remove
      // it again instead of leaving it set to nothing.
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C", 1);
    ::tzset();
    // The second value is noon on 2024-03-01 in 100-nanosecond steps since 1601: 13,353,768,000
    // seconds, less the 11,644,473,600 between 1601 and 1970, gives Unix time 1,709,294,400.
    clock_.emplace(plat::VirtualClock::Options{3'600'000, 133'537'680'000'000'000ULL});
    (void)plat::ui::EnsureQtApplication();
    document = std::make_unique<CGSMSyncDoc>(&sync);
    // The only entry of the address book. Its number also occurs in the journal, so those calls
    // show "Anna Berger", while 0611 and 0622 stay unknown callers.
    auto anna = std::make_unique<CContact>();
    anna->AddNumber("Anna Berger", "+4917012341001", storage::kSim, 1, numtype::kMobile);
    document->AddUser(std::move(anna));
    host = std::make_unique<ListHostView>(document.get(), 640, 200);
  }
  // The lists go first: they hold plain pointers to the panel, the call host and the document, and
  // they write their settings as they are destroyed, which has to happen before the base fixture
  // is torn down.
  void TearDown() override {
    lists.clear();
    panel.reset();
    host.reset();
    document.reset();
    clock_.reset();
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    ::tzset();
    DataRootFixture::TearDown();
  }
  // Three received calls and two dialled ones.
  void AddJournal() {
    // The first argument picks the list, 0 for received and 1 for dialled; the second is the
    // state, where 0 sorts as completed and 1 as not completed. The received calls are added out
    // of date order (09:05, 11:30, the day before), so "newest first" has to come from the sort.
    Add(0, 0, CallListUtc(1, 9, 5), "+4917012341001", "asked for the offer\r\ncall back before Friday");
    Add(0, 1, CallListUtc(1, 11, 30), "0611", "");
    Add(0, 1, FebruaryUtc(29, 18), "0622", "Zebra");
    Add(1, 0, FebruaryUtc(28, 10), "0611", "alpha");
    Add(1, 1, CallListUtc(1, 7), "+4917012341001", "");
  }
  // The document owns the record; the returned pointer is for looking at it and is good only while
  // the record stays in the journal. Tests add their calls before MakeList, whose Fill takes them
  // in.
  CCallJournalRecord* Add(int direction, int state, std::time_t time, const char* number, const char* comment) {
    return document->AddCallRecord(std::make_unique<CCallJournalRecord>(0, direction, state, time, number, comment));
  }
  // The fixture keeps the list, and because the vector holds pointers, the returned reference
  // stays good when a second list is added. Creation is checked with EXPECT, since ASSERT cannot
  // be used in a function that returns a value.
  CDialList& MakeList(bool incoming) {
    if (incoming) lists.push_back(std::make_unique<CDialRecList>());
    else lists.push_back(std::make_unique<CDialSendList>());
    CDialList& list = *lists.back();
    EXPECT_TRUE(list.Create(*host, 0));
    list.SetHost(&callHost);
    list.MoveWindow(0, 0, host->Widget().width(), host->Widget().height());
    host->Widget().show();
    list.Fill();
    // Handles messages still waiting from creating, showing and filling the list, so a test starts
    // from a settled window.
    plat::ui::PumpWaitingMessages();
    return list;
  }
  // Each row's number, top to bottom.
  static std::string Numbers(const CDialList& list) {
    std::string out;
    for (int row = 0; row < list.GetItemCount(); ++row) out += (row == 0 ? "" : " ") + list.GetRecord(row)->number;
    return out;
  }
  static std::string Headings(const CDialList& list) {
    std::string out;
    for (int c = 0; c < list.GetColumnCount(); ++c) out += (c == 0 ? "" : "|") + list.GetColumnText(c);
    return out;
  }
  // Makes the given rows the whole selection by clearing every row first. The mask limits each
  // change to the selected bit, so the focus is not touched.
  static void Select(CDialList& list, std::initializer_list<int> rows) {
    for (int row = 0; row < list.GetItemCount(); ++row) (void)list.SetItemState(row, 0, plat::ui::LVIS_SELECTED);
    for (int row : rows) (void)list.SetItemState(row, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
  }
  // Gives the topmost match. For a number with several calls in a list sorted newest first, that
  // is the latest call; the others have to be found by walking the rows.
  static int RowOf(const CDialList& list, const std::string& number) {
    for (int row = 0; row < list.GetItemCount(); ++row) {
      if (list.GetRecord(row)->number == number) return row;
    }
    return -1;
  }

  nuvtest::UiDriver ui;
  test::FakeDocumentSync sync;
  RecordingCallHost callHost;
  std::unique_ptr<CGSMSyncDoc> document;
  std::unique_ptr<ListHostView> host;
  std::unique_ptr<CCallInfoPanel> panel;
  std::vector<std::unique_ptr<CDialList>> lists;

 private:
  // Optional, so that it starts only in SetUp, once the time zone is set, and ends in TearDown
  // before the time zone is put back.
  std::optional<plat::VirtualClock> clock_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(CallListsTest, EachCallIsInTheListOfItsDirectionWithTheTextsItDraws) {
  AddJournal();
  CDialList& received = MakeList(true);
  // Taken before the second list is made, which is placed over this one in the same host at the
  // same position and size.
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(host->Widget(), ScreenshotFolder() / "call_list_received.png"));
  CDialList& dialled = MakeList(false);
  EXPECT_EQ(Headings(received), "Type|Date / Time|Caller|Comment");
  EXPECT_EQ(Headings(dialled), "Type|Date / Time|Called|Comment");
  EXPECT_EQ(Numbers(received), "0611 +4917012341001 0622") << "newest first";
  EXPECT_EQ(Numbers(dialled), "+4917012341001 0611");
  struct Case {
    int row;
    const char* date;
    const char* correspondent;
    const char* summary;
  } const cases[] = {
      {0, "Today 11:30", "0611", ""},
      {1, "Today 09:05", "Anna Berger", "asked for the offer [...]"},
      {2, "02/29/24 18:00", "0622", "Zebra"},
  };
  // Row 1 shows both replacements: the number is in the address book and gives way to the name,
  // and a comment of two lines is cut to its first with "[...]" added. A comment of one line, as
  // in row 2, is drawn as it is.
  for (const Case& c : cases) {
    EXPECT_EQ(received.CellText(c.row, 1), c.date) << c.row;
    EXPECT_EQ(received.CellText(c.row, 2), c.correspondent) << c.row;
    EXPECT_EQ(received.CellText(c.row, 3), c.summary) << c.row;
  }
  EXPECT_EQ(received.CellText(1, 3), "asked for the offer [...]");
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(host->Widget(), ScreenshotFolder() / "call_list_dialled.png"));
}

TEST_F(CallListsTest, SortingByEachColumnAndTheHeaderClicks) {
  AddJournal();
  // With these two there are three calls from 0611, at 11:30, 08:00 and on February 27, with the
  // comments "", "zebra" and "Alpha". That gives ties by number and pairs that differ only in
  // case.
  Add(0, 0, CallListUtc(1, 8), "0611", "zebra");
  Add(0, 0, FebruaryUtc(27, 8), "0611", "Alpha");
  CDialList& list = MakeList(true);
  // Each column has its own mode, at its own index in modes. The type column's image is its mode
  // plus one (1, 2, 3); the other columns use 0 for mode 0 and 6 for mode 1. In the summary case
  // "zebra" of March 1 equals "Zebra" of February 29, so the newer 0611 comes before 0622.
  struct Case {
    const char* what;
    int column;
    std::array<int, 4> modes;
    const char* order;
    int image;
  } const cases[] = {
      {"date, newest first", 1, {0, 0, 0, 0}, "0611 +4917012341001 0611 0622 0611", 0},
      {"date, oldest first", 1, {0, 1, 0, 0}, "0611 0622 0611 +4917012341001 0611", 6},
      {"completed first, ties newest first", 0, {0, 0, 0, 0}, "+4917012341001 0611 0611 0611 0622", 1},
      {"not completed first", 0, {1, 0, 0, 0}, "0611 0622 +4917012341001 0611 0611", 2},
      {"another type mode: the dates alone", 0, {2, 0, 0, 0}, "0611 +4917012341001 0611 0622 0611", 3},
      {"numbers ascending, equal numbers newest first", 2, {0, 0, 0, 0}, "+4917012341001 0611 0611 0611 0622", 0},
      {"numbers descending", 2, {0, 0, 1, 0}, "0622 0611 0611 0611 +4917012341001", 6},
      {"summaries without regard to case, equal ones newest first", 3, {0, 0, 0, 0}, "0611 0611 +4917012341001 0611 0622", 0},
  };
  for (const Case& c : cases) {
    DialSortKeys keys;
    keys.column = c.column;
    keys.modes = c.modes;
    std::vector<CCallJournalRecord*> records;
    // The records are copied out and sorted apart from the list, so each case starts from the same
    // newest-first rows and none depends on the one before.
    for (int row = 0; row < list.GetItemCount(); ++row) records.push_back(list.GetRecord(row));
    std::stable_sort(records.begin(), records.end(), [&keys](const CCallJournalRecord* a, const CCallJournalRecord* b) {
      return CompareCallRecords(*a, *b, keys) < 0;
    });
    std::string order;
    for (const CCallJournalRecord* r : records) order += (order.empty() ? "" : " ") + r->number;
    EXPECT_EQ(order, c.order) << c.what;
    EXPECT_EQ(DialSortImage(keys), c.image) << c.what;
  }
  // The comments of the equal 0611 rows, sorted by summary: "" < "Alpha" < "zebra".
  list.SortByColumn(3);
  EXPECT_EQ(list.GetRecord(0)->comment, "");
  EXPECT_EQ(list.GetRecord(1)->comment, "Alpha");

  // Clicking the date header twice comes back to newest first.
  list.SortByColumn(1);
  EXPECT_EQ(list.GetColumnImage(3), -1) << "the old sort column loses its mark";
  // Coming from another column, the first click only moves the sort here and keeps the date
  // column's own mode, still 0.
  EXPECT_EQ(Numbers(list), "0611 +4917012341001 0611 0622 0611");
  // A click on the column already sorted by flips its mode, here from 0 to 1.
  list.SortByColumn(1);
  EXPECT_EQ(Numbers(list), "0611 0622 0611 +4917012341001 0611");
  EXPECT_EQ(list.GetColumnImage(1), 6);
  list.SortByColumn(1);
  EXPECT_EQ(Numbers(list), "0611 +4917012341001 0611 0622 0611");
  EXPECT_EQ(list.GetColumnImage(1), 0);
  // The type column's mode steps 0, 1, 0: 1 goes back to 0, others on.
  EXPECT_EQ(NextDialSortMode(0), 1);
  EXPECT_EQ(NextDialSortMode(1), 0);
  EXPECT_EQ(NextDialSortMode(2), 3);
}

TEST_F(CallListsTest, TheSortAndTheWidthsAreSettingsOfEachList) {
  CAppProfile profile;
  (void)profile.WriteProfileInt("Settings", "SortRecDial", 2);
  (void)profile.WriteProfileInt("Settings", "SortRecDialNumber", 1);
  (void)profile.WriteProfileInt("Settings", "dxDialRecComment", 300);
  {
    // The settings are read on construction, so no window is needed here. The inner block matters
    // too: its end destroys both lists and makes them write their settings before the checks
    // below.
    CDialRecList received;
    EXPECT_EQ(received.SortKeys().column, 2);
    EXPECT_EQ(received.SortKeys().modes[2], 1);
    EXPECT_EQ(received.ColumnWidths()[3], 300);
    EXPECT_EQ(received.ColumnWidths()[1], 120) << "the default";
    CDialSendList dialled;
    EXPECT_EQ(dialled.SortKeys().column, 1) << "the other list's own settings";
    // Column 2 is already the sort column, so this turns its stored mode 1 into 0, a value that
    // can be told apart from the one written above.
    received.SortByColumn(2);
  }
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortRecDialNumber", -1), 0) << "written back when the list goes";
  // Nobody set this width beforehand, so 36 instead of the fallback -1 shows that a list also
  // writes its defaults.
  EXPECT_EQ(profile.GetProfileInt("Settings", "dxDialSendType", -1), 36);
}

TEST_F(CallListsTest, DeleteAsksAndSavesTheProfileFile) {
  AddJournal();
  CDialList& list = MakeList(true);
  // Rows 0 and 2 are 0611 and 0622, with a row between them that must survive. Removing the first
  // shifts the second, so a delete that went by stale row numbers would show up here.
  Select(list, {0, 2});
  // The answer is queued before the call because the question is modal and OnDelete does not
  // return until it is answered.
  ui.AnswerNextMessageBox(IDNO);
  list.OnDelete();
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(document->calls().size(), 5u);
  EXPECT_EQ(callHost.saved, 0);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Delete the selected items?");
  // The mask leaves other style bits, such as an icon, out of the comparison; what counts is a
  // Yes/No question with No as the default button.
  EXPECT_EQ(ui.MessageBoxes()[0].style & (plat::ui::MB_DEFBUTTON2 | plat::ui::MB_YESNO),
            plat::ui::MB_DEFBUTTON2 | plat::ui::MB_YESNO);
  ui.AnswerNextMessageBox(IDYES);
  list.OnDelete();
  EXPECT_EQ(Numbers(list), "+4917012341001");
  EXPECT_EQ(document->calls().size(), 3u) << "the dialled calls stay";
  // One save covers both deleted calls.
  EXPECT_EQ(callHost.saved, 1);
}

TEST_F(CallListsTest, ModifyingACallChangesItsCommentOnly) {
  CCallJournalRecord* call = Add(0, 1, CallListUtc(1, 9, 5), "+4917012341001", "first");
  CDialList& list = MakeList(true);
  Select(list, {0});
  // OnProperties does not return while its dialog is open, so the checks run as the second
  // function, inside the dialog's loop. The 0 is only there because RunModal wants a result.
  const int result = ui.RunModal([&] {
    list.OnProperties();
    return 0;
  }, [&] {
    EXPECT_EQ(ui.Active().templateId(), CCallEditDlg::kTemplate);
    EXPECT_EQ(ui.Text(CCallEditDlg::kNumber), "+4917012341001");
    EXPECT_EQ(ui.Text(CCallEditDlg::kDateTime), "Today 09:05");
    EXPECT_EQ(ui.Text(CCallEditDlg::kComment), "first");
    // The text goes in with a bare line feed plus a semicolon and an equals sign; the record must
    // keep all of it, with the break turned into CR LF.
    ui.Retype(CCallEditDlg::kComment, "call back;\nprice=12");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), ScreenshotFolder() / "call_edit_dlg.png"));
    ui.Click(IDOK);
  });
  (void)result;
  EXPECT_EQ(call->comment, "call back;\r\nprice=12") << "the journal's line ends";
  EXPECT_EQ(call->number, "+4917012341001");
  EXPECT_EQ(call->state, 1);
  EXPECT_EQ(callHost.saved, 1);
  EXPECT_EQ(list.CellText(0, 3), "call back; [...]");
  ui.RunModal([&] {
    list.OnProperties();
    return 0;
  }, [&] {
    ui.Retype(CCallEditDlg::kComment, "dropped");
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(call->comment, "call back;\r\nprice=12");
  EXPECT_EQ(callHost.saved, 1) << "Cancel saves nothing";
}

TEST_F(CallListsTest, MessagesGoToEachNumberOnceAndCallsToTheEntryOrTheNumber) {
  AddJournal();
  Add(0, 0, CallListUtc(1, 10), "0611", "again");
  CDialList& list = MakeList(true);
  Select(list, {RowOf(list, "0611"), RowOf(list, "+4917012341001")});
  // RowOf finds only the latest 0611 call, so this adds the 10:00 one to the selection without
  // clearing it: three rows, two numbers.
  for (int row = 0; row < list.GetItemCount(); ++row) {
    if (list.GetRecord(row)->number == "0611") (void)list.SetItemState(row, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
  }
  ASSERT_EQ(list.GetSelectedCount(), 3);
  list.DisplayEMSDialog(ICallListHost::kSms);
  EXPECT_EQ(callHost.composerKind, ICallListHost::kSms);
  ASSERT_EQ(callHost.recipients.size(), 2u) << "two calls from one number give one recipient";
  EXPECT_EQ(callHost.recipients[0].GetNumber(), "0611");
  // A number that is not in the address book is sent as an entry made up for it: computer storage,
  // position -1 and no name.
  EXPECT_EQ(callHost.recipients[0].GetStorage(), storage::kComputer);
  EXPECT_EQ(callHost.recipients[0].GetPosition(), -1);
  EXPECT_EQ(callHost.recipients[0].GetName(), "");
  EXPECT_EQ(callHost.recipients[1].GetName(), "Anna Berger") << "a copy of the address-book entry";
  // Two messages are queued but the phone is asked to synchronize only once.
  EXPECT_EQ(callHost.synchronized, 1);
  EXPECT_EQ(document->messages().size(), 2u) << "one message per recipient";

  Select(list, {RowOf(list, "+4917012341001"), RowOf(list, "0622")});
  list.OnSendNumbersInMessage();
  // Each caller is a block of the name, if known, and the number, with an empty line between
  // blocks. Either order of the two callers is accepted.
  EXPECT_TRUE(callHost.composedText == "Anna Berger\r\n+4917012341001\r\n\r\n0622\r\n" ||
              callHost.composedText == "0622\r\n\r\nAnna Berger\r\n+4917012341001\r\n")
      << callHost.composedText;

  // The selection is still the one made above: the known caller is dialled as an entry, the
  // unknown one as a bare number.
  list.OnCallNumber();
  EXPECT_EQ(callHost.calls.size(), 2u);
  EXPECT_NE(std::find(callHost.calls.begin(), callHost.calls.end(), "entry Anna Berger"), callHost.calls.end());
  EXPECT_NE(std::find(callHost.calls.begin(), callHost.calls.end(), "number 0622"), callHost.calls.end());

  // A cancelled composer queues nothing; a failing EMS composer is reported.
  EXPECT_EQ(document->messages().size(), 3u);
  callHost.composerOk = false;
  list.DisplayEMSDialog(ICallListHost::kEms);
  EXPECT_EQ(document->messages().size(), 3u);
  // composerOk is still false, but the throw comes first in ComposeMessage, so this is the failure
  // and not another cancel.
  callHost.composerThrows = true;
  ui.AnswerNextMessageBox(IDOK);
  list.DisplayEMSDialog(ICallListHost::kEms);
  // Exactly one box in the whole test also shows that the cancelled composer raised none.
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text,
            "An error has occurred in handling EMS.\nFor more information, please contact your distributor.");
  EXPECT_EQ(list.GetItemCount(), 4) << "the list stays as it was";
}

TEST_F(CallListsTest, ThePanelShowsTheFocusedCall) {
  AddJournal();
  CDialList& list = MakeList(true);
  PanelHostSpy links;
  panel = std::make_unique<CCallInfoPanel>();
  ASSERT_TRUE(panel->Create(*host, &links, document.get()));
  panel->MoveWindow(0, 0, 590, 146);
  // From here on the list passes its focused record to the panel; the test never sets the record
  // itself.
  list.SetDetailPane(panel.get());
  panel->ShowWindow(plat::ui::SW_SHOW);
  const int anna = RowOf(list, "+4917012341001");
  (void)list.SetItemState(anna, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                          plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  plat::ui::PumpWaitingMessages();
  ASSERT_EQ(panel->GetRecord(), list.GetRecord(anna));
  const auto text = [&](int id) { return panel->GetDlgItemText(id); };
  EXPECT_EQ(text(callpanel::kTitle), "Incoming call");
  EXPECT_EQ(text(callpanel::kCorrespondent), "Caller");
  EXPECT_EQ(text(callpanel::kNumber), "+4917012341001");
  EXPECT_EQ(text(callpanel::kPhonebookLabel), "Phonebook:");
  EXPECT_EQ(panel->GetContactName(), "Anna Berger");
  EXPECT_EQ(text(callpanel::kDateTime), "Today 09:05");
  EXPECT_EQ(text(callpanel::kComment), "asked for the offer\r\ncall back before Friday") << "as an edit gives its lines";
  // While a call is shown, the panel gives its host the range of its controls from date to number;
  // once it is empty it gives -1, -1.
  EXPECT_EQ(links.links, std::make_pair(callpanel::kDateTime, callpanel::kNumber));
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*panel->widget(), ScreenshotFolder() / "call_info_panel.png"));
  const int unknown = RowOf(list, "0622");
  (void)list.SetItemState(unknown, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                          plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  plat::ui::PumpWaitingMessages();
  // For a number without an entry the label is blanked along with the name, so nothing of the
  // previous caller is left standing.
  EXPECT_EQ(text(callpanel::kPhonebookLabel), "");
  EXPECT_EQ(panel->GetContactName(), "");
  list.Fill();
  EXPECT_EQ(panel->GetRecord(), nullptr) << "a refill shows nothing until a row is focused";
  EXPECT_EQ(text(callpanel::kNumber), "");
  EXPECT_EQ(links.links, std::make_pair(-1, -1));
}

}  // namespace
}  // namespace dravinsel::uitest
