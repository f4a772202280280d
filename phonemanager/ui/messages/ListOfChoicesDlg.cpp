/*
 * Shows and edits the values of one list of choices, or picks one of them for the caller; the
 * result pointer decides which. Reload reads the registry through LoadValues into values_, whose
 * order is that of the rows, so a row number indexes values_ directly. New, an edited label and
 * Delete write to the registry and then reload, which leaves OK nothing to save.
 */
#include "phonemanager/ui/messages/ListOfChoicesDlg.h"

#include <algorithm>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/ResourceImages.h"
#include "ui_ListOfChoicesDlg.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kChoiceValues = 1054;
constexpr int kChoiceNew = 4;
constexpr int kChoiceEdit = 3;
constexpr int kChoiceDelete = 5;

// The reverse of ParseFieldValueName: list Color and index 3 give Color[3]. Parsing splits at the
// last "[", so a list name with brackets of its own still comes back whole.
std::string ChoiceValueName(const std::string& list, int index) { return plat::Format("%s[%d]", list, index); }

}  // namespace

CListOfChoicesDlg::CListOfChoicesDlg(std::string listName, std::string* result, Window* parent)
    : Dialog(UiTemplate<Ui::ListOfChoicesDlg>(224), parent), name_(std::move(listName)), result_(result) {
  messageMap().OnCommand(kChoiceNew, [this] { OnNew(); });
  messageMap().OnCommand(kChoiceEdit, [this] { OnEdit(); });
  messageMap().OnCommand(kChoiceDelete, [this] { OnDelete(); });
  messageMap().OnNotify(NM_DBLCLK, kChoiceValues, [this](NotifyHeader&, plat::LResult&) {
    // In edit mode a double click must not close the dialog.
    if (result_ != nullptr) OnOK();
  });
  messageMap().OnNotify(LVN_KEYDOWN, kChoiceValues, [this](NotifyHeader& header, plat::LResult&) {
    const auto& key = reinterpret_cast<ListKeyNotify&>(header);
    if (key.wVKey == kVkDelete) OnDelete();
  });
  messageMap().OnNotify(LVN_ENDLABELEDIT, kChoiceValues, [this](NotifyHeader& header, plat::LResult& answer) {
    const auto& info = reinterpret_cast<LabelEditNotify&>(header);
    OnLabelEdited(info.iItem, info.text);
    answer = 0;  // the rows come back from the registry
  });
}

std::vector<CListOfChoicesDlg::Value> CListOfChoicesDlg::LoadValues(const std::string& listName) {
  std::vector<Value> out;
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kMessageListKey);
  if (!key.valid()) return out;
  // All lists share one key, so the values are filtered by their parsed name.
  for (const std::string& valueName : key.ValueNames()) {
    const FieldValueName parsed = ParseFieldValueName(valueName);
    if (parsed.name == listName) out.push_back({key.GetString(valueName), parsed.index});
  }
  // Comparing numbers puts Color[10] before Color[9]; as text they would fall the other way round.
  // Values with equal indexes keep the order they were read in.
  std::stable_sort(out.begin(), out.end(), [](const Value& a, const Value& b) { return a.index > b.index; });
  return out;
}

bool CListOfChoicesDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetWindowText(plat::Format(result_ != nullptr ? "Select a value from the list: %s" : "Edit List of choices: %s", name_));
  auto& list = Item<ReportList>(kChoiceValues);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  (void)list.InsertColumn(0, "Value", LVCFMT_LEFT, 220);
  if (images_.Create(LoadIconResource(222).scaled(16, 16), 16, RGB(255, 0, 255))) list.SetImageList(&images_);
  Reload();
  if (!values_.empty() && values_.front().text.empty()) (void)list.EditLabel(0);
  return true;
}

// Selects the first row after each load, so the selection moves to the top after an edit or a
// deletion further down.
void CListOfChoicesDlg::Reload() {
  auto& list = Item<ReportList>(kChoiceValues);
  (void)list.DeleteAllItems();
  values_ = LoadValues(name_);
  for (std::size_t i = 0; i < values_.size(); ++i) (void)list.InsertItem(static_cast<int>(i), values_[i].text, 0);
  if (!values_.empty()) (void)list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

int CListOfChoicesDlg::SelectedRow() {
  const int row = Item<ReportList>(kChoiceValues).GetNextItem(-1, LVNI_SELECTED);
  return row >= 0 && row < static_cast<int>(values_.size()) ? row : -1;
}

// With indexes 1 and 3 the new value gets 4; the gap at 2 is not filled. Having the highest index
// it sorts to row 0, which is why the editor opens there, after Reload.
void CListOfChoicesDlg::OnNew() {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kMessageListKey);
  if (!key.valid()) return;
  (void)key.SetString(ChoiceValueName(name_, NextListValueIndex(name_)), "");
  Reload();
  (void)Item<ReportList>(kChoiceValues).EditLabel(0);
}

void CListOfChoicesDlg::OnEdit() {
  const int row = SelectedRow();
  if (row >= 0) (void)Item<ReportList>(kChoiceValues).EditLabel(row);
}

// values_ still holds the state before the edit, so the row gives both the old text to compare
// with and the index of the value to rewrite. The index stays, and with it the row's place.
void CListOfChoicesDlg::OnLabelEdited(int row, const std::string& text) {
  if (row < 0 || row >= static_cast<int>(values_.size()) || text == values_[static_cast<std::size_t>(row)].text) return;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kMessageListKey);
  if (key.valid()) (void)key.SetString(ChoiceValueName(name_, values_[static_cast<std::size_t>(row)].index), text);
  Reload();
}

void CListOfChoicesDlg::OnDelete() {
  const int row = SelectedRow();
  if (row < 0) return;
  const std::string value = values_[static_cast<std::size_t>(row)].text;
  const std::string question = plat::Format("Delete value '%s' for List of choices '%s' ?", value, name_);
  if (StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kMessageListKey);
  if (!key.valid()) return;
  for (const std::string& valueName : key.ValueNames()) {
    // Both tests are needed: the key holds other lists too, and one of them may have the same
    // text.
    if (ParseFieldValueName(valueName).name == name_ && key.GetString(valueName) == value) {
      (void)key.DeleteValue(valueName);
      break;
    }
  }
  Reload();
}

// With no row selected the result becomes empty, which CInsertionFieldsDlg::Choose takes as
// nothing picked.
void CListOfChoicesDlg::OnOK() {
  if (result_ != nullptr) {
    const int row = SelectedRow();
    *result_ = row >= 0 ? values_[static_cast<std::size_t>(row)].text : std::string();
  }
  EndDialog(IDOK);
}

}  // namespace dravinsel
