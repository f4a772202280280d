#pragma once
// What the device layer asks of the program that links it (the connection
// manager or the diagnostic wizard): its string table and edition texts,
// its observer list, the controller's state, and the questions the status
// poller asks before it touches the port. The program installs its
// implementation once at start (SetDeviceLayerServices); without one the
// layer runs with DefaultDeviceLayerServices: no texts, an idle
// application, nothing else running, no dial-up or wireless connection.
//
// Threads: the detection and the poller call from their own threads;
// an implementation answers from any thread. The observer list belongs to
// the user-interface thread alone.
#include <cstdint>
#include <string>
#include <vector>

namespace nuvgprs {

class CLogClient;
class CUIObserver;

class IDeviceLayerServices {
 public:
  // The connection controller's states.
  static constexpr int kStateIdle = 0;
  static constexpr int kStateProcessing = 16;

  virtual ~IDeviceLayerServices() = default;

  // A text of the program's string table with its edition placeholders
  // replaced; "" when there is none.
  [[nodiscard]] virtual std::string LoadString(std::uint32_t id) = 0;

  // The application's observer list: appended at the end (a second append
  // of one observer lists it twice), read in the order of appending.
  virtual void AppendObserver(CUIObserver* observer) = 0;
  [[nodiscard]] virtual std::vector<CUIObserver*> Observers() = 0;

  // The connection controller's state: 0 idle, 16 processing, else connected.
  [[nodiscard]] virtual int ControllerState() = 0;
  // Non-zero when a window of another program of the suite that talks to
  // the phone exists.
  [[nodiscard]] virtual int FindSuiteWindow() = 0;
  // The multimedia explorer's view command; "" when it is not installed.
  [[nodiscard]] virtual std::string GetExplorerViewCommand() = 0;
  // Whether a dial-up connection is up, and the wireless LAN supervision
  // timer (0 when no wireless connection is supervised).
  [[nodiscard]] virtual bool IsRASConnected() = 0;
  [[nodiscard]] virtual std::uint32_t WiFiSupervisionTimer() = 0;

  // The application's trace channel (the add-device wizard's), or none.
  [[nodiscard]] virtual CLogClient* ApplicationLog() { return nullptr; }
  // The application's WiFi_Detect setting: non-zero offers wireless LAN
  // adapters in the add-device wizard.
  [[nodiscard]] virtual std::uint32_t WiFiDetectSetting() { return 1; }
  // The DevType of the application's current line (-1: none); the modem
  // installer waits for its modem only behind a COM-port line (4).
  [[nodiscard]] virtual std::int32_t CurrentLineType() { return -1; }
};

// The answers of a program that has told the layer nothing; it keeps an
// observer list of its own.
class DefaultDeviceLayerServices : public IDeviceLayerServices {
 public:
  std::string LoadString(std::uint32_t) override { return {}; }
  void AppendObserver(CUIObserver* observer) override { observers_.push_back(observer); }
  std::vector<CUIObserver*> Observers() override { return observers_; }
  int ControllerState() override { return kStateIdle; }
  int FindSuiteWindow() override { return 0; }
  std::string GetExplorerViewCommand() override { return {}; }
  bool IsRASConnected() override { return false; }
  std::uint32_t WiFiSupervisionTimer() override { return 0; }

 private:
  std::vector<CUIObserver*> observers_;
};

// Null puts the defaults back. The services must outlive every object of
// the layer that uses them.
void SetDeviceLayerServices(IDeviceLayerServices* services);
[[nodiscard]] IDeviceLayerServices& DeviceLayerServices();

}  // namespace nuvgprs
