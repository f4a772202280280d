/*
 * Answers what the device layer asks by passing each question on to the application object or to
 * the controller. The object registers itself with the device layer on construction and withdraws
 * on destruction. Until SetController supplies a controller, the questions meant for it get
 * neutral answers: idle for the state, 0 for the timer.
 */
#include "connect/network/controller/ConnectionManagerServices.h"

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/controller/GPRSUI.h"
#include "platform/messages/Messages.h"

namespace nuvgprs {

CConnectionManagerServices::CConnectionManagerServices(CNUVGPRSApp& app) : app_(app) {
  SetDeviceLayerServices(this);
}

CConnectionManagerServices::~CConnectionManagerServices() { SetDeviceLayerServices(nullptr); }

std::string CConnectionManagerServices::LoadString(std::uint32_t id) { return LoadAppText(id); }

void CConnectionManagerServices::AppendObserver(CUIObserver* observer) {
  std::lock_guard guard(observersLock_);
  observers_.push_back(observer);
}

// Hands out a copy, so the caller can walk the list without holding the lock; an observer appended
// meanwhile appears only in the next copy.
std::vector<CUIObserver*> CConnectionManagerServices::Observers() {
  std::lock_guard guard(observersLock_);
  return observers_;
}

int CConnectionManagerServices::ControllerState() {
  // Loaded once, so the null test and the call use the same pointer even if SetController runs in
  // between.
  CGPRSUI* controller = controller_.load();
  return controller != nullptr ? controller->StateValue() : kStateIdle;
}

int CConnectionManagerServices::FindSuiteWindow() {
  static constexpr std::string_view kSuiteWindowClasses[] = {"DVMultimediaWndClass", "NUV_DRAVINSEL", "NUV_QUINDALE",
                                                             "BRASQUELWClass"};
  // Each class name owns one bit, in table order: 1, 2, 4, 8. With the second and fourth windows
  // open the result is 2 | 8 = 10; 0 means none is open. Reordering the table changes the meaning
  // of the bits.
  int found = 0;
  int bit = 1;
  for (const std::string_view name : kSuiteWindowClasses) {
    if (plat::FindWindow(name)) found |= bit;
    bit <<= 1;
  }
  return found;
}

std::string CConnectionManagerServices::GetExplorerViewCommand() { return app_.GetExplorerViewCommand(); }

std::int32_t CConnectionManagerServices::CurrentLineType() { return app_.GetLine().devType(); }

CLogClient* CConnectionManagerServices::ApplicationLog() { return app_.GetLog(); }

std::uint32_t CConnectionManagerServices::WiFiSupervisionTimer() {
  CGPRSUI* controller = controller_.load();
  return controller != nullptr ? controller->WiFiSupervisionTimer() : 0;
}

std::uint32_t CConnectionManagerServices::WiFiDetectSetting() { return app_.Settings().wifiDetect; }

bool CConnectionManagerServices::IsRASConnected() {
  std::lock_guard guard(dialUpLock_);
  return app_.IsRASConnected(nullptr, nullptr, nullptr);
}

}  // namespace nuvgprs
