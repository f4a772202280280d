#pragma once
// The deployer's wizard: the file page (template 129: the list of files to
// deploy, filled from the application's list; Add through a file dialog of
// several files, Delete of the selected rows, files dropped on the list),
// the target page (134: the Pocket PC and the PC, each offered only when it
// can be reached; Next runs the deployment with the progress dialog 139)
// and the report page (141: one line per target, the PC's first).
//
// Files enter the list only through the application's add rules, which ask
// the sheet (as IFilePageHost) whether the file page is the one on show;
// the sheet refills the file page's list when they took one.
//
// Threads: the UI thread; the connection to the handheld runs on the Remote
// API client's own worker while the progress dialog pumps messages.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/DropTarget.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/PropertySheet.h"
#include "tools/deployer/DeployFileList.h"
#include "tools/deployer/DeploymentRun.h"

namespace deployer {

class CDeployerApp;
class CDeployerSheet;

// The run's progress dialog: modeless, centred on the desktop; its Cancel
// sets the cancel flag and hides it.
class CDeployProgressDlg : public plat::ui::Dialog, public IDeploymentUi {
 public:
  static constexpr int kText = 1009;
  static constexpr int kBar = 1008;

  explicit CDeployProgressDlg(plat::ui::Window* owner);

  void SetStatusText(std::string_view text) override;
  void SetRange(int low, int high) override;
  void SetPos(int position) override;
  [[nodiscard]] bool Cancelled() override { return cancelled_; }
  void Pump() override;
  void ShowProgress(bool shown) override;
  // String 250 with Retry and Cancel and the exclamation icon.
  [[nodiscard]] bool AskRetryConnection() override;

 protected:
  void OnCancel() override;

 private:
  plat::ui::Window* owner_;
  bool cancelled_ = false;
};

class CChooseFilePage : public plat::ui::PropertyPage {
 public:
  static constexpr int kList = 1000;
  static constexpr int kAdd = 1001;
  static constexpr int kDelete = 1002;
  static constexpr int kWelcome = 1009;

  explicit CChooseFilePage(CDeployerSheet& sheet);
  ~CChooseFilePage() override;

  // Fills the list again from the application's list, and the buttons.
  void FillList();
  // The add rules for files the user chose or dropped; those not taken are
  // told in one box, each with why.
  void AddFiles(const std::vector<std::filesystem::path>& paths);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnCommand(unsigned id, unsigned code) override;
  bool DestroyWindow() override;

 private:
  class FileDropTarget;

  void UpdateButtons();
  void OnAdd();
  void OnDelete();

  CDeployerSheet& sheet_;
  plat::ui::ImageList images_;
  std::unique_ptr<FileDropTarget> drop_;
};

class CChooseTargetPage : public plat::ui::PropertyPage {
 public:
  static constexpr int kPc = 1003;
  static constexpr int kPocketPc = 1004;
  static constexpr int kPocketNotice = 1005;
  static constexpr int kPicture = 1006;
  static constexpr int kNoActiveSync = 1007;
  static constexpr int kNoShortcuts = 1012;
  // Why the PC target is greyed: no connection manager installed.
  static constexpr int kNoConnectionManager = 1013;

  explicit CChooseTargetPage(CDeployerSheet& sheet);

  [[nodiscard]] const DeploymentFlags& flags() const { return flags_; }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  bool OnCommand(unsigned id, unsigned code) override;

 private:
  void ReadBoxes();
  void UpdateButtons();
  // The control's own text as a template, with the group name and a target.
  void FormatControl(int id, std::uint32_t targetName);

  CDeployerSheet& sheet_;
  DeploymentFlags flags_;
};

class CReportPage : public plat::ui::PropertyPage {
 public:
  static constexpr int kFirstLine = 1010;
  static constexpr int kSecondLine = 1011;

  explicit CReportPage(CDeployerSheet& sheet);

 protected:
  bool OnSetActive() override;

 private:
  CDeployerSheet& sheet_;
};

class CDeployerSheet : public plat::ui::PropertySheet, public IFilePageHost {
 public:
  static constexpr std::uint32_t kFilePage = 129;
  static constexpr std::uint32_t kTargetPage = 134;
  static constexpr std::uint32_t kReportPage = 141;
  static constexpr std::uint32_t kProgressDialog = 139;

  // The sheet over the application's list, its Remote API client and the
  // device library builds beside the program.
  explicit CDeployerSheet(CDeployerApp& app);
  ~CDeployerSheet() override;

  [[nodiscard]] CDeployerApp& app() { return app_; }
  [[nodiscard]] CChooseFilePage& filePage() { return filePage_; }
  [[nodiscard]] CChooseTargetPage& targetPage() { return targetPage_; }

  // IFilePageHost
  [[nodiscard]] bool WizardRunning() const override;
  [[nodiscard]] bool OnFilePage() const override;
  void RefillFileList() override;

  // Posts the wizard-button request (PSWIZB_*) to the sheet.
  void RequestButtons(unsigned flags);

 private:
  CDeployerApp& app_;
  CChooseFilePage filePage_;
  CChooseTargetPage targetPage_;
  CReportPage reportPage_;
};

}  // namespace deployer
