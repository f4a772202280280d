// The QoS sheet through the UI driver: its two pages and their lists, the
// ratio tables, the traffic-class rule, and the round trip of a profile's
// QoS blocks through the pages (best effort stored as class 31).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTabWidget>

#include <cstring>

#include "connect/network/qos/QOSSheet.h"
#include "connect/network/qos/QosMapping.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

// Creating a directory that already exists is no error, so each test can call this without caring
// about order. A real failure throws and fails the calling test.
std::filesystem::path QosShotPath(const std::string& name) {
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
}

// Gives a profile whose QoS values nearly all differ from the defaults and from their neighbours,
// so that a field mapped to the wrong place shows up in a comparison.
CONNPROFILE QosSampleProfile() {
  CONNPROFILE p;
  InitProfile(p);
  // The two 31s are the requested and minimum mean throughput, the values that take the detour
  // through position 19.
  p.qos = {31, 2, 31, 3, 1, 4, 2, 5, 7, 9};
  p.umts.dwTrafficClass[0] = 1;
  // The requested class has to be 0 or 1 here. With any other class the page would set the
  // requested bitrates and the delay of 250 to 0 as soon as it opens, and the round trip would
  // lose them.
  p.umts.dwTrafficClass[1] = 0;
  p.umts.dwMaxBitrateUl[1] = 64;
  p.umts.dwMaxBitrateDl[1] = 384;
  p.umts.dwGuaranteedBitrateUl[1] = 32;
  p.umts.dwGuaranteedBitrateDl[1] = 128;
  p.umts.dwMaxSduSize[0] = 1500;
  p.umts.dwTransferDelay[1] = 250;
  p.umts.dwTrafficHandlingPriority[0] = 3;
  // "7E3" and "1E1" exist only in the SDU error table, "6E8" and "5E2" only in the residual table,
  // so a ratio sent through the wrong table would not come back.
  SetProfileText(p.umts.szSduErrorRatio[0], "7E3");
  SetProfileText(p.umts.szSduErrorRatio[1], "1E1");
  SetProfileText(p.umts.szResidualBer[0], "6E8");
  SetProfileText(p.umts.szResidualBer[1], "5E2");
  return p;
}

TEST(QosSheetTest, TheReleaseNinetySevenListsHoldTheClassesInOrder) {
  nuvtest::UiDriver ui;
  CQOSSheet sheet;
  // Members set before DoModal are what the lists show on opening; position 19 must appear as the
  // class 31 entry.
  sheet.m_R97Page.m_nReqMean = CR97QOSDlg::kBestEffortPosition;
  sheet.m_R97Page.m_nMinReliability = 5;
  ui.RunModal([&] { return sheet.DoModal(); }, [&] {
    EXPECT_EQ(sheet.GetWindowText(), "QoS Parameters");
    EXPECT_FALSE(sheet.Control(plat::ui::PropertySheet::kApplyId).isVisible()) << "no Apply";
    auto& mean = static_cast<QComboBox&>(ui.Control(CR97QOSDlg::kReqMean));
    // Twenty rows are positions 0 to 19, the last being best effort.
    EXPECT_EQ(mean.count(), 20);
    EXPECT_EQ(ui.Text(CR97QOSDlg::kReqMean), "Best possible (class 31)");
    EXPECT_EQ(ui.Text(CR97QOSDlg::kMinReliability), "GTP, LLC, RLC not checked, unprotected data (class 5)");
    EXPECT_EQ(static_cast<QComboBox&>(ui.Control(CR97QOSDlg::kMinPeak)).count(), 10);
    EXPECT_EQ(static_cast<QComboBox&>(ui.Control(CR97QOSDlg::kReqPrecedence)).count(), 4);
    // Changes one list while the sheet is open; the member takes row 3 when OK leaves the page,
    // which the check after the dialog relies on.
    ui.SelectRow(CR97QOSDlg::kReqDelay, 3);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), QosShotPath("qos_release97")));
    ui.Click(plat::ui::IDOK);
  });
  EXPECT_EQ(sheet.m_R97Page.m_nReqDelay, 3);
  EXPECT_EQ(sheet.m_R97Page.m_nReqMean, CR97QOSDlg::kBestEffortPosition);
}

