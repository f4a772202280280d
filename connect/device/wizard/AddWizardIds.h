#pragma once
// The dialog and control ids of the add-device wizard's pages, and the one
// behaviour that differs between the programs that link the wizard: the
// connection manager's build (the defaults) and the diagnostic wizard's,
// which gives its own templates and ids and lists a serial port even when a
// TAPI modem found in the same search uses it.
#include <array>
#include <cstdint>

namespace nuvgprs {

struct AddWizardIds {
  // Templates of the three pages.
  std::uint32_t detectPage = 151;
  std::uint32_t typePage = 152;
  std::uint32_t devicePage = 153;

  // First page: the two choices, its progress bar, status and notice.
  int automaticRadio = 3015;
  int manualRadio = 3016;
  int detectProgress = 1001;
  int detectStatus = 1007;
  int detectNotice = 1085;

  // Device-type page: the boxes in the order TAPI, serial ports, infrared,
  // wireless LAN (also the captions the search writes its counts into), the
  // infrared and wireless LAN icons, the COM range, progress bar, label and
  // the two warning texts shown while the TAPI box is clear.
  std::array<int, 4> typeBoxes = {1026, 1004, 1003, 1005};
  int irdaIcon = 1096;
  int wifiIcon = 1110;
  int rangeStart = 1011;
  int rangeEnd = 1012;
  int typeProgress = 1001;
  int typeStatus = 1007;
  std::array<int, 2> warnings = {1085, 1086};

  // Device page: the list and the Diagnosis button.
  int deviceList = 1012;
  int diagnosisButton = 1013;
};

}  // namespace nuvgprs
