/*
 * Binds the generic detection pages to this wizard's templates and page ids, so that an automatic
 * run on the first page jumps to the third and Back from there returns to the first. The sheet
 * holds its pages as members and passes itself to each.
 */
#include "phonemanager/shell/wizards/AddWizard.h"

#include "platform/resources/ResourceTable.h"
#include "ui_AddWiz1Dlg.h"
#include "ui_AddWiz2Dlg.h"
#include "ui_AddWiz3Dlg.h"

namespace dravinsel {
namespace {

constexpr int kAddWizardStartId = 139;
constexpr int kAddWizardDeviceId = 141;

std::string AddWizardCaption(std::uint32_t id) {
  const std::optional<std::string> text = plat::LoadResourceString(id);
  return text ? *text : std::string();
}

}  // namespace

CAddWiz1Dlg::CAddWiz1Dlg(CAddWizardBase* sheet)
    : CDetectStartPage(plat::ui::UiTemplate<Ui::AddWiz1Dlg>(kAddWizardStartId), sheet, kAddWizardDeviceId) {}

CAddWiz2Dlg::CAddWiz2Dlg(CAddWizardBase* sheet) : CDetectParamsPage(plat::ui::UiTemplate<Ui::AddWiz2Dlg>(140), sheet) {}

CAddWiz3Dlg::CAddWiz3Dlg(CAddWizardBase* sheet)
    : CDeviceChoicePage(plat::ui::UiTemplate<Ui::AddWiz3Dlg>(kAddWizardDeviceId), sheet, kAddWizardStartId) {}

CAddWizard::CAddWizard(std::uint32_t captionId, plat::ui::Window* parent, int startPage, nuvgprs::CLogClient* log)
    : CAddWizardBase(AddWizardCaption(captionId), parent, log, true, true), m_page1(this), m_page2(this), m_page3(this) {
  AddPage(&m_page1);
  AddPage(&m_page2);
  AddPage(&m_page3);
  // The base reads the pages through these pointers; with a null one, DoModal would neither load
  // nor store that page's choices.
  m_startPage = &m_page1;
  m_paramsPage = &m_page2;
  m_devicePage = &m_page3;
  SetActivePage(startPage);
}

}  // namespace dravinsel
