/*
 * Pairs each of the three Qt Designer page layouts with a dialog id from the caller; another id
 * changes the number, not the layout.
 */
#include "connect/device/wizard/AddWizardTemplates.h"

#include "ui_NuvAddWiz1Dlg.h"
#include "ui_NuvAddWiz2Dlg.h"
#include "ui_NuvAddWiz3Dlg.h"

namespace nuvgprs {

plat::ui::DialogTemplate DetectPageTemplate(std::uint32_t id) { return plat::ui::UiTemplate<Ui::NuvAddWiz1Dlg>(id); }
plat::ui::DialogTemplate TypePageTemplate(std::uint32_t id) { return plat::ui::UiTemplate<Ui::NuvAddWiz2Dlg>(id); }
plat::ui::DialogTemplate DevicePageTemplate(std::uint32_t id) { return plat::ui::UiTemplate<Ui::NuvAddWiz3Dlg>(id); }

}  // namespace nuvgprs
