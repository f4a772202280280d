/*
 * Edits a working copy of the profiles, one at a time, and lets the user delete one or switch to
 * another. The caller sizes the list with SetProfileCount, fills it with SetProfileEntry and marks
 * the current profile before the dialog opens. While it is open, shown_ names the entry whose
 * values are in the controls: StoreControls moves them back into that entry and ShowSelection
 * loads the next one. Changes stay in the entries with their modified and deleted flags. filling_
 * marks changes the code makes itself, so that the combo handlers ignore them.
 */
#include "phonemanager/shell/dialogs/ProfileManageDlg.h"

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/NoticeDlg.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DataExchange.h"
#include "ui_ProfileManageDlg.h"

namespace dravinsel {
namespace {

using plat::ui::BST_CHECKED;
using plat::ui::BST_UNCHECKED;

constexpr int kManageProfileCombo = 1054;
constexpr int kManageNameEdit = 1096;
constexpr int kManagePhoneEdit = 1049;
constexpr int kManageSimEdit = 1045;
constexpr int kManageDescriptionEdit = 1021;
// The order is that of readChoices: phone book, messages, events, tasks. The first two also pair
// with kManageReadValues, so the arrays must keep the same order.
constexpr int kManageReadCombos[4] = {1161, 1162, 1163, 1164};
constexpr std::string_view kManageReadValues[2] = {"LoadPBKey", "LoadSMSKey"};
constexpr int kManageEventsLabel = 1264;
constexpr int kManageTasksLabel = 1265;
constexpr int kManageFullRead = 1016;
constexpr int kManageAskAtStart = 1104;
constexpr int kManageImage = 1050;
constexpr int kManageDelete = 1130;
constexpr int kManageReadNever = 1;
constexpr int kManageReadAsk = 2;
constexpr std::uint32_t kSkipReadWarning = 430;

}  // namespace

CProfileManageDlg::CProfileManageDlg(MainFrameServices* frame, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::ProfileManageDlg>(186), parent),
      frame_(frame),
      picture_(std::make_unique<CPhonePicture>()) {
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kManageProfileCombo, [this] { OnSelectionChange(); });
  messageMap().OnCommand(kManageDelete, [this] { OnDelete(); });
  messageMap().OnCommand(kIdLoadProfile, [this] { OnLoadProfile(); });
  for (const int id : kManageReadCombos) {
    messageMap().OnControl(plat::ui::CBN_SELCHANGE, static_cast<unsigned>(id), [this, id] { OnReadChoice(id); });
  }
}

CProfileManageDlg::~CProfileManageDlg() = default;

void CProfileManageDlg::SetProfileCount(int count) {
  // Replaces all entries, so it must come before SetProfileEntry, and pointers from
  // GetProfileEntry are invalid afterwards. A negative count gives an empty list.
  entries_.assign(static_cast<std::size_t>(std::max(count, 0)), ProfileManageEntry{});
  shown_ = -1;
}

void CProfileManageDlg::SetProfileEntry(int entry, int profileIndex, std::string_view name, std::string_view phoneText,
                                        std::string_view simText, std::string_view description, int phonebookChoice,
                                        int messagesChoice, int eventsChoice, int tasksChoice,
                                        int contactsIncremental, int eventsIncremental, int tasksIncremental) {
  // An entry outside the list is ignored. `entry` is the place in the list, while `profileIndex`
  // is the number passed to m_profileValue.
  ProfileManageEntry* e = GetProfileEntry(entry);
  if (e == nullptr) return;
  e->profileIndex = profileIndex;
  e->name = name;
  e->phoneText = phoneText;
  e->simText = simText;
  e->description = description;
  e->readChoices = {phonebookChoice, messagesChoice, eventsChoice, tasksChoice};
  e->incremental = {contactsIncremental, eventsIncremental, tasksIncremental};
}

ProfileManageEntry* CProfileManageDlg::GetProfileEntry(int entry) {
  if (entry < 0 || entry >= static_cast<int>(entries_.size())) return nullptr;
  return &entries_[static_cast<std::size_t>(entry)];
}

ProfileManageEntry* CProfileManageDlg::SelectProfileEntry(int entry) {
  ProfileManageEntry* e = GetProfileEntry(entry);
  // Marks are only added here; an entry marked earlier keeps its mark.
  if (e != nullptr) e->current = true;
  return e;
}

int CProfileManageDlg::ProfileValue(int profileIndex, std::string_view name) const {
  // Without a callback each value reads as 0, which disables the event and task choices and forces
  // a full read.
  return m_profileValue ? m_profileValue(profileIndex, name, 0) : 0;
}

bool CProfileManageDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  picture_->Attach(*GetDlgItem(kManageImage));
  filling_ = true;
  auto& combo = Item<plat::ui::ComboBox>(kManageProfileCombo);
  combo.ResetContent();
  int currentPosition = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Deleted entries get no row, so positions and indexes can differ: with entry 1 deleted, entry
    // 2 stands at position 1. The item data therefore keeps the entry index.
    if (entries_[i].deleted) continue;
    const int position = combo.AddString(entries_[i].name);
    (void)combo.SetItemData(position, i);
    if (entries_[i].current) currentPosition = position;
  }
  (void)combo.SetCurSel(currentPosition);
  filling_ = false;
  ShowSelection();
  return true;
}

void CProfileManageDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Check(dx, kManageAskAtStart, m_manualSelect);
}

ProfileManageEntry* CProfileManageDlg::ShownEntry() { return GetProfileEntry(shown_); }

// Finds a row by its item data, as profile names need not be unique; -1 when the entry has no row.
int CProfileManageDlg::ComboPositionOf(int entry) {
  auto& combo = Item<plat::ui::ComboBox>(kManageProfileCombo);
  for (int i = 0; i < combo.GetCount(); ++i) {
    if (static_cast<int>(combo.GetItemData(i)) == entry) return i;
  }
  return -1;
}

void CProfileManageDlg::StoreControls() {
  ProfileManageEntry* e = ShownEntry();
  // Nothing is shown after a deletion or with no selection, so there is nowhere to store the
  // controls.
  if (e == nullptr) return;
  const auto takeText = [&](int id, std::string& value) {
    std::string text = GetDlgItemText(id);
    // Only a real difference sets the modified flag; leaving a text untouched does not.
    if (text != value) {
      value = std::move(text);
      e->modified = true;
    }
  };
  const std::string oldName = e->name;
  takeText(kManageNameEdit, e->name);
  takeText(kManagePhoneEdit, e->phoneText);
  takeText(kManageSimEdit, e->simText);
  takeText(kManageDescriptionEdit, e->description);
  for (std::size_t i = 0; i < 4; ++i) {
    const int choice = Item<plat::ui::ComboBox>(kManageReadCombos[i]).GetCurSel();
    // A combo without a selection returns -1, which must not replace the stored choice.
    // choiceEdited keeps ShowSelection from overwriting the user's choice with the profile's value
    // later.
    if (choice >= 0 && choice != e->readChoices[i]) {
      e->readChoices[i] = choice;
      e->choiceEdited[i] = true;
      e->modified = true;
    }
  }
  // The box means a full read, the flags mean the opposite: ticked stores 0 in all three, unticked
  // stores 1.
  const int incremental = IsDlgButtonChecked(kManageFullRead) == BST_CHECKED ? 0 : 1;
  for (int& flag : e->incremental) {
    if (flag != incremental) {
      flag = incremental;
      e->modified = true;
    }
  }
  if (e->name != oldName) {
    auto& combo = Item<plat::ui::ComboBox>(kManageProfileCombo);
    const int position = ComboPositionOf(shown_);
    if (position >= 0) {
      // A renamed row is removed and put back at the same position. The selection may already be
      // on another profile, so it is saved and restored; since no other row moves, the position
      // still fits.
      const int selected = combo.GetCurSel();
      filling_ = true;
      (void)combo.DeleteString(position);
      (void)combo.InsertString(position, e->name);
      (void)combo.SetItemData(position, static_cast<std::uintptr_t>(shown_));
      (void)combo.SetCurSel(selected);
      filling_ = false;
    }
  }
}

