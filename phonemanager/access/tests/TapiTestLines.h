#pragma once
// What the TAPI tests share: the platform's line provider emptied around a
// test, modem lines on COM ports added to it, and the modem driver's values
// (HKLM, below the line's driver key) that the transport reads.
//
//   tapitest::ScopedTapiLines tapi;
//   tapi.AddModem(0x2A, 5);                       // line 0: permanent id 0x2A on COM5
//   tapi.SetDriverValue(0, "AttachedTo", "COM3");
//   tapitest::ModemCard card(tapi, 1, 5);         // a card on COM5 behind line 0
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/RegKey.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/tapi/TapiProvider.h"

namespace dravinsel::tapitest {

class ScopedTapiLines {
 public:
  ScopedTapiLines() { plat::tapi::TapiProvider::Instance().Reset(); }
  ~ScopedTapiLines() { plat::tapi::TapiProvider::Instance().Reset(); }
  ScopedTapiLines(const ScopedTapiLines&) = delete;
  ScopedTapiLines& operator=(const ScopedTapiLines&) = delete;

  plat::tapi::TapiProvider* operator->() { return &plat::tapi::TapiProvider::Instance(); }
  // The provider emptied and the drivers' values gone; lines are numbered
  // from 0 again.
  void Reset() {
    plat::tapi::TapiProvider::Instance().Reset();
    for (const std::string& key : keys_) {
      const std::size_t last = key.rfind('\\');
      plat::RegKey parent = plat::RegKey::Open(plat::HKeyLocalMachine, key.substr(0, last), plat::regaccess::AllAccess);
      if (parent.valid()) (void)parent.DeleteSubTree(key.substr(last + 1));
    }
    keys_.clear();
  }

  // A data modem (pass-through, data-modem media) with a driver key of its own.
  std::uint32_t AddModem(std::uint32_t permanentId, std::uint32_t com, plat::tapi::TapiLineConfig line = {}) {
    line.permanentLineId = permanentId;
    line.comPort = com;
    if (line.name.empty()) line.name = "Modem " + std::to_string(permanentId);
    if (line.driverKey.empty()) line.driverKey = DriverKeyOf(static_cast<std::uint32_t>(keys_.size()));
    keys_.push_back(line.driverKey);
    return plat::tapi::TapiProvider::Instance().AddLine(line);
  }
  [[nodiscard]] static std::string DriverKeyOf(std::uint32_t n) {
    return "System\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\000" +
           std::to_string(n);
  }
  void SetDriverValue(std::uint32_t line, const std::string& name, const std::string& text) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, keys_.at(line));
    (void)key.SetString(name, text);
  }
  // A serial control block of `length` bytes whose length field says `field`.
  void SetDriverDcb(std::uint32_t line, std::uint32_t length, std::uint32_t field, std::uint32_t speed) {
    plat::RegBytes dcb(length, 0);
    if (length >= 4) std::memcpy(dcb.data(), &field, 4);
    if (length >= 8) std::memcpy(dcb.data() + 4, &speed, 4);
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, keys_.at(line));
    (void)key.SetBinary("DCB", dcb);
  }

 private:
  std::vector<std::string> keys_;
};

// A modem card on a COM port, and the data modem line the provider offers
// for it (the next line number), as both programs' line tests set it up.
struct ModemCard {
  ModemCard(ScopedTapiLines& lines, std::uint32_t permanentId, std::uint32_t com, plat::tapi::TapiLineConfig line = {})
      : device(plat::FakeSerialDevice::Create("card")), registration(com, device) {
    lines.AddModem(permanentId, com, std::move(line));
  }
  std::shared_ptr<plat::FakeSerialDevice> device;
  plat::FakeComPortRegistration registration;
};

}  // namespace dravinsel::tapitest
