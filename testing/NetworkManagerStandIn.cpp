/*
 * Forwards a test's requests to a SystemBusMock built on a NetworkManager template, turning each
 * method name into a busctl call and handing back its text.
 */
#include "testing/NetworkManagerStandIn.h"

namespace nuvtest {

NetworkManagerStandIn::NetworkManagerStandIn(const std::filesystem::path& scratch)
    : NetworkManagerStandIn(scratch, NUVTEST_NM_WIFI_TEMPLATE) {}

NetworkManagerStandIn::NetworkManagerStandIn(const std::filesystem::path& scratch,
                                             const std::filesystem::path& templateFile)
    : bus_(scratch, templateFile, "networkmanager",
           {"get-property", "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
            "org.freedesktop.NetworkManager", "Version"}) {}

std::optional<std::string> NetworkManagerStandIn::Mock(const std::string& method,
                                                       const std::vector<std::string>& signatureAndArguments) {
  // The name alone picks the target: "TestJoins" goes to the manager's own path and interface,
  // "SetDeviceDisconnected" to the mock's.
  const bool own = method.starts_with("Test");
  std::vector<std::string> arguments = {"call", "org.freedesktop.NetworkManager",
                                        own ? "/org/freedesktop/NetworkManager" : "/org/freedesktop",
                                        own ? "org.freedesktop.NetworkManager" : "org.freedesktop.DBus.Mock", method};
  // busctl expects the signature before the values, so callers pass "s" first and then the string.
  arguments.insert(arguments.end(), signatureAndArguments.begin(), signatureAndArguments.end());
  return bus_.Busctl(arguments);
}

// A failed call is parsed as empty text, so the result itself doesn't show the failure.
std::vector<std::string> NetworkManagerStandIn::Joins() { return SystemBusMock::QuotedTexts(Mock("TestJoins").value_or("")); }

}  // namespace nuvtest
