#include "connect/network/qos/R97QOSDlg.h"

#include "platform/ui/DataExchange.h"
#include "ui_R97QOSDlg.h"

namespace nuvgprs {

CR97QOSDlg::CR97QOSDlg() : PropertyPage(plat::ui::UiTemplate<Ui::R97QOSDlg>(kTemplateId)) {}

void CR97QOSDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_CBIndex(dx, kReqPrecedence, m_nReqPrecedence);
  plat::ui::DDX_CBIndex(dx, kReqDelay, m_nReqDelay);
  plat::ui::DDX_CBIndex(dx, kReqReliability, m_nReqReliability);
  plat::ui::DDX_CBIndex(dx, kReqPeak, m_nReqPeak);
  plat::ui::DDX_CBIndex(dx, kReqMean, m_nReqMean);
  plat::ui::DDX_CBIndex(dx, kMinPrecedence, m_nMinPrecedence);
  plat::ui::DDX_CBIndex(dx, kMinDelay, m_nMinDelay);
  plat::ui::DDX_CBIndex(dx, kMinReliability, m_nMinReliability);
  plat::ui::DDX_CBIndex(dx, kMinPeak, m_nMinPeak);
  plat::ui::DDX_CBIndex(dx, kMinMean, m_nMinMean);
}

}  // namespace nuvgprs
