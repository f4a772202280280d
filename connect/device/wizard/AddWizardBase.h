#pragma once
// CAddWizardBase: the sheet of the add-device wizard ("Detect the mobile
// phone"): it runs the device search (CDeviceDetector), keeps the search
// and its four reports until the next search or its own end (the device
// page lists the results, the Diagnosis button shows the reports), and
// turns the list entry the user chose into the line record m_line, which
// the connection controller takes over after ID_WIZFINISH.
//
// List entries (item data): the low byte is the line's DevType (1 TAPI
// line, 3 infrared device, 4 COM port, 7 wireless LAN adapter), bits 16 to
// 31 the index in the detector's results of that kind. ApplySelection
// leaves the record as it was for an entry without detector, of another
// kind, or whose index lies past its result list.
//
// With the persist flag the first page's automatic choice and the device-
// type page's four boxes come from the registry section "AddWizard" of the
// application's key (AutoDetect, Item1..Item4, DWORD, default 1 for a value
// missing or of another type) and are written back only when the sheet ends
// with ID_WIZFINISH; a cancelled wizard writes nothing.
//
// Texts come from the linking program (DeviceLayerServices().LoadString)
// and, where it has none, from the wizard's own string table.
//
// Threads: the user-interface thread only; the search's jobs run on threads
// of their own while StartDetection dispatches the thread's messages (the
// wizard's Cancel among them).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "connect/app/tracelog/LogClient.h"
#include "connect/device/DeviceDetector.h"
#include "connect/device/NUVLine.h"
#include "connect/device/wizard/AddWizardIds.h"
#include "platform/ui/PropertySheet.h"

namespace nuvgprs {

class CAddWizDetectPage;
class CAddWizTypePage;
class CAddWizDevicePage;

// A text of the linking program's string table (edition placeholders
// replaced), else of the wizard's own table; "" when neither has it.
[[nodiscard]] std::string AddWizardText(std::uint32_t id);

// What the Diagnosis button shows: the four reports of the last search and
// whether the infrared and wireless LAN rows are offered.
struct DetectDiagnosisRequest {
  std::string tapi;
  std::string com;
  std::string irda;
  std::string wifi;
  bool irdaShown = false;
  bool wifiShown = false;
};
using DetectDiagnosisRunner = std::function<void(const DetectDiagnosisRequest&, plat::ui::Window* parent)>;
// The device detection diagnosis dialog (154), modal.
void RunDetectDiagnosis(const DetectDiagnosisRequest& request, plat::ui::Window* parent);

class CAddWizardBase : public plat::ui::PropertySheet {
 public:
  static constexpr std::string_view kSection = "AddWizard";
  static constexpr std::string_view kConnectionManagerKey = "Software\\NUV\\NUVGPRS";
  static constexpr std::uint32_t kProductNameId = 57344;

  // parent and startPage as the sheet takes them; applicationKey: the HKCU
  // key whose "AddWizard" section holds the choices.
  CAddWizardBase(CLogClient* log, bool hide, std::string_view caption, bool irda, bool wifi,
                 plat::ui::Window* parent, int startPage, bool persist,
                 std::string applicationKey = std::string(kConnectionManagerKey), AddWizardIds ids = {});
  ~CAddWizardBase() override;

  int DoModal() override;

  [[nodiscard]] virtual CLogClient* GetLogClient() { return log_; }
  virtual CNUVLine& ApplySelection(std::uint32_t item, CNUVLine& line);
  virtual CNUVLine& ApplySelection2(std::uint32_t item) { return ApplySelection(item, m_line2); }
  // Replaces the last search by a new one over these kinds and runs it;
  // returns when it is over (completed or stopped).
  virtual void StartDetection(const std::uint32_t* enabled, const std::uint8_t* kinds, std::size_t count,
                              IDetectView* page, IDetectProgress* progress, std::uint16_t firstPort,
                              std::uint16_t lastPort);

  // The search of the last StartDetection (null before the first).
  [[nodiscard]] CDeviceDetector* Detector() const { return detector_.get(); }
  // Sets the detector's stop flag (a page's Cancel during a search).
  void StopDetection();
  // PSM_SETWIZBUTTONS posted to the sheet, as the pages set their buttons.
  void PostWizardButtons(unsigned flags);
  [[nodiscard]] const AddWizardIds& ids() const { return ids_; }

  CNUVLine m_line;
  CNUVLine m_line2;  // a second selection target, not filled by this wizard
  std::string m_tapiReport;
  std::string m_comReport;
  std::string m_irdaReport;
  std::string m_wifiReport;
  std::uint32_t m_selectedItem = 0;
  bool m_irda;
  bool m_wifi;
  bool m_hide;
  bool m_persist;
  CAddWizDetectPage* m_page1 = nullptr;
  CAddWizTypePage* m_page2 = nullptr;
  CAddWizDevicePage* m_page3 = nullptr;
  // The Diagnosis button's dialog; the linking program may give its own.
  DetectDiagnosisRunner m_runDiagnosis = RunDetectDiagnosis;

 private:
  [[nodiscard]] std::uint32_t ReadChoice(std::string_view name) const;
  void WriteChoice(std::string_view name, std::uint32_t value) const;

  CLogClient* log_;
  std::string applicationKey_;
  AddWizardIds ids_;
  std::unique_ptr<CDeviceDetector> detector_;
};

// Whether the sheet hides a COM port that a TAPI line of the same search
// uses: on Windows 2000 and XP (NT 5.0 and 5.1), as the system's version says.
[[nodiscard]] bool HideComPortsOfTapiLines();

}  // namespace nuvgprs
