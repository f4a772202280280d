#pragma once
// The three pages the add-device wizard and the migration wizard share,
// each built on the template its wizard gives:
//  - CDetectStartPage: automatic detection (recommended) or the expert
//    parameters; automatic runs the detection over every kind and jumps to
//    the device page.
//  - CDetectParamsPage: the kinds to detect (boxes 1001 TAPI, 1004 serial
//    ports, 1003 infrared) and the COM range (combos 1011 and 1012), then
//    the detection.
//  - CDeviceChoicePage: the devices found (list 1012), the check that a
//    serial port is not also a declared TAPI modem's (question 190), and the
//    diagnosis (button 1013, dialog 142).
// While a detection runs every wizard button is off; Cancel stops the
// detection (status 17500, Cancel off until it ended) and the page returns
// to its state before the run.
//
// The detection pages are the detector's view (IDetectView) and, through
// their progress bar 1100, its progress (IDetectProgress).
//
// Threads: main thread only.
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "phonemanager/access/detect/DetectView.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CAddWizardBase;

// An icon of the wizard's resources with its magenta parts transparent.
[[nodiscard]] QImage DetectIconPicture(std::uint32_t id);

// What both detection pages do for the detector.
class CDetectPageBase : public plat::ui::PropertyPage, public IDetectView, public IDetectProgress {
 public:
  CDetectPageBase(plat::ui::DialogTemplate dialogTemplate, CAddWizardBase* sheet);

  // IDetectView
  void SetItemText(int id, std::string_view text) override;
  void EnableItem(int id, bool enable) override;
  bool HandleDialogMessage(const plat::Message& message) override;
  // IDetectProgress (bar 1100, when the template has one)
  void SetRange(int low, int high) override;
  void SetPos(int position) override;
  void Show() override;

  [[nodiscard]] bool IsDetecting() const { return m_running; }
  [[nodiscard]] bool WasCancelled() const { return m_cancelled; }

  bool m_running = false;
  bool m_cancelled = false;

 protected:
  bool OnQueryCancel() override;
  void ShowControl(int id, bool show);
  [[nodiscard]] bool FirstPage() const;

  CAddWizardBase* sheet_;
};

class CDetectStartPage : public CDetectPageBase {
 public:
  CDetectStartPage(plat::ui::DialogTemplate dialogTemplate, CAddWizardBase* sheet, int jumpTarget);

  virtual void RunDetection();
  int m_automatic = 1;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;

 private:
  void OnRadio();
  void Prepare();

  int jumpTarget_;
};

class CDetectParamsPage : public CDetectPageBase {
 public:
  CDetectParamsPage(plat::ui::DialogTemplate dialogTemplate, CAddWizardBase* sheet);

  // TAPI, serial ports, infrared (registry values Item1..Item3).
  std::uint32_t m_kinds[3] = {1, 1, 1};
  void RunDetection();

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;

 private:
  void UpdateButtons();
  void OnRangeChange();
  void OnSerialBox();
  void FillRanges();

  bool firstActivation_ = true;
  std::string savedStatus_;
  std::string savedLabels_[3];
  std::vector<std::uint16_t> ports_;
  int previousStart_ = -1;  // port numbers chosen before
  int previousEnd_ = -1;
};

class CDeviceChoicePage : public plat::ui::PropertyPage {
 public:
  CDeviceChoicePage(plat::ui::DialogTemplate dialogTemplate, CAddWizardBase* sheet, int backTarget);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;
  bool OnWizardFinish() override;

 private:
  // True when the selected row may be taken (it becomes the chosen entry).
  bool Validate();
  void UpdateButtons();
  void OnDoubleClick();
  void OnDiagnosis();
  [[nodiscard]] bool IsLastPage() const;

  CAddWizardBase* sheet_;
  int backTarget_;
  plat::ui::ImageList images_;
};

}  // namespace dravinsel
