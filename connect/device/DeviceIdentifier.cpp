/*
 * Asks a device for its maker and model in several ways and turns the two texts into a driver
 * object. The creation calls end in IdentifyAndCreateDevice, which drops the old driver, fills in
 * the missing texts, builds the new driver and copies the texts into it. The two texts carry the
 * state between the steps: a query is sent only while its text is empty, so the first usable
 * answer wins.
 */
#include "connect/device/DeviceIdentifier.h"

#include <vector>

#include "connect/device/GPRSGeneric.h"
#include "connect/device/ModelFactory.h"
#include "connect/device/SerialChannel.h"

namespace nuvgprs {

CDeviceIdentifier::CDeviceIdentifier(IPortChannel* transport) : CATPhoneChannel(transport) {}

CDeviceIdentifier::~CDeviceIdentifier() { (void)IdentifyAndCreateDevice(false); }

std::unique_ptr<GPRS_Generic> CDeviceIdentifier::CreateDriver() {
  return nuvgprs::CreateDriver(SelectDriverClass(manufacturer_, model_), transport());
}

void CDeviceIdentifier::QueryText(std::string_view command, std::string& text) {
  if (!text.empty()) return;
  std::vector<char> value(kAnswerBufferSize);
  // An OK with nothing in it leaves the text empty, so the next command form is still tried.
  if (QueryValue(command, value.data(), kAnswerBufferSize) == 1) text = std::string(value.data()).substr(0, kTextSize - 1);
}

void CDeviceIdentifier::ReadMissingIdentity() {
  QueryText("+CGMI", manufacturer_);
  QueryText("+CGMM", model_);
  QueryText("+GMI", manufacturer_);
  QueryText("+GMM", model_);
  CSerialChannel* serial = SerialTransport();
  if (serial == nullptr) return;
  // Some devices answer only while the port has no flow control.
  const auto flowSafe = [&](std::string_view command, std::string& text) {
    // QueryText checks this too, but checking here spares the port two changes of flow control for
    // a text already known.
    if (!text.empty()) return;
    serial->SetFlowControl(CSerialPort::kFlowSoft, true, true);
    serial->SetFlowControl(CSerialPort::kFlowNone, true, true);
    QueryText(command, text);
    serial->SetFlowControl(CSerialPort::kFlowHard, true, true);
  };
  flowSafe("+CGMI", manufacturer_);
  flowSafe("+CGMM", model_);
}

GPRS_Generic* CDeviceIdentifier::ApplyIdentity(GPRS_Generic* driver) {
  if (driver == nullptr) return nullptr;
  driver->Gsm().SetManufacturer(manufacturer_);
  driver->Gsm().SetModel(model_);
  return driver;
}

GPRS_Generic* CDeviceIdentifier::IdentifyAndCreateDevice(bool create) {
  driver_.reset();
  if (!create) return nullptr;
  ReadMissingIdentity();
  driver_ = CreateDriver();
  return ApplyIdentity(driver_.get());
}

GPRS_Generic* CDeviceIdentifier::Identify(std::string_view manufacturer, std::string_view model) {
  manufacturer_ = std::string(manufacturer.substr(0, kTextSize - 1));
  model_ = std::string(model.substr(0, kTextSize - 1));
  return IdentifyAndCreateDevice(true);
}

}  // namespace nuvgprs
