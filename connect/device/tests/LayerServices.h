#pragma once
// The program side of the device layer for its tests: the texts of the
// connection manager's string table that the detection and the poller show,
// an observer list, and the answers the poller asks for, all settable.
//
//   devicetest::TestLayerServices services;    // installed until it goes
//   services.state = 16;                       // the controller is processing
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "connect/device/DeviceLayerServices.h"

namespace devicetest {

class TestLayerServices : public nuvgprs::IDeviceLayerServices {
 public:
  TestLayerServices() { nuvgprs::SetDeviceLayerServices(this); }
  ~TestLayerServices() override { nuvgprs::SetDeviceLayerServices(nullptr); }
  TestLayerServices(const TestLayerServices&) = delete;
  TestLayerServices& operator=(const TestLayerServices&) = delete;

  std::string LoadString(std::uint32_t id) override {
    static const std::map<std::uint32_t, std::string> kTexts = {
        {169, "Searching for devices ... "},
        {170, "Searching ..."},
        {171, "Unknown"},
        {172, "%u GSM TAPI devices detected."},
        {173, "%u GSM IrCOMM devices detected."},
        {175, "%u GSM devices."},
        {186, "Modem"},
        {188, "Detection ignored."},
        {192, "%u WiFi devices detected."},
        {1056, "Mobile %lu"},
        {1519, "No peripherals detected but there are %d port(s) in use that could not be accessed. Close all "
               "applications using communication ports and restart the detection."},
        {20000, "Initialization of TAPI functions failed."},
        {20017, "No suitable communication device has been found among the TAPI devices. Check you have installed "
                "the Windows drivers.  Refer to the manufacturer's manual."},
        {20018, "No TAPI device detected on the machine. Check you have installed the Windows drivers.  Refer to "
                "the manufacturer's manual. "},
        {20019, "The infrared drivers are not installed on this system, or the IRDA address type is not managed.  "
                "Check your Windows configuration supports the infrared interface. "},
        {20020, "No device has been detected on the infrared port. Check that the port is active and the device is "
                "within range of the sensor. "},
        {20021, "No serial ports detected on this machine. "},
        {57344, "NUV Mobile Suite"},
    };
    const auto it = kTexts.find(id);
    return it == kTexts.end() ? std::string() : it->second;
  }
  void AppendObserver(nuvgprs::CUIObserver* observer) override {
    std::lock_guard guard(mutex_);
    observers_.push_back(observer);
  }
  std::vector<nuvgprs::CUIObserver*> Observers() override {
    std::lock_guard guard(mutex_);
    return observers_;
  }
  int ControllerState() override {
    if (portTaken.load()) ++askedWhilePortTaken;
    return state.load();
  }
  int FindSuiteWindow() override { return suiteWindow.load(); }
  std::string GetExplorerViewCommand() override {
    std::lock_guard guard(mutex_);
    return explorerCommand;
  }
  bool IsRASConnected() override { return dialUp.load(); }
  std::uint32_t WiFiSupervisionTimer() override { return wifiTimer.load(); }
  void SetExplorerCommand(std::string command) {
    std::lock_guard guard(mutex_);
    explorerCommand = std::move(command);
  }

  std::atomic<int> state{0};
  std::atomic<int> suiteWindow{0};
  std::atomic<bool> dialUp{false};
  std::atomic<std::uint32_t> wifiTimer{0};
  // Set while a test stands for a check that holds the port: a reading that
  // starts then (it asks the controller's state first) is counted.
  std::atomic<bool> portTaken{false};
  std::atomic<int> askedWhilePortTaken{0};

 private:
  std::mutex mutex_;
  std::string explorerCommand;
  std::vector<nuvgprs::CUIObserver*> observers_;
};

}  // namespace devicetest
