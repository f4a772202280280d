/*
 * Fills the About box when it opens: the version control, then the product name and title from the
 * edition's texts, then the icon, before raising the window.
 */
#include "connect/app/application/AboutDlg.h"

#include <QWidget>

#include "connect/app/application/AppTexts.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/StaticControl.h"
#include "ui_NUVGPRSAboutDlg.h"

namespace nuvgprs {

CAboutDlg::CAboutDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::NUVGPRSAboutDlg>(kTemplateId), parent) {}

bool CAboutDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  version_.SetParentWindow(this);
  version_.Attach(&Control(kVersion));
  version_.SetVersionText(false);
  // Product and icon are optional: a template without either control still opens, whereas the
  // version control above is taken as present.
  if (FindControl(kProduct) != nullptr) SetDlgItemText(kProduct, LoadAppText(apptext::kAboutProduct));
  SetWindowText(LoadAppText(apptext::kAboutTitle));
  if (FindControl(kIcon) != nullptr) {
    const QImage image = plat::ui::LoadIconResource(apptext::kProgramIcon);
    // A null image leaves the control as the template made it.
    if (!image.isNull()) Item<plat::ui::StaticControl>(kIcon).SetBitmap(image);
  }
  if (QWidget* self = widget()) self->raise();
  return true;
}

}  // namespace nuvgprs
