/*
 * Runs the release 99 page: it fills the ratio lists from two fixed tables, exchanges controls
 * with members, and keeps the requested real-time fields in step with the requested traffic class.
 * A ratio lives in the page as a table position, while callers set and read it as text, so the
 * setters and getters translate through the same table. Setters called before the sheet opens only
 * move positions; OnInitDialog then shows them and applies the traffic class rule once, and
 * OnCommand applies it again after each change of that class.
 */
#include "connect/network/qos/R99QOSDlg.h"

#include "connect/app/edition/EditionTexts.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/ComboBox.h"
#include "connect/network/qos/QosListExchange.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UiTypes.h"
#include "ui_R99QOSDlg.h"

namespace nuvgprs {
namespace {

// A row's index is the position the page members hold, so reordering rows changes what a position
// means, while the stored texts keep their meaning. Row 0 has to stay "0E0", the entry a new page
// starts on and the text RatioText falls back to.
constexpr std::array<QosRatioEntry, 8> kSduErrorRatios{{
    {6000, "0E0"}, {6002, "1E2"}, {6003, "7E3"}, {6006, "1E3"},
    {6007, "1E4"}, {6008, "1E5"}, {6009, "1E6"}, {6011, "1E1"},
}};
// This table differs from the other in rows and order: "1E2" is position 1 there and 2 here, so a
// position must not be carried from one to the other.
constexpr std::array<QosRatioEntry, 10> kResidualBers{{
    {6000, "0E0"}, {6001, "5E2"}, {6002, "1E2"}, {6004, "5E3"}, {6005, "4E3"},
    {6006, "1E3"}, {6007, "1E4"}, {6008, "1E5"}, {6009, "1E6"}, {6010, "6E8"},
}};

// The fields that only conversational and streaming traffic use.
constexpr int kRealTimeFields[] = {CR99QOSDlg::kReqMaxBitrateUl, CR99QOSDlg::kReqMaxBitrateDl,
                                   CR99QOSDlg::kReqGuaranteedBitrateUl, CR99QOSDlg::kReqGuaranteedBitrateDl,
                                   CR99QOSDlg::kReqTransferDelay};

// Compares the whole text and its case, so "7e3" or "7E3 " finds no row and position keeps its
// value.
template <std::size_t N>
void SelectRatio(const std::array<QosRatioEntry, N>& table, std::string_view value, int& position) {
  for (std::size_t i = 0; i < N; ++i) {
    if (value == table[i].value) {
      position = static_cast<int>(i);
      return;
    }
  }
}

// Stops an index from outside the table, such as -1 or 42, before the array is read.
template <std::size_t N>
std::string RatioText(const std::array<QosRatioEntry, N>& table, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= N) return "0E0";
  return table[static_cast<std::size_t>(position)].value;
}

// Rows are added in table order because the selected list index is later used directly as the
// table position. A label missing from the resources is replaced by the stored text, so the row
// still appears and the positions after it do not shift.
template <std::size_t N>
void FillRatioList(plat::ui::ComboBox& list, const std::array<QosRatioEntry, N>& table, int position) {
  list.ResetContent();
  for (std::size_t i = 0; i < N; ++i) {
    const int at = list.AddString(plat::LoadResourceString(table[i].stringId).value_or(table[i].value));
    list.SetItemData(at, i);
  }
  list.SetCurSel(position);
}

}  // namespace

const std::array<QosRatioEntry, 8>& SduErrorRatioTable() { return kSduErrorRatios; }
const std::array<QosRatioEntry, 10>& ResidualBerTable() { return kResidualBers; }

CR99QOSDlg::CR99QOSDlg() : PropertyPage(plat::ui::UiTemplate<Ui::R99QOSDlg>(kTemplateId)) {}

void CR99QOSDlg::SetMinSDUErrorRatio(std::string_view value) { SelectRatio(kSduErrorRatios, value, m_nMinSduErrorRatio); }
void CR99QOSDlg::SetReqSDUErrorRatio(std::string_view value) { SelectRatio(kSduErrorRatios, value, m_nReqSduErrorRatio); }
void CR99QOSDlg::SetMinResidualBER(std::string_view value) { SelectRatio(kResidualBers, value, m_nMinResidualBer); }
void CR99QOSDlg::SetReqResidualBER(std::string_view value) { SelectRatio(kResidualBers, value, m_nReqResidualBer); }
std::string CR99QOSDlg::GetMinSDUErrorRatio() const { return RatioText(kSduErrorRatios, m_nMinSduErrorRatio); }
std::string CR99QOSDlg::GetReqSDUErrorRatio() const { return RatioText(kSduErrorRatios, m_nReqSduErrorRatio); }
std::string CR99QOSDlg::GetMinResidualBER() const { return RatioText(kResidualBers, m_nMinResidualBer); }
std::string CR99QOSDlg::GetReqResidualBER() const { return RatioText(kResidualBers, m_nReqResidualBer); }

