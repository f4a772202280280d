#pragma once
// The connection manager's answers to what its device layer asks
// (DeviceLayerServices.h): the program's texts, the observer list the
// controller's subject tells, the controller's state, the other programs of
// the suite that talk to the phone, the explorer's view command, and
// whether a dial-up connection is up. The program makes one at start
// (installed while it lives) and hands it the controller once there is one.
//
// Threads: the status poller asks from its own thread; the state is read
// atomically, the dial-up question runs under a lock of its own.
#include <atomic>
#include <mutex>
#include <vector>

#include "connect/device/DeviceLayerServices.h"

namespace nuvgprs {

class CGPRSUI;
class CLogClient;
class CNUVGPRSApp;

class CConnectionManagerServices : public IDeviceLayerServices {
 public:
  explicit CConnectionManagerServices(CNUVGPRSApp& app);
  ~CConnectionManagerServices() override;
  CConnectionManagerServices(const CConnectionManagerServices&) = delete;
  CConnectionManagerServices& operator=(const CConnectionManagerServices&) = delete;

  void SetController(CGPRSUI* controller) { controller_.store(controller); }

  std::string LoadString(std::uint32_t id) override;
  void AppendObserver(CUIObserver* observer) override;
  std::vector<CUIObserver*> Observers() override;
  int ControllerState() override;
  int FindSuiteWindow() override;
  std::string GetExplorerViewCommand() override;
  bool IsRASConnected() override;
  std::uint32_t WiFiSupervisionTimer() override;
  // The DevType of the application's current line.
  std::int32_t CurrentLineType() override;
  CLogClient* ApplicationLog() override;
  std::uint32_t WiFiDetectSetting() override;

 private:
  CNUVGPRSApp& app_;
  std::atomic<CGPRSUI*> controller_{nullptr};
  std::mutex observersLock_;
  std::vector<CUIObserver*> observers_;
  std::mutex dialUpLock_;
};

}  // namespace nuvgprs
