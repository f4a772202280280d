/*
 * Lets the user take automatic operator selection or pick one operator from a list, and leaves the
 * choice in m_result. The constructor copies the records and wires the radio buttons and the list;
 * OnInitDialog then fills the list and starts in automatic mode. A change of mode or of a list
 * item leads to UpdateSelectButton, which enables Select by the status of the selected record.
 * OnOK applies the same status test before it writes the result, so the rule does not rest on the
 * button alone.
 */
#include "phonemanager/shell/dialogs/OperatorDlg.h"

#include <algorithm>
#include <cstring>

#include "connect/app/edition/EditionTexts.h"
#include "platform/ui/Font.h"
#include "ui_OperatorDlg.h"

namespace dravinsel {
namespace {

using plat::ui::IDOK;

constexpr int kAutomatic = 1201;
constexpr int kManual = 1202;
constexpr int kList = 1010;
constexpr std::uint32_t kStatusImages = 145;
constexpr std::uint32_t kFirstColumnText = 8001;
constexpr std::uint32_t kFirstStatusText = 8100;

// The status serves as picture index and as offset into the status texts, so 7 or -1 becomes 0
// here before either use.
std::int32_t KnownStatus(std::int32_t status) {
  return status >= kOperatorUnknown && status <= kOperatorForbidden ? status : kOperatorUnknown;
}

// The operator name, the short name when it has none, "?" when both are empty.
std::string RowName(const OperatorRecord& op) {
  if (!op.Name().empty()) return std::string(op.Name());
  if (!op.ShortName().empty()) return std::string(op.ShortName());
  return std::string(1, '?');
}

// Copies at most size - 1 bytes over a zeroed field, so the text stays terminated: 15 characters
// for a 12-byte field keep the first 11.
void CopyText(char* field, std::size_t size, std::string_view text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

COperatorDlg::COperatorDlg(const OperatorRecord* operators, int count, const nuvedition::CEditionTexts& edition,
                           plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::OperatorDlg>(134), parent), edition_(edition) {
  // A negative count gives an empty list and 20 gives 16. The records are copied, so the caller's
  // array need not outlive the constructor.
  const int shown = std::clamp(count, 0, static_cast<int>(kMaxOperators));
  if (operators != nullptr) operators_.assign(operators, operators + shown);
  messageMap().OnCommand(kAutomatic, [this] { SetMode(false); });
  messageMap().OnCommand(kManual, [this] { SetMode(true); });
  messageMap().OnNotify(plat::ui::LVN_ITEMCHANGED, kList,
                        [this](plat::ui::NotifyHeader&, plat::LResult&) { UpdateSelectButton(); });
}

bool COperatorDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  FillList();
  CheckRadioButton(kAutomatic, kManual, kAutomatic);
  SetMode(false);
  return true;
}

void COperatorDlg::FillList() {
  auto& list = Item<plat::ui::ReportList>(kList);
  (void)images_.Create(kStatusImages, 16, 1, plat::ui::RGB(128, 0, 128));
  list.SetImageList(&images_);
  const plat::ui::Font font = list.GetFont();
  for (int column = 0; column < 3; ++column) {
    const std::string spec = edition_.LoadString(kFirstColumnText + static_cast<std::uint32_t>(column));
    int format = plat::ui::LVCFMT_LEFT;
    if (!spec.empty() && spec.front() == '>') format = plat::ui::LVCFMT_RIGHT;
    if (!spec.empty() && spec.front() == '|') format = plat::ui::LVCFMT_CENTER;
    // The first character of the text sets the alignment and the last is dropped: ">Code<" gives a
    // right-aligned "Code". A text shorter than two characters gives an empty heading.
    const std::string heading = spec.size() >= 2 ? spec.substr(1, spec.size() - 2) : std::string();
    // The first column also holds the status picture; without room for it
    // the names would be cut by the picture's width.
    const int pictureRoom = column == 0 && images_.valid() ? images_.ImageSize().cx + 8 : 0;
    list.InsertColumn(column, heading, format, font.TextWidth(heading) + pictureRoom);
  }
  list.SetExtendedStyle(list.GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  for (std::size_t i = 0; i < operators_.size(); ++i) {
    const OperatorRecord& op = operators_[i];
    const std::int32_t status = KnownStatus(op.status);
    const int row = list.InsertItem(static_cast<int>(i), RowName(op), status);
    list.SetItemText(row, 1, op.ShortName());
    list.SetItemText(row, 2, edition_.LoadString(kFirstStatusText + static_cast<std::uint32_t>(status)));
    // The row carries its index into operators_, so SelectedOperator finds the record without
    // relying on row order.
    list.SetItemData(row, i);
  }
}

void COperatorDlg::SetMode(bool manual) {
  // The flag has to be set before UpdateSelectButton, which reads it.
  manual_ = manual;
  GetDlgItem(kList)->EnableWindow(manual);
  UpdateSelectButton();
}

const OperatorRecord* COperatorDlg::SelectedOperator() {
  auto& list = Item<plat::ui::ReportList>(kList);
  const int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED);
  if (row < 0) return nullptr;
  const std::uint64_t index = list.GetItemData(row);
  return index < operators_.size() ? &operators_[index] : nullptr;
}

void COperatorDlg::UpdateSelectButton() {
  if (!manual_) return (void)GetDlgItem(IDOK)->EnableWindow(true);
  const OperatorRecord* op = SelectedOperator();
  // No selection counts as unknown, which keeps the button disabled.
  const std::int32_t status = op != nullptr ? KnownStatus(op->status) : kOperatorUnknown;
  GetDlgItem(IDOK)->EnableWindow(status == kOperatorAvailable || status == kOperatorCurrent);
}

void COperatorDlg::OnOK() {
  if (!manual_) {
    m_result = OperatorRecord{};
    m_result.status = kOperatorAutomatic;
    CopyText(m_result.name, sizeof m_result.name, "< AUTOMATIC >");
    CopyText(m_result.shortName, sizeof m_result.shortName, "AUTO");
    return EndDialog(IDOK);
  }
  const OperatorRecord* op = SelectedOperator();
  if (op == nullptr) return;
  const std::int32_t status = KnownStatus(op->status);
  if (status != kOperatorAvailable && status != kOperatorCurrent) return;
  m_result = *op;
  EndDialog(IDOK);
}

}  // namespace dravinsel
