// The detection dialog over the detection object's list: the waiting bar
// and its ticks, the rows of the three states in the reverse order of the
// list, "Installer" enabled for a detected phone that is not installed
// only, closing; the check box of the built-in ports; screenshots of the
// waiting and the listing dialog.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <QHeaderView>
#include <QTreeWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/tests/DetectionFixture.h"
#include "kvshx/shell/window/DetectionDlg.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Unicode.h"
#include "platform/ui/QtConvert.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshxtest::ScriptedPhone;

std::filesystem::path DetectionShot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

class DetectionDialogTest : public kvshxtest::DetectionFixture {
 protected:
  // Three phones listed: one of the cache (installed), one new that waits
  // for a view (not installed), one not supported.
  void ListThreePhones() {
    const ScriptedPhone cached{21, "MARVO", "M09 GPRS", "351234567890123", 3};
    const ScriptedPhone waiting{22, "MARVO", "M12", "351234567890555", 4};
    const ScriptedPhone foreign{23, "Nokia", "6230", "356938035643809", 0};
    for (const ScriptedPhone& phone : {cached, waiting, foreign}) phones_.AddPhone(phone);
    PutInCache(cached, "Mon M09");
    context_->ViewClosed();
    ReportAndWait(101, cached.devRef, cached.serial);
    ReportAndWait(101, waiting.devRef, waiting.serial);
    ReportAndWait(101, foreign.devRef, foreign.serial, false);
    context_->ViewOpened();
  }
  kvshx::CDetectionDlg& OpenDialog() {
    context_->ShowDetectionDialog();
    kvshx::CDetectionDlg* dlg = updater_->GetDetectionDlg();
    EXPECT_NE(dlg, nullptr);
    plat::ui::PumpWaitingMessages();
    return *dlg;
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    auto& list = static_cast<QTreeWidget&>(ui_.Control(1127));
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list.topLevelItem(i);
      rows.push_back(plat::ui::ToUtf8(item->text(0)) + " | " + plat::ui::ToUtf8(item->text(1)) + " | " +
                     plat::ui::ToUtf8(item->text(2)));
    }
    return rows;
  }
  int Position() {
    return int(kvshx::NSSendDlgItemMessage(updater_->GetDetectionDlg()->Handle(), 1128, kvshx::PBM_GETPOS, 0, 0));
  }
  nuvtest::UiDriver ui_;
};

TEST_F(DetectionDialogTest, WaitsWhileNothingIsListedAndItsBarRestartsEveryElevenTicks) {
  kvshx::CDetectionDlg& dlg = OpenDialog();
  ASSERT_TRUE(dlg.IsOpen());
  EXPECT_EQ(plat::ui::ToUtf8(ui_.Active().widget()->windowTitle()), "Liste des mobiles");
  EXPECT_EQ(ui_.Text(1100), "Veuillez patienter pendant la détection des mobiles connectés.");
  EXPECT_TRUE(ui_.IsVisible(1128));
  EXPECT_FALSE(ui_.IsEnabled(1129));
  auto& list = static_cast<QTreeWidget&>(ui_.Control(1127));
  ASSERT_EQ(list.columnCount(), 3);
  const std::vector<std::pair<std::string, int>> columns = {{"Nom", 120}, {"Modèle", 120}, {"Etat", 240}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(plat::ui::ToUtf8(list.headerItem()->text(c)), columns[std::size_t(c)].first);
    EXPECT_EQ(list.header()->sectionSize(c), columns[std::size_t(c)].second);
  }
  EXPECT_EQ(kvshx::NSListViewGetExtendedStyle(dlg.Handle(), 1127), 0x21u);
  EXPECT_NE(dlg.m_nTimer, 0u);
  std::filesystem::create_directories(DetectionShot("x").parent_path());
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui_.Active().widget(), DetectionShot("kvshx_detection_586_waiting")));

  // Each tick of the 500 ms timer moves the bar one step of ten; the
  // eleventh starts it again. The real timer may have ticked already on a
  // slow machine: the steps count from where the bar is (nothing below
  // handles the queue, so no real tick comes between them).
  const int start = dlg.m_nTick;
  ASSERT_GE(start, 0);
  ASSERT_LE(start, 10);
  for (int tick = 1; tick <= 12; ++tick) {
    SCOPED_TRACE(tick);
    (void)plat::SendMessage(dlg.Handle(), kvshx::WM_NS_TIMER, dlg.m_nTimer, 0);
    const int expected = (start + tick) % 11;
    EXPECT_EQ(Position(), expected);
    EXPECT_EQ(dlg.m_nTick, expected);
  }
  // "Fermer" ends the window; the object stays until the detection object drops it.
  ui_.Click(2);
  plat::ui::PumpWaitingMessages();
  EXPECT_FALSE(dlg.IsOpen());
  EXPECT_EQ(dlg.m_nTimer, 0u);
  EXPECT_EQ(updater_->GetDetectionDlg(), &dlg);
}

