#pragma once
// CR99QOSDlg: the release 99 page of the QoS sheet (template 247): the
// requested (+CGEQREQ) and minimum (+CGEQMIN) UMTS values. List positions
// equal the 3GPP TS 27.007 parameter values; the SDU error ratio and the
// residual bit error ratio are chosen from fixed tables whose value texts
// ("7E3") are what the profile stores: Set* selects the table entry whose
// text is exactly the argument (an unknown text changes nothing), Get*
// gives the text of the current entry.
//
// While the requested traffic class is neither "Conversational" nor
// "Streaming", the requested maximum and guaranteed bitrates and the
// transfer delay are greyed and held at 0 (the network ignores them for the
// other classes).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/PropertySheet.h"

namespace nuvgprs {

struct QosRatioEntry {
  std::uint32_t stringId;
  const char* value;
};
// The SDU error ratio and residual bit error ratio tables, in list order.
[[nodiscard]] const std::array<QosRatioEntry, 8>& SduErrorRatioTable();
[[nodiscard]] const std::array<QosRatioEntry, 10>& ResidualBerTable();

class CR99QOSDlg : public plat::ui::PropertyPage {
 public:
  static constexpr int kTemplateId = 247;
  static constexpr int kReqTrafficClass = 1131;
  static constexpr int kReqMaxBitrateUl = 1132;
  static constexpr int kReqMaxBitrateDl = 1133;
  static constexpr int kReqGuaranteedBitrateDl = 1134;
  static constexpr int kReqGuaranteedBitrateUl = 1135;
  static constexpr int kReqDeliveryOrder = 1136;
  static constexpr int kReqMaxSduSize = 1137;
  static constexpr int kReqSduErrorRatio = 1138;
  static constexpr int kReqResidualBer = 1139;
  static constexpr int kReqTrafficPriority = 1140;
  static constexpr int kReqTransferDelay = 1141;
  static constexpr int kReqErroneousSdu = 1142;
  static constexpr int kMinTrafficClass = 1143;
  static constexpr int kMinMaxBitrateUl = 1144;
  static constexpr int kMinMaxBitrateDl = 1145;
  static constexpr int kMinGuaranteedBitrateUl = 1146;
  static constexpr int kMinGuaranteedBitrateDl = 1147;
  static constexpr int kMinDeliveryOrder = 1148;
  static constexpr int kMinMaxSduSize = 1149;
  static constexpr int kMinErroneousSdu = 1150;
  static constexpr int kMinSduErrorRatio = 1151;
  static constexpr int kMinTransferDelay = 1152;
  static constexpr int kMinResidualBer = 1153;
  static constexpr int kMinTrafficPriority = 1154;
  static constexpr int kRequestedGroup = 1155;
  static constexpr int kMinimumGroup = 1156;

  CR99QOSDlg();

  void SetMinSDUErrorRatio(std::string_view value);
  void SetReqSDUErrorRatio(std::string_view value);
  void SetMinResidualBER(std::string_view value);
  void SetReqResidualBER(std::string_view value);
  [[nodiscard]] std::string GetMinSDUErrorRatio() const;
  [[nodiscard]] std::string GetReqSDUErrorRatio() const;
  [[nodiscard]] std::string GetMinResidualBER() const;
  [[nodiscard]] std::string GetReqResidualBER() const;

  // Requested side.
  int m_nReqTrafficClass = 4;
  int m_nReqMaxBitrateUl = 0;
  int m_nReqMaxBitrateDl = 0;
  int m_nReqGuaranteedBitrateUl = 0;
  int m_nReqGuaranteedBitrateDl = 0;
  int m_nReqDeliveryOrder = 2;
  int m_nReqMaxSduSize = 0;
  int m_nReqSduErrorRatio = 0;  // table position
  int m_nReqResidualBer = 0;    // table position
  int m_nReqErroneousSdu = 3;
  int m_nReqTransferDelay = 0;
  int m_nReqTrafficPriority = 0;
  // Minimum side.
  int m_nMinTrafficClass = 3;
  int m_nMinMaxBitrateUl = 0;
  int m_nMinMaxBitrateDl = 0;
  int m_nMinGuaranteedBitrateUl = 0;
  int m_nMinGuaranteedBitrateDl = 0;
  int m_nMinDeliveryOrder = 0;
  int m_nMinMaxSduSize = 0;
  int m_nMinSduErrorRatio = 0;
  int m_nMinResidualBer = 0;
  int m_nMinErroneousSdu = 2;
  int m_nMinTransferDelay = 0;
  int m_nMinTrafficPriority = 0;

 protected:
  // Leaving the page (another tab, OK) takes its values.
  bool OnKillActive() override { return UpdateData(true); }
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  bool OnCommand(unsigned id, unsigned code) override;

 private:
  void ApplyTrafficClassRule();
};

}  // namespace nuvgprs
