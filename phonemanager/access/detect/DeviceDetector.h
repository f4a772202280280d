#pragma once
// CDeviceDetector: finds the phones, modems and data cards that answer AT
// commands on the kinds of port the user ticked in the add-device wizard:
// TAPI modem lines (kind 0), COM ports (kind 1), infrared devices (kind 2).
// One probe thread per candidate port (DetectThread.h) opens it and reads
// the device's identity; the devices that answered come back in three lists
// with their labels, and a text per kind says what was found or why nothing
// was (the wizard's diagnosis dialog shows them).
//
//   std::uint32_t kinds[3] = {1, 1, 0};                         // TAPI and COM
//   CDeviceDetector detector(log, kinds, 3, 0xFFFF, 0xFFFF, &page, &progressBar);
//   std::string tapiText, comText, irdaText;
//   detector.DetectDevices(&tapiText, &comText, &irdaText, {1001, 1004, 1003}, 1007);
//   for (const SerialDetectResult& r : detector.serialResults()) ...
//
// Candidates. TAPI: the data-modem lines with a COM port, less those named
// exactly "Mobile 115200", "Mobile 57600" or "Mobile 19200" (a modem the
// system made for a phone that the COM scan finds anyway). COM: the present
// ports between the two bounds (in either order; 0xFFFF as the lower bound
// means from the first port). Infrared: the devices in range. A COM or TAPI
// candidate whose port the port-exclusion library excludes is skipped, and
// each waits (on this thread, pumping messages) for the port lock of other
// programs before its probe exists. Infrared devices have no COM port: no
// exclusion and no port lock apply to them.
//
// Batches. At most 62 probes run at once, COM probes first, then TAPI ones;
// an infrared probe runs alone, after all the others. Each batch is waited
// for in steps of 200 ms, with the thread's window messages handled between
// steps (the page's own first, IDetectView::HandleDialogMessage), so the
// wizard stays responsive and its Cancel can call Cancel(). Once cancelled,
// or 300000 ms into a batch, the batch's probes are told to end (at every
// further step); the detector still waits for every thread to end before it
// collects what they found and goes on. Results already found are kept.
// Probes that reach the same COM port (a phone seen both as a COM port and
// as a TAPI line) run one after the other through the claim table.
//
// Texts (per kind: "Detection ignored." until the kind ran): the count
// texts 172, 175, 173 on the check boxes 1001, 1004, 1003 (when there is a
// page) and in each text still "Detection ignored."; with no COM device
// found but ports that another program holds, the COM text is string 451
// with their number. The check boxes are left disabled.
//
// Failure modes: none reported beyond the texts; a port that cannot be
// opened, a silent device or an empty identity gives no result.
//
// Threads: DetectDevices and Cancel on the wizard's thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/PortRefusal.h"

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/connection/PortExclusion.h"
#include "phonemanager/access/detect/DetectResults.h"
#include "phonemanager/access/detect/DetectThread.h"
#include "phonemanager/access/detect/DetectView.h"
#include "phonemanager/access/detect/PortClaims.h"

namespace dravinsel {

class CDeviceDetector {
 public:
  static constexpr std::size_t kTapiKind = 0;
  static constexpr std::size_t kComKind = 1;
  static constexpr std::size_t kIrdaKind = 2;
  static constexpr std::size_t kKinds = 3;
  static constexpr std::uint16_t kAllPorts = 0xFFFF;
  static constexpr std::size_t kMaxThreadsPerBatch = 62;
  static constexpr std::uint32_t kWaitStepMs = 200;
  static constexpr std::uint32_t kBatchLimitMs = 300000;
  static constexpr std::uint32_t kPortLockWaitMs = 5000;
  static constexpr std::uint32_t kPortLockStampLimitMs = 300000;
  static constexpr int kStatusText = 1007;
  static constexpr std::array<int, kKinds> kKindBoxes{1001, 1004, 1003};

  // What one batch started, per kind (for the trace and for tests).
  struct Batch {
    std::uint32_t serial = 0;
    std::uint32_t tapi = 0;
    std::uint32_t irda = 0;
    friend bool operator==(const Batch&, const Batch&) = default;
  };

  // kindFlags: kindCount flags (TAPI, COM, infrared), nonzero to scan the kind.
  CDeviceDetector(nuvgprs::CLogClient* log, const std::uint32_t* kindFlags, std::size_t kindCount,
                  std::uint16_t firstPort, std::uint16_t lastPort, IDetectView* view, IDetectProgress* progress);
  virtual ~CDeviceDetector();
  CDeviceDetector(const CDeviceDetector&) = delete;
  CDeviceDetector& operator=(const CDeviceDetector&) = delete;

  void DetectDevices(std::string* tapiText, std::string* comText, std::string* irdaText,
                     const std::array<int, kKinds>& kindBoxes = kKindBoxes, int statusText = kStatusText);

  // The wizard's cancel: the running batch is told to end at the next step
  // and no further batch starts.
  void Cancel() noexcept { cancel_ = true; }
  [[nodiscard]] bool cancelled() const noexcept { return cancel_.load(); }

  // The TAPI application's name (the program's title).
  void SetAppTitle(std::string title) { appTitle_ = std::move(title); }

  [[nodiscard]] const std::vector<TapiDetectResult>& tapiResults() const noexcept { return tapi_; }
  [[nodiscard]] const std::vector<IrDADetectResult>& irdaResults() const noexcept { return irda_; }
  [[nodiscard]] const std::vector<SerialDetectResult>& serialResults() const noexcept { return serial_; }
  [[nodiscard]] const std::vector<Batch>& batches() const noexcept { return batches_; }
  // Whether serial ports were passed over (this user may not open them, or
  // another program holds them): the COM report then says why.
  [[nodiscard]] bool PortsPassedOver() const noexcept { return !passedOver_.empty(); }

 private:
  struct Probes;
  [[nodiscard]] bool KindWanted(std::size_t kind) const;
  // The exclusion question and the port lock wait before a probe exists;
  // false when the port is excluded.
  bool PrepareComCandidate(std::uint16_t port);
  void ListTapi(Probes& probes, std::string* text);
  void ListCom(Probes& probes, std::string* text);
  void ListIrda(Probes& probes, std::string* text);
  void RunBatches(Probes& probes);
  // The COM report when no device was found but ports were passed over:
  // those this user may not open (with the group to join), then those in
  // use (with the programs that hold them, where they can be seen); empty
  // when none was passed over.
  [[nodiscard]] std::string PassedOverReport() const;
  // Handles the thread's messages, the page's first; a quit request is
  // kept for the thread's own loop.
  void PumpWizardMessages();
  void SetProgressPosition();
  [[nodiscard]] std::string Text(std::uint32_t id) const;

  nuvgprs::CLogClient* log_;
  std::atomic<bool> cancel_{false};
  std::vector<TapiDetectResult> tapi_;
  std::vector<IrDADetectResult> irda_;
  std::vector<SerialDetectResult> serial_;
  IDetectProgress* progress_;
  IDetectView* view_;
  std::vector<std::uint32_t> kinds_;
  std::uint16_t firstPort_;
  std::uint16_t lastPort_;
  CPortExclusion exclusion_;
  std::string appTitle_ = "Dravinsel";
  DetectCounters counters_;
  std::uint32_t portsInUse_ = 0;
  // The ports passed over, with why.
  std::vector<std::pair<std::uint16_t, plat::PortRefusal>> passedOver_;
  std::vector<Batch> batches_;
  std::optional<int> quit_;
};

}  // namespace dravinsel
