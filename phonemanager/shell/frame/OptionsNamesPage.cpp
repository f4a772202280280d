/*
 * Lets the user edit the seven name suffixes in a two-column list, one row per number type.
 * OnInitDialog copies m_suffixes into the rows, EditSuffix opens the label editor on a double
 * click or Enter, and OnNotify puts the edited text into the row. Within the page m_suffixes
 * changes in OnApply, so until then the edits live in the list alone. An empty suffix is shown as
 * the string kNamesNoSuffix, and that text is turned back into an empty one when an edit starts or
 * the page applies.
 */
#include <QTreeView>

#include "phonemanager/shell/frame/OptionsPages.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"
#include "platform/ui/Font.h"
#include "ui_OptionsNamesPage.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kNamesTypeHeader = 272;
constexpr std::uint32_t kNamesSuffixHeader = 273;
constexpr std::uint32_t kNamesNoSuffix = 274;
constexpr std::uint32_t kNamesTypeBitmap = 149;
constexpr std::uint32_t kNamesFirstTypeText = 32802;

std::string NamesText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(std::string()); }

}  // namespace

COptionsNamesPage::COptionsNamesPage(OptionsContext& context)
    : PropertyPage(plat::ui::UiTemplate<Ui::OptionsNamesPage>(kTemplate)), context_(context) {}

bool COptionsNamesPage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  auto& rows = list();
  rows.SetExtendedStyle(rows.GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT | plat::ui::LVS_EX_GRIDLINES);
  (void)images_.Create(kNamesTypeBitmap, 24, 1, plat::ui::RGB(255, 0, 255));
  rows.SetImageList(&images_);
  const plat::ui::Font font = rows.GetFont();
  const std::string suffixHeader = NamesText(kNamesSuffixHeader);
  const std::string typeHeader = NamesText(kNamesTypeHeader);
  // Room for the row image in the first column: a 24-pixel image adds 24 + 8, and the 16 below is
  // added with or without images.
  const int pictureRoom = images_.valid() ? images_.ImageSize().cx + 8 : 0;
  rows.InsertColumn(0, suffixHeader, plat::ui::LVCFMT_LEFT, font.TextWidth(suffixHeader) + pictureRoom + 16);
  rows.InsertColumn(1, typeHeader, plat::ui::LVCFMT_LEFT, font.TextWidth(typeHeader) + 16);
  // The row number ties several things together: the suffix index, the image, the type text (32802
  // to 32808) and the row OnApply reads back, so the order must not change.
  for (int i = 0; i < 7; ++i) {
    const std::string& suffix = m_suffixes[static_cast<std::size_t>(i)];
    const int row = rows.InsertItem(i, suffix.empty() ? NamesText(kNamesNoSuffix) : plat::AnsiToUtf8(suffix), i);
    (void)rows.SetItemText(row, 1, NamesText(kNamesFirstTypeText + static_cast<std::uint32_t>(i)));
  }
  return true;
}

bool COptionsNamesPage::EditSuffix(int row) {
  auto& rows = list();
  // Row -1 arrives here when a double click hits no item and nothing is selected.
  if (row < 0 || row >= rows.GetItemCount()) return false;
  std::string text = rows.GetItemText(row, 0);
  if (text == NamesText(kNamesNoSuffix)) text.clear();
  return rows.EditLabel(row, static_cast<int>(kSuffixLimit), text);
}

void COptionsNamesPage::OnOK() {
  // Enter on a selected row edits it instead of closing the sheet.
  auto& rows = list();
  const int row = rows.GetNextItem(-1, plat::ui::LVNI_SELECTED);
  if (rows.widget() != nullptr && rows.widget()->hasFocus() && row >= 0) {
    (void)EditSuffix(row);
    return;
  }
  PropertyPage::OnOK();
}

bool COptionsNamesPage::OnNotify(plat::ui::NotifyHeader& header, plat::LResult& result) {
  if (header.idFrom != static_cast<std::uintptr_t>(kList)) return PropertyPage::OnNotify(header, result);
  if (header.code == plat::ui::NM_DBLCLK) {
    // The cast relies on the code checked above: the header is the start of the longer record that
    // this notification carries.
    const auto& info = reinterpret_cast<plat::ui::ListViewNotify&>(header);
    const int row = info.iItem >= 0 ? info.iItem : list().GetNextItem(-1, plat::ui::LVNI_SELECTED);
    (void)EditSuffix(row);
    return true;
  }
  if (header.code == plat::ui::LVN_KEYDOWN) {
    const auto& key = reinterpret_cast<plat::ui::ListKeyNotify&>(header);
    const int row = list().GetNextItem(-1, plat::ui::LVNI_SELECTED);
    if (key.wVKey == plat::ui::kVkReturn && row >= 0) {
      (void)EditSuffix(row);
      result = 1;
      return true;
    }
    return false;
  }
  if (header.code == plat::ui::LVN_ENDLABELEDIT) {
    const auto& edit = reinterpret_cast<plat::ui::LabelEditNotify&>(header);
    std::string text = edit.text.substr(0, kSuffixLimit);
    (void)list().SetItemText(edit.iItem, 0, text.empty() ? NamesText(kNamesNoSuffix) : text);
    result = 0;  // the row's text is set here
    return true;
  }
  return PropertyPage::OnNotify(header, result);
}

bool COptionsNamesPage::OnApply() {
  // A page whose window was never created keeps the suffixes the sheet loaded.
  if (widget() == nullptr) return true;
  auto& rows = list();
  const std::string none = NamesText(kNamesNoSuffix);
  for (int i = 0; i < 7 && i < rows.GetItemCount(); ++i) {
    const std::string text = rows.GetItemText(i, 0);
    m_suffixes[static_cast<std::size_t>(i)] = text == none ? std::string() : plat::Utf8ToAnsi(text);
  }
  return true;
}

}  // namespace dravinsel
