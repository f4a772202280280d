#pragma once
// Every dialog template the explorer opens, by id: the shell's, the import
// wizard's, the picture editor's colour settings and the panels the picture
// and the player put below the save dialog to export.
#include <cstdint>
#include <map>

#include "kvshx/media/importwizard/DropWizard.h"
#include "kvshx/media/picture/editor/ColorSettingsDlg.h"
#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/player/Videos.h"
#include "kvshx/shell/window/NSDialog.h"
#include "platform/ui/Dialog.h"

namespace languages_test {

inline std::map<std::uint32_t, plat::ui::DialogTemplate> AllDialogTemplates() {
  std::map<std::uint32_t, plat::ui::DialogTemplate> templates;
  kvshx::RegisterImportWizardTemplates();
  for (const std::uint32_t id : kvshx::NSDialogTemplateIds()) templates.emplace(id, *kvshx::FindNSDialogTemplate(id));
  templates.emplace(kvshx::CColorSettingsDlg::kTemplateId, kvshx::CColorSettingsDlg::Template());
  templates.emplace(kvshx::CVideos::kExportTemplate, kvshx::CVideos::ExportTemplate());
  templates.emplace(587, kvshx::CPictures::ExportTemplate());
  return templates;
}

}  // namespace languages_test
