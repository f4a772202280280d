#pragma once
// What the wireless LAN dialogs ask of the application: its standard stop
// box, whether wireless LAN support is installed, and the setting of
// automatic wireless detection (stored by the application, which marks its
// settings as changed).
#include <string>

namespace plat::ui {
class Window;
}

namespace nuvgprs {

class IWiFiDialogHost {
 public:
  virtual ~IWiFiDialogHost() = default;
  // The application's message box with the stop icon over its main window.
  virtual void ShowStopBox(const std::string& text) = 0;
  [[nodiscard]] virtual bool WiFiOptionInstalled() = 0;
  [[nodiscard]] virtual bool AutomaticWiFiDetection() = 0;
  virtual void SetAutomaticWiFiDetection(bool on) = 0;
};

// No application: a plain stop box, support installed, detection on and
// kept in memory.
class DefaultWiFiDialogHost : public IWiFiDialogHost {
 public:
  void ShowStopBox(const std::string& text) override;
  bool WiFiOptionInstalled() override { return true; }
  bool AutomaticWiFiDetection() override { return automatic_; }
  void SetAutomaticWiFiDetection(bool on) override { automatic_ = on; }

 private:
  bool automatic_ = true;
};

}  // namespace nuvgprs