// Works on a page that is never shown, since the setters and getters need only the positions and
// the tables.
TEST(QosSheetTest, RatioTextsSelectTheirTableEntryAndUnknownOnesChangeNothing) {
  CR99QOSDlg page;
  struct Case {
    const char* text;
    int sduPosition;  // after SetReqSDUErrorRatio, starting from 4
    int berPosition;  // after SetReqResidualBER, starting from 4
  } const cases[] = {
      {"7E3", 2, 4}, {"1E1", 7, 4}, {"6E8", 4, 9}, {"5E2", 4, 1}, {"0E0", 0, 0},
      {"7e3", 4, 4}, {"7E3 ", 4, 4}, {"", 4, 4}, {"1E2", 1, 2},
  };
  for (const Case& c : cases) {
    // Position 4 is "1E4" in the SDU table and "4E3" in the residual one. Neither text is among
    // the cases, so a result of 4 can only mean that nothing was selected.
    page.m_nReqSduErrorRatio = page.m_nReqResidualBer = 4;
    page.SetReqSDUErrorRatio(c.text);
    page.SetReqResidualBER(c.text);
    EXPECT_EQ(page.m_nReqSduErrorRatio, c.sduPosition) << c.text;
    EXPECT_EQ(page.m_nReqResidualBer, c.berPosition) << c.text;
  }
  page.m_nMinSduErrorRatio = 3;
  page.m_nMinResidualBer = 8;
  EXPECT_EQ(page.GetMinSDUErrorRatio(), "1E3");
  EXPECT_EQ(page.GetMinResidualBER(), "1E6");
  // 42 is past the ten rows of the residual table, so RatioText returns its fallback instead of
  // reading the array.
  page.m_nMinResidualBer = 42;
  EXPECT_EQ(page.GetMinResidualBER(), "0E0") << "a position outside the table gives the subscribed value";
}

