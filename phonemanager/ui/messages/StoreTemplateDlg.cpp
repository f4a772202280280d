/*
 * Builds the storage combo from the free-slot answers when the dialog opens, and on OK turns the
 * selected row back into a storage code. The code travels as the row's item data, because a row's
 * index shifts with the choices offered.
 */
#include "phonemanager/ui/messages/StoreTemplateDlg.h"

#include "phonemanager/data/contacts/ContactNumber.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/ComboBoxEx.h"
#include "ui_StoreTemplateDlg.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kStoreStorage = 1148;
constexpr int kStoreSaveNumber = 1018;
constexpr std::uint32_t kStoreStorageBitmap = 131;

struct StoreChoice {
  std::uint32_t text;
  int image;
  int data;
};

}  // namespace

CStoreTemplateDlg::CStoreTemplateDlg(FreeSlotQuery hasFreeSlot, Window* parent)
    : Dialog(UiTemplate<Ui::StoreTemplateDlg>(193), parent), hasFreeSlot_(std::move(hasFreeSlot)) {}

bool CStoreTemplateDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  (void)images_.Create(kStoreStorageBitmap, 16, 1, RGB(255, 0, 255));
  auto& combo = Item<ComboBoxEx>(kStoreStorage);
  combo.SetImageList(&images_);
  // An unset query counts as no room, as calling an empty std::function would throw.
  const bool sim = hasFreeSlot_ && hasFreeSlot_(storage::kSim);
  const bool phone = hasFreeSlot_ && hasFreeSlot_(storage::kPhone);
  std::vector<StoreChoice> choices;
  if (sim && phone) {
    choices.push_back({241, 14, 0});
    choices.push_back({242, 15, 1});
  }
  if (sim) choices.push_back({243, 1, 2});
  if (phone) choices.push_back({244, 2, 3});
  // With room in the phone memory alone, the one row has index 0 but data 3, so OK stores 3.
  for (const StoreChoice& c : choices) {
    const int row = combo.InsertItem(combo.GetCount(), plat::LoadResourceString(c.text).value_or(std::string()), c.image);
    (void)combo.SetItemData(row, static_cast<std::uintptr_t>(c.data));
  }
  (void)combo.SetCurSel(choices.empty() ? -1 : 0);  // choice 0 comes first when offered
  if (!sim && !phone) {
    CheckDlgButton(kStoreSaveNumber, 0);
    GetDlgItem(kStoreSaveNumber)->EnableWindow(false);
  }
  return true;
}

// Reads the controls directly and fills both members before EndDialog; an empty combo has no row
// to ask for data, hence the test for a negative index.
void CStoreTemplateDlg::OnOK() {
  auto& combo = Item<ComboBoxEx>(kStoreStorage);
  const int row = combo.GetCurSel();
  m_storage = row >= 0 ? static_cast<int>(combo.GetItemData(row)) : 0;
  m_saveNumber = IsDlgButtonChecked(kStoreSaveNumber) != 0 ? 1 : 0;
  EndDialog(IDOK);
}

}  // namespace dravinsel
