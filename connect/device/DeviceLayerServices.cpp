/*
 * Keeps one process-wide pointer to the program's services and hands out a built-in default object
 * while it is null; it is atomic because several threads read it.
 */
#include "connect/device/DeviceLayerServices.h"

#include <atomic>

namespace nuvgprs {
namespace {

std::atomic<IDeviceLayerServices*>& InstalledServices() {
  static std::atomic<IDeviceLayerServices*> services{nullptr};
  return services;
}

}  // namespace

void SetDeviceLayerServices(IDeviceLayerServices* services) { InstalledServices() = services; }

IDeviceLayerServices& DeviceLayerServices() {
  static DefaultDeviceLayerServices defaults;
  IDeviceLayerServices* services = InstalledServices().load();
  return services != nullptr ? *services : defaults;
}

}  // namespace nuvgprs
