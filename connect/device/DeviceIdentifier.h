#pragma once
// CDeviceIdentifier: the short-lived holder that identifies the device on an
// open transport and keeps the driver made for it. Its channel is a virtual
// base, so that it shares one channel with whatever driver parts it is
// combined with (the most derived object builds it).
//
//   CDeviceIdentifier identifier(&serialChannel);
//   if (CATPhoneChannel* driver = identifier.IdentifyAndCreateDevice(true)) ...
//
// IdentifyAndCreateDevice(true) reads the manufacturer and model from the
// device (CATPhoneChannel::Identify) and makes the driver for them;
// Identify(manufacturer, model) takes both texts as given (at most 127
// characters each) and makes the driver without asking the device. Either
// replaces (and destroys) the driver held before. IdentifyAndCreateDevice
// (false), and the destructor, destroy the driver: a caller that kept the
// pointer must stop using it then.
//
// Which driver a manufacturer and model get is CreateDriver's business; the
// generic holder makes none.
//
// Failure modes: no driver (null) when the device gave no identity or no
// driver fits.
#include <memory>
#include <string>
#include <string_view>

#include "connect/device/ATPhoneChannel.h"

namespace nuvgprs {

class CDeviceIdentifier : public virtual CATPhoneChannel {
 public:
  static constexpr std::size_t kTextSize = 128;

  explicit CDeviceIdentifier(IPortChannel* transport);
  ~CDeviceIdentifier() override;

  CATPhoneChannel* IdentifyAndCreateDevice(bool create);
  CATPhoneChannel* Identify(std::string_view manufacturer, std::string_view model);
  using CATPhoneChannel::Identify;

  [[nodiscard]] const std::string& manufacturer() const noexcept { return manufacturer_; }
  [[nodiscard]] const std::string& model() const noexcept { return model_; }
  [[nodiscard]] CATPhoneChannel* driver() const noexcept { return driver_.get(); }

 protected:
  // The driver for the identity held (manufacturer(), model()) on this
  // identifier's transport, or null.
  [[nodiscard]] virtual std::unique_ptr<CATPhoneChannel> CreateDriver();

 private:
  CATPhoneChannel* Create();

  std::string manufacturer_;
  std::string model_;
  std::unique_ptr<CATPhoneChannel> driver_;
};

}  // namespace nuvgprs