// A phone on a built-in serial port or IrDA is found once the user asks:
// the check box shows the library's machine value and changes it at once,
// keeping the value's other kinds.
TEST_F(DetectionDialogTest, TheBuiltInPortsCheckBoxAddsAndRemovesThoseKindsOfTheSearch) {
  const auto kinds = [] {
    std::uint32_t value = 0;
    return kvshx::RegReadDword(plat::HKeyLocalMachine, kvshx::kMachineSuiteKey, kvshx::kProbedKindsValue, value)
               ? value
               : 0xFFFFFFFFu;
  };
  struct KindsCase {
    const char* name;
    std::optional<std::uint32_t> stored;
    bool shown;
    std::uint32_t checked;
    std::uint32_t unchecked;
  };
  const KindsCase cases[] = {
      {"the default", std::nullopt, false, 0x1010012u, 0x1000010u},
      {"USB only, set by hand", 0x10u, false, 0x10012u, 0x10u},
      {"every kind", 0xFFFFFFFFu, true, 0xFFFFFFFFu, 0xFFFEFFFDu},
  };
  for (const KindsCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) {
      ASSERT_TRUE(kvshx::RegWriteDword(plat::HKeyLocalMachine, kvshx::kMachineSuiteKey, kvshx::kProbedKindsValue, *c.stored));
    } else {
      plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, kvshx::kMachineSuiteKey);
      (void)key.DeleteValue(kvshx::kProbedKindsValue);
    }
    kvshx::CDetectionDlg& dlg = OpenDialog();
    ASSERT_TRUE(dlg.IsOpen());
    EXPECT_EQ(ui_.IsChecked(kvshx::IDC_NS_DETECT_BUILTIN_PORTS), c.shown);
    ui_.SetCheck(kvshx::IDC_NS_DETECT_BUILTIN_PORTS, true);
    plat::ui::PumpWaitingMessages();
    EXPECT_EQ(kinds(), c.checked);
    ui_.SetCheck(kvshx::IDC_NS_DETECT_BUILTIN_PORTS, false);
    plat::ui::PumpWaitingMessages();
    EXPECT_EQ(kinds(), c.unchecked);
    ui_.Click(2);
    plat::ui::PumpWaitingMessages();
  }
}

TEST_F(DetectionDialogTest, RowsShowTheThreeStatesAndInstallerOnlyForADetectedPhoneNotInstalled) {
  ListThreePhones();
  kvshx::CDetectionDlg& dlg = OpenDialog();
  EXPECT_EQ(ui_.Text(1100), "Status des mobiles détectés.");
  EXPECT_FALSE(ui_.IsVisible(1128));
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "Nokia | 6230 | Ce mobile n'est pas supporté.",
                        "MARVO | M12 | Le mobile est détecté, mais pas installé.",
                        "MARVO | M09 GPRS | Le mobile est détecté et installé.",
                    }));
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui_.Active().widget(), DetectionShot("kvshx_detection_586_rows")));
  {
    // A text cut at its column shows whole in a tooltip under the pointer;
    // a text that fits shows none.
    auto& rows = static_cast<QTreeWidget&>(ui_.Control(1127));
    rows.setColumnWidth(2, 40);
    const auto tipAt = [&](int column) {
      QToolTip::hideText();
      const QRect cell = rows.visualRect(rows.model()->index(1, column));
      QHelpEvent help(QEvent::ToolTip, cell.center(), rows.viewport()->mapToGlobal(cell.center()));
      QCoreApplication::sendEvent(rows.viewport(), &help);
      return QToolTip::isVisible() ? plat::ui::ToUtf8(QToolTip::text()) : std::string();
    };
    EXPECT_EQ(tipAt(0), "");
    EXPECT_EQ(tipAt(2), "Le mobile est détecté, mais pas installé.");
    QToolTip::hideText();
    rows.resizeColumnToContents(2);
  }

  struct SelectCase {
    int row;
    bool installer;
  };
  for (const SelectCase& c : {SelectCase{0, false}, SelectCase{1, true}, SelectCase{2, false}, SelectCase{1, true}}) {
    SCOPED_TRACE(c.row);
    ui_.SelectRow(1127, c.row);
    EXPECT_EQ(ui_.IsEnabled(1129), c.installer);
  }
  // A double click on an installed phone does nothing: the dialog stays, nothing is queued.
  ui_.SelectRow(1127, 2);
  const std::uint64_t handled = updater_->HandledEvents();
  auto& list = static_cast<QTreeWidget&>(ui_.Control(1127));
  emit list.itemDoubleClicked(list.topLevelItem(2), 0);
  plat::ui::PumpWaitingMessages();
  EXPECT_TRUE(dlg.IsOpen());
  EXPECT_EQ(updater_->HandledEvents(), handled);

  // A redraw after a change of the list keeps the rows in step.
  ReportAndWait(102, 23, "356938035643809", false);
  EXPECT_EQ(Rows().size(), 2u);
  ui_.PressKey(Qt::Key_Escape);
  plat::ui::PumpWaitingMessages();
  EXPECT_FALSE(dlg.IsOpen());
}

TEST_F(DetectionDialogTest, RowsNeedBothNamesAndClearingReturnsToWaiting) {
  kvshx::CDetectionDlg& dlg = OpenDialog();
  struct RowCase {
    kvshx::DetectedPhoneRow row;
    int rows;
  };
  const std::vector<RowCase> cases = {
      {{u"1", u"MARVO", u"", true, false}, 0},
      {{u"2", u"", u"M12", true, false}, 0},
      {{u"3", u"MARVO", u"M12", true, false}, 1},
      {{u"4", u"Nokia", u"6230", false, false}, 2},
  };
  for (const RowCase& c : cases) {
    dlg.AddDevice(c.row);
    EXPECT_EQ(kvshx::NSListViewGetItemCount(dlg.Handle(), 1127), c.rows);
  }
  EXPECT_EQ(kvshx::NSListViewGetItemData(dlg.Handle(), 1127, 0), u"4");
  dlg.ClearList();
  EXPECT_EQ(kvshx::NSListViewGetItemCount(dlg.Handle(), 1127), 0);
  EXPECT_EQ(ui_.Text(1100), "Veuillez patienter pendant la détection des mobiles connectés.");
  EXPECT_TRUE(ui_.IsVisible(1128));
  // "Installer" with a phone no longer listed queues nothing.
  EXPECT_FALSE(updater_->ForceInstall(u"4"));
}

}  // namespace
