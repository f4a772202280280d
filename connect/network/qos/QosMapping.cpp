/*
 * Copies the quality-of-service values of a profile into the two sheet pages and back, member by
 * member, touching no control. QosFromProfile has to run before the sheet opens and QosToProfile
 * after it closes, because the pages' members are what the controls exchange their values with.
 * Both directions must pair the same fields with the same index; a pair swapped in just one of
 * them would exchange minimum and requested values. Numbers pass without a range check, so a value
 * that no list shows can survive the trip.
 */
#include "connect/network/qos/QosMapping.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kBestEffortClass = 31;

// Class 31 moves to list position 19; any other class keeps its number, so 7 gives 7 and an
// unlisted 25 gives 25, which then selects no row.
int MeanToPosition(std::uint32_t stored) {
  return stored == kBestEffortClass ? CR97QOSDlg::kBestEffortPosition : static_cast<int>(stored);
}
// Turns the position back into the stored class: 19 is written as 31, 7 as 7 and 25 as 25.
std::uint32_t MeanFromPosition(int position) {
  return position == CR97QOSDlg::kBestEffortPosition ? kBestEffortClass : static_cast<std::uint32_t>(position);
}

}  // namespace

void QosFromProfile(const CONNPROFILE& p, CR97QOSDlg& r97, CR99QOSDlg& r99) {
  const CONNPROFILE::GprsQos& q = p.qos;
  r97.m_nReqPrecedence = static_cast<int>(q.dwQosReqPrecedence);
  r97.m_nReqDelay = static_cast<int>(q.dwQosReqDelay);
  r97.m_nReqReliability = static_cast<int>(q.dwQosReqReliability);
  r97.m_nReqPeak = static_cast<int>(q.dwQosReqPeak);
  r97.m_nReqMean = MeanToPosition(q.dwQosReqMean);
  r97.m_nMinPrecedence = static_cast<int>(q.dwQosMinPrecedence);
  r97.m_nMinDelay = static_cast<int>(q.dwQosMinDelay);
  r97.m_nMinReliability = static_cast<int>(q.dwQosMinReliability);
  r97.m_nMinPeak = static_cast<int>(q.dwQosMinPeak);
  r97.m_nMinMean = MeanToPosition(q.dwQosMinMean);

  const CONNPROFILE::UmtsQos& u = p.umts;
  // Index 0 of a stored pair is the minimum and index 1 the requested value. Taking the array by
  // reference to exactly two elements makes the compiler refuse a field of another size.
  auto value = [](const std::uint32_t (&pair)[2], int side) { return static_cast<int>(pair[side]); };
  r99.m_nMinTrafficClass = value(u.dwTrafficClass, 0);
  r99.m_nReqTrafficClass = value(u.dwTrafficClass, 1);
  r99.m_nMinMaxBitrateUl = value(u.dwMaxBitrateUl, 0);
  r99.m_nReqMaxBitrateUl = value(u.dwMaxBitrateUl, 1);
  r99.m_nMinMaxBitrateDl = value(u.dwMaxBitrateDl, 0);
  r99.m_nReqMaxBitrateDl = value(u.dwMaxBitrateDl, 1);
  r99.m_nMinGuaranteedBitrateUl = value(u.dwGuaranteedBitrateUl, 0);
  r99.m_nReqGuaranteedBitrateUl = value(u.dwGuaranteedBitrateUl, 1);
  r99.m_nMinGuaranteedBitrateDl = value(u.dwGuaranteedBitrateDl, 0);
  r99.m_nReqGuaranteedBitrateDl = value(u.dwGuaranteedBitrateDl, 1);
  r99.m_nMinDeliveryOrder = value(u.dwDeliveryOrder, 0);
  r99.m_nReqDeliveryOrder = value(u.dwDeliveryOrder, 1);
  r99.m_nMinMaxSduSize = value(u.dwMaxSduSize, 0);
  r99.m_nReqMaxSduSize = value(u.dwMaxSduSize, 1);
  r99.m_nMinErroneousSdu = value(u.dwDeliveryErroneousSdu, 0);
  r99.m_nReqErroneousSdu = value(u.dwDeliveryErroneousSdu, 1);
  r99.m_nMinTransferDelay = value(u.dwTransferDelay, 0);
  r99.m_nReqTransferDelay = value(u.dwTransferDelay, 1);
  r99.m_nMinTrafficPriority = value(u.dwTrafficHandlingPriority, 0);
  r99.m_nReqTrafficPriority = value(u.dwTrafficHandlingPriority, 1);
  // The setters turn the stored text into a table position. An unknown text leaves the position
  // the page already had, which is 0 on a newly built page.
  r99.SetMinSDUErrorRatio(ProfileText(u.szSduErrorRatio[0]));
  r99.SetReqSDUErrorRatio(ProfileText(u.szSduErrorRatio[1]));
  r99.SetMinResidualBER(ProfileText(u.szResidualBer[0]));
  r99.SetReqResidualBER(ProfileText(u.szResidualBer[1]));
}

