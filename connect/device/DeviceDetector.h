#pragma once
// CDeviceDetector: "Detect the mobile phone": finds every phone, modem, data
// card and wireless LAN adapter the connection manager can use, on the kinds
// the add-device wizard asks for: TAPI modem lines (kind 0), COM ports (1),
// infrared devices (2), wireless LAN adapters (3). One job per candidate
// (DetectJobs.h) probes it on its own thread; the four result lists and
// four report texts are for the wizard, which keeps the detector until its
// next search.
//
//   const std::uint8_t kinds[] = {0, 1, 2, 3};
//   const std::uint32_t wanted[] = {1, 1, 1, 0};
//   CDeviceDetector detector(log, wanted, kinds, 4, 0xFFFF, 0xFFFF, &page, &progress);
//   std::string tapi, com, irda, wifi;
//   detector.DetectDevices(&tapi, &com, &irda, &wifi, {1026, 1004, 1003, 1005}, 1007);
//
// Candidates: TAPI lines that handle data-modem calls and have a COM port,
// less those named "Mobile 115200", "Mobile 57600" or "Mobile 19200"
// (string 1056); the listed COM ports within the range (either order; a
// lower bound of 0xFFFF means from the first port); the infrared devices in
// range; one wireless LAN job. A COM or TAPI candidate whose port the
// exclusion library excludes is left out, and each waits for the port lock
// of other programs (on this thread, which goes on dispatching messages)
// before its job exists. Infrared devices have no COM port: neither applies.
//
// Passes: all COM jobs, then TAPI, then wireless LAN, while fewer than 62
// threads started in the pass; an infrared job only in a pass that started
// no COM or TAPI job, one per pass. The pass is waited for in 200 ms slices
// with the thread's messages dispatched (the page's dialog messages first),
// the progress drawn from the completion counters (a COM job's three
// steps each move it, so the bar moves while a slow phone is probed). The
// ports of a pass are probed side by side, one thread each. Once stopped
// (Stop, the wizard's Cancel) or 300000 ms into a pass, the pass's jobs are
// told to stop at every slice; later passes still start theirs, told to
// stop at once. What was found is collected after the pass's threads have ended.
//
// Texts come from the linking program (DeviceLayerServices) by the ids of
// its string table: the reports start "Detection ignored." (188) and end
// with the kind's count text (172, 175, 173, 192) unless a failure text
// replaced them (20000, 20017, 20018, 20019, 20020, 20021; 1519 with the
// count of ports another program holds when no COM device was found, 1529
// before it with the count of ports this user may not open and their group).
//
// Threads: DetectDevices on the user-interface thread; Stop from the same
// thread (the wizard's Cancel handler, which runs inside the message
// dispatch); the results after DetectDevices returned.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "connect/device/DetectResults.h"
#include "connect/device/DetectThread.h"
#include "connect/device/DetectView.h"
#include "connect/device/PortExclusion.h"

namespace nuvgprs {

class CDeviceDetector {
 public:
  static constexpr std::uint8_t kKindTapi = 0;
  static constexpr std::uint8_t kKindCom = 1;
  static constexpr std::uint8_t kKindIrda = 2;
  static constexpr std::uint8_t kKindWiFi = 3;
  static constexpr std::size_t kMaxEntries = 4;
  static constexpr std::uint16_t kAllPorts = 0xFFFF;
  static constexpr std::size_t kMaxThreadsPerPass = 62;
  static constexpr std::uint32_t kSliceMs = 200;
  static constexpr std::uint32_t kPassLimitMs = 300000;
  static constexpr std::uint32_t kProductNameId = 57344;