TEST(QosSheetTest, TheReleaseNinetyNinePageShowsTheRatiosAndGreysTheRealTimeFieldsForOtherClasses) {
  nuvtest::UiDriver ui;
  // Opens directly on the second page, so its lists and the traffic class rule are set up without
  // a tab change.
  CQOSSheet sheet(CQOSSheet::kCaption, nullptr, 1);
  sheet.m_R99Page.SetReqSDUErrorRatio("7E3");
  sheet.m_R99Page.SetMinResidualBER("6E8");
  // Class 1 keeps the real-time fields enabled, so the 384 set next must still be there when the
  // page opens.
  sheet.m_R99Page.m_nReqTrafficClass = 1;
  sheet.m_R99Page.m_nReqMaxBitrateDl = 384;
  const int realTime[] = {CR99QOSDlg::kReqMaxBitrateUl, CR99QOSDlg::kReqMaxBitrateDl,
                          CR99QOSDlg::kReqGuaranteedBitrateUl, CR99QOSDlg::kReqGuaranteedBitrateDl,
                          CR99QOSDlg::kReqTransferDelay};
  ui.RunModal([&] { return sheet.DoModal(); }, [&] {
    // The list shows the resource string for the row, not the stored text "7E3".
    EXPECT_EQ(ui.Text(CR99QOSDlg::kReqSduErrorRatio), "7*10^-3");
    EXPECT_EQ(ui.Text(CR99QOSDlg::kMinResidualBer), "6*10^-8");
    EXPECT_EQ(static_cast<QComboBox&>(ui.Control(CR99QOSDlg::kMinSduErrorRatio)).count(), 8);
    EXPECT_EQ(static_cast<QComboBox&>(ui.Control(CR99QOSDlg::kReqResidualBer)).count(), 10);
    EXPECT_EQ(static_cast<QComboBox&>(ui.Control(CR99QOSDlg::kMinTrafficClass)).count(), 4);
    EXPECT_EQ(ui.Text(CR99QOSDlg::kRequestedGroup).find("%$"), std::string::npos) << "edition tokens replaced";
    auto* tabs = qobject_cast<QTabWidget*>(sheet.FindControl(plat::ui::PropertySheet::kTabControlId));
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) EXPECT_EQ(tabs->tabText(i).indexOf("%$"), -1) << i;
    for (const int id : realTime) EXPECT_TRUE(ui.IsEnabled(id)) << id;
    EXPECT_EQ(ui.Text(CR99QOSDlg::kReqMaxBitrateDl), "384");
    // The typed 500 reaches the member when the class changes, as the rule first reads the
    // controls; the same call then puts 0 in both control and member.
    ui.Retype(CR99QOSDlg::kReqTransferDelay, "500");

    ui.SelectRow(CR99QOSDlg::kReqTrafficClass, 2);  // "Interactive"
    for (const int id : realTime) {
      EXPECT_FALSE(ui.IsEnabled(id)) << id;
      EXPECT_EQ(ui.Text(id), "0") << id;
    }
    // Going back to a real-time class only enables the fields, so the earlier 384 and 500 stay
    // gone.
    ui.SelectRow(CR99QOSDlg::kReqTrafficClass, 1);  // "Streaming"
    for (const int id : realTime) {
      EXPECT_TRUE(ui.IsEnabled(id)) << id;
      EXPECT_EQ(ui.Text(id), "0") << id << ": enabled again, with 0";
    }
    ui.SelectRow(CR99QOSDlg::kReqTrafficClass, 3);  // "Background"
    // Row 7 is the last SDU entry, "1E1", which the getter must return after OK.
    ui.SelectRow(CR99QOSDlg::kMinSduErrorRatio, 7);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), QosShotPath("qos_release99")));
    ui.Click(plat::ui::IDOK);
  });
  const CR99QOSDlg& page = sheet.m_R99Page;
  EXPECT_EQ(page.m_nReqTrafficClass, 3);
  // Leaving the page on OK reads the controls once more, so these zeros show that texts and
  // members agree.
  EXPECT_EQ(page.m_nReqMaxBitrateDl, 0);
  EXPECT_EQ(page.m_nReqTransferDelay, 0);
  EXPECT_EQ(page.GetMinSDUErrorRatio(), "1E1");
  EXPECT_EQ(page.GetReqSDUErrorRatio(), "7E3");
}

