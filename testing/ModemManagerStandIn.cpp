/*
 * Drives a mocked ModemManager over bus_: the methods build busctl arguments, let bus_ run them
 * and read the result from the printed reply.
 */
#include "testing/ModemManagerStandIn.h"

#include <cstdlib>
#include <optional>

namespace nuvtest {
namespace {

constexpr const char* kMmService = "org.freedesktop.ModemManager1";
constexpr const char* kMmPath = "/org/freedesktop/ModemManager1";

}  // namespace

ModemManagerStandIn::ModemManagerStandIn(const std::filesystem::path& scratch)
    : bus_(scratch, NUVTEST_MM_TEMPLATE, "modemmanager", {"get-property", kMmService, kMmPath, kMmService, "Version"}) {}

bool ModemManagerStandIn::AddModem(const std::string& uid, const std::string& primaryPort,
                                   const std::vector<std::string>& ports) {
  // After the signature come its values, an array as its count and then its elements: ports
  // {"pts/4"} end the call with 1 pts/4, no ports with 0.
  std::vector<std::string> call = {"call", kMmService, kMmPath, kMmService, "TestAddModem", "sssas",
                                   "Velmoran", uid, primaryPort, std::to_string(ports.size())};
  call.insert(call.end(), ports.begin(), ports.end());
  return bus_.Busctl(call).has_value();
}

std::vector<std::string> ModemManagerStandIn::Inhibitions() {
  return SystemBusMock::QuotedTexts(bus_.Busctl({"call", kMmService, kMmPath, kMmService, "TestInhibitions"}).value_or(""));
}

int ModemManagerStandIn::ModemCount() {
  const std::optional<std::string> out =
      bus_.Busctl({"call", kMmService, kMmPath, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects"});
  if (!out) return -1;
  // "a{oa{sa{sv}}} <count> ..."
  const std::size_t blank = out->find(' ');
  // The signature holds no blank, so the first one precedes the count: "a{oa{sa{sv}}} 2 ..." gives
  // 2. -1 means a failed call or no blank.
  return blank == std::string::npos ? -1 : std::atoi(out->c_str() + blank + 1);
}

}  // namespace nuvtest
