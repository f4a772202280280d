// The connections log window through the UI driver, on log files written
// by the file class and by the independent Python description: the rows
// and their texts, the summary over the selection, the sort order, Remove
// (also when the file changed meanwhile) and Clear, the refusals, and
// columns wide enough for every text they show.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include "connect/network/stats/LogDlg.h"
#include "connect/network/stats/tests/ScriptedStatsHost.h"
#include "platform/clock/SystemTime.h"
#include "platform/files/Locations.h"
#include "platform/ui/ReportList.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

constexpr std::int64_t kLogTestStart = 1709294400;  // 2024-03-01 12:00:00 UTC

// The values that depend on the hour let a test tell records of the same name apart: hour 2 gives
// 3000 bytes sent and a best sending rate of 2002, hour 48 gives 49000 and 2048.
CONNLOGRECORD LogDlgRecord(std::string_view name, std::int64_t hoursAfterStart, std::uint32_t duration = 60000,
                           std::int16_t type = 0) {
  CONNLOGRECORD r;
  r.type = type;
  r.time = *plat::FileTimeFromUnix(kLogTestStart + hoursAfterStart * 3600);
  r.SetName(name);
  r.duration = duration;
  r.sent = 1000 * static_cast<std::uint32_t>(hoursAfterStart + 1);
  r.received = 9000;
  r.avgRateSent = 1000;
  r.avgRateReceived = 3000;
  r.bestRateSent = 2000 + static_cast<std::uint32_t>(hoursAfterStart);
  r.bestRateReceived = 5000;
  return r;
}

std::filesystem::path LogDlgShotPath(const std::string& name) {
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
}

// The log file on disk is what ties the helpers together. A test writes it with WriteLog, lets
// RunLog open the window on it, and reads it back with ReadLog once the window is gone.
class LogDlgTest : public nuvtest::DataRootFixture {
 protected:
  std::filesystem::path LogPath() { return CLogDlg::GetLogFileName(host_); }
  // Creating the file replaces a log that is already there, which the tests use to change the log
  // under an open window. Records land in the order given, while the window lists them newest
  // first.
  void WriteLog(const std::vector<CONNLOGRECORD>& records) {
    CConnLogFile file;
    file.Open(LogPath(), CConnLogFile::Mode::kCreate);
    file.WriteHeader();
    file.AppendRecords(records);
  }
  // Returns the records in file order, so the result runs the other way round from RowNames when
  // the log was written oldest first.
  std::vector<CONNLOGRECORD> ReadLog() {
    CConnLogFile file;
    file.Open(LogPath(), CConnLogFile::Mode::kRead);
    return file.ReadAll();
  }
  // The names of the records list's rows, top to bottom.
  static std::vector<std::string> RowNames(CLogDlg& dlg) {
    std::vector<std::string> names;
    plat::ui::ReportList& list = dlg.RecordsList();
    for (int row = 0; row < list.GetItemCount(); ++row) names.push_back(list.GetItemText(row, CLogDlg::kName));
    return names;
  }
  // The cells are indexed by column: 0 is the number of records summed, 1 the number in the log, 2
  // the period in days, and from 3 on the duration, volumes and rates.
  static std::vector<std::string> SummaryRow(CLogDlg& dlg) {
    std::vector<std::string> cells;
    for (int c = 0; c < CLogDlg::kColumnCount; ++c) cells.push_back(dlg.SummaryList().GetItemText(0, c));
    return cells;
  }
  // A click with Ctrl on a row of the records list, as a user adds to a selection.
  void CtrlClickRow(int row) {
    auto& view = static_cast<QTreeView&>(ui_.Control(CLogDlg::kRecordsList));
    // The rectangle is in viewport coordinates, so the click has to be sent to the viewport and
    // not to the view itself.
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    ui_.Pump();
  }
  void ClickHeader(int column) {
    auto& view = static_cast<QTreeView&>(ui_.Control(CLogDlg::kRecordsList));
    QHeaderView* header = view.header();
    // The middle of the section keeps the click away from the section's borders, where a press
    // would start a column resize instead of a sort.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ui_.Pump();
  }
  // DoModal blocks until the window closes, so the script runs inside its loop and the Cancel
  // click afterwards ends it. A failed ASSERT in a script returns from that lambda alone, so the
  // window is still closed. The dialog is destroyed before RunLog returns, and what closing it
  // writes can then be checked.
  int RunLog(const std::function<void(CLogDlg&)>& script) {
    CLogDlg dlg(host_);
    return ui_.RunModal([&] { return dlg.DoModal(); }, [&] {
      script(dlg);
      ui_.Click(plat::ui::IDCANCEL);
    });
  }

