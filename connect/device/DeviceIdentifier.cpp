#include "connect/device/DeviceIdentifier.h"

namespace nuvgprs {

CDeviceIdentifier::CDeviceIdentifier(IPortChannel* transport) : CATPhoneChannel(transport) {}

CDeviceIdentifier::~CDeviceIdentifier() { (void)IdentifyAndCreateDevice(false); }

std::unique_ptr<CATPhoneChannel> CDeviceIdentifier::CreateDriver() { return nullptr; }

CATPhoneChannel* CDeviceIdentifier::Create() {
  driver_.reset();
  driver_ = CreateDriver();
  return driver_.get();
}

CATPhoneChannel* CDeviceIdentifier::IdentifyAndCreateDevice(bool create) {
  if (!create) {
    driver_.reset();
    return nullptr;
  }
  driver_.reset();
  DeviceIdentity identity;
  if (!CATPhoneChannel::Identify(&identity)) return nullptr;
  manufacturer_ = identity.manufacturer.substr(0, kTextSize - 1);
  model_ = identity.model.substr(0, kTextSize - 1);
  return Create();
}

CATPhoneChannel* CDeviceIdentifier::Identify(std::string_view manufacturer, std::string_view model) {
  manufacturer_ = std::string(manufacturer.substr(0, kTextSize - 1));
  model_ = std::string(model.substr(0, kTextSize - 1));
  return Create();
}

}  // namespace nuvgprs
