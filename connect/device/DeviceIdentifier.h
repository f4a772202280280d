#pragma once
// CDeviceIdentifier: the short-lived holder that identifies the device on an
// open transport and keeps the driver made for it. Its channel is a virtual
// base, so that it shares one channel with whatever driver parts it is
// combined with (the most derived object builds it).
//
//   CDeviceIdentifier identifier(&serialChannel);
//   if (GPRS_Generic* driver = identifier.IdentifyAndCreateDevice(true)) ...
//
// IdentifyAndCreateDevice(true) destroys the driver held before, asks the
// device for whichever of the two identity texts it does not hold yet
// ("+CGMI" / "+CGMM", then the V.25ter "+GMI" / "+GMM", then on a serial
// channel "+CGMI" / "+CGMM" once more each between soft/none and hardware
// flow control), picks the driver class (ModelFactory.h) and builds it on
// the identifier's transport. The driver's GSM part then holds the
// identifier's texts (ApplyIdentity), so its GetManufacturer and GetModel
// send nothing. Identify(manufacturer, model) presets both texts (at most
// 127 characters each) and does the same: nothing is sent unless a text is
// empty. The texts stay in the identifier, so a second creation reuses them.
// IdentifyAndCreateDevice(false), and the destructor, destroy the driver: a
// caller that kept the pointer must stop using it then.
//
// Failure modes: a device that answers no identity command leaves both
// texts empty and gets GPRS_Generic (the caller tells a missing device by
// the channel's synchronisation); null only when the driver could not be
// built (lack of memory).
#include <memory>
#include <string>
#include <string_view>

#include "connect/device/ATPhoneChannel.h"

namespace nuvgprs {

class GPRS_Generic;

class CDeviceIdentifier : public virtual CATPhoneChannel {
 public:
  static constexpr std::size_t kTextSize = 128;

  explicit CDeviceIdentifier(IPortChannel* transport);
  ~CDeviceIdentifier() override;

  GPRS_Generic* IdentifyAndCreateDevice(bool create);
  GPRS_Generic* Identify(std::string_view manufacturer, std::string_view model);
  using CATPhoneChannel::Identify;
  // Copies the identifier's manufacturer and model into the driver's GSM
  // part; gives the driver.
  GPRS_Generic* ApplyIdentity(GPRS_Generic* driver);

  [[nodiscard]] const std::string& manufacturer() const noexcept { return manufacturer_; }
  [[nodiscard]] const std::string& model() const noexcept { return model_; }
  [[nodiscard]] GPRS_Generic* driver() const noexcept { return driver_.get(); }

 protected:
  // The driver for the identity held (manufacturer(), model()) on this
  // identifier's transport: the factory's choice.
  [[nodiscard]] virtual std::unique_ptr<GPRS_Generic> CreateDriver();

 private:
  // The identity commands for the texts still empty.
  void ReadMissingIdentity();
  void QueryText(std::string_view command, std::string& text);

  std::string manufacturer_;
  std::string model_;
  std::unique_ptr<GPRS_Generic> driver_;
};

}  // namespace nuvgprs
