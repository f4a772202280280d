#pragma once
// ModemManager for the tests of the ports it would hold: a python-dbusmock
// stand-in (testing/modemmanager/modemmanager_template.py: the manager's
// object manager and InhibitDevice, modems added by the test with their
// Device uid and ports) on a private system bus of the test's own.
//
//   nuvtest::ModemManagerStandIn mm(scratch);
//   if (!mm.ready()) GTEST_SKIP() << mm.why();
//   mm.AddModem("/sys/devices/usb1/1-1", "pts/4", {"pts/4"});
//   ... open /dev/pts/4 ...  mm.Inhibitions() == {"/sys/devices/usb1/1-1 true"}
#include <filesystem>
#include <string>
#include <vector>

#include "testing/SystemBusMock.h"

namespace nuvtest {

class ModemManagerStandIn {
 public:
  explicit ModemManagerStandIn(const std::filesystem::path& scratch);

  [[nodiscard]] bool ready() const { return bus_.ready(); }
  [[nodiscard]] const std::string& why() const { return bus_.why(); }

  // A modem ModemManager manages: its Device uid, primary port and ports.
  bool AddModem(const std::string& uid, const std::string& primaryPort, const std::vector<std::string>& ports);
  // "<uid> true|false" for each InhibitDevice asked, in order.
  std::vector<std::string> Inhibitions();
  // The modems on the bus now (an inhibited one is not).
  int ModemCount();

 private:
  SystemBusMock bus_;
};

}  // namespace nuvtest
