/*
 * Links each row of the page to one of the number types the phone reports. The names are read into
 * phoneTypes_, and m_choice keeps an index into that list for each row, or -1. Filling the boxes
 * and reacting to the user both work from m_choice: a change is written there first, then the
 * other rows are refilled so they no longer offer the type just taken. ApplyMapping passes the
 * array on.
 */
#include <QAbstractButton>
#include <QIcon>

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/shell/frame/OptionsPages.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ImageList.h"
#include "ui_OptionsVCardMappingPage.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kMappingNotDefined = 17010;
constexpr std::uint32_t kMappingFirstTypeText = 32802;
constexpr std::uint32_t kMappingPictures = 149;

std::string MappingText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(std::string()); }

}  // namespace

COptionsVCardMappingPage::COptionsVCardMappingPage(OptionsContext& context)
    : PropertyPage(plat::ui::UiTemplate<Ui::OptionsVCardMappingPage>(kTemplate)), context_(context) {
  for (int row = 0; row < kRows; ++row) {
    messageMap().OnControl(plat::ui::CBN_SELCHANGE, static_cast<unsigned>(kFirstCombo + row),
                           [this, row] { OnRowChanged(row); });
  }
}

bool COptionsVCardMappingPage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  if (context_.device != nullptr) {
    const int count = context_.device->GetVCardTypesSize();
    for (int i = 0; i < count; ++i) {
      std::string name;
      context_.device->GetSpecialType(name, i);
      phoneTypes_.push_back(name);
    }
  }
  // The row pictures: the program's number-type pictures on flat buttons.
  plat::ui::ImageList pictures;
  (void)pictures.Create(kMappingPictures, 24, 1, plat::ui::RGB(255, 0, 255));
  for (int row = 0; row < kRows; ++row) {
    SetDlgItemText(kFirstLabel + row, MappingText(kMappingFirstTypeText + static_cast<std::uint32_t>(row)) + " :");
    if (auto* button = qobject_cast<QAbstractButton*>(FindControl(kFirstPicture + row)); button && pictures.valid()) {
      button->setIcon(QIcon(pictures.Image(row)));
      button->setIconSize(pictures.Image(row).size());
    }
  }
  // The choices are set aside and cleared so that the first pass offers the whole list in each
  // row; the stored values then go back one at a time.
  const std::array<int, kRows> stored = m_choice;
  m_choice.fill(-1);
  for (int row = 0; row < kRows; ++row) FillRow(row);
  // The stored association, row by row, each refilling the others.
  for (int row = 0; row < kRows; ++row) {
    const int value = stored[static_cast<std::size_t>(row)];
    // An index that the phone's present list does not reach is dropped: with 5 types, 4 is kept
    // and 5 leaves the row at -1.
    if (value < 0 || value >= static_cast<int>(phoneTypes_.size())) continue;
    m_choice[static_cast<std::size_t>(row)] = value;
    for (int other = 0; other < kRows; ++other) FillRow(other);
  }
  return true;
}

// Types held by another row are left out, so list positions stop matching type numbers. Each item
// therefore carries its type index as item data, which OnRowChanged reads back.
void COptionsVCardMappingPage::FillRow(int row) {
  if (phoneTypes_.empty()) return;
  auto& combo = Item<plat::ui::ComboBox>(kFirstCombo + row);
  const int current = m_choice[static_cast<std::size_t>(row)];
  // While this is set, OnRowChanged ignores notifications, so rebuilding a box cannot overwrite
  // m_choice.
  filling_ = true;
  combo.ResetContent();
  int selected = combo.AddString(MappingText(kMappingNotDefined));
  (void)combo.SetItemData(selected, static_cast<std::uintptr_t>(-1));
  for (int type = 0; type < static_cast<int>(phoneTypes_.size()); ++type) {
    bool taken = false;
    for (int other = 0; other < kRows; ++other) {
      taken = taken || (other != row && m_choice[static_cast<std::size_t>(other)] == type);
    }
    if (taken) continue;
    const int item = combo.AddString(plat::AnsiToUtf8(phoneTypes_[static_cast<std::size_t>(type)]));
    (void)combo.SetItemData(item, static_cast<std::uintptr_t>(type));
    if (type == current) selected = item;
  }
  (void)combo.SetCurSel(selected);
  filling_ = false;
}

void COptionsVCardMappingPage::OnRowChanged(int row) {
  if (filling_) return;
  auto& combo = Item<plat::ui::ComboBox>(kFirstCombo + row);
  const int item = combo.GetCurSel();
  if (item < 0) return;
  // The signed step turns the -1 that FillRow stored as an unsigned pointer-sized value back into
  // -1.
  const int value = static_cast<int>(static_cast<std::intptr_t>(combo.GetItemData(item)));
  if (value == m_choice[static_cast<std::size_t>(row)]) return;
  m_choice[static_cast<std::size_t>(row)] = value;
  m_modified = true;
  for (int other = 0; other < kRows; ++other) {
    // A row's list depends on the choices of the others, so the changed row itself needs no
    // refill.
    if (other != row) FillRow(other);
  }
}

bool COptionsVCardMappingPage::ApplyMapping() {
  if (context_.manager == nullptr) return false;
  context_.manager->SetNumberTypeMap(m_choice);
  return context_.manager->SaveNumberTypeMap();
}

}  // namespace dravinsel
