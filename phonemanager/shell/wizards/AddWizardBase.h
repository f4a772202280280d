#pragma once
// CAddWizardBase: the sheet of the add-device wizard and of the migration
// wizard. It runs the device detection of the access layer (one detector
// per run, kept until the next run or the end of the sheet, so the device
// page and the diagnosis dialog read its results), keeps the three
// diagnosis texts (TAPI, serial ports, infrared) and fills the device line
// record of the entry the user chose.
//
// With persistence the start page's automatic choice and the parameter
// page's three type flags come from the registry section "AddWizard"
// (AutoDetect, Item1..Item3, default 1) and are written back only when the
// sheet ends with Finish; without it they all start at 1.
//
// Entries are index * 65536 + kind (1 TAPI, 4 serial port, 3 infrared);
// an entry of another kind, or a call without a detector, leaves the
// record as it was.
//
// Threads: main thread only; the detector's probes run on threads of their
// own while RunDetection pumps the thread's messages.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/detect/DeviceDetector.h"
#include "platform/ui/PropertySheet.h"

namespace nuvgprs {
class CLogClient;
}

namespace dravinsel {

class CDetectStartPage;
class MainFrameServices;
class CDetectParamsPage;
class CDeviceChoicePage;

namespace devicekind {
inline constexpr std::uint32_t kTapi = 1;
inline constexpr std::uint32_t kInfrared = 3;
inline constexpr std::uint32_t kSerial = 4;
}  // namespace devicekind

class CAddWizardBase : public plat::ui::PropertySheet {
 public:
  CAddWizardBase(std::string_view caption, plat::ui::Window* parent, nuvgprs::CLogClient* log, bool infrared,
                 bool persistent);
  ~CAddWizardBase() override;

  int DoModal() override;

  [[nodiscard]] virtual nuvgprs::CLogClient* GetLogger() { return log_; }
  virtual void SelectDevice(std::uint32_t entry) { FillRecord(entry, m_device); }
  virtual void SelectSecondDevice(std::uint32_t entry) { FillRecord(entry, m_secondDevice); }
  // Runs one detection over the kinds flagged (TAPI, serial, infrared) and
  // returns when it ended, completed or stopped.
  virtual void RunDetection(const std::uint32_t* kindFlags, std::size_t kindCount, IDetectView* status,
                            IDetectProgress* progress, std::uint16_t firstPort, std::uint16_t lastPort);

  // The wizard's buttons (PSWIZB_* flags), as the pages ask for them.
  void SetWizardButtonsPosted(unsigned flags);

  [[nodiscard]] bool OffersInfrared() const { return infrared_; }
  [[nodiscard]] CDeviceDetector* Detector() const { return detector_.get(); }
  // Stops the detection running (the query-cancel of a page).
  void StopDetection();
  // The program's title, the caption of the wizard's message boxes.
  [[nodiscard]] std::string AppTitle() const;
  // "No device detected...", followed by why serial ports were passed over
  // when some were (a group this user is not in, a program holding them):
  // the cause is told where the user looks, not only in the diagnosis.
  [[nodiscard]] std::string NoDeviceText() const;

  CNUVLine m_device;
  CNUVLine m_secondDevice;
  // TAPI, serial ports, infrared: what dialog 142 shows.
  std::array<std::string, 3> m_diagnosis;
  std::uint32_t m_chosenEntry = 0;

  // The frame for the message boxes' caption (the program's title through
  // the edition texts); may stay null.
  MainFrameServices* m_frame = nullptr;
  // Set when the pages are added.
  CDetectStartPage* m_startPage = nullptr;
  CDetectParamsPage* m_paramsPage = nullptr;
  CDeviceChoicePage* m_devicePage = nullptr;

 private:
  void FillRecord(std::uint32_t entry, CNUVLine& record) const;

  nuvgprs::CLogClient* log_;
  bool infrared_;
  bool persistent_;
  std::unique_ptr<CDeviceDetector> detector_;
};

}  // namespace dravinsel