void QosToProfile(const CR97QOSDlg& r97, const CR99QOSDlg& r99, CONNPROFILE& p) {
  CONNPROFILE::GprsQos& q = p.qos;
  q.dwQosReqPrecedence = static_cast<std::uint32_t>(r97.m_nReqPrecedence);
  q.dwQosReqDelay = static_cast<std::uint32_t>(r97.m_nReqDelay);
  q.dwQosReqReliability = static_cast<std::uint32_t>(r97.m_nReqReliability);
  q.dwQosReqPeak = static_cast<std::uint32_t>(r97.m_nReqPeak);
  q.dwQosReqMean = MeanFromPosition(r97.m_nReqMean);
  q.dwQosMinPrecedence = static_cast<std::uint32_t>(r97.m_nMinPrecedence);
  q.dwQosMinDelay = static_cast<std::uint32_t>(r97.m_nMinDelay);
  q.dwQosMinReliability = static_cast<std::uint32_t>(r97.m_nMinReliability);
  q.dwQosMinPeak = static_cast<std::uint32_t>(r97.m_nMinPeak);
  q.dwQosMinMean = MeanFromPosition(r97.m_nMinMean);

  CONNPROFILE::UmtsQos& u = p.umts;
  // The minimum comes first and the requested value second, matching the indexes read in
  // QosFromProfile. Both are plain ints, so a swapped call would still compile.
  auto put = [](std::uint32_t (&pair)[2], int minimum, int requested) {
    pair[0] = static_cast<std::uint32_t>(minimum);
    pair[1] = static_cast<std::uint32_t>(requested);
  };
  put(u.dwTrafficClass, r99.m_nMinTrafficClass, r99.m_nReqTrafficClass);
  put(u.dwMaxBitrateUl, r99.m_nMinMaxBitrateUl, r99.m_nReqMaxBitrateUl);
  put(u.dwMaxBitrateDl, r99.m_nMinMaxBitrateDl, r99.m_nReqMaxBitrateDl);
  put(u.dwGuaranteedBitrateUl, r99.m_nMinGuaranteedBitrateUl, r99.m_nReqGuaranteedBitrateUl);
  put(u.dwGuaranteedBitrateDl, r99.m_nMinGuaranteedBitrateDl, r99.m_nReqGuaranteedBitrateDl);
  put(u.dwDeliveryOrder, r99.m_nMinDeliveryOrder, r99.m_nReqDeliveryOrder);
  put(u.dwMaxSduSize, r99.m_nMinMaxSduSize, r99.m_nReqMaxSduSize);
  put(u.dwDeliveryErroneousSdu, r99.m_nMinErroneousSdu, r99.m_nReqErroneousSdu);
  put(u.dwTransferDelay, r99.m_nMinTransferDelay, r99.m_nReqTransferDelay);
  put(u.dwTrafficHandlingPriority, r99.m_nMinTrafficPriority, r99.m_nReqTrafficPriority);
  // The getters give "0E0" for a position outside the table, so these fields receive a known text
  // in that case too.
  SetProfileText(u.szSduErrorRatio[0], r99.GetMinSDUErrorRatio());
  SetProfileText(u.szSduErrorRatio[1], r99.GetReqSDUErrorRatio());
  SetProfileText(u.szResidualBer[0], r99.GetMinResidualBER());
  SetProfileText(u.szResidualBer[1], r99.GetReqResidualBER());
}

}  // namespace nuvgprs
