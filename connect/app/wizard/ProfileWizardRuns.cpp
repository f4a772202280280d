/*
 * Runs the wizard sheet modally, seeding it from the caller's record and copying the result back
 * only when it ends with ID_WIZFINISH. Install hands the controller a lambda and a pointer that
 * both refer to this object, so it must outlive their use. NewProfile and ModifyProfile then route
 * their requests through the controller, while RepairRun opens the driver page directly on a
 * freshly initialised record.
 */
#include "connect/app/wizard/ProfileWizardRuns.h"

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/wizard/WizProfile.h"
#include "connect/network/controller/GPRSUI.h"

namespace nuvgprs {
namespace {

constexpr int kNewConnectionStart = 0;
constexpr int kEditStart = 1;
constexpr int kDriverStart = 3;
// The dispatcher's new-connection command.
constexpr unsigned kNewConnectionCommand = 32774;

}  // namespace

CProfileWizardRuns::CProfileWizardRuns(CNUVGPRSApp& app, CGPRSUI& controller, ParentWindow parent)
    : app_(app), controller_(controller), parent_(std::move(parent)) {}

void CProfileWizardRuns::Install() {
  controller_.CommandHooks().profileWizard = [this](ProfileWizardRequest& request) { return Run(request); };
  controller_.SetProfileWizard(this);
}

int CProfileWizardRuns::Run(ProfileWizardRequest& request) {
  if (request.profile == nullptr) return plat::ui::IDCANCEL;
  const bool edit = request.modify;
  // An empty parent_ must not be called, since std::function would then throw, so the sheet gets a
  // null parent.
  CWizProfile wizard(app_, LoadAppText(apptext::kProductName), parent_ ? parent_() : nullptr,
                     edit ? kEditStart : kNewConnectionStart);
  if (edit) {
    wizard.SetProfile(*request.profile);
    wizard.m_bEditing = true;
    wizard.m_nExcludeIndex = request.excludeIndex;
  } else {
    wizard.m_bNewConnection = true;
  }
  // The stack receives the address of a local, so PopDialog has to run before the sheet goes out
  // of scope.
  controller_.PushDialog(&wizard);
  const int result = wizard.DoModal();
  controller_.PopDialog();
  if (result == plat::ui::ID_WIZFINISH) {
    wizard.GetProfile(*request.profile);
    request.exportChosen = wizard.GetExport();
  }
  return result;
}

int CProfileWizardRuns::RunDriverOnly(const CONNPROFILE& record) {
  CWizProfile wizard(app_, LoadAppText(apptext::kProductName), parent_ ? parent_() : nullptr, kDriverStart);
  wizard.SetProfile(record);
  wizard.m_bDriverOnly = true;
  return wizard.DoModal();
}

void CProfileWizardRuns::NewProfile() { (void)controller_.OnCmde(kNewConnectionCommand); }

void CProfileWizardRuns::ModifyProfile(int index) { controller_.ModifyProfile(index); }

void CProfileWizardRuns::RepairRun() {
  CONNPROFILE record{};
  InitProfile(record);
  (void)RunDriverOnly(record);
}

}  // namespace nuvgprs
