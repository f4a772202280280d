#pragma once
// The profile wizard's runs for one controller, as the main frame installs
// them:
//
//   profileWizard_ = std::make_unique<CProfileWizardRuns>(app_, *controller_,
//                                                         [this] { return app_.GetDialogParent(this); });
//   profileWizard_->Install();
//
// Install makes it the controller's profile wizard hook (the new-connection
// and properties commands: the record filled on Finish, the sheet on the
// controller's dialog stack while it runs) and its repair runner (the modem
// declaration for a default packet-data record). RunDriverOnly is the
// modem declaration the start-up and a profile file's import ask for.
#include <functional>

#include "connect/app/records/ProfileRecord.h"
#include "connect/network/controller/CommandHooks.h"
#include "connect/network/controller/ConnectPeers.h"

namespace plat::ui {
class Window;
}

namespace nuvgprs {

class CGPRSUI;
class CNUVGPRSApp;

class CProfileWizardRuns : public IProfileWizardRuns {
 public:
  using ParentWindow = std::function<plat::ui::Window*()>;

  CProfileWizardRuns(CNUVGPRSApp& app, CGPRSUI& controller, ParentWindow parent);

  void Install();
  // The hook: a new profile (request.modify false) or the edit of the one
  // at request.excludeIndex. 12325 with *request.profile filled and
  // request.exportChosen set on Finish; 2 otherwise; -1 without dial-up.
  int Run(ProfileWizardRequest& request);
  // The modem declaration on `record`: 12325 when the user finished with
  // the modem declared.
  int RunDriverOnly(const CONNPROFILE& record);

  void NewProfile() override;
  void ModifyProfile(int index) override;
  void RepairRun() override;

 private:
  CNUVGPRSApp& app_;
  CGPRSUI& controller_;
  ParentWindow parent_;
};

}  // namespace nuvgprs
