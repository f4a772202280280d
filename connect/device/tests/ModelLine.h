#pragma once
// What the per-model driver tests share: drivers built by class on the
// serial channel of DriverLine (the port put back to its default settings
// first, since some drivers change them when they are built and those stay),
// and the count of a command line in what the port wrote.
#include <memory>
#include <string_view>

#include "connect/device/ModelFactory.h"
#include "connect/device/tests/DriverLine.h"

namespace devicetest {

class ModelLine : public DriverLine<nuvgprs::CATPhoneChannel> {
 protected:
  std::unique_ptr<nuvgprs::GPRS_Generic> Build(nuvgprs::DriverClass c) {
    serial().SetSettings(nuvgprs::CSerialChannel::Settings{});
    serial().ApplySettings();
    std::unique_ptr<nuvgprs::GPRS_Generic> driver = nuvgprs::CreateDriver(c, &serial());
    (void)Written();
    return driver;
  }
  // A copy of the simulated phone's state now.
  nuvtest::PhoneState StateNow() { return phone().WithState([](nuvtest::PhoneState& s) { return s; }); }
};

// How often `what` stands in `text`.
inline std::size_t CountSent(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace devicetest