  // One host serves all windows of a test: answers are queued here before a question comes up,
  // message boxes collect here, and settings saved by one window are found by the next.
  nuvtest::ScriptedStatsHost host_;
  nuvtest::UiDriver ui_;
};

TEST_F(LogDlgTest, RecordsShowNewestFirstWithTheirTextsAndPictures) {
  nuvtest::TempDir scratch;
  const std::string json =
      R"([{"type":0,"time":"2024-03-01T12:00:00","name":"Packet","duration":3723000,"received":851968,"sent":8191,)"
      R"("avg_in":1536,"avg_out":1023,"best_in":1100,"best_out":2048},)"
      R"({"type":1,"time":"2024-03-02T12:00:00","name":"Gsm data"},)"
      R"({"type":2,"time":"2024-03-03T12:00:00","name":"Cdma"},)"
      R"({"type":3,"time":"2024-03-04T12:00:00","name":"Wireless"},)"
      R"({"type":7,"time":"2024-03-05T12:00:00","name":"Other"}])";
  const auto spec = scratch.path() / "records.json";
  nuvtest::WriteWholeFile(spec, json.data(), json.size());
  // The script writes straight to the path the dialog will read, so this test checks the reader
  // without relying on CConnLogFile to have written the file.
  const auto run = nuvtest::RunOracle(
      {"/usr/bin/python3", CONNLOG_GOLDEN_SCRIPT, "write", LogPath().string(), spec.string()}, scratch.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;

  RunLog([&](CLogDlg& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Connections log");
    EXPECT_EQ(RowNames(dlg), (std::vector<std::string>{"Other", "Wireless", "Cdma", "Gsm data", "Packet"}));
    plat::ui::ReportList& list = dlg.RecordsList();
    ASSERT_EQ(list.GetColumnCount(), CLogDlg::kColumnCount);
    EXPECT_EQ(list.GetColumnText(0), "Type");
    EXPECT_EQ(list.GetColumnText(10), "Best rate in");
    EXPECT_EQ(list.GetColumnFormat(0), plat::ui::LVCFMT_CENTER);
    EXPECT_EQ(list.GetColumnFormat(1), plat::ui::LVCFMT_LEFT);
    EXPECT_EQ(list.GetColumnFormat(3), plat::ui::LVCFMT_RIGHT);
    // Rows run newest first, so the first pair belongs to type 7. A type outside 0 to 3 gets the
    // wireless text but the same picture, 10, as the GSM row.
    const std::vector<std::pair<std::string, int>> types{
        {"WiFi", 10}, {"WiFi", 12}, {"CDMA", 16}, {"GSM", 10}, {"UMTS/EDGE/GPRS", 11}};
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(list.GetItemText(row, CLogDlg::kType), types[static_cast<std::size_t>(row)].first) << row;
      EXPECT_EQ(list.GetItemImage(row), types[static_cast<std::size_t>(row)].second) << row;
    }
    // Entry c - 1 belongs to column c, and the blank one holds the place of the date. The duration
    // of 3723000 ms is 1:02:03; 851968 + 8191 = 860159 bytes is 0.820 of 1048576. The rate 1023
    // lies just below 1024 and stays in bits, while 1100 / 1024 = 1.07 is cut to 1.0.
    const std::vector<std::string> packet{"Packet",   "",          "1:02:03",     "0.820 Mb.",      "8191 bytes.",
                                          "0.812 Mb.", "1023 bits/s", "1.5 Kbits/s", "2.0 Kbits/s", "1.0 Kbits/s"};
    for (int c = 1; c < CLogDlg::kColumnCount; ++c) {
      if (c == CLogDlg::kDate) continue;
      EXPECT_EQ(list.GetItemText(4, c), packet[static_cast<std::size_t>(c - 1)]) << c;
    }
    EXPECT_FALSE(list.GetItemText(4, CLogDlg::kDate).empty());
    EXPECT_EQ(SummaryRow(dlg)[0], "5") << "none selected: all summed";
    EXPECT_EQ(SummaryRow(dlg)[1], "5");
    // The oldest and newest records are 96 hours apart, which is four days exactly.
    EXPECT_EQ(SummaryRow(dlg)[2], "4 day(s)");
    EXPECT_FALSE(ui_.IsEnabled(CLogDlg::kRemove));
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*dlg.widget(), LogDlgShotPath("connections_log")));
  });
}

