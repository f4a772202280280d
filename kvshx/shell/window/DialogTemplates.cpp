// The dialog templates of the extension's own module, by id.
#include <map>

#include "kvshx/shell/window/NSDialog.h"
#include "ui_AboutDlg.h"
#include "ui_BlankPaneDlg.h"
#include "ui_ConfirmMessageDlg.h"
#include "ui_ConfirmQuestionDlg.h"
#include "ui_ConfirmRetryDlg.h"
#include "ui_DetectionDlg.h"
#include "ui_LangueDlg.h"
#include "ui_NewMobileDlg.h"
#include "ui_PrefsDlg.h"
#include "ui_SyncChoiceDlg.h"
#include "ui_SyncErrorsPage.h"
#include "ui_SyncTasksPage.h"
#include "ui_SynchroDlg.h"
#include "ui_WaitDlg.h"

namespace kvshx {

namespace {

// Templates of the libraries above (UI thread only).
std::map<std::uint32_t, plat::ui::DialogTemplate>& RegisteredTemplates() {
  static std::map<std::uint32_t, plat::ui::DialogTemplate> templates;
  return templates;
}

}  // namespace

void RegisterNSDialogTemplate(plat::ui::DialogTemplate dialogTemplate) {
  const std::uint32_t id = dialogTemplate.id;
  if (FindNSDialogTemplate(id) == nullptr) RegisteredTemplates().emplace(id, std::move(dialogTemplate));
}

const plat::ui::DialogTemplate* FindNSDialogTemplate(std::uint32_t id) {
  static const std::map<std::uint32_t, plat::ui::DialogTemplate> templates = {
      {527, plat::ui::UiTemplate<Ui::BlankPaneDlg>(527)},
      {577, plat::ui::UiTemplate<Ui::WaitDlg>(577)},
      {578, plat::ui::UiTemplate<Ui::ConfirmQuestionDlg>(578)},
      {580, plat::ui::UiTemplate<Ui::NewMobileDlg>(580)},
      {581, plat::ui::UiTemplate<Ui::ConfirmMessageDlg>(581)},
      {584, plat::ui::UiTemplate<Ui::AboutDlg>(584)},
      {585, plat::ui::UiTemplate<Ui::ConfirmRetryDlg>(585)},
      {586, plat::ui::UiTemplate<Ui::DetectionDlg>(586)},
      {590, plat::ui::UiTemplate<Ui::SyncChoiceDlg>(590)},
      {544, plat::ui::UiTemplate<Ui::LangueDlg>(544)},
      {615, plat::ui::UiTemplate<Ui::PrefsDlg>(615)},
      {619, plat::ui::UiTemplate<Ui::SynchroDlg>(619)},
      {620, plat::ui::UiTemplate<Ui::SyncTasksPage>(620)},
      {621, plat::ui::UiTemplate<Ui::SyncErrorsPage>(621)},
  };
  if (const auto found = templates.find(id); found != templates.end()) return &found->second;
  const auto registered = RegisteredTemplates().find(id);
  return registered != RegisteredTemplates().end() ? &registered->second : nullptr;
}

}  // namespace kvshx
