#pragma once
// CQOSSheet: the two-page QoS property sheet (caption string 6012 "QoS
// Parameters", no Apply): the release 97 page first, the release 99 page
// second. The sheet only holds and shows the values; the profile wizard
// copies them between the pages and the profile (QosMapping.h).
#include <cstdint>

#include "connect/network/qos/R97QOSDlg.h"
#include "connect/network/qos/R99QOSDlg.h"
#include "platform/ui/PropertySheet.h"

namespace nuvgprs {

class CQOSSheet : public plat::ui::PropertySheet {
 public:
  static constexpr std::uint32_t kCaption = 6012;

  explicit CQOSSheet(std::uint32_t captionId = kCaption, plat::ui::Window* parent = nullptr, int firstPage = 0);

  CR97QOSDlg m_R97Page;
  CR99QOSDlg m_R99Page;

 protected:
  bool OnInitDialog() override;
};

}  // namespace nuvgprs