TEST_F(LogDlgTest, ThePeriodCountsWholeDaysFromWholeHoursRoundedAtTwelve) {
  struct Case {
    std::int64_t hours;
    // The expected days are (hours + 12) / 24 in whole numbers: 11 gives 23 / 24 = 0, 12 gives 24
    // / 24 = 1, 35 gives 47 / 24 = 1 and 36 gives 48 / 24 = 2.
    std::uint32_t days;
  } const cases[] = {{0, 0}, {11, 0}, {12, 1}, {35, 1}, {36, 2}, {24 * 400, 400}};
  for (const Case& c : cases) {
    const plat::FileTime first = *plat::FileTimeFromUnix(kLogTestStart);
    // Minutes below the hour do not count.
    const plat::FileTime last = *plat::FileTimeFromUnix(kLogTestStart + c.hours * 3600 + 59 * 60);
    // The 59 extra minutes show that hours are cut, not rounded: 11:59 taken as 12 hours would
    // already count as a day.
    EXPECT_EQ(CLogDlg::PeriodDays(first, last), c.days) << c.hours;
    const auto texts = CLogDlg::SummaryTexts({LogDlgRecord("a", 0), LogDlgRecord("b", c.hours)}, {});
    EXPECT_EQ(texts[CLogDlg::kDate], std::to_string(c.days) + " day(s)") << c.hours;
  }
}

TEST_F(LogDlgTest, TheSummaryFollowsTheSelection) {
  WriteLog({LogDlgRecord("a", 0, 1000), LogDlgRecord("b", 36, 2000), LogDlgRecord("c", 48, 4000)});
  RunLog([&](CLogDlg& dlg) {
    ui_.SelectRow(CLogDlg::kRecordsList, 0);  // "c", the newest
    EXPECT_TRUE(ui_.IsEnabled(CLogDlg::kRemove));
    // Record "c" has 49000 bytes sent and 9000 received. Volumes round to the nearest Kb, so 58000
    // / 1024 = 56.6 becomes 57, but rates are cut to a tenth, so 5000 / 1024 = 4.88 becomes 4.8.
    EXPECT_EQ(SummaryRow(dlg), (std::vector<std::string>{"1", "3", "0 day(s)", "0:00:04", "57 Kb.", "48 Kb.",
                                                          "9 Kb.", "1000 bits/s", "2.9 Kbits/s", "2.0 Kbits/s",
                                                          "4.8 Kbits/s"}));
    CtrlClickRow(2);  // "a"
    EXPECT_EQ(SummaryRow(dlg)[0], "2");
    // The period spans the selected records alone, 48 hours from "a" to "c"; "b" between them
    // plays no part. The durations add up, 4000 + 1000 ms.
    EXPECT_EQ(SummaryRow(dlg)[2], "2 day(s)");
    EXPECT_EQ(SummaryRow(dlg)[3], "0:00:05");
    // The best rates are 2000 for "a" and 2048 for "c". The larger is shown, where a sum would
    // read 3.9 and the rate of "a" 1.9.
    EXPECT_EQ(SummaryRow(dlg)[9], "2.0 Kbits/s") << "the highest best rate";
  });
  const auto none = CLogDlg::SummaryTexts({}, {});
  EXPECT_EQ(none[0], "0");
  EXPECT_EQ(none[1], "0");
  // With no records at all the two counts read zero, but the period, sums and rates stay blank.
  for (int c = 2; c < CLogDlg::kColumnCount; ++c) EXPECT_EQ(none[static_cast<std::size_t>(c)], "") << c;
}

