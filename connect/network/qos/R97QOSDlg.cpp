/*
 * Ties the ten class lists of the release 97 page to its int members by list position, in
 * whichever direction the exchange runs.
 */
#include "connect/network/qos/R97QOSDlg.h"

#include "connect/network/qos/QosListExchange.h"
#include "platform/ui/DataExchange.h"
#include "ui_R97QOSDlg.h"

namespace nuvgprs {

CR97QOSDlg::CR97QOSDlg() : PropertyPage(plat::ui::UiTemplate<Ui::R97QOSDlg>(kTemplateId)) {}

void CR97QOSDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  DDX_QosList(dx, kReqPrecedence, m_nReqPrecedence);
  DDX_QosList(dx, kReqDelay, m_nReqDelay);
  DDX_QosList(dx, kReqReliability, m_nReqReliability);
  DDX_QosList(dx, kReqPeak, m_nReqPeak);
  // Best effort stays position 19 here; only the profile mapping turns it into class 31.
  DDX_QosList(dx, kReqMean, m_nReqMean);
  DDX_QosList(dx, kMinPrecedence, m_nMinPrecedence);
  DDX_QosList(dx, kMinDelay, m_nMinDelay);
  DDX_QosList(dx, kMinReliability, m_nMinReliability);
  DDX_QosList(dx, kMinPeak, m_nMinPeak);
  DDX_QosList(dx, kMinMean, m_nMinMean);
}

}  // namespace nuvgprs
