/*
 * Offers a choice between automatic network selection and one operator from a given list.
 * OnInitDialog fills the list and sets the mode, and later clicks and selection changes keep the
 * list and the OK button in step with it. Each row carries the index of its record in entries_,
 * which is how SelectedEntry gets from a row back to the record that OnOK copies into m_Choice.
 */
#include "connect/app/dialogs/OperatorDlg.h"

#include <QFontMetrics>
#include <QWidget>

#include "connect/app/application/AppTexts.h"
#include "platform/ui/Button.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/UiTypes.h"
#include "ui_OperatorDlg.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kStatusPictures = 145;
constexpr std::uint32_t kFirstColumnText = 8001;
constexpr std::uint32_t kFirstStatusText = 8101;
constexpr std::uint32_t kAutomaticName = 8250;
constexpr std::uint32_t kAutomaticShortName = 8251;
constexpr int kColumns = 3;

// "<Operator name     !": the alignment character, the header up to the "!".
struct ColumnText {
  int format = plat::ui::LVCFMT_LEFT;
  std::string heading;
};

// "<Operator name     !" gives left alignment and a heading that keeps its trailing spaces. These
// matter, since OnInitDialog measures the heading to set the column width. Without an alignment
// character the column is left-aligned, and without a "!" the whole text is used.
ColumnText ParseColumnText(const std::string& text) {
  ColumnText column;
  std::string_view rest(text);
  if (!rest.empty() && (rest.front() == '<' || rest.front() == '>' || rest.front() == '|')) {
    column.format = rest.front() == '>' ? plat::ui::LVCFMT_RIGHT : rest.front() == '|' ? plat::ui::LVCFMT_CENTER
                                                                                       : plat::ui::LVCFMT_LEFT;
    rest.remove_prefix(1);
  }
  if (const std::size_t bang = rest.rfind('!'); bang != std::string_view::npos) rest = rest.substr(0, bang);
  column.heading.assign(rest);
  return column;
}

// A negative status, or one that has no text, is shown as "?".
std::string StatusText(std::int32_t status) {
  const std::string text = status >= 0 ? LoadAppText(kFirstStatusText + static_cast<std::uint32_t>(status)) : "";
  return text.empty() ? "?" : text;
}

}  // namespace

COperatorDlg::COperatorDlg(std::vector<gsminfo::OperatorRecord> entries, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::OperatorDlg>(kTemplateId), parent), entries_(std::move(entries)) {
  messageMap().OnCommand(kAutomatic, [this] { OnModeChanged(); });
  messageMap().OnCommand(kManual, [this] { OnModeChanged(); });
  messageMap().OnNotify(plat::ui::LVN_ITEMCHANGED, kList,
                        [this](plat::ui::NotifyHeader&, plat::LResult&) { UpdateSelectButton(); });
}

bool COperatorDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  auto& list = Item<plat::ui::ReportList>(kList);
  // The list receives a pointer to the pictures, so they are a member and live as long as the
  // dialog. If they cannot be loaded the list goes without them.
  if (images_.Create(kStatusPictures, 16, 1, plat::ui::RGB(128, 0, 128))) list.SetImageList(&images_);
  const QFontMetrics metrics(list.widget()->font());
  for (int c = 0; c < kColumns; ++c) {
    const ColumnText column = ParseColumnText(LoadAppText(kFirstColumnText + static_cast<std::uint32_t>(c)));
    (void)list.InsertColumn(c, column.heading, column.format,
                            metrics.horizontalAdvance(plat::ui::ToQString(column.heading)));
  }
  list.SetExtendedStyle(list.GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  // Goes backwards because each row is inserted at position 0, which keeps the order of the
  // entries where the list does not sort. The test before the decrement lets the unsigned index
  // end cleanly at 0, also for an empty list.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    const gsminfo::OperatorRecord& entry = entries_[i];
    // The row returned is used from here on, since a sorted list may place the item elsewhere than
    // at 0. The status also serves as the picture index.
    const int row = list.InsertItem(0, entry.longName, entry.status);
    (void)list.SetItemText(row, 1, entry.shortName);
    (void)list.SetItemText(row, 2, StatusText(entry.status));
    (void)list.SetItemData(row, i);
  }
  CheckRadioButton(kAutomatic, kManual, m_nMode == 0 ? kAutomatic : kManual);
  // Must come after the rows and the radio button are set, as it reads the mode back from the
  // button and then enables the list and OK to match.
  OnModeChanged();
  return true;
}

void COperatorDlg::OnModeChanged() {
  m_nMode = IsDlgButtonChecked(kManual) != 0 ? 1 : 0;
  (void)GetDlgItem(kList)->EnableWindow(m_nMode == 1);
  UpdateSelectButton();
}

// Returns an index into entries_, not a row number, or -1 when nothing is selected or the stored
// index is out of range.
int COperatorDlg::SelectedEntry() {
  auto& list = Item<plat::ui::ReportList>(kList);
  const int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED);
  if (row < 0) return -1;
  const std::uint64_t index = list.GetItemData(row);
  return index < entries_.size() ? static_cast<int>(index) : -1;
}

// Automatic mode needs no selection. In manual mode only an entry with status 1 or 2 enables OK,
// so status 0 or 3 leaves it disabled.
void COperatorDlg::UpdateSelectButton() {
  bool enable = true;
  if (m_nMode == 1) {
    const int entry = SelectedEntry();
    enable = entry >= 0 && (entries_[static_cast<std::size_t>(entry)].status == 1 ||
                            entries_[static_cast<std::size_t>(entry)].status == 2);
  }
  (void)GetDlgItem(plat::ui::IDOK)->EnableWindow(enable);
}

void COperatorDlg::OnOK() {
  if (m_nMode == 1) {
    const int entry = SelectedEntry();
    if (entry < 0) return;
    m_Choice = entries_[static_cast<std::size_t>(entry)];
  } else {
    // Starts from a fresh record so that nothing of an earlier choice remains beside the automatic
    // status and names.
    m_Choice = gsminfo::OperatorRecord{};
    m_Choice.status = kAutomaticStatus;
    m_Choice.longName = LoadAppText(kAutomaticName);
    m_Choice.shortName = LoadAppText(kAutomaticShortName);
  }
  EndDialog(plat::ui::IDOK);
}

}  // namespace nuvgprs
