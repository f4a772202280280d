#pragma once
// A desktop session's bus of the test's own: a private dbus-daemon, named by
// DBUS_SESSION_BUS_ADDRESS for the object's life (the earlier value comes
// back after it), so that the product and the peers a test starts meet on it
// as on a desktop's session bus and never on the developer's own.
//
//   nuvtest::SessionBus bus(scratch);
//   if (!bus.ready()) GTEST_SKIP() << bus.why();
//
// The daemon is the test's own and ends, by its id, with the object.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace nuvtest {

// The path as one word of /bin/sh, in single quotes.
[[nodiscard]] std::string ShellQuoted(const std::filesystem::path& path);

class SessionBus {
 public:
  explicit SessionBus(const std::filesystem::path& scratch);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  std::string address_;
  std::optional<std::string> savedAddress_;
  pid_t bus_ = -1;
  bool ready_ = false;
  std::string why_;
};

}  // namespace nuvtest