TEST_F(LogDlgTest, SortingReversesOnTheSameColumnAndTiesStayNewestFirst) {
  WriteLog({LogDlgRecord("beta", 0, 5), LogDlgRecord("Alpha", 1, 7), LogDlgRecord("beta", 2, 5),
            LogDlgRecord("alpha", 3, 7), LogDlgRecord("Gamma", 4, 1)});
  RunLog([&](CLogDlg& dlg) {
    // A newly chosen column starts in descending order. Names compare without regard to case, so
    // "alpha" and "Alpha" tie and the later one, "alpha", comes first.
    ClickHeader(CLogDlg::kName);
    EXPECT_EQ(dlg.SortColumn(), CLogDlg::kName);
    EXPECT_EQ(dlg.SortDirection(), -1);
    EXPECT_EQ(RowNames(dlg), (std::vector<std::string>{"Gamma", "beta", "beta", "alpha", "Alpha"}));
    EXPECT_EQ(dlg.RecordsList().GetItemText(1, CLogDlg::kSent), "3000 bytes.") << "the later beta first";
    // The header picture follows the direction: 1 for descending, 0 for ascending, and -1 for a
    // column that is not sorted by.
    EXPECT_EQ(dlg.RecordsList().GetColumnImage(CLogDlg::kName), 1);
    EXPECT_EQ(dlg.RecordsList().GetColumnImage(CLogDlg::kType), -1);
    ClickHeader(CLogDlg::kName);
    EXPECT_EQ(dlg.SortDirection(), 1);
    // Only the column's own order turns round. Reversing the whole list would have put the older
    // "Alpha" and the older "beta" first.
    EXPECT_EQ(RowNames(dlg), (std::vector<std::string>{"alpha", "Alpha", "beta", "beta", "Gamma"}));
    EXPECT_EQ(dlg.RecordsList().GetItemText(2, CLogDlg::kSent), "3000 bytes.") << "still the later beta first";
    EXPECT_EQ(dlg.RecordsList().GetColumnImage(CLogDlg::kName), 0);
    // Changing the column drops the ascending direction left by the second click on the name. The
    // durations 7, 7, 5, 5, 1 happen to give the same rows as before.
    ClickHeader(CLogDlg::kDuration);
    EXPECT_EQ(dlg.SortDirection(), -1);
    EXPECT_EQ(RowNames(dlg), (std::vector<std::string>{"alpha", "Alpha", "beta", "beta", "Gamma"}));
    ClickHeader(CLogDlg::kDate);
    EXPECT_EQ(RowNames(dlg), (std::vector<std::string>{"Gamma", "alpha", "beta", "Alpha", "beta"}));
  });
  // Values far apart order by value, not by a wrapped difference.
  CONNLOGRECORD small = LogDlgRecord("s", 0);
  CONNLOGRECORD big = LogDlgRecord("b", 0);
  small.received = 1;
  // In 32 bits, 1 - 0xF0000000 wraps to 0x10000001, a positive number that would rank the small
  // record above the big one.
  big.received = 0xF0000000u;
  EXPECT_LT(CLogDlg::CompareRecords(small, big, CLogDlg::kReceived, 1), 0);
  // Sent and received together are 1001 against 4026532840, which still fits in 32 bits; direction
  // -1 turns the sign round.
  EXPECT_GT(CLogDlg::CompareRecords(small, big, CLogDlg::kTransmitted, -1), 0);
}

