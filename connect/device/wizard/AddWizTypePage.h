#pragma once
// CAddWizTypePage: the expert's device-type page: which kinds to search
// (TAPI modems, serial ports, infrared, wireless LAN) and which range of COM
// ports, then the search. The infrared row is hidden when the sheet does
// not offer infrared (the wireless LAN row and the warnings then move up
// into its place), the wireless LAN row when wireless LAN is not offered.
// A search the user stopped keeps the page, its captions and boxes as they
// were before. CAddWiz2Dlg is the page on template 152.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "connect/device/wizard/AddWizSearchPage.h"
#include "connect/device/wizard/AddWizardIds.h"

namespace nuvgprs {

class CAddWizTypePage : public CAddWizSearchPage {
 public:
  CAddWizTypePage(plat::ui::DialogTemplate dialogTemplate, const AddWizardIds& ids);

  void RunDetection();

  // One per box: TAPI, serial ports, infrared, wireless LAN (Item1..Item4).
  std::array<std::uint32_t, 4> m_enabled = {1, 1, 1, 1};
  // The kinds of the last search (CDeviceDetector's kind codes).
  std::vector<std::uint8_t> m_kinds;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;

 private:
  void UpdateButtons();
  void OnSerialBox();
  void OnWiFiBox();
  void OnRangeChange();
  void FillRanges();
  [[nodiscard]] bool Checked(int id) const;
  // Whether the sheet offers the kind of box `box` (0 TAPI .. 3 wireless LAN).
  [[nodiscard]] bool Offered(std::size_t box) const;

  AddWizardIds ids_;
  bool firstActivation_ = true;
  std::string savedLabel_;
  std::array<std::string, 4> savedCaptions_;
  // The COM ports of the last listing (EnumPorts' list; item data are
  // positions in it).
  std::vector<std::uint16_t> ports_;
};

class CAddWiz2Dlg : public CAddWizTypePage {
 public:
  explicit CAddWiz2Dlg(const AddWizardIds& ids = {});
};

}  // namespace nuvgprs