  // The string-table ids of the texts it shows.
  struct TextIds {
    static constexpr std::uint32_t kSearching = 169;       // "Searching for devices ... "
    static constexpr std::uint32_t kSearchingKind = 170;   // "Searching ..."
    static constexpr std::uint32_t kTapiCount = 172;       // "%u GSM TAPI devices detected."
    static constexpr std::uint32_t kIrdaCount = 173;       // "%u GSM IrCOMM devices detected."
    static constexpr std::uint32_t kComCount = 175;        // "%u GSM devices."
    static constexpr std::uint32_t kIgnored = 188;         // "Detection ignored."
    static constexpr std::uint32_t kWiFiCount = 192;       // "%u WiFi devices detected."
    static constexpr std::uint32_t kMobileLine = 1056;     // "Mobile %lu"
    static constexpr std::uint32_t kPortsInUse = 1519;     // "No peripherals detected but there are %d port(s) in use ..."
    static constexpr std::uint32_t kPortsNotPermitted = 1529;  // "No peripherals detected: %d port(s) may not be opened ... group \"%s\" ..."
    static constexpr std::uint32_t kNoTapi = 20000;        // "Initialization of TAPI functions failed."
    static constexpr std::uint32_t kNoTapiModem = 20017;   // "No suitable communication device ... among the TAPI devices ..."
    static constexpr std::uint32_t kNoTapiDevice = 20018;  // "No TAPI device detected on the machine ..."
    static constexpr std::uint32_t kNoIrda = 20019;        // "The infrared drivers are not installed on this system ..."
    static constexpr std::uint32_t kNoIrdaDevice = 20020;  // "No device has been detected on the infrared port ..."
    static constexpr std::uint32_t kNoComPorts = 20021;    // "No serial ports detected on this machine. "
  };

  // What one pass started, per kind.
  struct Pass {
    std::uint32_t com = 0;
    std::uint32_t tapi = 0;
    std::uint32_t wifi = 0;
    std::uint32_t irda = 0;
    friend bool operator==(const Pass&, const Pass&) = default;
  };

  // enabled and kinds: `count` entries (at most 4); an entry is searched
  // when its enable flag is non-zero.
  CDeviceDetector(CLogClient* log, const std::uint32_t* enabled, const std::uint8_t* kinds, std::size_t count,
                  std::uint16_t firstPort, std::uint16_t lastPort, IDetectView* page, IDetectProgress* progress);
  virtual ~CDeviceDetector();
  CDeviceDetector(const CDeviceDetector&) = delete;
  CDeviceDetector& operator=(const CDeviceDetector&) = delete;

  // captions: the control ids of the four kinds (TAPI, COM, IrDA, wireless
  // LAN); status: the status text's id. The four reports are replaced.
  void DetectDevices(std::string* tapiReport, std::string* comReport, std::string* irdaReport,
                     std::string* wifiReport, const std::array<int, 4>& captions = {1026, 1004, 1003, 1005},
                     int status = 1007);

  // The wizard's Cancel.
  void Stop() noexcept { stop_ = true; }
  [[nodiscard]] bool stopped() const noexcept { return stop_.load(); }

  [[nodiscard]] const std::vector<TapiDetectResult>& tapiResults() const noexcept { return tapi_; }
  [[nodiscard]] const std::vector<IrdaDetectResult>& irdaResults() const noexcept { return irda_; }
  [[nodiscard]] const std::vector<ComDetectResult>& comResults() const noexcept { return com_; }
  [[nodiscard]] const std::vector<WiFiDetectResult>& wifiResults() const noexcept { return wifi_; }
  [[nodiscard]] const std::vector<Pass>& passes() const noexcept { return passes_; }
  [[nodiscard]] std::uint32_t portsInUse() const noexcept { return portsInUse_; }

 private:
  struct Jobs;
  [[nodiscard]] std::string Text(std::uint32_t id) const;
  bool PrepareComCandidate(std::uint16_t port);
  void CreateTapiJobs(Jobs& jobs, std::string* report);
  void CreateComJobs(Jobs& jobs, std::string* report);
  void CreateIrdaJobs(Jobs& jobs, std::string* report);
  void RunPasses(Jobs& jobs);
  void PumpPageMessages();
  void DrawProgress();

  std::vector<std::uint8_t> kinds_;
  std::atomic<bool> stop_{false};
  std::vector<TapiDetectResult> tapi_;
  std::vector<IrdaDetectResult> irda_;
  std::vector<ComDetectResult> com_;
  std::vector<WiFiDetectResult> wifi_;
  IDetectProgress* progress_;
  IDetectView* page_;
  std::vector<std::uint32_t> enabled_;
  std::uint16_t lastPort_;
  std::uint16_t firstPort_;
  CPortExclusion exclusion_;
  CLogClient* log_;
  DetectCounters counters_;
  std::uint32_t portsInUse_ = 0;
  // Ports this user may not open, and the group that may (the first seen).
  std::uint32_t portsNotPermitted_ = 0;
  std::string permittedGroup_;
  std::vector<Pass> passes_;
};

}  // namespace nuvgprs
