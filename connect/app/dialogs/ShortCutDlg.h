#pragma once
// "Application shortcut" (dialog 143): creates or edits one application
// shortcut - its name (1002, 64 characters, none of \ / : * ? " < > |),
// the type (1006: a command line, the default browser, the default mail
// program), the target (1000, 255 characters, only for a command line,
// with the browse button 1071), whether it connects a profile first (radio
// 1003 / 1004 and the profile list 1005, whose first entry is the default
// connection, "<default_nuv>"), and "Export" (1056), read by the caller.
//
// OK refuses an empty command line (7003) and a name another shortcut has
// (7004, compared without regard to case); the shortcut being edited is
// left out of that test (`SetExcludedIndex`), its stored record keeps its
// name while the dialog runs. A shortcut whose profile is gone opens with
// "None" after message 7009.
#include <string>

#include "connect/app/records/ProfileRecord.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CNUVGPRSApp;

class CShortCutDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 143;
  static constexpr int kTarget = 1000;
  static constexpr int kName = 1002;
  static constexpr int kNoProfile = 1003;
  static constexpr int kUseProfile = 1004;
  static constexpr int kProfiles = 1005;
  static constexpr int kType = 1006;
  static constexpr int kExport = 1056;
  static constexpr int kBrowse = 1071;

  CShortCutDlg(CNUVGPRSApp& app, plat::ui::Window* parent = nullptr);

  void SetShortCut(const SHORTCUTINFO& shortcut);
  void GetShortCut(SHORTCUTINFO& shortcut) const;
  // The index of the shortcut being edited, left out of the name tests.
  void SetExcludedIndex(int index) { excluded_ = index; }
  // `name`, or the first "<name> <n>" that no other shortcut has.
  [[nodiscard]] std::string MakeUniqueName(const std::string& name) const;
  [[nodiscard]] bool GetExport() const { return export_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void ReadControls();
  void ShowMembers();
  void ApplyTypeRule();
  void OnNameChange();
  void OnBrowse();
  [[nodiscard]] bool NameTaken(const std::string& name) const;

  CNUVGPRSApp& app_;
  std::string name_;
  std::string target_;
  std::string profileName_;
  int useProfile_ = 0;
  std::uint32_t type_ = 0;
  std::int32_t sortKey_ = 1000;
  std::int32_t iconId_ = 0;
  bool export_ = false;
  int excluded_ = -1;
  bool filtering_ = false;
};

}  // namespace nuvgprs
