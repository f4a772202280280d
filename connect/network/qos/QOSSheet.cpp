#include "connect/network/qos/QOSSheet.h"

#include <QTabWidget>
#include <QWidget>

#include "connect/app/edition/EditionTexts.h"
#include "platform/resources/ResourceTable.h"

namespace nuvgprs {

CQOSSheet::CQOSSheet(std::uint32_t captionId, plat::ui::Window* parent, int firstPage)
    : PropertySheet(plat::LoadResourceString(captionId).value_or(""), parent) {
  AddPage(&m_R97Page);
  AddPage(&m_R99Page);
  SetActivePage(firstPage);
}

bool CQOSSheet::OnInitDialog() {
  PropertySheet::OnInitDialog();
  // The pages only hold values: nothing to apply before OK.
  if (QWidget* apply = FindControl(kApplyId)) apply->hide();
  // The tab captions carry edition tokens ("%$UMTS_X").
  if (auto* tabs = qobject_cast<QTabWidget*>(FindControl(kTabControlId))) {
    for (int i = 0; i < tabs->count(); ++i) {
      const std::string text = nuvedition::GetEditionTexts().Substitute(tabs->tabText(i).toStdString());
      tabs->setTabText(i, QString::fromStdString(text.substr(0, 1024)));
    }
  }
  return true;
}

}  // namespace nuvgprs
