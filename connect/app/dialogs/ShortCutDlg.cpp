/*
 * Edits one shortcut on a working copy held in the members: SetShortCut loads it before the dialog
 * runs, GetShortCut writes it out afterwards, and the program's own list is only read, to test
 * names. ReadControls carries the controls into the members and ShowMembers carries them back. A
 * handler that changes a member and shows it again reads first, or text typed meanwhile would be
 * replaced by older values. While filtering_ is set, the name handler ignores changes that the
 * code itself makes.
 */
#include "connect/app/dialogs/ShortCutDlg.h"

#include <algorithm>
#include <cstdlib>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FileDialog.h"
#include "ui_ShortCutDlg.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kMyShortcut = 7001;
constexpr std::uint32_t kNeedCommandLine = 7003;
constexpr std::uint32_t kNameTaken = 7004;
constexpr std::uint32_t kProfileGone = 7009;
constexpr std::uint32_t kFirstType = 7020;
constexpr std::uint32_t kBrowseFilter = 7023;
constexpr std::uint32_t kDefaultProfileEntry = 7040;
constexpr int kNameChars = 64;
constexpr int kTargetChars = 255;
constexpr std::string_view kForbiddenNameChars = "\\/:*?\"<>|";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && plat::AnsiCompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

CShortCutDlg::CShortCutDlg(CNUVGPRSApp& app, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::ShortCutDlg>(kTemplateId), parent), app_(app) {
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kType, [this] {
    ReadControls();
    ApplyTypeRule();
  });
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kProfiles, [this] {
    ReadControls();
    // Set after ReadControls, which has just copied the radio buttons: picking a profile while
    // "None" is checked must still switch to "use a profile".
    useProfile_ = 1;
    ShowMembers();
  });
  messageMap().OnControl(plat::ui::EN_CHANGE, kName, [this] { OnNameChange(); });
  messageMap().OnCommand(kBrowse, [this] { OnBrowse(); });
}

void CShortCutDlg::SetShortCut(const SHORTCUTINFO& shortcut) {
  name_ = std::string(ProfileText(shortcut.szName));
  target_ = std::string(ProfileText(shortcut.szTarget));
  useProfile_ = shortcut.bUseProfile != 0 ? 1 : 0;
  // A profile name stored without the use flag is dropped here, so it cannot come back when the
  // record is written.
  profileName_ = useProfile_ != 0 ? std::string(ProfileText(shortcut.szProfile)) : std::string();
  type_ = shortcut.dwType;
  sortKey_ = shortcut.nSortKey;
  iconId_ = shortcut.nIconId;
}

void CShortCutDlg::GetShortCut(SHORTCUTINFO& shortcut) const {
  // Starting from a blank record leaves bUseProfile 0 and szProfile empty when no profile is used,
  // whatever the caller's record held before.
  shortcut = SHORTCUTINFO{};
  SetProfileText(shortcut.szTarget, target_);
  SetProfileText(shortcut.szName, name_);
  if (useProfile_ != 0) {
    SetProfileText(shortcut.szProfile, profileName_);
    shortcut.bUseProfile = 1;
  }
  shortcut.dwType = type_;
  shortcut.nSortKey = sortKey_;
  shortcut.nIconId = iconId_;
}

bool CShortCutDlg::NameTaken(const std::string& name) const {
  const std::vector<SHORTCUTINFO>& shortcuts = app_.ShortCuts();
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    // The default of -1 equals no index, so for a new shortcut the whole list is tested.
    if (static_cast<int>(i) == excluded_) continue;
    if (plat::AnsiCompareNoCase(ProfileText(shortcuts[i].szName), name) == 0) return true;
  }
  return false;
}

std::string CShortCutDlg::MakeUniqueName(const std::string& name) const {
  if (!NameTaken(name)) return name;
  // With "Mail" and "Mail 1" taken, n = 1 gives "Mail 1" again and n = 2 gives "Mail 2", which is
  // returned. The list is finite, so a free number is found.
  for (int n = 1;; ++n) {
    std::string candidate = plat::Format("%s %d", name, n);
    if (!NameTaken(candidate)) return candidate;
  }
}

void CShortCutDlg::ReadControls() {
  name_ = GetDlgItemText(kName);
  target_ = GetDlgItemText(kTarget);
  const int type = Item<plat::ui::ComboBox>(kType).GetCurSel();
  // A negative index means that nothing is selected; the type known so far is then kept.
  if (type >= 0) type_ = static_cast<std::uint32_t>(type);
  useProfile_ = IsDlgButtonChecked(kUseProfile) == plat::ui::BST_CHECKED ? 1 : 0;
  export_ = IsDlgButtonChecked(kExport) == plat::ui::BST_CHECKED;
}