TEST_F(LogDlgTest, RemovingTheSelectedRecordsRewritesTheLogAndRemovingAllDeletesIt) {
  WriteLog({LogDlgRecord("a", 0), LogDlgRecord("b", 1), LogDlgRecord("c", 2)});
  // The answers are used up in order, so the first press of Remove is refused and the second
  // accepted. The row stays selected after No, which lets the second press work without selecting
  // again.
  host_.answers = {plat::ui::IDNO, plat::ui::IDYES};
  RunLog([&](CLogDlg& dlg) {
    ui_.SelectRow(CLogDlg::kRecordsList, 1);  // "b"
    ui_.Click(CLogDlg::kRemove);
    EXPECT_EQ(RowNames(dlg).size(), 3u) << "No keeps everything";
    ui_.Click(CLogDlg::kRemove);
    EXPECT_EQ(RowNames(dlg), (std::vector<std::string>{"c", "a"}));
  });
  ASSERT_EQ(host_.boxes.size(), 2u);
  EXPECT_EQ(host_.boxes[0].text,
            "You are about to remove the selected items, it may results in wrong statistics. Do you wish to continue ?");
  // The second button is the default, so pressing Enter by habit does not confirm the removal.
  EXPECT_EQ(host_.boxes[0].style & plat::ui::MB_DEFMASK, plat::ui::MB_DEFBUTTON2);
  auto left = ReadLog();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].Name(), "a");
  EXPECT_EQ(left[1].Name(), "c");
  // A header of 16 bytes and two records of 102 make 220. A rewrite over the old file without
  // shortening it would leave the third record's bytes at the end.
  EXPECT_EQ(std::filesystem::file_size(LogPath()), 16u + 2 * 102);
  for (const auto& entry : std::filesystem::directory_iterator(LogPath().parent_path())) {
    EXPECT_EQ(entry.path().filename(), "NUVGPRSLog.dat") << "no temporary file left";
  }

  host_.answers = {plat::ui::IDYES};
  RunLog([&](CLogDlg& dlg) {
    ui_.SelectRow(CLogDlg::kRecordsList, 0);
    CtrlClickRow(1);
    ui_.Click(CLogDlg::kRemove);
    EXPECT_TRUE(RowNames(dlg).empty());
  });
  // Removing the last records deletes the file instead of leaving a bare header.
  EXPECT_FALSE(std::filesystem::exists(LogPath()));

  host_.boxes.clear();
  // DoModal is called directly, because an empty log opens no window in which a script could run;
  // the call returns -1 after the message.
  CLogDlg again(host_);
  EXPECT_EQ(again.DoModal(), -1);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, "The connection log is empty.");
  EXPECT_EQ(host_.boxes[0].style & plat::ui::MB_ICONMASK, plat::ui::MB_ICONINFORMATION);
}

TEST_F(LogDlgTest, RemoveTakesOnlyRecordsTheFileStillHoldsWhereTheyWere) {
  WriteLog({LogDlgRecord("a", 0), LogDlgRecord("b", 1), LogDlgRecord("c", 2)});
  host_.answers = {plat::ui::IDYES};
  RunLog([&](CLogDlg& dlg) {
    ui_.SelectRow(CLogDlg::kRecordsList, 0);  // "c", index 2
    CtrlClickRow(2);                          // "a", index 0
    // Meanwhile another instance cleared the log and two connections ended.
    WriteLog({LogDlgRecord("x", 5), LogDlgRecord("y", 6)});
    // The selection stands for file positions 2 and 0. Position 2 no longer exists and position 0
    // now holds "x" instead of "a", so nothing is removed. Going by position alone would have
    // deleted "x".
    ui_.Click(CLogDlg::kRemove);
    EXPECT_EQ(RowNames(dlg), (std::vector<std::string>{"y", "x"})) << "the window follows the file";
  });
  const auto left = ReadLog();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].Name(), "x");
  EXPECT_EQ(left[1].Name(), "y");

  // A record whose duration is the largest value is a record like any other.
  WriteLog({LogDlgRecord("long", 0, 0xFFFFFFFFu), LogDlgRecord("gone", 1)});
  // If the rewrite used the largest duration as its mark for removed records, "long" would vanish
  // together with "gone".
  host_.answers = {plat::ui::IDYES};
  RunLog([&](CLogDlg&) {
    ui_.SelectRow(CLogDlg::kRecordsList, 0);  // "gone"
    ui_.Click(CLogDlg::kRemove);
  });
  const auto kept = ReadLog();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Name(), "long");
}

