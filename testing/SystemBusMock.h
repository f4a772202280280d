#pragma once
// A service of the system bus as python-dbusmock serves it, from a template
// file, on a private bus of the test's own, which DBUS_SYSTEM_BUS_ADDRESS
// names for the object's life, so that the product finds it where it finds
// the machine's. Ready once `readyCall` (busctl's words after the address)
// answers. Both processes are the test's own and end, by their ids, with
// the object.
//
//   nuvtest::SystemBusMock bus(scratch, templateFile, "modemmanager",
//                              {"get-property", service, path, iface, "Version"});
//   if (!bus.ready()) GTEST_SKIP() << bus.why();
//   bus.Busctl({"call", service, path, iface, "TestAddModem", ...});
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nuvtest {

class SystemBusMock {
 public:
  SystemBusMock(const std::filesystem::path& scratch, const std::filesystem::path& templateFile,
                const std::string& logName, const std::vector<std::string>& readyCall);
  ~SystemBusMock();
  SystemBusMock(const SystemBusMock&) = delete;
  SystemBusMock& operator=(const SystemBusMock&) = delete;

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] const std::string& address() const { return address_; }
  // busctl on the private bus: its answer, or none when it failed.
  std::optional<std::string> Busctl(const std::vector<std::string>& arguments);
  // The quoted texts of a busctl answer, in order ("as 2 \"a\" \"b\"").
  [[nodiscard]] static std::vector<std::string> QuotedTexts(const std::string& answer);

 private:
  std::filesystem::path scratch_;
  std::string address_;
  std::optional<std::string> savedAddress_;
  pid_t bus_ = -1;
  pid_t mock_ = -1;
  bool ready_ = false;
  std::string why_;
};

}  // namespace nuvtest