void CShortCutDlg::ShowMembers() {
  // The former value is put back at the end instead of false, so that a call made while filtering
  // is already on does not end it early.
  const bool wasFiltering = filtering_;
  filtering_ = true;
  if (GetDlgItemText(kName) != name_) SetDlgItemText(kName, name_);
  if (GetDlgItemText(kTarget) != target_) SetDlgItemText(kTarget, target_);
  CheckRadioButton(kNoProfile, kUseProfile, useProfile_ != 0 ? kUseProfile : kNoProfile);
  CheckDlgButton(kExport, export_ ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
  filtering_ = wasFiltering;
}

void CShortCutDlg::ApplyTypeRule() {
  // The target belongs to type 0 alone. Switching to another type empties it at once, and
  // switching back shows an empty field, not the old command line.
  if (type_ != 0) target_.clear();
  (void)GetDlgItem(kTarget)->EnableWindow(type_ == 0);
  (void)GetDlgItem(kBrowse)->EnableWindow(type_ == 0);
  ShowMembers();
}

bool CShortCutDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  Item<plat::ui::Edit>(kName).LimitText(kNameChars);
  Item<plat::ui::Edit>(kTarget).LimitText(kTargetChars);
  auto& types = Item<plat::ui::ComboBox>(kType);
  for (std::uint32_t i = 0; i < 3; ++i) types.AddString(LoadAppText(kFirstType + i));
  (void)types.SetCurSel(type_ <= 2 ? static_cast<int>(type_) : 0);
  if (name_.empty()) name_ = MakeUniqueName(LoadAppText(kMyShortcut));
  ShowMembers();
  auto& profiles = Item<plat::ui::ComboBox>(kProfiles);
  profiles.AddString(LoadAppText(kDefaultProfileEntry));
  for (int i = 0; i < app_.GetProfileCount(); ++i) profiles.AddString(ProfileText(app_.GetProfile(i).szName));
  (void)profiles.SetCurSel(0);
  // The default connection is entry 0, already selected above, so its token needs no search.
  if (useProfile_ != 0 && profileName_ != kDefaultProfileToken) {
    int found = -1;
    // Starts at 1 to pass over the default entry. The match is by prefix because OnOK keeps at
    // most 63 bytes of an entry: a longer profile name only begins with what was stored.
    for (int i = 1; i < profiles.GetCount() && found < 0; ++i) {
      if (StartsWithNoCase(profiles.GetLBText(i), profileName_)) found = i;
    }
    if (found >= 0) {
      (void)profiles.SetCurSel(found);
    } else {
      (void)MessageBoxStr(this, plat::Format(LoadAppText(kProfileGone), profileName_), plat::ui::MB_ICONEXCLAMATION);
      useProfile_ = 0;
      profileName_.clear();
    }
  }
  ShowMembers();
  GetDlgItem(kName)->SetFocus();
  ApplyTypeRule();
  return false;
}

void CShortCutDlg::OnNameChange() {
  if (filtering_) return;
  auto& edit = Item<plat::ui::Edit>(kName);
  int start = 0;
  int end = 0;
  // Taken before the text is replaced, since setting the text can move the caret.
  edit.GetSel(start, end);
  std::string name = GetDlgItemText(kName);
  const std::size_t before = name.size();
  name.erase(std::remove_if(name.begin(), name.end(),
                            [](char c) { return kForbiddenNameChars.find(c) != std::string_view::npos; }),
             name.end());
  // The forbidden characters are single bytes, so the bytes lost equal the characters lost, and
  // the count can be used to move the caret.
  const int removed = static_cast<int>(before - name.size());
  name_ = name;
  if (removed == 0) return;
  filtering_ = true;
  SetDlgItemText(kName, name_);
  // Typing ":" after "ab" in "abcd" puts the caret at 3; one character is removed, so it returns
  // to 2, between "b" and "c". The limit of 0 covers a removal larger than the caret's position.
  edit.SetSel(std::max(0, start - removed), std::max(0, start - removed));
  filtering_ = false;
}

void CShortCutDlg::OnBrowse() {
  plat::ui::FileDialog dialog(true, LoadAppText(kBrowseFilter), app_.GetDialogParent(this));
  // The desktop's folder, where programs' launchers lie; else the home folder.
  std::string desktop;
  if (CNUVGPRSApp::GetSpecialFolder(&desktop, CNUVGPRSApp::kFolderCommonDesktopDirectory)) {
    dialog.SetFolder(desktop);
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    dialog.SetFolder(home);
  }
  if (dialog.DoModal() != plat::ui::IDOK) return;
  // Takes the name and the choices as they stand in the controls, so that ShowMembers below
  // changes the target and nothing else.
  ReadControls();
  const std::string path = dialog.GetPathName().string();
  // /opt/My App/run is stored as "/opt/My App/run" with its quotes, which keep a path with spaces
  // in one piece. A path that already begins with a quote is left as it is.
  target_ = !path.empty() && path.front() == '"' ? path : "\"" + path + "\"";
  ShowMembers();
}

void CShortCutDlg::OnOK() {
  // The members must be fresh before the tests; both refusals return before EndDialog and leave
  // the dialog open.
  ReadControls();
  if (type_ == 0 && target_.empty()) {
    (void)MessageBoxStr(this, LoadAppText(kNeedCommandLine), plat::ui::MB_ICONEXCLAMATION);
    GetDlgItem(kTarget)->SetFocus();
    return;
  }
  if (NameTaken(name_)) {
    (void)MessageBoxStr(this, LoadAppText(kNameTaken), plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  if (useProfile_ != 0) {
    auto& profiles = Item<plat::ui::ComboBox>(kProfiles);
    // Entry 0, or no selection, is stored as the fixed token and not as the text on display, which
    // comes from the string table. OnInitDialog recognises that token.
    const int chosen = profiles.GetCurSel();
    profileName_ = chosen > 0 ? std::string(plat::CutAnsiBytes(profiles.GetLBText(chosen), 63))
                              : std::string(kDefaultProfileToken);
  }
  EndDialog(plat::ui::IDOK);
}

}  // namespace nuvgprs