void CProfileManageDlg::ShowSelection() {
  auto& combo = Item<plat::ui::ComboBox>(kManageProfileCombo);
  const int position = combo.GetCurSel();
  // From here on shown_ names the new entry, so the old entry's controls must have been stored
  // before.
  shown_ = position >= 0 ? static_cast<int>(combo.GetItemData(position)) : -1;
  ProfileManageEntry* e = ShownEntry();
  filling_ = true;
  if (e == nullptr) {
    // With no profile, empty fields, no picture and two disabled buttons leave nothing to act on.
    for (const int id : {kManageNameEdit, kManagePhoneEdit, kManageSimEdit, kManageDescriptionEdit}) SetDlgItemText(id, "");
    picture_->Clear();
    GetDlgItem(kManageDelete)->EnableWindow(false);
    GetDlgItem(kIdLoadProfile)->EnableWindow(false);
    filling_ = false;
    return;
  }
  SetDlgItemText(kManageNameEdit, e->name);
  SetDlgItemText(kManagePhoneEdit, e->phoneText);
  SetDlgItemText(kManageSimEdit, e->simText);
  SetDlgItemText(kManageDescriptionEdit, e->description);
  // The phone-book and messages choices as the profile stores them now,
  // unless the user changed them here (going back to a profile keeps that).
  for (std::size_t i = 0; i < 2; ++i) {
    if (e->choiceEdited[i] || !m_profileValue) continue;
    const int stored = m_profileValue(e->profileIndex, kManageReadValues[i], e->readChoices[i]);
    // Only 0 to 2 are accepted; another value leaves the entry's own choice. Taking over the
    // stored value does not count as a modification.
    if (stored >= 0 && stored <= kManageReadAsk) e->readChoices[i] = stored;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    (void)Item<plat::ui::ComboBox>(kManageReadCombos[i]).SetCurSel(e->readChoices[i]);
  }
  // One box stands for three flags, so it is ticked only when all of them are 0: 0, 0, 1 leaves it
  // unticked.
  const bool allFull = e->incremental[0] == 0 && e->incremental[1] == 0 && e->incremental[2] == 0;
  CheckDlgButton(kManageFullRead, allFull ? BST_CHECKED : BST_UNCHECKED);
  picture_->Select(e->manufacturer, e->model);
  GetDlgItem(kManageImage)->Invalidate();
  // The current profile can be neither deleted nor loaded again; OnDelete and OnLoadProfile test
  // this once more.
  GetDlgItem(kManageDelete)->EnableWindow(!e->current);
  GetDlgItem(kIdLoadProfile)->EnableWindow(!e->current);
  const bool events = ProfileValue(e->profileIndex, "VEventEnabled") != 0;
  const bool tasks = ProfileValue(e->profileIndex, "VTodoEnabled") != 0;
  GetDlgItem(kManageEventsLabel)->EnableWindow(events);
  GetDlgItem(kManageReadCombos[2])->EnableWindow(events);
  GetDlgItem(kManageTasksLabel)->EnableWindow(tasks);
  GetDlgItem(kManageReadCombos[3])->EnableWindow(tasks);
  // A phone that cannot report its changes is always read in full.
  const bool changesOnly = ProfileValue(e->profileIndex, "PSContactCompatible") != 0 ||
                           ProfileValue(e->profileIndex, "PSEventCompatible") != 0 ||
                           ProfileValue(e->profileIndex, "PSTaskCompatible") != 0;
  if (!changesOnly) CheckDlgButton(kManageFullRead, BST_CHECKED);
  GetDlgItem(kManageFullRead)->EnableWindow(changesOnly);
  filling_ = false;
}

void CProfileManageDlg::OnSelectionChange() {
  if (filling_) return;
  // The combo has already moved to the new profile, but shown_ still names the old one. Storing
  // first therefore saves the edits to the right entry; after ShowSelection they would be lost.
  StoreControls();
  ShowSelection();
}

void CProfileManageDlg::OnDelete() {
  ProfileManageEntry* e = ShownEntry();
  if (e == nullptr || e->current) return;
  auto& combo = Item<plat::ui::ComboBox>(kManageProfileCombo);
  const int position = combo.GetCurSel();
  // The entry stays in the list with its mark, because the item data of the other rows are indexes
  // that erasing it would shift.
  e->deleted = true;
  // With nothing shown, a later StoreControls cannot write to the deleted entry.
  shown_ = -1;
  filling_ = true;
  // The row that moves up is selected, or the new last one: deleting position 2 of 3 leaves 2 rows
  // and selects 1. Deleting the only row gives -1, and ShowSelection empties the dialog.
  const int left = combo.DeleteString(position);
  (void)combo.SetCurSel(position < left ? position : left - 1);
  filling_ = false;
  ShowSelection();
}

void CProfileManageDlg::OnReadChoice(int comboId) {
  if (filling_ || frame_ == nullptr) return;
  const int choice = Item<plat::ui::ComboBox>(comboId).GetCurSel();
  // The notice concerns choices 1 and 2 only; choice 0 passes without it.
  if (choice != kManageReadNever && choice != kManageReadAsk) return;
  int currentProfile = -1;
  for (const ProfileManageEntry& e : entries_) {
    if (e.current) currentProfile = e.profileIndex;
  }
  // The setting is read from the current profile, not the shown one, because CNoticeDlg writes its
  // box there. With no current profile the notice is shown each time.
  if (currentProfile >= 0 && ProfileValue(currentProfile, "ProfileAlert") != 0) return;
  CNoticeDlg notice(*frame_, frame_->EditionTexts().LoadString(kSkipReadWarning), 0, "ProfileAlert");
  (void)notice.DoModal();
}

void CProfileManageDlg::OnLoadProfile() {
  // The edits must be in the entries before m_saveModified runs, or it would miss those of the
  // shown profile.
  StoreControls();
  ProfileManageEntry* chosen = ShownEntry();
  if (chosen == nullptr || chosen->current) return;
  // A callback that returns false keeps the dialog open with the current mark unchanged. `chosen`
  // points into entries_, so the callback must not resize the list.
  if (m_saveModified && !m_saveModified()) return;
  if (!UpdateData(true)) return;
  // Clearing all marks first leaves exactly one current entry, which the caller can find after
  // kIdLoadProfile.
  for (ProfileManageEntry& e : entries_) e.current = false;
  chosen->current = true;
  EndDialog(kIdLoadProfile);
}

void CProfileManageDlg::OnOK() {
  StoreControls();
  // This carries the start-up box into m_manualSelect; if the exchange fails, the dialog stays
  // open with the edits already stored in the entries.
  if (!UpdateData(true)) return;
  EndDialog(plat::ui::IDOK);
}

}  // namespace dravinsel