TEST_F(LogDlgTest, ClearDeletesTheWholeLogAfterTheQuestion) {
  WriteLog({LogDlgRecord("a", 0), LogDlgRecord("b", 1)});
  host_.answers = {plat::ui::IDNO, plat::ui::IDYES};
  RunLog([&](CLogDlg& dlg) {
    ui_.Click(CLogDlg::kClear);
    EXPECT_EQ(RowNames(dlg).size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(LogPath()));
    ui_.Click(CLogDlg::kClear);
    EXPECT_TRUE(RowNames(dlg).empty());
    // The window stays open after the log is cleared, so its summary has to be worked out again
    // for no records.
    EXPECT_EQ(SummaryRow(dlg)[1], "0");
  });
  EXPECT_EQ(host_.boxes.at(0).text, "You are about to clear the full connection log, do you wish to continue ?");
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(LogDlgTest, AFileThatIsNoLogShowsTheFileErrorAndNoWindow) {
  const std::string foreign = "GPLX\x00\x00\x00\x01\x01\x00\x00\x00\x66\x00\x00\x00";
  nuvtest::WriteWholeFile(LogPath(), foreign.data(), 16);
  CLogDlg dlg(host_);
  EXPECT_EQ(dlg.DoModal(), -1);
  EXPECT_FALSE(dlg.IsWindow());
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_NE(host_.boxes[0].text.find("NUVGPRSLog.dat"), std::string::npos);
  EXPECT_EQ(nuvtest::ReadWholeFile(LogPath()), std::string(foreign.data(), 16));
}

TEST_F(LogDlgTest, TheLogLivesBelowTheUsersDataFolderUnlessTheInstallerNamedOneOnWindows9x) {
  const auto path = LogPath();
  EXPECT_EQ(path, plat::LocationPath(plat::Location::UserData) / "NUV" / "NUVGPRS" / "NUVGPRSLog.dat");
  // Asking for the path leaves its folder in place, which WriteLog and the Python script count on,
  // as neither is preceded by a step that makes it.
  EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
  // A log name supplied by the host is returned as it stands, without the user's data folder or
  // the subfolders in front.
  host_.installedLog = "/srv/nuv/NUVGPRSLog.dat";
  EXPECT_EQ(CLogDlg::GetLogFileName(host_), "/srv/nuv/NUVGPRSLog.dat");
}

// Every text of both lists is shown whole: each column is at least as wide
// as the view itself says its contents need.
TEST_F(LogDlgTest, NoColumnCutsItsTexts) {
  CONNLOGRECORD packet = LogDlgRecord("A connection of the office over the packet network", 0, 3723000, 0);
  // Large volumes and a long name give the columns wide contents. The two volumes add up to
  // 4200000000, still within 32 bits.
  packet.sent = 3000000000u;
  packet.received = 1200000000u;
  WriteLog({packet, LogDlgRecord("b", 30, 59000, 3)});
  RunLog([&](CLogDlg& dlg) {
    for (const int id : {CLogDlg::kRecordsList, CLogDlg::kSummaryList}) {
      auto& view = static_cast<QTreeView&>(ui_.Control(id));
      for (int c = 0; c < CLogDlg::kColumnCount; ++c) {
        // The cast is needed because QTreeView makes sizeHintForColumn protected, while it is
        // public in QAbstractItemView. The call is virtual, so the tree view's own measurement is
        // still the one used.
        EXPECT_GE(view.header()->sectionSize(c), static_cast<QAbstractItemView&>(view).sizeHintForColumn(c)) << "list " << id << " column " << c;
      }
    }
    (void)dlg;
  });
}

TEST_F(LogDlgTest, TheWindowGoesWhereItWasAndRemembersItsPlaceAndSize) {
  WriteLog({LogDlgRecord("a", 0)});
  RunLog([&](CLogDlg& dlg) {
    const QRect area = dlg.widget()->screen()->availableGeometry();
    // QRect::right() and bottom() name the last pixel inside the area, hence the + 1. With no
    // saved place the window keeps 4 pixels from the right edge and 6 from the bottom.
    EXPECT_EQ(dlg.widget()->x() + dlg.widget()->width(), area.right() + 1 - 4);
    EXPECT_EQ(dlg.widget()->y() + dlg.widget()->height(), area.bottom() + 1 - 6);
    dlg.widget()->resize(dlg.widget()->width() + 10, dlg.widget()->height() + 20);
    dlg.widget()->move(30, 40);
  });
  EXPECT_EQ(host_.settings.logPosX, 30);
  EXPECT_EQ(host_.settings.logPosY, 40);
  EXPECT_EQ(host_.saves, 1);
  // The saved size is read from the settings after the first window has closed, and the second
  // window must open with exactly that size.
  const int width = host_.settings.logSizeX;
  const int height = host_.settings.logSizeY;
  RunLog([&](CLogDlg& dlg) {
    EXPECT_EQ(dlg.widget()->pos(), QPoint(30, 40));
    EXPECT_EQ(dlg.widget()->size(), QSize(width, height));
    // The minimum remains a fixed size and does not grow with the size restored from the settings.
    EXPECT_EQ(dlg.widget()->minimumSize(), QSize(640, 360)) << "never smaller than at first";
  });
}

}  // namespace
}  // namespace nuvgprs