// Checks the mapping in both directions with the open sheet in between, so a change made by the
// lists, the edit fields or the class rule would be caught too.
TEST(QosSheetTest, AProfilesQosRoundTripsThroughThePagesWithBestEffortAsClassThirtyOne) {
  const CONNPROFILE original = QosSampleProfile();
  CQOSSheet sheet;
  QosFromProfile(original, sheet.m_R97Page, sheet.m_R99Page);
  EXPECT_EQ(sheet.m_R97Page.m_nMinMean, CR97QOSDlg::kBestEffortPosition);
  EXPECT_EQ(sheet.m_R97Page.m_nReqMean, CR97QOSDlg::kBestEffortPosition);
  // "1E1" sits at position 7 of the SDU table.
  EXPECT_EQ(sheet.m_R99Page.m_nReqSduErrorRatio, 7);
  EXPECT_EQ(sheet.m_R99Page.m_nMinTrafficClass, 1);

  // Through the open sheet, as a user who only looks and presses OK.
  nuvtest::UiDriver ui;
  // Makes the release 99 page the one that opens and is left by OK, so its values really pass
  // through its controls.
  sheet.SetActivePage(1);
  ui.RunModal([&] { return sheet.DoModal(); }, [&] { ui.Click(plat::ui::IDOK); });

  CONNPROFILE back;
  InitProfile(back);
  QosToProfile(sheet.m_R97Page, sheet.m_R99Page, back);
  // A byte comparison covers the whole block, so a field added to the profile but not to the
  // mapping fails here once the sample gives it a value other than the default.
  EXPECT_EQ(std::memcmp(&back.qos, &original.qos, sizeof original.qos), 0);
  EXPECT_EQ(back.qos.dwQosMinMean, 31u);
  EXPECT_EQ(std::memcmp(&back.umts, &original.umts, sizeof original.umts), 0);

  // A stored ratio the tables do not know comes back as a table value.
  CONNPROFILE odd = original;
  SetProfileText(odd.umts.szResidualBer[1], "3E3");
  CQOSSheet fresh;
  // "3E3" is in neither table, so the new page stays at position 0 and the way back writes "0E0".
  QosFromProfile(odd, fresh.m_R97Page, fresh.m_R99Page);
  QosToProfile(fresh.m_R97Page, fresh.m_R99Page, back);
  EXPECT_EQ(ProfileText(back.umts.szResidualBer[1]), "0E0");
  // A new profile's values are the pages' own defaults.
  CONNPROFILE fresh99;
  InitProfile(fresh99);
  CR97QOSDlg r97;
  CR99QOSDlg r99;
  CONNPROFILE fromPages;
  InitProfile(fromPages);
  // Fills the block with a pattern first, so a field that QosToProfile does not write differs from
  // the new profile instead of matching by chance.
  std::memset(&fromPages.umts, 0xAB, sizeof fromPages.umts);
  QosToProfile(r97, r99, fromPages);
  EXPECT_EQ(std::memcmp(&fromPages.umts, &fresh99.umts, sizeof fresh99.umts), 0);
}


TEST(QosSheetTest, AStoredValueNoListEntryShowsComesBackUnchangedAfterOk) {
  // Another tool (or an older edition) may have written classes our lists
  // do not hold; opening the wizard and pressing OK must not turn them into
  // 4294967295 in the next +CGQREQ / +CGEQREQ.
  CONNPROFILE original = QosSampleProfile();
  // The precedence list has four rows, positions 0 to 3, so 7 selects none.
  original.qos.dwQosReqPrecedence = 7;
  // 25 is past the twenty rows and is not 31, so it goes through the mean throughput conversion
  // unchanged both ways.
  original.qos.dwQosMinMean = 25;
  // Class 9 is neither 0 nor 1, so the page also sets the requested bitrates and the delay to 0. A
  // comparison of the whole block would therefore fail, and the cases below name single fields.
  original.umts.dwTrafficClass[1] = 9;
  original.umts.dwDeliveryOrder[0] = 5;
  original.umts.dwTrafficHandlingPriority[1] = 4;
  CQOSSheet sheet;
  QosFromProfile(original, sheet.m_R97Page, sheet.m_R99Page);
  nuvtest::UiDriver ui;
  sheet.SetActivePage(1);
  ui.RunModal([&] { return sheet.DoModal(); }, [&] {
    // Switching tabs makes the release 99 page take its values, and OK then does the same for the
    // release 97 page.
    sheet.SetActivePage(0);  // both pages shown, each left by its own road
    ui.Click(plat::ui::IDOK);
  });
  // Starting from the original, a case can fail only through a value that QosToProfile wrote.
  CONNPROFILE back = original;
  QosToProfile(sheet.m_R97Page, sheet.m_R99Page, back);
  const struct {
    const char* name;
    std::uint32_t got, want;
  } cases[] = {
      {"requested precedence", back.qos.dwQosReqPrecedence, 7},
      {"minimum mean throughput", back.qos.dwQosMinMean, 25},
      {"requested traffic class", back.umts.dwTrafficClass[1], 9},
      {"minimum delivery order", back.umts.dwDeliveryOrder[0], 5},
      {"requested traffic priority", back.umts.dwTrafficHandlingPriority[1], 4},
      {"requested delay, a listed value", back.qos.dwQosReqDelay, original.qos.dwQosReqDelay},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace nuvgprs