bool CR99QOSDlg::OnInitDialog() {
  PropertyPage::OnInitDialog();
  for (const int group : {kRequestedGroup, kMinimumGroup}) {
    const std::string text = nuvedition::GetEditionTexts().Substitute(GetDlgItemText(group));
    // An empty result leaves the group's present caption in place.
    if (!text.empty()) SetDlgItemText(group, text);
  }
  // The lists are filled and selected before the traffic class rule runs, since that rule reads
  // all controls back into the members.
  FillRatioList(Item<plat::ui::ComboBox>(kMinSduErrorRatio), kSduErrorRatios, m_nMinSduErrorRatio);
  FillRatioList(Item<plat::ui::ComboBox>(kReqSduErrorRatio), kSduErrorRatios, m_nReqSduErrorRatio);
  FillRatioList(Item<plat::ui::ComboBox>(kMinResidualBer), kResidualBers, m_nMinResidualBer);
  FillRatioList(Item<plat::ui::ComboBox>(kReqResidualBer), kResidualBers, m_nReqResidualBer);
  ApplyTrafficClassRule();
  return true;
}

void CR99QOSDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  DDX_QosList(dx, kReqTrafficClass, m_nReqTrafficClass);
  plat::ui::DDX_Text(dx, kReqMaxBitrateUl, m_nReqMaxBitrateUl);
  plat::ui::DDX_Text(dx, kReqMaxBitrateDl, m_nReqMaxBitrateDl);
  plat::ui::DDX_Text(dx, kReqGuaranteedBitrateUl, m_nReqGuaranteedBitrateUl);
  plat::ui::DDX_Text(dx, kReqGuaranteedBitrateDl, m_nReqGuaranteedBitrateDl);
  DDX_QosList(dx, kReqDeliveryOrder, m_nReqDeliveryOrder);
  plat::ui::DDX_Text(dx, kReqMaxSduSize, m_nReqMaxSduSize);
  DDX_QosList(dx, kReqSduErrorRatio, m_nReqSduErrorRatio);
  DDX_QosList(dx, kReqResidualBer, m_nReqResidualBer);
  DDX_QosList(dx, kReqErroneousSdu, m_nReqErroneousSdu);
  plat::ui::DDX_Text(dx, kReqTransferDelay, m_nReqTransferDelay);
  DDX_QosList(dx, kReqTrafficPriority, m_nReqTrafficPriority);
  DDX_QosList(dx, kMinTrafficClass, m_nMinTrafficClass);
  plat::ui::DDX_Text(dx, kMinMaxBitrateUl, m_nMinMaxBitrateUl);
  plat::ui::DDX_Text(dx, kMinMaxBitrateDl, m_nMinMaxBitrateDl);
  plat::ui::DDX_Text(dx, kMinGuaranteedBitrateUl, m_nMinGuaranteedBitrateUl);
  plat::ui::DDX_Text(dx, kMinGuaranteedBitrateDl, m_nMinGuaranteedBitrateDl);
  DDX_QosList(dx, kMinDeliveryOrder, m_nMinDeliveryOrder);
  plat::ui::DDX_Text(dx, kMinMaxSduSize, m_nMinMaxSduSize);
  DDX_QosList(dx, kMinErroneousSdu, m_nMinErroneousSdu);
  DDX_QosList(dx, kMinSduErrorRatio, m_nMinSduErrorRatio);
  plat::ui::DDX_Text(dx, kMinTransferDelay, m_nMinTransferDelay);
  DDX_QosList(dx, kMinResidualBer, m_nMinResidualBer);
  DDX_QosList(dx, kMinTrafficPriority, m_nMinTrafficPriority);
}

bool CR99QOSDlg::OnCommand(unsigned id, unsigned code) {
  // Only a new selection in the requested class list triggers the rule; the minimum class has no
  // such effect, and other commands go to the base class.
  if (id == static_cast<unsigned>(kReqTrafficClass) && code == plat::ui::CBN_SELCHANGE) {
    ApplyTrafficClassRule();
    return true;
  }
  return PropertyPage::OnCommand(id, code);
}

void CR99QOSDlg::ApplyTrafficClassRule() {
  // Takes the newly picked class into its member before it is tested, along with any text typed so
  // far. An unlisted class such as 9 leaves the list without a selection, keeps its value and
  // counts as not real-time.
  UpdateData(true);
  const bool realTime = m_nReqTrafficClass == 0 || m_nReqTrafficClass == 1;
  for (const int id : kRealTimeFields) {
    Control(id).setEnabled(realTime);
    if (!realTime) SetDlgItemText(id, "0");
  }
  if (!realTime) {
    // UpdateData has just loaded the old texts, so the members are cleared as well as the
    // controls. With 384 in the downlink field and class 2 picked, the member reads 384 above and
    // becomes 0 here. Picking class 1 again enables the field but does not bring 384 back.
    m_nReqMaxBitrateUl = m_nReqMaxBitrateDl = 0;
    m_nReqGuaranteedBitrateUl = m_nReqGuaranteedBitrateDl = 0;
    m_nReqTransferDelay = 0;
  }
}

}  // namespace nuvgprs
