#pragma once
// CR97QOSDlg: the release 97 page of the QoS sheet (template 147): the
// requested and minimum precedence, delay, reliability, peak and mean
// throughput classes of +CGQREQ and +CGQMIN, each the position in its list.
// The list position is the 3GPP class value, except the last mean
// throughput entry (position 19, "Best possible"), which is class 31: the
// profile mapping (QosMapping.h) converts it.
#include "platform/ui/PropertySheet.h"

namespace nuvgprs {

class CR97QOSDlg : public plat::ui::PropertyPage {
 public:
  static constexpr int kTemplateId = 147;
  static constexpr int kReqPrecedence = 1021;
  static constexpr int kReqDelay = 1022;
  static constexpr int kReqReliability = 1023;
  static constexpr int kReqPeak = 1024;
  static constexpr int kReqMean = 1025;
  static constexpr int kMinPrecedence = 1031;
  static constexpr int kMinDelay = 1032;
  static constexpr int kMinReliability = 1033;
  static constexpr int kMinPeak = 1034;
  static constexpr int kMinMean = 1035;
  // The list position of "Best possible (class 31)".
  static constexpr int kBestEffortPosition = 19;

  CR97QOSDlg();

  int m_nReqPrecedence = 0;
  int m_nReqDelay = 0;
  int m_nReqReliability = 0;
  int m_nReqPeak = 0;
  int m_nReqMean = 0;
  int m_nMinPrecedence = 0;
  int m_nMinDelay = 0;
  int m_nMinReliability = 0;
  int m_nMinPeak = 0;
  int m_nMinMean = 0;

 protected:
  // Leaving the page (another tab, OK) takes its values.
  bool OnKillActive() override { return UpdateData(true); }
  void DoDataExchange(plat::ui::DataExchange& dx) override;
};

}  // namespace nuvgprs
